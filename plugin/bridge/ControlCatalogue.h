// The control catalogue of every bridge process: the master bypass as control 1, then one
// control per effect parameter i as control i + 2, chosen by the parameter's record in
// kControlSpecs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/BridgeControls.h"

class CPluginControl;
class CPluginWrapperInterface;

namespace bridge {

// What the catalogue learns by setting the effect's parameters: the automatic choice of a
// parameter and the display texts of the learning controls. It depends on the effect only, so
// one is learned per effect and module load and shared by every process; and it is learned on a
// scratch instance of the effect, opened when first needed, so that no process's own instance
// is ever set to anything it was not asked to take. Main thread only.
class CEffectKnowledge : public CDisplayTextSource {
public:
    // Opens a new instance of the effect (null or an instance without an effect when it cannot).
    using Opener = std::function<std::unique_ptr<CPluginWrapperInterface>()>;

    // The automatic choice for one parameter: by its display at 0, 0.49, 0.5 and 1.
    struct Automatic {
        enum Kind { kLinear, kLearn, kOnOff } kind = kLinear;
        double a = 0, b = 0;        // the display range of a linear display
        std::string label;          // the parameter's label
        std::string onText, offText;
    };

    // key names the effect; a process whose effect has another key needs another one.
    CEffectKnowledge(std::string key, Opener open);
    ~CEffectKnowledge() override;

    const std::string& Key() const { return fKey; }
    const Automatic& AutomaticChoice(int32_t parameter);
    bool LearnTexts(int32_t parameter, int32_t count, std::vector<std::string>* texts) override;

    // The processes that use it: the scratch instance is closed when the last one goes (and opened
    // again when a text is asked for later); what was learned stays.
    void AddUser() { ++fUsers; }
    void RemoveUser();
    bool ScratchOpen() const { return fScratch != nullptr; }

private:
    CPluginWrapperInterface* Scratch();

    const std::string fKey;
    Opener fOpen;
    std::unique_ptr<CPluginWrapperInterface> fScratch;
    bool fOpenFailed = false;
    int32_t fUsers = 0;
    std::map<int32_t, Automatic> fAutomatic;
    // By parameter and count of texts (parameter x 2^32 + count).
    std::map<int64_t, std::vector<std::string>> fTexts;
};

// How one parameter is presented.
struct ControlSpec {
    // Any other kind is the automatic choice; kAutomatic is one.
    enum Kind : int32_t { kLinear = 0, kAutomatic = 1, kStepped = 2, kOnOff = 3 };
    int32_t kind;
    double minimum;
    double maximum;
    double step;
    double defaultValue;
    double precision;  // decimals shown, as an integer when applied
    uint8_t flag;
};

// One record per parameter index.
constexpr int32_t kControlSpecCount = 1024;

// The record of a parameter; a parameter outside the table has the all-zero record.
const ControlSpec& ControlSpecFor(int32_t parameter);

// The master bypass control, index 1.
constexpr const char* kMasterBypassName = "Master Bypass\nMstr Byp\nMBYP";
CPluginControl* NewMasterBypassControl();

// "i: N", the first 5 and the first 3 characters of N, each on its own line, and a final line
// break.
std::string ParameterControlName(int32_t parameter, const std::string& name);

// The control of effect parameter `parameter` as the record `spec` asks for it. The effect is only
// read (the parameter's name and value); whatever needs a parameter set (the automatic choice, the
// texts of a learning control, learned when first shown) comes from knowledge.
CPluginControl* NewParameterControl(CPluginWrapperInterface& effect, const std::shared_ptr<CEffectKnowledge>& knowledge,
                                    int32_t parameter, const ControlSpec& spec);

}  // namespace bridge
