/*
 * Binds each description keyword to a factory for one view class, so that a view can be created
 * from its name alone.
 */
#include "framework/views/ViewClasses.h"

#include "framework/views/ControlView.h"
#include "framework/views/ItemListView.h"
#include "framework/views/MacControlView.h"
#include "framework/views/PictureView.h"
#include "framework/views/StaticTextView.h"
#include "framework/views/ViewKeywords.h"

namespace views {

namespace {

// Each instantiation is a plain function of the same signature, so its address can be registered;
// the caller owns the new view.
template <class View>
CPlugInView* Make() {
    return new View;
}

}  // namespace

void RegisterFrameworkViewClasses() {
    // "Background" makes a plain CCustomView, the base that CStaticTextView extends.
    RegisterViewClass("Background", &Make<CCustomView>);
    RegisterViewClass("ItemList", &Make<CItemListView>);
    RegisterViewClass("ProcessControl", &Make<CProcessControlView>);
    RegisterViewClass("ScrollControl", &Make<CScrollControlView>);
    RegisterViewClass("Button", &Make<CButtonView>);
    RegisterViewClass("CheckBox", &Make<CCheckBoxView>);
    RegisterViewClass("RadioButton", &Make<CRadioButtonView>);
    RegisterViewClass("StaticText", &Make<CStaticTextView>);
    RegisterViewClass("Picture", &Make<CPictureView>);
}

}  // namespace views
