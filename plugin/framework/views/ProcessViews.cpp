// The views' side of the process's view hooks: what a process does with its root view and the
// control views of its tree, installed when the views are linked.
#include <new>

#include "framework/process/Process.h"
#include "framework/process/ViewHooks.h"
#include "framework/views/ControlView.h"
#include "framework/views/ItemListView.h"
#include "framework/views/PlugInView.h"

namespace {

// Stateless adapter: each hook hands its call to the root or control view it is given, so process
// code reaches the view tree without knowing the view classes. One const instance serves them all,
// so nothing about a particular tree may be kept here.
class CProcessViews final : public CViewHooks {
public:
    // With nothrow, running out of memory gives null instead of an exception, so the caller has to
    // test the result. A view obtained here is given back through Delete.
    CPlugInView* NewDefaultDialogView() const override { return new (std::nothrow) CDialogView; }
    CPlugInView* NewDialogView(int16_t dialogID) const override {
        auto* dialog = new (std::nothrow) CDialogView;
        if (dialog != nullptr) dialog->SetDialogID(dialogID);
        return dialog;
    }
    void Delete(CPlugInView* root) const override { delete root; }
    void Open(CPlugInView& root) const override {
        // Held for the whole of Open, so that resources read while the tree builds come from the
        // module's file; the scope also ends when Open throws.
        views::CModuleResFileScope resources;
        root.Open();
    }

    void RedrawNow(CPlugInView& root, const Rect* area) const override { root.RedrawNow(area); }
    void MouseDown(CPlugInView& root, const EventRecord& event) const override { root.MouseDown(event); }
    bool KeyDown(CPlugInView& root, const EventRecord& event) const override { return root.KeyDown(event); }
    Rect GetFrame(CPlugInView& root) const override { return root.GetFrame(); }
    void SetPort(CPlugInView& root, GrafPtr port) const override { root.SetPort(port); }
    void MoveAndRedraw(CPlugInView& root, int16_t dh, int16_t dv) const override { root.MoveAndRedraw(dh, dv); }
    void SetActive(CPlugInView& root, bool on) const override {
        if (on) {
            root.Activate();
        } else {
            root.Deactivate();
        }
    }
    int32_t ControlIndexAt(CPlugInView& root, Point where) const override {
        // The hit view may be a disabled one, such as a label lying on a control; climbing to the
        // nearest enabled ancestor lets the control answer. A point outside the root, or a chain
        // with no enabled view, gives 0.
        CPlugInView* view = root.FindViewAt(where);
        while (view != nullptr && !view->IsEnabled()) view = view->Parent();
        return view != nullptr ? view->GetControlIndex() : 0;
    }

    void BindControl(CPlugInView& root, uint32_t id, CProcess* process, int32_t index) const override {
        // The result is dropped, so the caller does not learn that the ID belonged to no process
        // control view.
        root.BindControl(id, process, index);
    }
    CControlView* FindControlView(CPlugInView& root, uint32_t id) const override {
        return root.FindControlViewByID(id);
    }
    bool FindBoundChildID(CPlugInView& root, const CProcess& process, int32_t index, uint32_t* id) const override {
        for (CPlugInView* child = root.FirstChild(); child != nullptr; child = child->NextSibling()) {
            // IsProcessControlView must be tested first, since it is what justifies the
            // static_cast. Direct children only are searched, the first match wins, and *id stays
            // untouched when false is returned.
            if (child->IsProcessControlView() && child->GetControlIndex() == index &&
                static_cast<CProcessControlView*>(child)->BoundProcess() == &process) {
                *id = child->ControlID();
                return true;
            }
        }
        return false;
    }
    void RefreshEditors(CControlView& view) const override { view.RefreshEditors(); }
    void SetHighlightedByHost(CControlView& view, bool on) const override { view.SetHighlightedByHost(on); }
    bool IsHighlightedByHost(CControlView& view) const override { return view.IsHighlightedByHost(); }
    void SetHostHighlight(CControlView& view, int16_t colour, int16_t state, const unsigned char* text) const override {
        view.SetHostHighlight(colour, state, text);
    }
    void GetHostHighlight(CControlView& view, int16_t* colour, int16_t* state, unsigned char* text) const override {
        view.GetHostHighlight(colour, state, text);
    }
};

const CProcessViews sProcessViews{};
// The initialiser exists for its side effect: it installs the hooks during static initialisation.
// It stands after sProcessViews because objects of one file are initialised in order.
[[maybe_unused]] const CViewHooks* const sPrevious = SetViewHooks(&sProcessViews);

}  // namespace

// Referenced by the link of every program of the framework (wrapper_framework), so that the hooks
// above are installed wherever processes make views.
extern "C" void wrapper_link_views() {}
