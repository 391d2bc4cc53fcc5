// The editor base, the slider and the dial, and the editors' keywords.
#include "framework/views/ControlEditor.h"

#include <memory>

#include "base/CORBError.h"
#include "framework/process/Process.h"
#include "framework/views/ControlValue.h"
#include "framework/views/ViewKeywords.h"

using namespace views;

namespace {

// Enumeration values of the description keywords the editors read.
constexpr int32_t kReverseKeyword = 6;
constexpr int32_t kCyclicalKeyword = 7;

template <class Editor>
CPlugInView* Make() {
    return new Editor;
}

// Runs while static objects are being built. Their order between source files is not fixed, so
// RegisterViewClass must not count on another file's statics being ready.
struct SRegisterEditors {
    SRegisterEditors() {
        RegisterViewClass("Slider", &Make<CSliderControlEditor>);
        RegisterViewClass("Dial", &Make<CDialControlEditor>);
        RegisterViewClass("TextEditor", &Make<CTextControlEditor>);
        RegisterViewClass("RadioGroup", &Make<CRadioGroupControlEditor>);
        RegisterViewClass("TextPopup", &Make<CTextPopupControlEditor>);
        RegisterViewClass("ViewPopup", &Make<CViewPopupControlEditor>);
    }
} const kRegisterEditors;

// Codes are compared exactly, hence the two spellings.
bool BindsNothing(uint32_t id) { return id == kNoControlID || id == FourCC("NoID") || id == FourCC("NoId"); }

// The cast is valid only after the IsProcessControlView test. The answer can still be null, for a
// process control view that is bound to no process.
CProcess* ProcessOf(CControlView* view) {
    if (view == nullptr || !view->IsProcessControlView()) return nullptr;
    return static_cast<CProcessControlView*>(view)->BoundProcess();
}

// Reads "reverse" and "cyclical" from a list; other elements are malformed. `cyclical` null
// allows only "reverse".
void ReadFlags(CArgumentReader list, bool* reverse, bool* cyclical) {
    // Flags are only ever set here, so an empty list leaves the editor's defaults as they are.
    while (!list.AtEnd()) {
        const int32_t keyword = list.TakeEnumeration();
        if (keyword == kReverseKeyword) {
            *reverse = true;
        } else if (keyword == kCyclicalKeyword && cyclical != nullptr) {
            *cyclical = true;
        } else {
            throw CORBError(kMalformed);
        }
    }
}

}  // namespace

// ---- CControlEditor ----------------------------------------------------------------------------

CControlEditor::CControlEditor() = default;

CControlEditor::~CControlEditor() {
    // The control view keeps a list of its editors; without this it would go on calling a deleted
    // one.
    if (CControlView* view = ControlView()) view->RemoveEditor(this);
}

int32_t CControlEditor::GetControlDefault() {
    CControlView* view = ControlView();
    return view != nullptr ? view->GetDefaultValue() : 0;
}

// A bound editor hands the value to its control view and leaves fOwnValue alone, so once detached
// it shows its earlier own value again. An unbound editor refreshes only when the value really
// changes.
void CControlEditor::SetControlValue(int32_t value) {
    if (CControlView* view = ControlView()) {
        view->SetValue(value);
        return;
    }
    if (fOwnValue == value) return;
    fOwnValue = value;
    Refresh();
}

void CControlEditor::Refresh() {}
// The slider and the dial call this when their value has moved while they are not attached and so
// could not draw.
void CControlEditor::ValueChangedUndrawn() {}

Point CControlEditor::AnchorPoint() {
    // A Point takes the vertical coordinate first. Halves are cut off: top 10 and bottom 31 give
    // 20.
    return {int16_t((fFrame.top + fFrame.bottom) / 2), int16_t((fFrame.left + fFrame.right) / 2)};
}

// 0 stands for no control, also when the view is a control view without a process.
int32_t CControlEditor::GetControlIndex() {
    CControlView* view = ControlView();
    return view != nullptr && view->IsProcessControlView() ? view->GetControlIndex() : 0;
}

bool CControlEditor::IsHighlightedByHost() {
    CControlView* view = ControlView();
    return view != nullptr ? view->IsHighlightedByHost() : CCustomView::IsHighlightedByHost();
}

void CControlEditor::GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text) {
    if (CControlView* view = ControlView()) {
        view->GetHostHighlight(colour, state, text);
        return;
    }
    CCustomView::GetHostHighlight(colour, state, text);
}

int32_t CControlEditor::StepCount() {
    CControlView* view = ControlView();
    // Without a control view the editor counts as having a single step.
    return view != nullptr ? view->GetStepCount() : 1;
}

int32_t CControlEditor::CurrentValue() {
    CControlView* view = ControlView();
    return view != nullptr ? view->GetValue() : fOwnValue;
}

int32_t CControlEditor::CurrentStep() { return ValueToStep(CurrentValue(), StepCount()); }
int32_t CControlEditor::StepValue(int32_t step) { return StepToValue(step, StepCount()); }

void CControlEditor::AttachControlView(CControlView* view) {
    if (ControlView() == view) return;
    // Leaving the old view first keeps the editor in one list at most. A null view just detaches
    // it, and the refresh follows because the value now comes from another source.
    if (CControlView* old = ControlView()) old->RemoveEditor(this);
    if (view != nullptr) view->AddEditor(this);
    Refresh();
}

void CControlEditor::Link() {
    CCustomView::Link();
    if (ControlView() != nullptr || BindsNothing(fControlID)) return;
    CControlView* found = nullptr;
    // Climbs from the parent to the root, and the nearest ancestor that knows the ID decides.
    for (CPlugInView* v = fParent; v != nullptr && found == nullptr; v = v->Parent())
        found = v->FindControlViewByID(fControlID);
    if (found == nullptr) {
        CPlugInView* root = Root();
        // An editor that is itself the root, or whose root has no children yet, stays unbound.
        if (root == this || root->FirstChild() == nullptr) return;
        std::unique_ptr<CProcessControlView> made(new CProcessControlView);
        made->SetControlID(fControlID);
        // The made view takes no space; it only holds the value. As it hangs on the root, a later
        // editor with the same ID can find it on its climb and share it.
        made->SetFrame({0, 0, 0, 0});
        root->AppendSubview(made.get());
        made->Open();  // a failure deletes the view, which leaves the root's list as it goes
        // Ownership passes to the tree only after Open has succeeded; until then the unique_ptr
        // deletes the view.
        CProcessControlView* view = made.release();
        // A root that already has a port gave it out before this view existed, so it is passed on
        // here.
        if (root->Attached()) view->SetPort(root->Port());
        found = view;
    }
    AttachControlView(found);
}

void CControlEditor::Unlink() {
    // Removes the editor directly, since AttachControlView(nullptr) would also refresh it.
    if (CControlView* view = ControlView()) view->RemoveEditor(this);
    CCustomView::Unlink();
}

// Brackets the whole gesture between TouchControl and ReleaseControl. Process and index are taken
// once at the start, so the release goes to the control that was touched even if the binding
// changes during tracking.
void CControlEditor::Click(const EventRecord& event) {
    CControlView* view = ControlView();
    CProcess* process = ProcessOf(view);
    const int32_t index = process != nullptr ? view->GetControlIndex() : 0;
    if (process != nullptr) process->TouchControl(index);
    // The release comes however the click ends.
    struct SRelease {
        CProcess* process;
        int32_t index;
        ~SRelease() {
            if (process != nullptr) process->ReleaseControl(index);
        }
    } const release{process, index};

    // An Option click restores the default and then only waits for the button, so no drag follows
    // it.
    if ((event.modifiers & kOptionModifier) != 0) {
        SetControlValue(GetControlDefault());
        while (CorvButton() != 0) IdleControl();
        return;
    }
    TrackClick(event);
    // Holds the touch until the button is up for editors whose TrackClick returns earlier; after a
    // slider or dial drag the button is normally up already. The process is looked up anew on each
    // pass, as idling may change the binding.
    while (CorvButton() != 0) {
        Idle();
        if (CProcess* bound = ProcessOf(ControlView())) bound->Idle();
    }
}

void CControlEditor::TrackClick(const EventRecord& event) { CCustomView::Click(event); }

// The tracking loops call this when nothing has changed, so the control view or the host gets time
// while the mouse rests.
void CControlEditor::IdleControl() {
    if (CControlView* view = ControlView()) {
        view->Idle();
    } else {
        YieldToHost();
    }
}

void CControlEditor::RedrawFromRoot() {
    if (!Attached()) return;
    const Rect area = VisibleRect();
    // Drawing starts at the root, so what the root paints within the area is renewed as well. An
    // empty area is skipped.
    if (!RectEmpty(area)) Root()->RedrawNow(&area);
}

// ---- CSliderControlEditor ----------------------------------------------------------------------

CSliderControlEditor::CSliderControlEditor() = default;

void CSliderControlEditor::Configure(CArgumentReader& lists) {
    CControlEditor::Configure(lists);
    // Lists are consumed in order, so the flags must follow those that CControlEditor reads. The
    // null makes "cyclical" malformed for a slider.
    ReadFlags(lists.TakeList(), &fReversed, nullptr);
}

CPlugInView* CSliderControlEditor::Build() {
    // A repeated Build keeps the existing knob.
    if (fKnob == nullptr) {
        const int16_t width = int16_t(fFrame.right - fFrame.left), height = int16_t(fFrame.bottom - fFrame.top);
        // The knob's length comes from the dimension across the travel: the width for a vertical
        // slider, the height for a horizontal one.
        fKnobLengthVertical = SliderKnobLength(width);
        fKnobLengthHorizontal = SliderKnobLength(height);
        std::unique_ptr<CCustomView> knob(new CCustomView);
        knob->SetControlID(FourCC("Knob"));
        knob->SetPlate(true, 0, Vertical() ? CCustomView::kBevelTopLeft : CCustomView::kBevelBottomRight);
        // The knob need not take clicks itself, because TrackClick tests its frame.
        knob->SetEnabled(false);
        knob->SetFrame(KnobRect());
        AppendSubview(knob.get());
        // Released only after AppendSubview has returned, so a throw before that does not leak the
        // knob.
        fKnob = knob.release();
        if (Attached()) fKnob->SetPort(fPort);
    }
    return CControlEditor::Build();
}

Rect CSliderControlEditor::KnobRect() { return SliderKnobRect(fFrame, CurrentValue(), fReversed); }

void CSliderControlEditor::Refresh() {
    if (fKnob == nullptr) return;
    const Rect to = KnobRect();
    const Rect from = fKnob->GetFrame();
    // The knob is moved by the difference: from left 10 to left 14 gives dh 4. A value change too
    // small to shift it by a pixel ends at the next test without drawing.
    const int16_t dh = int16_t(to.left - from.left), dv = int16_t(to.top - from.top);
    if (dh == 0 && dv == 0) return;
    if (Attached()) {
        fKnob->MoveAndRedraw(dh, dv);
    } else {
        fKnob->MoveBy(dh, dv);
        ValueChangedUndrawn();
    }
}

void CSliderControlEditor::DrawContent(const Rect* area) {
    CControlEditor::DrawContent(area);
    if (fPort == nullptr) return;
    static constexpr RGBColor kDark = {0x3333, 0x3333, 0x3333};
    static constexpr RGBColor kLight = {0x9999, 0x9999, 0x9999};
    const auto line = [](const RGBColor& colour, int h0, int v0, int h1, int v1) {
        CorvRGBForeColor(&colour);
        CorvMoveTo(int16_t(h0), int16_t(v0));
        CorvLineTo(int16_t(h1), int16_t(v1));
    };
    CorvPenNormal();
    // Two pixels wide on the centre line, 2 in from the ends: dark on the top and left, light on
    // the bottom and right.
    if (Vertical()) {
        const int c = (fFrame.left + fFrame.right) / 2;
        // The bottom edge lies outside the frame, hence 3 rather than 2: a frame from 0 to 100
        // gives rows 2 to 97. Fewer than 5 pixels of length draw nothing.
        const int top = fFrame.top + 2, bottom = fFrame.bottom - 3;
        if (bottom < top) return;
        line(kDark, c - 1, top, c - 1, bottom);
        line(kLight, c, top, c, bottom);
        // The single pixels at the ends come after the long lines because they overwrite one end
        // of each, closing the dark and the light edge around the corner.
        line(kDark, c, top, c, top);
        line(kLight, c - 1, bottom, c - 1, bottom);
    } else {
        const int c = (fFrame.top + fFrame.bottom) / 2;
        const int left = fFrame.left + 2, right = fFrame.right - 3;
        if (right < left) return;
        line(kDark, left, c - 1, right, c - 1);
        line(kLight, left, c, right, c);
        line(kDark, left, c, left, c);
        line(kLight, right, c - 1, right, c - 1);
    }
}

void CSliderControlEditor::TrackClick(const EventRecord& event) {
    // A click beside the knob does not make it jump; it gets the base handling.
    if (fKnob == nullptr || !RectContains(fKnob->GetFrame(), event.where)) {
        CControlEditor::TrackClick(event);
        return;
    }
    const bool fine = (event.modifiers & kCommandModifier) != 0;
    // The drag keeps the starting value and point, so each position is measured from the start and
    // rounding does not add up. Command is read once, at the press, and holds for the whole drag.
    const CSliderDrag drag(fFrame, fReversed, fine, CurrentValue(), event.where);
    CHighlightScope highlight(*fKnob, true);
    while (CorvButton() != 0) {
        Point mouse{0, 0};
        CorvGetMouse(&mouse);
        const int32_t value = drag.ValueAt(mouse);
        if (value != CurrentValue()) {
            SetControlValue(value);
        } else {
            IdleControl();
        }
    }
    highlight.End();
}

// ---- CDialControlEditor ------------------------------------------------------------------------

CDialControlEditor::CDialControlEditor() = default;

void CDialControlEditor::Configure(CArgumentReader& lists) {
    CControlEditor::Configure(lists);
    ReadFlags(lists.TakeList(), &fReversed, &fCyclical);
}

RGBColor CDialControlEditor::GetForeColour() {
    // The first match wins: the dial's own highlight comes before the host's, and both come before
    // the scheme's colour.
    if (fHighlighted) return CControlEditor::GetForeColour();
    if (IsHighlightedByHost()) return ToRGB(Scheme(GetColourScheme())[5]);
    if (fScheme == 1) return HighlightColour();
    if (fScheme == 4) return AlternateTextColour();
    return CControlEditor::GetForeColour();
}

void CDialControlEditor::DrawContent(const Rect* area) {
    CControlEditor::DrawContent(area);
    // Recorded even without a port, so that Refresh compares with the points of the latest draw
    // request.
    fPointer = DialPointerPoints(fFrame, CurrentValue(), fCyclical, fReversed);
    if (fPort == nullptr) return;
    const Rect oval = InsetRect(fFrame, 4, 4);
    // The inset takes 4 from each side, so a frame of 8 pixels or less in either direction has no
    // dial to draw.
    if (RectEmpty(oval)) return;
    BeginDrawing();
    // Clears the previous pointer along with the face before the new one is drawn.
    CorvEraseOval(&oval);
    EndDrawing();
    const RGBColor colour = GetForeColour();
    CorvRGBForeColor(&colour);
    CorvPenNormal();
    CorvPenSize(2, 2);
    CorvFrameOval(&oval);
    DrawPointer(fPointer);
    // Restores the pen so that the width of 2 does not carry over into later drawing.
    CorvPenNormal();
}

void CDialControlEditor::DrawPointer(const SDialPointer& pointer) {
    CorvMoveTo(pointer.inner.h, pointer.inner.v);
    CorvLineTo(pointer.outer.h, pointer.outer.v);
}

void CDialControlEditor::Refresh() {
    const SDialPointer now = DialPointerPoints(fFrame, CurrentValue(), fCyclical, fReversed);
    // Points are compared, not values, so a change too small to move the pointer costs no redraw.
    if (now == fPointer) return;
    if (Attached()) {
        RedrawNow(nullptr);  // draws and records the new points
    } else {
        fPointer = now;
        ValueChangedUndrawn();
    }
}

void CDialControlEditor::TrackClick(const EventRecord& event) {
    const Point centre = AnchorPoint();
    Point last = event.where;
    // One tracking step. Angular mode derives the value from the mouse's direction about the
    // centre, while linear mode adds the movement since the last point.
    const auto follow = [&](Point mouse, uint16_t modifiers) {
        int32_t value = CurrentValue();
        if (fAngular) {
            value = DialAngularValue(AngleAbout(centre, mouse), fCyclical, fReversed, value);
        } else {
            // Command is read on each pass, so the rate can change in mid-drag. Because movement
            // counts from the last point, the switch itself causes no jump.
            const bool fine = (modifiers & kCommandModifier) != 0;
            value = DialLinearValue(value, last, mouse, fine ? fFine : fCoarse);
            last = mouse;
        }
        if (value != CurrentValue()) {
            SetControlValue(value);
        } else {
            IdleControl();
        }
    };
    // In angular mode the press alone already turns the dial towards the mouse. Linear mode has no
    // movement to apply yet.
    if (fAngular) follow(event.where, event.modifiers);
    while (CorvButton() != 0) {
        Point mouse{0, 0};
        CorvGetMouse(&mouse);
        follow(mouse, CorvCurrentModifiers());
    }
}
