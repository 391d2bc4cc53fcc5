#include "Controls.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "NameLines.h"
#include "base/Text.h"

namespace pihost {
namespace {

using simdriver::Module;

constexpr int32_t kTextLength = 31;            // the width at which value texts are shown
constexpr int32_t kWidestName = 255;           // the widest name the name routine answers
constexpr int32_t kMaxMatchedSteps = 1 << 20;  // --set reads at most this many value texts

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// CONTROL as a control index: its number, or the control whose first name line it is.
bool FindControl(const std::string& control, const std::vector<ControlState>& controls, int32_t& index,
                 std::string& error) {
    if (control.find_first_not_of("0123456789") == std::string::npos) {
        const long long number = control.size() > 10 ? -1 : std::stoll(control);
        if (number < 1 || number > (long long)controls.size()) {
            error = "there is no control " + control + " (the process has " + std::to_string(controls.size()) +
                    " controls)";
            return false;
        }
        index = int32_t(number);
        return true;
    }
    index = 0;
    for (const ControlState& c : controls) {
        if (c.names.empty() || !EqualIgnoringCase(c.names[0], control)) continue;
        if (index != 0) {
            error = "'" + control + "' names controls " + std::to_string(index) + " and " + std::to_string(c.index) +
                    "; give the index";
            return false;
        }
        index = c.index;
    }
    if (index == 0) error = "no control is named '" + control + "'";
    return index != 0;
}

}  // namespace

std::string ControlName(const Module& m, uint32_t type, int32_t process, int32_t index) {
    unsigned char name[256] = {};
    m.Call(sel::kGetControlName, type, process, index, name);
    name[255] = 0;
    return reinterpret_cast<const char*>(name);
}

std::string ControlNameSized(const Module& m, uint32_t type, int32_t process, int32_t index, int32_t width) {
    unsigned char name[kWidestName + 1] = {};
    int16_t result = 0;
    m.Call(sel::kGetControlNameSized, type, process, index, name, width, uint32_t(0), &result);
    name[kWidestName] = 0;
    return reinterpret_cast<const char*>(name);
}

std::string ValueText(const Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    unsigned char text[256] = {};
    m.Call(sel::kGetControlValueTextSized, type, process, index, value, text, kTextLength);
    text[255] = 0;
    return reinterpret_cast<const char*>(text);
}

int32_t StepValue(int32_t k, int32_t steps) {
    if (steps < 2) return INT32_MIN;
    const double q = -2147483648.0 + 4294967295.0 * double(k) / double(steps - 1);
    return int32_t(std::llround(std::fmin(std::fmax(q, -2147483648.0), 2147483647.0)));
}

bool TextNamesValue(const std::string& shown, const std::string& wanted) {
    return EqualIgnoringCase(Trimmed(shown), Trimmed(wanted));
}

std::vector<std::string> NameLines(const Module& m, uint32_t type, int32_t process, int32_t index) {
    return NameLinesFrom([&](int32_t width) { return ControlNameSized(m, type, process, index, width); }, kWidestName);
}

Session::~Session() {
    if (created_) module_.DeleteProcess(type_, process_);
}

int Session::Open(const Arguments& args, std::FILE* err,
                  const std::function<int(const simdriver::Module&)>& beforeCreate) {
    sim_reset();
    type_ = args.typeID;
    const int32_t loaded = module_.Load(args.module, args.options);
    if (loaded != 0) {
        std::fprintf(err, "pihost: %s (code %d)\n",
                     module_.LastError().empty() ? "the module refused to open" : module_.LastError().c_str(),
                     int(loaded));
        return kExitLoadFailed;
    }
    module_.SetHostCallback();
    module_.EnableTypes(3);
    module_.EnableTypes(1);
    if (beforeCreate)
        if (const int prepared = beforeCreate(module_); prepared != kExitOk) return prepared;
    CoreLibWatch watch;
    watch.Start();
    const int32_t created = module_.CreateProcess(type_, &process_);
    coreLib_ = watch.Finish(err);
    created_ = created == 0;
    if (!coreLib_.refusal.empty()) return kExitLoadFailed;
    if (created != 0) {
        std::fprintf(err, "pihost: creating a process of type '%s' failed: error %d\n", FourCCText(type_).c_str(),
                     int(created));
        return kExitRoutineFailed;
    }
    created_ = true;
    return kExitOk;
}

std::vector<ControlState> Session::ListControls() const {
    std::vector<ControlState> controls;
    int16_t count = 0;
    module_.Call(sel::kGetControlCount, type_, process_, &count);
    for (int32_t i = 1; i <= count; ++i) {
        ControlState c;
        c.index = i;
        c.names = NameLines(module_, type_, process_, i);
        module_.Call(sel::kGetControlStepCount, type_, process_, i, &c.steps);
        module_.Call(sel::kGetControlValue, type_, process_, i, &c.value);
        c.text = ValueText(module_, type_, process_, i, c.value);
        controls.push_back(std::move(c));
    }
    return controls;
}

bool Session::Resolve(const std::vector<Edit>& edits, const std::vector<ControlState>& controls,
                      std::vector<EditResult>& resolved, std::string& error) const {
    resolved.clear();
    for (const Edit& edit : edits) {
        EditResult r;
        if (!FindControl(edit.control, controls, r.index, error)) return false;
        if (edit.kind == Edit::Kind::Value) {
            r.option = "--value";
            r.input = std::to_string(edit.value);
            r.value = edit.value;
        } else {
            r.option = "--set";
            r.input = edit.text;
            const ControlState& c = controls[size_t(r.index - 1)];
            const std::string& wanted = edit.text;
            bool found = false;
            if (c.steps >= 2 && c.steps <= kMaxMatchedSteps) {
                for (int32_t k = 0; k < c.steps && !found; ++k) {
                    r.value = StepValue(k, c.steps);
                    found = TextNamesValue(ValueText(module_, type_, process_, r.index, r.value), wanted);
                }
            }
            if (!found) {
                error = c.steps < 2 || c.steps > kMaxMatchedSteps
                            ? "control " + std::to_string(r.index) + " has " + std::to_string(c.steps) +
                                  " steps, too few or too many to find a text among; give its value with --value"
                            : "control " + std::to_string(r.index) + " shows no value as '" + edit.text +
                                  "'; its texts look like '" + c.text + "'";
                return false;
            }
        }
        resolved.push_back(std::move(r));
    }
    return true;
}

void Session::Apply(EditResult& edit) const {
    edit.result = module_.Call(sel::kSetControlValue, type_, process_, edit.index, edit.value);
}

int Session::ApplyAll(std::vector<EditResult>& edits, std::FILE* err) const {
    for (EditResult& edit : edits) {
        Apply(edit);
        if (edit.result != 0) {
            std::fprintf(err, "pihost: setting control %d to %d failed: error %d\n", int(edit.index), int(edit.value),
                         int(edit.result));
            return kExitRoutineFailed;
        }
    }
    return kExitOk;
}

int32_t Session::IdleUntilSettled(int32_t rounds, bool& settled) {
    int32_t delivered = 0;
    settled = false;
    for (int32_t round = 0; round < rounds && !settled; ++round) {
        const int32_t now = module_.HostIdle();
        delivered += now;
        settled = now == 0 && sim_sds_value_requests() == 0;
    }
    return delivered;
}

std::vector<AutomationEvent> Session::Automation() const {
    std::vector<AutomationEvent> events;
    for (int32_t i = firstSent_; i < sim_sds_sent_count(); ++i) {
        SimSentToken sent{};
        sim_sds_sent(i, &sent);
        if (sent.token.type != Messaging::kValueReport || sent.token.subtype != Messaging::kControlValue) continue;
        uint32_t type = 0;
        int32_t owner = 0;
        AutomationEvent a;
        if (!module_.FindControlByName(sent.token.destination, &type, &owner, &a.index)) continue;
        std::memcpy(&a.value, sent.token.payload, sizeof a.value);
        a.name = ControlName(module_, type, owner, a.index);
        a.text = ValueText(module_, type, owner, a.index, a.value);
        events.push_back(std::move(a));
    }
    return events;
}

int UsageError(const std::string& message, std::FILE* err) {
    std::fprintf(err, "pihost: %s\n", message.c_str());
    PrintSynopsis(err);
    return kExitUsage;
}

int EditControls(Session& session, const Arguments& args, Report& report, std::FILE* err) {
    report.module = args.module;
    report.coreLib = session.coreLib();
    report.typeID = args.typeID;
    report.process = session.process();
    report.before = session.ListControls();
    std::string error;
    if (!session.Resolve(args.edits, report.before, report.edits, error)) return UsageError(error, err);

    session.StartAutomation();
    int result = kExitOk;
    for (EditResult& edit : report.edits) {
        session.Apply(edit);
        if (edit.result != 0) result = kExitRoutineFailed;
    }
    report.delivered = session.Idle();
    report.automation = session.Automation();
    report.after = session.ListControls();
    return result;
}

int RunControls(const Arguments& args, std::FILE* out, std::FILE* err) {
    Session session;
    if (const int opened = session.Open(args, err); opened != kExitOk) return opened;
    Report report;
    report.command = "controls";
    const int result = EditControls(session, args, report, err);
    if (result == kExitUsage) return result;
    (args.json ? PrintJson : PrintText)(report, out);
    return result;
}

}  // namespace pihost
