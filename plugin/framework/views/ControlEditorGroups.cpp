// The radio group and the view pop-up.
#include <cstring>
#include <memory>

#include "base/CORBError.h"
#include "framework/views/ControlEditor.h"
#include "framework/views/ItemListView.h"

using namespace views;

namespace {

// The first editor with this ID in a tree, children before their subtrees.
CControlEditor* FindEditor(CPlugInView* view, uint32_t id) {
    // Two passes keep the search level by level: the direct children are all tested before the
    // second loop goes down into any of them. A view that has the ID but is no control editor is
    // passed over, and the search goes on.
    for (CPlugInView* child = view->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ControlID() != id) continue;
        if (auto* editor = dynamic_cast<CControlEditor*>(child)) return editor;
    }
    for (CPlugInView* child = view->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (CControlEditor* found = FindEditor(child, id)) return found;
    }
    return nullptr;
}

}  // namespace

// ---- CRadioGroupControlEditor ------------------------------------------------------------------

CRadioGroupControlEditor::CRadioGroupControlEditor() = default;

void CRadioGroupControlEditor::Configure(CArgumentReader& lists) {
    // The base takes its own list from the reader first; the radio group's list follows it, so the
    // two calls cannot change places.
    CControlEditor::Configure(lists);
    CArgumentReader list = lists.TakeList();
    static constexpr char kEnable[] = "EnableHighlight";
    // The array counts its terminating zero, the length prefix does not: 16 - 1 = 15 for this
    // word. Strings that do not match are read and ignored.
    constexpr size_t kEnableLength = sizeof kEnable - 1;
    while (!list.AtEnd()) {
        // A length-prefixed string: only its own characters are compared.
        const unsigned char* text = list.TakeString();
        if (text[0] == kEnableLength && std::memcmp(text + 1, kEnable, kEnableLength) == 0) fHighlightFrame = true;
    }
}

// Walks the children in order, so a choice's index is its position among the siblings. A negative
// index, or one past the last child, gives null, which lets Refresh pass on an unset or
// out-of-range step.
CPlugInView* CRadioGroupControlEditor::Choice(int32_t index) const {
    if (index < 0) return nullptr;
    CPlugInView* child = fFirstChild;
    for (int32_t i = 0; child != nullptr && i < index; ++i) child = child->NextSibling();
    return child;
}

// The first child whose frame holds the point wins where frames overlap; a point in a gap between
// the choices gives -1.
int32_t CRadioGroupControlEditor::ChoiceAt(Point where) const {
    int32_t index = 0;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->NextSibling(), ++index) {
        if (RectContains(child->GetFrame(), where)) return index;
    }
    return -1;
}

void CRadioGroupControlEditor::ChooseAt(Point where) {
    const int32_t index = ChoiceAt(where);
    // A group may have more children than the control has steps; the extra ones cannot be chosen.
    // The test against the current step keeps a mouse held still on one choice from setting the
    // same value on each pass of TrackClick.
    if (index < 0 || index >= StepCount() || index == CurrentStep()) return;
    SetControlValue(StepValue(index));
    YieldToHost();
}

// The choice is made at the click itself and again at each mouse position until the button is
// released, so dragging across the group changes the value as it goes.
void CRadioGroupControlEditor::TrackClick(const EventRecord& event) {
    ChooseAt(event.where);
    while (CorvButton() != 0) {
        Point mouse{0, 0};
        CorvGetMouse(&mouse);
        ChooseAt(mouse);
    }
}

RGBColor CRadioGroupControlEditor::HostHighlightColour(int16_t code) {
    static constexpr RGBColor kColours[4] = {
        {0xFFFF, 0x0000, 0x0000}, {0x0000, 0x0000, 0xFFFF}, {0x0000, 0xAAAA, 0x0000}, {0xFFFF, 0xCCCC, 0x0000}};
    // A code outside 0..3 takes the first colour, so 7 and -1 both give entry 0.
    return kColours[code >= 0 && code < 4 ? code : 0];
}

void CRadioGroupControlEditor::OutlineFrame() {
    int16_t code = 0, state = 0;
    // GetHostHighlight fills a length-prefixed string, which can need 256 bytes; only the colour
    // code is used here. The caller must have the drawing port set.
    unsigned char text[256];
    GetHostHighlight(&code, &state, text);
    const RGBColor colour = HostHighlightColour(code);
    CorvRGBForeColor(&colour);
    CorvPenNormal();
    CorvFrameRect(&fFrame);
}

void CRadioGroupControlEditor::DrawContent(const Rect* area) {
    CControlEditor::DrawContent(area);
    // Drawn after the content, which would otherwise cover the outline. Refresh decides whether
    // there is one through fFrameDrawn.
    if (fPort != nullptr && fFrameDrawn) OutlineFrame();
}

void CRadioGroupControlEditor::Refresh() {
    const int32_t step = CurrentStep();
    // fHighlighted remembers which child was lit last, so only the old and the new choice are
    // touched. When the step has not moved, neither is.
    if (step != fHighlighted) {
        if (CPlugInView* old = Choice(fHighlighted)) old->SetHighlighted(false);
        fHighlighted = step;
        if (CPlugInView* now = Choice(step)) now->SetHighlighted(true);
    }
    if (!fHighlightFrame) return;
    const bool host = IsHighlightedByHost();
    if (host) {
        // Set even without a port, so that the next DrawContent with a port draws the outline.
        // With one, the outline is drawn again on each refresh, because the host's colour may have
        // changed.
        fFrameDrawn = true;
        if (fPort != nullptr) {
            CDrawingScope scope(*this, nullptr);
            OutlineFrame();
        }
    } else if (fFrameDrawn) {
        // Once, when the host's highlight has gone: from the root, which erases what is behind.
        fFrameDrawn = false;
        // The flag is cleared before this call: DrawContent runs during the redraw and would put
        // the outline back if it were still set.
        RedrawFromRoot();
    }
}

// ---- CViewPopupControlEditor -------------------------------------------------------------------

CViewPopupControlEditor::CViewPopupControlEditor() = default;

CViewPopupControlEditor::~CViewPopupControlEditor() {
    // The editors belong to the panel's tree, so their links to the control view are cut before
    // the panel is deleted.
    AttachEditors(nullptr);
    if (fWindow != nullptr) CorvDisposePopupWindow(fWindow);
    delete fPanel;
}

void CViewPopupControlEditor::Configure(CArgumentReader& lists) {
    CControlEditor::Configure(lists);
    CArgumentReader list = lists.TakeList();
    const int32_t id = list.TakeInteger();
    // Tested before the cast to 16 bits, which would turn 40000 into -25536 and open another
    // dialog.
    if (id < INT16_MIN || id > INT16_MAX) throw CORBError(kMalformed);
    fDialogID = int16_t(id);
    fEditorCount = 0;
    while (!list.AtEnd()) {
        // Checked before the write: fEditorIDs has room for kMaxEditors entries, and one more ID
        // makes the configuration malformed.
        if (fEditorCount == kMaxEditors) throw CORBError(kMalformed);
        fEditorIDs[fEditorCount++] = list.TakeFourCC();
    }
}

CPlugInView* CViewPopupControlEditor::Build() {
    if (fPanel == nullptr) {
        // The panel is built once and owned locally until its editors are found, so a throw from
        // Open deletes it.
        std::unique_ptr<CDialogView> panel(new CDialogView);
        panel->SetDialogID(fDialogID);
        panel->Open();
        for (int32_t i = 0; i < fEditorCount; ++i) {
            CControlEditor* editor = FindEditor(panel.get(), fEditorIDs[i]);
            if (editor != nullptr) editor->AttachControlView(nullptr);
            // An ID without an editor in the panel leaves a null entry, which AttachEditors skips.
            // The slot keeps the position of its ID.
            fEditors[i] = editor;
        }
        fPanel = panel.release();
    }
    return CControlEditor::Build();
}

void CViewPopupControlEditor::Unlink() {
    AttachEditors(nullptr);
    CControlEditor::Unlink();
}

// Links every editor found in the panel to one control view; null unlinks them. They are linked to
// the real view only while the pop-up is open.
void CViewPopupControlEditor::AttachEditors(CControlView* view) {
    for (int32_t i = 0; i < fEditorCount; ++i) {
        if (fEditors[i] != nullptr) fEditors[i]->AttachControlView(view);
    }
}

void CViewPopupControlEditor::TrackClick(const EventRecord& event) {
    // Without a panel, or with the pop-up already open, the click gets the ordinary tracking of
    // the base.
    if (fPanel == nullptr || fWindow != nullptr) {
        CControlEditor::TrackClick(event);
        return;
    }
    // The panel's top-left corner at the mouse, in global coordinates.
    Point where = event.where;
    CorvLocalToGlobal(&where);
    const Rect frame = fPanel->GetFrame();
    // The first offset moves the panel's frame to 0,0, the second to the mouse. A frame 200 wide
    // and 100 high, clicked at h 300, v 200, gives left 300, top 200, right 500, bottom 300.
    const Rect bounds = OffsetRect(OffsetRect(frame, int16_t(-frame.left), int16_t(-frame.top)), where.h, where.v);
    GrafPtr saved = nullptr;
    CorvGetPort(&saved);
    fWindow = CorvNewPopupWindow(&bounds);
    if (fWindow == nullptr) throw CORBError(err::kMissing);

    // Runs on the normal end and on a throw from the loop. The panel lets go of the window as its
    // port before the window is disposed, and the saved port comes back last.
    struct SPopDown {
        CViewPopupControlEditor* editor;
        GrafPtr saved;
        ~SPopDown() {
            editor->AttachEditors(nullptr);
            editor->fPanel->SetPort(nullptr);
            CorvDisposePopupWindow(editor->fWindow);
            editor->fWindow = nullptr;
            CorvSetPort(saved);
        }
    } const popDown{this, saved};

    AttachEditors(ControlView());
    // The port comes before activation and drawing, since the panel draws into the pop-up's
    // window.
    fPanel->SetPort(fWindow);
    fPanel->Activate();
    fPanel->RedrawNow(nullptr);
    // The panel takes the clicks while the button is held: an editor under the mouse follows it.
    while (CorvButton() != 0) {
        // Set again on each pass, because a click handler or the host may have changed the port,
        // and the mouse is read in the current port's coordinates.
        CorvSetPort(fWindow);
        Point mouse{0, 0};
        CorvGetMouse(&mouse);
        CPlugInView* hit = fPanel->FindViewAt(mouse);
        while (hit != nullptr && !hit->IsEnabled()) hit = hit->Parent();
        CControlEditor* editor = nullptr;
        // Climbs from the hit view to its parents for each editor in turn. If one listed editor
        // sits inside another, the one listed first gets the click, not the innermost.
        for (int32_t i = 0; i < fEditorCount && editor == nullptr; ++i) {
            for (CPlugInView* v = hit; v != nullptr; v = v->Parent()) {
                if (v == fEditors[i]) {
                    editor = fEditors[i];
                    break;
                }
            }
        }
        if (editor != nullptr) {
            // The event is the original click with the present mouse and modifiers, so the editor
            // sees each pass as a new click where the mouse now is.
            EventRecord down = event;
            down.where = mouse;
            down.modifiers = CorvCurrentModifiers();
            CDrawingScope scope(*fPanel, nullptr);
            editor->Click(down);
        }
        YieldToHost();
    }
}
