// A plug-in module built from the framework with a small group of its own instead of the bridge:
// one offline type 'CTLa' whose processes have a master bypass and three continuous controls.
// The stand-in host's driver loads it like any module, so the control paths run end to end
// through the routine table, the message service and the host's automation.
#include "entry/ModuleEntry.h"
#include "framework/controls/PluginControl.h"
#include "framework/process/EffectGroup.h"
#include "framework/process/EffectProcess.h"
#include "framework/process/EffectType.h"
#include "base/ModuleGlobals.h"

namespace {

class CControlsProcess : public CEffectProcessBW {
public:
    CControlsProcess() {
        AddControl(new CPluginControl_OnOff(1, "Master Bypass\nBypass", 0, 0));
        auto* frequency = new CPluginControl_Linear(2, "Frequency\nFreq", 20, 20000, 1, 440, 0,
                                                    &kUnitPrefixes[kUnitPrefixOne], &kUnitPrefixes[kUnitPrefixCount - 1]);
        frequency->SetPrecision(2);
        frequency->SetUnits("Hz");
        AddControl(frequency);
        AddControl(new CPluginControl_Linear(3, "Gain", -24, 24, 0.5, 0, 0, nullptr, nullptr));
        AddControl(new CPluginControl_Linear(4, "Mix", 0, 100, 1, 50, 0, nullptr, nullptr));
        SetMasterBypassControl(1);
    }
    void PrepareInitialize() override { SetViewsOff(true); }
    int32_t Render(uint8_t) override { return 0; }
};

CEffectProcess* NewControlsProcess() { return new CControlsProcess(); }

class CControlsGroup : public CEffectGroup {
public:
    CControlsGroup() {
        SetManufacturerName("Control Works");
        SetManufacturerID(FourCC("CTLw"));
        SetProductName("Controls");
        SetProductVersion(3);
    }
    void DefineProcessTypes() override {
        auto* type = new CEffectTypeBW(FourCC("CTLa"), FourCC("CTL1"), 2);
        type->SetName("Controls Offline");
        type->SetStemFormats(StemFormat::kMono, StemFormat::kMono, 0);
        type->SetFactory(&NewControlsProcess);
        AddEffectType(type);
    }
};

CProcessGroupInterface* NewControlsGroup() { return new CControlsGroup(); }

// Installed while the module loads, before the host opens it.
const entry::GroupFactory gPrevious = entry::SetGroupFactory(&NewControlsGroup);

}  // namespace
