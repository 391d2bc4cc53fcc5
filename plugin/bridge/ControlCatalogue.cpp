/*
 * Chooses and builds the control that presents an effect parameter, from a compile-time table of
 * records or from how the effect displays its values. NewParameterControl reads the name and value
 * from the process's own instance and builds the control by the record's kind. Where a parameter
 * has to be set to find something out, the shared CEffectKnowledge does it on its scratch instance
 * and keeps the result for later calls. Learning controls hold that knowledge as their text source
 * and ask it when a text is first needed.
 */
#include "bridge/ControlCatalogue.h"

#include <array>
#include <utility>
#include <memory>

#include "bridge/BridgeControls.h"
#include "bridge/ControlIndex.h"
#include "vsthost/PluginWrapperInterface.h"
#include "framework/controls/PluginControl.h"
#include "identity/ModuleIdentity.h"

namespace bridge {

namespace {

struct IndexedSpec {
    int32_t parameter;
    ControlSpec spec;
};

// The identity's records by parameter index, closed by an entry of index -1.
constexpr IndexedSpec kIdentityRecords[] = {
#include "identity/ControlRecords.inc"
    {-1, {}},
};

// With records, every parameter that has none gets the all-zero record; an identity without
// records leaves every parameter to the automatic choice.
constexpr std::array<ControlSpec, kControlSpecCount> MakeControlSpecs() {
    std::array<ControlSpec, kControlSpecCount> specs{};
    if (!identity::kHasControlRecords)
        for (ControlSpec& spec : specs) spec.kind = ControlSpec::kAutomatic;
    for (const IndexedSpec& record : kIdentityRecords) {
        // Stops at the closing entry; records may stand in any order, and a later one for the same
        // index replaces the earlier.
        if (record.parameter < 0) break;
        // Reaching this throw while kControlSpecs is initialised is not a constant expression, so
        // a bad index stops the build.
        if (record.parameter >= kControlSpecCount) throw "a control record's parameter index is beyond the table";
        specs[size_t(record.parameter)] = record.spec;
    }
    return specs;
}

constexpr std::array<ControlSpec, kControlSpecCount> kControlSpecs = MakeControlSpecs();
constexpr ControlSpec kZeroSpec{};

// The records "" to "E" of the framework's unit-prefix table.
const SUnitPrefix* const kFirstPrefix = &kUnitPrefixes[kUnitPrefixOne];
const SUnitPrefix* const kLastPrefix = &kUnitPrefixes[kUnitPrefixCount - 1];

std::string DisplayAt(CPluginWrapperInterface& effect, int32_t parameter, float x) {
    effect.SetParameter(parameter, x);
    return ReadEffectText(effect, EffectText::kDisplay, parameter);
}

// At most two characters after the first ".".
std::string KeepTwoDecimals(std::string text) {
    // "12.3456" has its point at 2 and is cut to 5 characters, "12.34": cut, not rounded. A unit
    // after the decimals goes too.
    const size_t point = text.find('.');
    if (point != std::string::npos && text.size() > point + 3) text.resize(point + 3);
    return text;
}

// The leading numeric part of a text (blanks skipped first), 0 when there is none.
double LeadingNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    double value = 0;
    // Unlike the plain-number test of the learning controls, trailing text is allowed here: "50 %"
    // gives 50.
    return controls::ReadDecimal(p, &value, nullptr) ? value : 0.0;
}

// Rounds to the nearer state: 0.5 becomes 1.0 and gives 1, 0.49 becomes 0.99 and gives 0.
int32_t OnOffDefault(float v) { return controls::SaturateToInt32(double(v) + 0.5); }

// Each display reading sets the parameter and none sets it back, so this must run on the scratch
// instance.
CEffectKnowledge::Automatic ChooseAutomatically(CPluginWrapperInterface& effect, int32_t parameter) {
    CEffectKnowledge::Automatic choice;
    choice.label = ReadEffectText(effect, EffectText::kLabel, parameter);
    const std::string at0 = KeepTwoDecimals(DisplayAt(effect, parameter, 0.0f));
    const std::string at49 = DisplayAt(effect, parameter, 0.49f);
    const std::string at50 = KeepTwoDecimals(DisplayAt(effect, parameter, 0.5f));
    const std::string at100 = KeepTwoDecimals(DisplayAt(effect, parameter, 1.0f));
    const double a = LeadingNumber(at0);
    const double m = LeadingNumber(at50);
    const double b = LeadingNumber(at100);
    // The middle must match exactly: displays of 0, 50 and 100 are linear, while 20, 632 and 20000
    // are not, since their midpoint would be 10010. A display falling from 100 through 50 to 0
    // fails a < b and is learned.
    if (a < b && a + (b - a) * 0.5 == m) {
        choice.kind = CEffectKnowledge::Automatic::kLinear;
        choice.a = a;
        choice.b = b;
    } else if (at100 != at50 || at0 != at49) {
        choice.kind = CEffectKnowledge::Automatic::kLearn;
    } else {
        // Left are displays that read the same at 0 and 0.49 and the same at 0.5 and 1, such as
        // "Off" and "On". A display that never changes also ends here, with equal texts.
        choice.kind = CEffectKnowledge::Automatic::kOnOff;
        choice.onText = at100;
        choice.offText = at0;
    }
    return choice;
}

CPluginControl* NewAutomaticControl(const std::shared_ptr<CEffectKnowledge>& knowledge, int32_t parameter,
                                    const std::string& name, float v) {
    const uint32_t index = uint32_t(ControlIndexOfParameter(parameter));
    const CEffectKnowledge::Automatic& choice = knowledge->AutomaticChoice(parameter);
    switch (choice.kind) {
        case CEffectKnowledge::Automatic::kLinear: {
            // The unique_ptr frees the control if a later call throws; release hands ownership to
            // the caller.
            auto control = std::make_unique<CPluginControl_VST_linear>(
                index, name.c_str(), choice.a, choice.b, 0.01, v, 1, choice.label.c_str(), kFirstPrefix, kLastPrefix);
            control->SetPrecision(2);
            return control.release();
        }
        case CEffectKnowledge::Automatic::kLearn: {
            auto control = std::make_unique<CPluginControl_VST_Learn>(index, name.c_str(), 0.0, 1.0, 0.01, v, 1,
                                                                      kFirstPrefix, kLastPrefix);
            control->SetPrecision(2);
            // LearnFrom supplies texts only, so the label is set as the units here.
            if (!choice.label.empty()) control->SetUnits(choice.label.c_str());
            // The control shares ownership, which keeps the knowledge alive until the texts have
            // been taken.
            control->LearnFrom(knowledge);
            return control.release();
        }
        case CEffectKnowledge::Automatic::kOnOff:
        default:
            return new CPluginControl_OnOff(index, name.c_str(), OnOffDefault(v), 1, choice.onText.c_str(),
                                            choice.offText.c_str());
    }
}

// The choice for an effect that could not be opened a second time (nothing can be learned
// without setting the process's own instance): a plain linear control over the parameter's range.
const CEffectKnowledge::Automatic kNoKnowledge{CEffectKnowledge::Automatic::kLinear, 0, 1, {}, {}, {}};

}  // namespace

const ControlSpec& ControlSpecFor(int32_t parameter) {
    if (parameter < 0 || parameter >= kControlSpecCount) return kZeroSpec;
    return kControlSpecs[size_t(parameter)];
}

CPluginControl* NewMasterBypassControl() {
    return new CPluginControl_OnOff(kMasterBypassControl, kMasterBypassName, 0, 1, "On", "Off");
}

std::string ParameterControlName(int32_t parameter, const std::string& name) {
    // For parameter 3 named "Cutoff" the lines are "3: Cutoff", "Cutof" and "Cut". A shorter name
    // is repeated whole, since substr stops at its end.
    return std::to_string(parameter) + ": " + name + "\n" + name.substr(0, 5) + "\n" + name.substr(0, 3) + "\n";
}

CEffectKnowledge::CEffectKnowledge(std::string key, Opener open) : fKey(std::move(key)), fOpen(std::move(open)) {}

CEffectKnowledge::~CEffectKnowledge() = default;

void CEffectKnowledge::RemoveUser() {
    if (fUsers > 0 && --fUsers == 0) fScratch.reset();
}

CPluginWrapperInterface* CEffectKnowledge::Scratch() {
    // A failed opening is remembered for the life of this object, so later calls answer null
    // without running the opener.
    if (fScratch == nullptr && fOpen && !fOpenFailed) {
        fScratch = fOpen();
        // An instance without parameters knows nothing of this effect; it is not tried again (the
        // failure has been shown once).
        if (fScratch != nullptr && fScratch->GetNumParameters() <= 0) fScratch.reset();
        fOpenFailed = fScratch == nullptr;
    }
    return fScratch.get();
}

const CEffectKnowledge::Automatic& CEffectKnowledge::AutomaticChoice(int32_t parameter) {
    const auto known = fAutomatic.find(parameter);
    if (known != fAutomatic.end()) return known->second;
    CPluginWrapperInterface* scratch = Scratch();
    if (scratch == nullptr || parameter >= scratch->GetNumParameters()) return kNoKnowledge;
    // References to map entries survive later insertions, so the answer stays valid while other
    // parameters are learned.
    return fAutomatic.emplace(parameter, ChooseAutomatically(*scratch, parameter)).first->second;
}

bool CEffectKnowledge::LearnTexts(int32_t parameter, int32_t count, std::vector<std::string>* texts) {
    // Parameter 2 with 101 texts gives 2 x 4294967296 + 101 = 8589934693. The cast to uint32_t
    // keeps a negative count out of the parameter's half.
    const int64_t key = int64_t(parameter) * (int64_t(1) << 32) + int64_t(uint32_t(count));
    auto known = fTexts.find(key);
    // Known texts are answered without a scratch instance, even after it was closed.
    if (known == fTexts.end()) {
        CPluginWrapperInterface* scratch = Scratch();
        if (scratch == nullptr || parameter < 0 || parameter >= scratch->GetNumParameters()) return false;
        known = fTexts.emplace(key, SweepDisplayTexts(*scratch, parameter, count)).first;
    }
    if (texts != nullptr) *texts = known->second;
    return true;
}

CPluginControl* NewParameterControl(CPluginWrapperInterface& effect, const std::shared_ptr<CEffectKnowledge>& knowledge,
                                    int32_t parameter, const ControlSpec& spec) {
    const std::string name = ParameterControlName(parameter, ReadEffectText(effect, EffectText::kName, parameter));
    const uint32_t index = uint32_t(ControlIndexOfParameter(parameter));
    const int32_t precision = controls::SaturateToInt32(spec.precision);
    switch (spec.kind) {
        case ControlSpec::kLinear: {
            auto control =
                std::make_unique<CPluginControl_Linear>(index, name.c_str(), spec.minimum, spec.maximum, spec.step,
                                                        spec.defaultValue, spec.flag, kFirstPrefix, kLastPrefix);
            control->SetPrecision(precision);
            return control.release();
        }
        case ControlSpec::kStepped: {
            auto control =
                std::make_unique<CQELPluginControl_Learn>(index, name.c_str(), spec.minimum, spec.maximum, spec.step,
                                                          spec.defaultValue, spec.flag, kFirstPrefix, kLastPrefix);
            control->LearnFrom(knowledge);
            control->SetPrecision(precision);
            return control.release();
        }
        case ControlSpec::kOnOff:
            // The default is the effect's present value, whereas linear and stepped controls take
            // theirs from the record.
            return new CPluginControl_OnOff(index, name.c_str(), OnOffDefault(effect.GetParameter(parameter)),
                                            spec.flag, "On", "Off");
        default: return NewAutomaticControl(knowledge, parameter, name, effect.GetParameter(parameter));
    }
}

}  // namespace bridge
