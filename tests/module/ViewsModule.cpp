// A plug-in module built from the framework with its views on: one offline type 'VIWa' whose
// processes have a master bypass and four controls, each with a four-character control ID, and
// whose root view is the dialog 128 of the module's resource file (views_module.src): a plate
// behind a slider, a dial, a text editor, a text pop-up and a radio group bound to the controls
// by their IDs, with static text labels. The stand-in host's driver and `pihost view` open its
// window, draw it and drive it with the mouse and keys.
#include "entry/ModuleEntry.h"
#include "framework/controls/PluginControl.h"
#include "framework/process/EffectGroup.h"
#include "framework/process/EffectProcess.h"
#include "framework/process/EffectType.h"

namespace {

constexpr int16_t kDialogID = 128;

class CViewsProcess : public CEffectProcessBW {
public:
    CViewsProcess() {
        AddControl(new CPluginControl_OnOff(FourCC("Byps"), "Master Bypass\nBypass", 0, 0));
        AddControl(new CPluginControl_Linear(FourCC("Gain"), "Gain", -24, 24, 0.5, 0, 0, nullptr, nullptr));
        AddControl(new CPluginControl_Linear(FourCC("Pan "), "Pan", -50, 50, 1, 0, 0, nullptr, nullptr));
        AddControl(new CPluginControl_Linear(FourCC("Mix "), "Mix", 0, 100, 1, 50, 0, nullptr, nullptr));
        AddControl(new CPluginControl_Discrete(FourCC("Shap"), "Shape", 1, 4, 1, 0));
        SetMasterBypassControl(1);
        SetDialogResourceID(kDialogID);
    }
    int32_t Render(uint8_t) override { return 0; }
};

CEffectProcess* NewViewsProcess() { return new CViewsProcess(); }

class CViewsGroup : public CEffectGroup {
public:
    CViewsGroup() {
        SetManufacturerName("View Works");
        SetManufacturerID(FourCC("VIEw"));
        SetProductName("Views");
        SetProductVersion(1);
    }
    void DefineProcessTypes() override {
        auto* type = new CEffectTypeBW(FourCC("VIWa"), FourCC("VIW1"), 2);
        type->SetName("Views Offline");
        type->SetStemFormats(StemFormat::kMono, StemFormat::kMono, 0);
        type->SetFactory(&NewViewsProcess);
        AddEffectType(type);
    }
};

CProcessGroupInterface* NewViewsGroup() { return new CViewsGroup(); }

// Installed while the module loads, before the host opens it.
const entry::GroupFactory gPrevious = entry::SetGroupFactory(&NewViewsGroup);

}  // namespace
