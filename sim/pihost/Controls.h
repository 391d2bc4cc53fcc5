// The controls of one process as the host sees and changes them, and the "controls" command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Arguments.h"
#include "CoreLibReport.h"
#include "Report.h"
#include "driver/Driver.h"

namespace pihost {

// A loaded module with one process of a type, as the host holds it.
class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the module, enables its types and creates a process. kExitOk, or the exit code with
    // the reason printed on `err`. `beforeCreate` runs after the load, before the process is
    // created (to check the type, set the sample rate and the engine); it answers kExitOk or an
    // exit code, having printed its reason, and then no process is created.
    int Open(const Arguments& args, std::FILE* err,
             const std::function<int(const simdriver::Module&)>& beforeCreate = {});

    const simdriver::Module& module() const { return module_; }
    uint32_t type() const { return type_; }
    int32_t process() const { return process_; }
    // The core lib the module loaded for the process, and the message boxes it showed (already
    // printed on the `err` of Open).
    const CoreLibReport& coreLib() const { return coreLib_; }

    std::vector<ControlState> ListControls() const;

    // Every edit resolved to a control index and a value, before anything is set: true, or
    // false with the reason (CONTROL names no control, TEXT is no value text of the control).
    bool Resolve(const std::vector<Edit>& edits, const std::vector<ControlState>& controls,
                 std::vector<EditResult>& resolved, std::string& error) const;
    // The effect parameter a control stands for, or -1: control N + 2 is parameter N when the
    // module loaded an effect (and the effect has parameter N).
    int32_t ParameterOf(int32_t control) const;
    // Sets the value as the host's editor does; stores the routine's answer in the edit.
    void Apply(EditResult& edit) const;
    // Applies the edits in order and stops at the first that fails: kExitOk, or
    // kExitRoutineFailed with the failure printed on err.
    int ApplyAll(std::vector<EditResult>& edits, std::FILE* err) const;

    // Marks the start of what the host's automation is to report.
    void StartAutomation() { firstSent_ = sim_sds_sent_count(); }
    // The host's idle: answers the value requests delivered.
    int32_t Idle() { return module_.HostIdle(); }
    // Idles until an idle delivers nothing and leaves no value request waiting (the module's
    // queued changes all went out and came back), at most `rounds` times: answers the value
    // requests delivered; `settled` says whether it got there.
    int32_t IdleUntilSettled(int32_t rounds, bool& settled);
    // The value reports the module sent to its controls since StartAutomation.
    std::vector<AutomationEvent> Automation() const;

private:
    // --param's NAME: a parameter's index, or a control's name as --set takes it, of a control
    // that stands for a parameter.
    bool FindParameter(const std::string& name, const std::vector<ControlState>& controls, int32_t& index,
                       std::string& error) const;
    // --set's TEXT: the value of the lowest step showing TEXT, or else of the step showing the
    // number nearest to the one in TEXT.
    bool FindValue(const ControlState& control, const std::string& wanted, int32_t& value, std::string& error) const;

    simdriver::Module module_;
    uint32_t type_ = 0;
    int32_t process_ = 0;
    bool created_ = false;
    int32_t firstSent_ = 0;
    CoreLibReport coreLib_;
};

// A control's name (routine 44), and its name at most `width` characters wide (routine 131).
std::string ControlName(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index);
std::string ControlNameSized(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t width);
// A value's text at the width the host shows value texts in (31).
std::string ValueText(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value);
// The value of step `step` of a control with `steps` steps spread evenly over the 32-bit range
// (a control of one step holds the lowest value), as the host's editor sets it.
int32_t StepValue(int32_t step, int32_t steps);
// The control value that hands the effect the parameter value x (0 to 1, --param): the
// framework's linear mapping of 0 to 1 onto the 32-bit range, which the module inverts before
// setParameter.
int32_t ControlValueOfParameter(double x);
// Whether a value text the control shows is the text a user typed (--set): the same ignoring
// case and the blanks around it.
bool TextNamesValue(const std::string& shown, const std::string& wanted);

// The name's lines as the module answers the name routine for narrower and narrower maximum
// lengths, widest first (a line that is only a cut of the narrowest one is not a line).
std::vector<std::string> NameLines(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index);

// Lists the controls into report.before, resolves the edits, sets them, lets the host idle and
// collects the automation and report.after. kExitOk, kExitRoutineFailed when a set failed, or
// kExitUsage (printed on `err`) when an edit names no control or value; nothing is set then.
int EditControls(Session& session, const Arguments& args, Report& report, std::FILE* err);

// Runs the "controls" command.
int RunControls(const Arguments& args, std::FILE* out, std::FILE* err);

// Prints a usage error: "pihost: MESSAGE" and where to read the command's help; kExitUsage.
int UsageError(const std::string& message, std::FILE* err);
// The command whose help a usage error points to (null: the overview's).
void SetUsageCommand(const char* command);

// kExitOk when the module has a type of this code; else a usage error naming the module's types.
int CheckType(const simdriver::Module& m, uint32_t typeID, std::FILE* err);

}  // namespace pihost
