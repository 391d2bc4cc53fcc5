/*
 * Hosts one process of a loaded module, reads its controls as numbers and texts, and sets them
 * from edits that name a control or parameter and a value. Session::Open loads the module and
 * creates the process, which the destructor deletes. An edit then goes through Resolve, which
 * turns what was typed into a control index and a 32-bit value, and Apply, which hands that value
 * to the module. EditControls puts these in order between two listings, lets the module idle and
 * collects the value reports it sent. Control indices count from 1, and control values span the
 * whole signed 32-bit range.
 */
#include "Controls.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "NameLines.h"
#include "base/Text.h"
#include "bridge/ControlIndex.h"

namespace pihost {
namespace {

using simdriver::Module;

constexpr int32_t kTextLength = 31;            // the width at which value texts are shown
constexpr int32_t kWidestName = 255;           // the widest name the name routine answers
constexpr int32_t kMaxMatchedSteps = 1 << 20;  // --set reads at most this many value texts

std::string Trimmed(const std::string& text) {
    // Blanks are spaces and tabs. A text of nothing else gives an empty string here, so the substr
    // below has a real first and last character to work with.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A control's name as people write it: its first name line without an index prefix ("2: Ratio"
// is "Ratio").
std::string BareName(const std::string& name) {
    // The prefix must be digits, a colon and a blank, so a name such as "2:1" comes back whole. A
    // name of digits alone is also kept: compare may start at the end of the string, where it
    // finds no ": ".
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || name.compare(digits, 2, ": ") != 0) return name;
    return Trimmed(name.substr(digits + 2));
}

// CONTROL as a control index: its number, or the control whose first name line it is, or whose
// name it is without the index prefix (letter case aside).
bool FindControl(const std::string& control, const std::vector<ControlState>& controls, int32_t& index,
                 std::string& error) {
    // Digits are read as an index and not looked up among the names, so a control that is named
    // "3" is reached by its own index.
    if (control.find_first_not_of("0123456789") == std::string::npos) {
        // More than ten digits cannot be an index, and stoll would throw on a number too long for
        // it. Such input becomes -1 and fails the range check like any other number outside the
        // list.
        const long long number = control.size() > 10 ? -1 : std::stoll(control);
        if (number < 1 || number > (long long)controls.size()) {
            error = "there is no control " + control + " (the process has " + std::to_string(controls.size()) +
                    " controls)";
            return false;
        }
        index = int32_t(number);
        return true;
    }
    // The whole first line wins over a bare name: "1: Gain" may name one control while another is
    // named "Gain".
    for (const bool bare : {false, true}) {
        // 0 stands for "none found yet", which works because indices start at 1. It is cleared for
        // each pass.
        index = 0;
        for (const ControlState& c : controls) {
            if (c.names.empty() || !EqualIgnoringCase(bare ? BareName(c.names[0]) : c.names[0], Trimmed(control)))
                continue;
            // A second match in the same pass is an error rather than a choice by order. It also
            // ends the search, so two equal full names fail without the bare names being tried.
            if (index != 0) {
                error = "'" + control + "' names controls " + std::to_string(index) + " and " +
                        std::to_string(c.index) + "; give the index";
                return false;
            }
            index = c.index;
        }
        if (index != 0) return true;
    }
    error = "no control is named '" + control + "'";
    return false;
}

// A value text read as a number and what follows it ("-20 dB": -20 and "dB", "8:1": 8 and ":1"),
// blanks left out of the unit. False for a text that does not start with a finite number.
bool ReadShownNumber(const std::string& text, double& number, std::string& unit) {
    const std::string trimmed = Trimmed(text);
    // The first character is checked because strtod also accepts words such as "inf" and "nan",
    // which a control may show as plain text. A signed one ("-inf dB") gets past this and is
    // stopped by the isfinite test below, as is a number too large for a double.
    if (trimmed.empty() || !(std::isdigit((unsigned char)trimmed[0]) || std::strchr("+-.", trimmed[0]) != nullptr))
        return false;
    char* end = nullptr;
    number = std::strtod(trimmed.c_str(), &end);
    // When strtod reads nothing, as for a lone "-", it leaves end at the start of the text.
    if (end == trimmed.c_str() || !std::isfinite(number)) return false;
    unit.clear();
    for (const char* c = end; *c != '\0'; ++c)
        if (*c != ' ' && *c != '\t') unit += *c;
    return true;
}

// A unit with a decimal prefix as its base unit and the prefix's factor ("kHz": "Hz" and 1000,
// "ms": "s" and 0.001); any other unit is its own base.
double UnitScale(const std::string& unit, std::string& base) {
    // Set before the early returns, so base is valid on every path.
    base = unit;
    // The prefix needs a letter after it: "m" alone stays a unit of its own, and "m/s" is not
    // taken as a thousandth of "/s".
    if (unit.size() < 2 || !std::isalpha((unsigned char)unit[1])) return 1.0;
    // Letter case matters for the prefix, since "m" and "M" are a factor of 1e9 apart.
    const double factor = unit[0] == 'k' ? 1e3 : unit[0] == 'M' ? 1e6 : unit[0] == 'm' ? 1e-3 : 0.0;
    if (factor == 0.0) return 1.0;
    base = unit.substr(1);
    return factor;
}

// What a control shows, for a message: its range and a few of its texts.
std::string Shows(const std::vector<std::string>& texts) {
    if (texts.empty()) return "it shows nothing";
    std::string shown = "it shows '" + Trimmed(texts.front()) + "' to '" + Trimmed(texts.back()) + "' in " +
                        std::to_string(texts.size()) + " steps";
    if (texts.size() > 2) {
        shown += ", e.g.";
        // With at least three texts count is 3 to 5, so count - 1 is never zero in the division
        // below. The picks are evenly spread and include both ends: 11 texts give positions 0, 2,
        // 5, 7 and 10.
        const size_t count = std::min<size_t>(texts.size(), 5);
        for (size_t k = 0; k < count; ++k) {
            shown += k == 0 ? " '" : ", '";
            shown += Trimmed(texts[k * (texts.size() - 1) / (count - 1)]) + "'";
        }
    }
    return shown;
}

// The step whose value text shows the number nearest to `wanted` (a number, with or without a
// unit; a unit with a decimal prefix is compared through its base unit). Without a unit the number is
// compared with the numbers as shown when all steps show one unit, else in the base units. The
// lowest of equally near steps; false with the reason when no step shows a number in that unit,
// or the number lies beyond the lowest or highest shown.
bool NearestStep(const std::vector<std::string>& texts, const std::string& wanted, int32_t& step, std::string& error) {
    double number = 0;
    std::string unit, wantedBase;
    // Returns with error untouched when the text is no number. FindValue then leaves the bracketed
    // reason out of its message.
    if (!ReadShownNumber(wanted, number, unit)) return false;
    const double wantedScale = UnitScale(unit, wantedBase);
    struct Shown {
        int32_t step;
        double value;
    };
    std::vector<Shown> shown;
    std::vector<std::string> units;
    for (size_t k = 0; k < texts.size(); ++k) {
        double n = 0;
        std::string u;
        if (!ReadShownNumber(texts[k], n, u)) continue;
        // Gathers the distinct units of all readable texts. The count decides below whether a bare
        // number can be compared with the numbers as shown.
        if (std::none_of(units.begin(), units.end(), [&](const std::string& x) { return EqualIgnoringCase(x, u); }))
            units.push_back(u);
        std::string base;
        const double scale = UnitScale(u, base);
        double value = 0;
        if (unit.empty()) {
            value = n;  // scaled below when the units differ
        } else if (EqualIgnoringCase(u, unit)) {
            value = n;
        } else if (EqualIgnoringCase(base, wantedBase)) {
            // Both scales lead through the base unit: for "1.5 kHz" wanted, a text "500 Hz"
            // becomes 500 * 1 / 1000 = 0.5, comparable with 1.5.
            value = n * scale / wantedScale;  // in the unit given
        } else {
            // A text in an unrelated unit is no candidate, but the steps that remain keep their
            // own numbers because k is stored with each value.
            continue;
        }
        shown.push_back({int32_t(k), value});
    }
    if (shown.empty()) {
        error = unit.empty() ? "it shows no numbers" : "it shows no number in " + unit;
        return false;
    }
    const double target = number;
    if (unit.empty() && units.size() > 1) {
        // Mixed units ("500 Hz", "1.2 kHz"): a bare number is read in the base unit.
        for (Shown& s : shown) {
            double n = 0;
            std::string u, base;
            // Cannot fail: this text was read successfully when its entry was added. For "500 Hz"
            // and "1.2 kHz" the values become 500 and 1200, so a bare "1200" picks the second
            // step.
            ReadShownNumber(texts[size_t(s.step)], n, u);
            s.value = n * UnitScale(u, base);
        }
    }
    size_t nearest = 0;
    double low = shown[0].value, high = shown[0].value;
    for (size_t i = 0; i < shown.size(); ++i) {
        // The strict comparison keeps the earlier entry on a tie, and entries are in step order.
        // The range is taken from all values, not from the first and last, because the texts may
        // fall or jump about.
        if (std::fabs(shown[i].value - target) < std::fabs(shown[nearest].value - target)) nearest = i;
        low = std::min(low, shown[i].value);
        high = std::max(high, shown[i].value);
    }
    // Beyond the ends the number names no step: the control cannot go there.
    const double slack = 1e-9 * std::fmax(1.0, std::fmax(std::fabs(low), std::fabs(high)));
    if (target < low - slack || target > high + slack) {
        error = "beyond the numbers it shows";
        return false;
    }
    step = shown[nearest].step;
    return true;
}

}  // namespace

// Maps 0 to 1 linearly onto the 32-bit range and rounds to the nearest integer: 0 gives
// -2147483648, 0.5 gives 0 and 1 gives 2147483647. Input outside 0 to 1 is clamped before the
// cast, which would be undefined for a double that does not fit; NaN ends at the minimum, because
// fmax returns its other argument.
int32_t ControlValueOfParameter(double x) {
    const double q = std::floor(x * 4294967295.0 - 2147483648.0 + 0.5);
    return int32_t(std::fmin(std::fmax(q, -2147483648.0), 2147483647.0));
}

std::string ControlName(const Module& m, uint32_t type, int32_t process, int32_t index) {
    // Zeroed first, so a call that writes nothing reads as an empty name; the last byte is set
    // again afterwards to end the string whatever was written.
    unsigned char name[256] = {};
    m.Call(sel::kGetControlName, type, process, index, name);
    name[255] = 0;
    return reinterpret_cast<const char*>(name);
}

std::string ControlNameSized(const Module& m, uint32_t type, int32_t process, int32_t index, int32_t width) {
    // One byte more than kWidestName leaves room for the terminator, so width must not exceed
    // kWidestName.
    unsigned char name[kWidestName + 1] = {};
    int16_t result = 0;
    m.Call(sel::kGetControlNameSized, type, process, index, name, width, uint32_t(0), &result);
    name[kWidestName] = 0;
    return reinterpret_cast<const char*>(name);
}

std::string ValueText(const Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    // Also zeroed, so no text written means an empty text. The listing, the search in FindValue
    // and the automation report all come through here and so compare and show texts of one width.
    unsigned char text[256] = {};
    m.Call(sel::kGetControlValueTextSized, type, process, index, value, text, kTextLength);
    text[255] = 0;
    return reinterpret_cast<const char*>(text);
}

// The value of step k, counted from 0, with the steps spread evenly from end to end. Of three
// steps, 0 gives the minimum, 2 the maximum and 1 gives -0.5 before rounding, which llround takes
// away from zero to -1. With fewer than two steps there is no spacing to divide by, so the minimum
// is returned.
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

// The module is asked to delete the process only if it made one, since Open can return before or
// during creation.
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
    if (const int known = CheckType(module_, type_, err); known != kExitOk) return known;
    if (beforeCreate)
        if (const int prepared = beforeCreate(module_); prepared != kExitOk) return prepared;
    // The watch encloses just the creation, and its result is stored before either failure check
    // so that coreLib_ is filled in both cases.
    CoreLibWatch watch;
    watch.Start();
    const int32_t created = module_.CreateProcess(type_, &process_);
    coreLib_ = watch.Finish(err);
    // Recorded before the refusal check: a process may have been created although the library was
    // refused, and the destructor must still delete it.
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

int32_t Session::ParameterOf(int32_t control) const {
    // The module's controls stand for the effect's parameters only when it loaded an effect.
    const simdriver::CoreLib& lib = coreLib_.lib;
    const int32_t parameter = bridge::ParameterOfControl(control);
    if (lib.path.empty() || parameter < 0) return -1;
    // The parameter count is consulted only if the library was opened; otherwise the mapped number
    // is taken as it is.
    return !lib.opened || parameter < lib.facts.parameters ? parameter : -1;
}

std::vector<ControlState> Session::ListControls() const {
    std::vector<ControlState> controls;
    // Stays 0 if the call writes nothing, which makes the list empty.
    int16_t count = 0;
    module_.Call(sel::kGetControlCount, type_, process_, &count);
    // Every index from 1 to count gets an entry, so control i sits at controls[i - 1]. Resolve
    // relies on this.
    for (int32_t i = 1; i <= count; ++i) {
        ControlState c;
        c.index = i;
        c.parameter = ParameterOf(i);
        c.names = NameLines(module_, type_, process_, i);
        module_.Call(sel::kGetControlStepCount, type_, process_, i, &c.steps);
        module_.Call(sel::kGetControlValue, type_, process_, i, &c.value);
        c.text = ValueText(module_, type_, process_, i, c.value);
        controls.push_back(std::move(c));
    }
    return controls;
}

// Works out all edits before any is applied, so one bad edit leaves the controls as they were. On
// failure resolved may hold the edits before the bad one and should not be used.
bool Session::Resolve(const std::vector<Edit>& edits, const std::vector<ControlState>& controls,
                      std::vector<EditResult>& resolved, std::string& error) const {
    resolved.clear();
    for (const Edit& edit : edits) {
        EditResult r;
        if (edit.kind == Edit::Kind::Parameter) {
            r.option = "--param";
            r.input = edit.text;
            if (!FindParameter(edit.control, controls, r.index, error)) return false;
            r.value = ControlValueOfParameter(edit.normalized);
        } else if (!FindControl(edit.control, controls, r.index, error)) {
            return false;
        } else if (edit.kind == Edit::Kind::Value) {
            r.option = "--value";
            r.input = std::to_string(edit.value);
            r.value = edit.value;
        } else {
            r.option = "--set";
            r.input = edit.text;
            if (!FindValue(controls[size_t(r.index - 1)], edit.text, r.value, error)) return false;
        }
        r.parameter = ParameterOf(r.index);
        resolved.push_back(std::move(r));
    }
    return true;
}

bool Session::FindParameter(const std::string& name, const std::vector<ControlState>& controls, int32_t& index,
                            std::string& error) const {
    // Digits mean a parameter number here, while FindControl reads them as a control index; that
    // is why they are handled before it is called.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        const long long parameter = name.size() > 9 ? -1 : std::stoll(name);
        index = bridge::ControlIndexOfParameter(int32_t(std::min<long long>(parameter, INT32_MAX - 2)));
        // The index is mapped back through ParameterOf, which rejects controls that exist but
        // stand for no parameter of the loaded effect.
        if (parameter < 0 || index > int32_t(controls.size()) || ParameterOf(index) != parameter) {
            int32_t first = -1, last = -1;
            for (const ControlState& c : controls)
                if (c.parameter >= 0) {
                    if (first < 0) first = c.parameter;
                    last = c.parameter;
                }
            error = "no control stands for parameter " + name;
            error += first < 0 ? std::string(" (no control stands for a parameter)")
                               : " (parameters " + std::to_string(first) + " to " + std::to_string(last) + " have one)";
            return false;
        }
        return true;
    }
    if (!FindControl(name, controls, index, error)) return false;
    if (ParameterOf(index) < 0) {
        error = ControlLabel(index, -1) + " stands for no parameter of the effect; set it with --set or --value";
        return false;
    }
    return true;
}

bool Session::FindValue(const ControlState& c, const std::string& wanted, int32_t& value, std::string& error) const {
    const std::string control = ControlLabel(c.index, c.parameter) + " " + (c.names.empty() ? "" : c.names[0]);
    // One step or none has no spacing for StepValue, and each step costs a call into the module,
    // hence the upper limit.
    if (c.steps < 2 || c.steps > kMaxMatchedSteps) {
        error = control + " has " + std::to_string(c.steps) +
                " steps, too few or too many to find a text among; give its value with --value";
        return false;
    }
    // The module offers no text conversion a host can call: the texts of the steps are read and
    // the first that is the text given wins; else the number in it is matched to the nearest step.
    std::vector<std::string> texts;
    // Reading stops at the first match, so of several steps with the same text the lowest is used.
    // Texts that did not match are kept for the number search and the error message.
    for (int32_t k = 0; k < c.steps; ++k) {
        texts.push_back(ValueText(module_, type_, process_, c.index, StepValue(k, c.steps)));
        if (TextNamesValue(texts.back(), wanted)) {
            value = StepValue(k, c.steps);
            return true;
        }
    }
    int32_t step = 0;
    std::string why;
    // If seven steps show "-60 dB" to "0 dB" by tens, "-19 dB" matches no text but lies nearest to
    // "-20 dB", step 4, whose value is 715827882.
    if (NearestStep(texts, wanted, step, why)) {
        value = StepValue(step, c.steps);
        return true;
    }
    error =
        control + " shows no value as '" + wanted + "'" + (why.empty() ? "" : " (" + why + ")") + "; " + Shows(texts);
    return false;
}

// Takes an edit filled in by Resolve and stores the module's answer in it; 0 means success.
// Judging the answer is left to the caller.
void Session::Apply(EditResult& edit) const {
    edit.result = module_.Call(sel::kSetControlValue, type_, process_, edit.index, edit.value);
}

// Stops at the first failure. Edits already applied stay in force, and those after it are not
// attempted.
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

// Settled means that a round delivered nothing and no value request is waiting; either alone may
// still lead to more work. Rounds delivering 3, 1 and 0 return 4 if no request remains. With no
// rounds allowed it returns 0, unsettled.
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
    // Starts at firstSent_, so tokens sent earlier are not reported.
    for (int32_t i = firstSent_; i < sim_sds_sent_count(); ++i) {
        SimSentToken sent{};
        sim_sds_sent(i, &sent);
        if (sent.token.type != Messaging::kValueReport || sent.token.subtype != Messaging::kControlValue) continue;
        uint32_t type = 0;
        int32_t owner = 0;
        AutomationEvent a;
        // The token names its control by a string, which is looked up for the type, owner and
        // index. Tokens whose name is not found are left out.
        if (!module_.FindControlByName(sent.token.destination, &type, &owner, &a.index)) continue;
        a.parameter = ParameterOf(a.index);
        // Copied as bytes, because the payload need not be aligned for the value's type.
        std::memcpy(&a.value, sent.token.payload, sizeof a.value);
        a.name = ControlName(module_, type, owner, a.index);
        // The text belongs to the value in the token, which may differ from what the control holds
        // by now.
        a.text = ValueText(module_, type, owner, a.index, a.value);
        events.push_back(std::move(a));
    }
    return events;
}

namespace {
// Holds the caller's pointer, not a copy, so the string must outlive later calls of UsageError.
// Null selects the general help line.
const char* usageCommand = nullptr;
}  // namespace

void SetUsageCommand(const char* command) { usageCommand = command; }

int UsageError(const std::string& message, std::FILE* err) {
    std::fprintf(err, "pihost: %s\n", message.c_str());
    if (usageCommand != nullptr)
        std::fprintf(err, "see pihost %s --help\n", usageCommand);
    else
        std::fprintf(err, "see pihost --help\n");
    return kExitUsage;
}

int CheckType(const simdriver::Module& m, uint32_t typeID, std::FILE* err) {
    int16_t count = 0;
    if (m.GetTypeCount(&count) != 0) return kExitOk;  // the create says what is wrong
    std::string types;
    for (int16_t index = 1; index <= count; ++index) {
        uint32_t manufacturer = 0, product = 0, type = 0;
        // An unreadable identity ends the check as passed, leaving the verdict to CreateProcess.
        if (m.GetTypeIdentity(index, &manufacturer, &product, &type) != 0) return kExitOk;
        if (type == typeID) return kExitOk;
        unsigned char name[256] = {};
        int16_t inputs = 0, outputs = 0;
        m.GetTypeName(type, 63, name);
        m.GetInputChannelCount(type, &inputs);
        m.GetOutputChannelCount(type, &outputs);
        // The description is built up as the search goes on and is used only if no type matches.
        types += std::string(types.empty() ? "" : ", ") + FourCCText(type) + " (" + simdriver::FromPascal(name) + ", " +
                 std::to_string(inputs) + " in, " + std::to_string(outputs) + " out)";
    }
    return UsageError("the module has no type '" + FourCCText(typeID) +
                          "'; its types: " + (types.empty() ? std::string("none") : types),
                      err);
}

int EditControls(Session& session, const Arguments& args, Report& report, std::FILE* err) {
    report.module = args.module;
    report.coreLib = session.coreLib();
    report.typeID = args.typeID;
    report.process = session.process();
    report.before = session.ListControls();
    std::string error;
    // Resolve needs the listing made just above, both for names and for step counts. Returning
    // here means no control was set, and the report holds no second listing.
    if (!session.Resolve(args.edits, report.before, report.edits, error)) return UsageError(error, err);

    // Must come before the first Apply, so that the reports caused by the edits are counted.
    session.StartAutomation();
    int result = kExitOk;
    for (EditResult& edit : report.edits) {
        session.Apply(edit);
        // A failed edit does not end the loop, unlike in ApplyAll: the remaining edits are still
        // tried, and the report shows the result of each.
        if (edit.result != 0) result = kExitRoutineFailed;
    }
    // The order matters: idling lets messages be delivered before the automation and the final
    // values are read.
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
    // After a usage error nothing goes to out. A failed edit still prints the report, and the exit
    // code tells of the failure.
    if (result == kExitUsage) return result;
    (args.json ? PrintJson : PrintText)(report, out);
    return result;
}

}  // namespace pihost
