/*
 * Implements the base of all views: a tree in which a parent owns its children and all frames
 * share the port's coordinates. The focus is kept in the root, where MouseDown sets it and KeyDown
 * uses it. RedrawNow cuts an area to what the ancestors show, and Draw then goes down the tree,
 * narrowing the clip for each child. PushDrawingState stacks the port, origin and clip to put
 * back, so each push needs its pop. Helpers for rectangles and module resources serve the views.
 */
#include "framework/views/PlugInView.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "base/ScopeExit.h"
#include "framework/views/ControlView.h"
#include "framework/views/ItemList.h"

namespace views {

namespace {

// Owns a region of the toolbox (none when the toolbox had none to give, or when not made) and
// disposes it when it goes, on every path.
class CRegion {
public:
    explicit CRegion(bool make = true) : fRegion(make ? CorvNewRgn() : nullptr) {}
    ~CRegion() {
        if (fRegion != nullptr) CorvDisposeRgn(fRegion);
    }
    CRegion(const CRegion&) = delete;
    CRegion& operator=(const CRegion&) = delete;
    explicit operator bool() const { return fRegion != nullptr; }
    RgnHandle Get() const { return fRegion; }
    // Hands the region over; its new owner disposes it.
    RgnHandle Release() { return std::exchange(fRegion, nullptr); }

private:
    RgnHandle fRegion;
};

RGBColor sHighlightColour = {0xDDDD, 0x0000, 0x0000};
// Views in a port other than this one leave the rectangle out when they draw; null means no
// exclusion.
GrafPtr sExclusionPort = nullptr;
Rect sExclusionRect = {0, 0, 0, 0};

// Pins to the 16-bit range instead of wrapping, so 40000 becomes 32767.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

RGBColor DefaultForeColour() { return {0, 0, 0}; }
RGBColor DefaultBackColour() { return {0xFFFF, 0xFFFF, 0xFFFF}; }
RGBColor HighlightColour() { return sHighlightColour; }
RGBColor AlternateTextColour() { return {0x0000, 0x0000, 0xAAAA}; }
void SetHighlightColour(const RGBColor& colour) { sHighlightColour = colour; }

void SetExclusionRect(GrafPtr port, const Rect* rect) {
    sExclusionPort = rect != nullptr ? port : nullptr;
    sExclusionRect = rect != nullptr && port != nullptr ? *rect : Rect{0, 0, 0, 0};
}

bool RectEmpty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Top and left belong to the rectangle, bottom and right do not: with left 0 and right 10, h 9 is
// inside and 10 is outside.
bool RectContains(const Rect& r, Point p) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

bool RectContainsRect(const Rect& outer, const Rect& inner) {
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// Rectangles that merely touch do not meet: right 10 against left 10 gives an empty result, stored
// as zeros. The answer is worked out in a local, so the result may be one of the inputs, as in
// VisibleRect.
bool SectRect(const Rect& a, const Rect& b, Rect* result) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
    if (RectEmpty(r)) r = {0, 0, 0, 0};
    if (result) *result = r;
    return !RectEmpty(r);
}

Rect UnionRect(const Rect& a, const Rect& b) {
    // An empty rectangle counts as nothing; its corner does not stretch the union.
    if (RectEmpty(a)) return b;
    if (RectEmpty(b)) return a;
    return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

// Each edge is pinned by itself, so a rectangle pushed past the limit gets narrower: left 32000
// and right 32700 moved by 500 give 32500 and 32767.
Rect OffsetRect(const Rect& r, int16_t dh, int16_t dv) {
    return {Clamp16(r.top + dv), Clamp16(r.left + dh), Clamp16(r.bottom + dv), Clamp16(r.right + dh)};
}

Rect InsetRect(const Rect& r, int16_t dh, int16_t dv) {
    return {Clamp16(r.top + dv), Clamp16(r.left + dh), Clamp16(r.bottom - dv), Clamp16(r.right - dh)};
}

// Selects the module's resource file while the scope lives; the destructor selects the earlier
// file again, also after an exception. Without a module file the current one stays.
CModuleResFileScope::CModuleResFileScope() : fSaved(CorvCurResFile()) {
    const ResFileRef file = ViewHost().ModuleResFile();
    if (file != kNoResFile) CorvUseResFile(file);
}

CModuleResFileScope::~CModuleResFileScope() { CorvUseResFile(fSaved); }

Handle GetModuleResource(uint32_t type, int16_t id) {
    CModuleResFileScope scope;
    Handle resource = CorvGet1Resource(type, id);
    // Brings in the data too, as a resource handle can be empty until loaded. The caller releases
    // the handle.
    if (resource != nullptr) CorvLoadResource(resource);
    return resource;
}

void YieldToHost() { ViewHost().YieldToHost(); }

}  // namespace views

using namespace views;

CPlugInView::CPlugInView() : fForeColour(DefaultForeColour()), fBackColour(DefaultBackColour()), fEnabled(true) {}

CPlugInView::~CPlugInView() {
    // Children first: each is taken out of the list, then deleted.
    while (fFirstChild != nullptr) {
        CPlugInView* child = fFirstChild;
        RemoveSubview(child);
        delete child;
    }
    if (fParent != nullptr) fParent->RemoveSubview(this);
    // States still pushed hold their saved clips, which are freed here; nothing is put back into
    // the port.
    while (fStateDepth > 0) {
        --fStateDepth;
        if (fStates[fStateDepth].clip != nullptr) CorvDisposeRgn(fStates[fStateDepth].clip);
    }
}

void CPlugInView::Open() { Build(); }

void CPlugInView::TakeItem(const views::SDialogItem&) {}

void CPlugInView::AddSubview(CPlugInView* view, bool nest) {
    if (view == nullptr) return;
    // The first child whose frame holds the new one takes it and searches its own children in
    // turn; when none fits, the view goes to the end of this list.
    if (nest) {
        for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
            if (RectContainsRect(child->fFrame, view->fFrame)) {
                child->AddSubview(view, true);
                return;
            }
        }
    }
    AppendSubview(view);
}

// The new parent owns the view and deletes it in its destructor, so the view must come from new.
void CPlugInView::AppendSubview(CPlugInView* view) {
    if (view == nullptr) return;
    // Leaving the old parent comes before fNextSibling is cleared, as RemoveSubview needs that
    // link to close the gap. A view added again to the same parent moves to the end.
    if (view->fParent != nullptr) view->fParent->RemoveSubview(view);
    view->fNextSibling = nullptr;
    if (fFirstChild == nullptr) {
        fFirstChild = view;
    } else {
        CPlugInView* last = fFirstChild;
        while (last->fNextSibling != nullptr) last = last->fNextSibling;
        last->fNextSibling = view;
    }
    view->SetParent(this);
}

void CPlugInView::SetParent(CPlugInView* parent) { fParent = parent; }

// Unlinks without deleting: the view belongs to the caller afterwards. A view of another parent is
// ignored.
void CPlugInView::RemoveSubview(CPlugInView* view) {
    if (view == nullptr || view->fParent != this) return;
    // A focus inside the subtree that leaves goes with it.
    CPlugInView* root = Root();
    // Climbs from the focus towards the root, so it must run while the parent links are whole. The
    // focus is dropped without a call to EndEditing.
    for (CPlugInView* v = root->fFocusedView; v != nullptr; v = v->fParent) {
        if (v == view) {
            root->fFocusedView = nullptr;
            break;
        }
    }
    CPlugInView** link = &fFirstChild;
    while (*link != nullptr && *link != view) link = &(*link)->fNextSibling;
    if (*link == view) *link = view->fNextSibling;
    view->fNextSibling = nullptr;
    view->fParent = nullptr;
}

CPlugInView* CPlugInView::Root() {
    CPlugInView* view = this;
    while (view->fParent != nullptr) view = view->fParent;
    return view;
}

// Where children overlap, the first in list order wins, and its siblings are not tried after it.
CPlugInView* CPlugInView::FindViewAt(Point where) {
    if (!RectContains(fFrame, where)) return nullptr;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        if (RectContains(child->fFrame, where)) return child->FindViewAt(where);
    }
    return this;
}

void CPlugInView::SubviewMoved(CPlugInView*, int16_t, int16_t) {}

void CPlugInView::Deactivate() {
    fActivated = false;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->Deactivate();
}

void CPlugInView::Activate() {
    fActivated = true;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->Activate();
}

void CPlugInView::SetPort(GrafPtr port) {
    fPort = port;
    if (port != nullptr) {
        GrafPtr saved = nullptr;
        // The origin is read from the current port, so this one is selected for a moment.
        // PushDrawingState sets the recorded origin again for each drawing.
        CorvGetPort(&saved);
        CorvSetPort(port);
        CorvGetOrigin(&fPortOrigin);
        CorvSetPort(saved);
    } else if (fFocusedView != nullptr) {
        CPlugInView* focused = fFocusedView;
        // The focus is cleared before the call, so EndEditing already finds none. The children
        // lose their port afterwards, in the loop below.
        fFocusedView = nullptr;
        focused->EndEditing(false);
    }
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->SetPort(port);
}

Rect CPlugInView::GetFrame() { return fFrame; }

void CPlugInView::Show() {
    if (fFrame.left > 8191) MoveAndRedraw(-16384, 0);
}

// A hidden view is parked 16384 to the right, and its left edge alone tells that it is: 100
// becomes 16484, a second Hide does nothing, and Show brings it back to 100.
void CPlugInView::Hide() {
    if (fFrame.left < 8192) MoveAndRedraw(16384, 0);
}

bool CPlugInView::HandleKey(const EventRecord&) { return false; }
void CPlugInView::EndEditing(bool) {}
void CPlugInView::BeginEditing() {}
bool CPlugInView::CanTakeFocus() { return false; }

bool CPlugInView::KeyDown(const EventRecord& event) {
    CPlugInView* focused = fFocusedView;
    if (focused == nullptr) return false;
    const char character = char(event.message & 0xFF);
    switch (character) {
        case 3:  // Enter
            focused->EndEditing(true);
            // Enter keeps the focus where it is and starts a new edit in the same view.
            focused->BeginEditing();
            return true;
        case 9: {  // Tab, backwards with shift
            focused->EndEditing(true);
            CPlugInView* parent = focused->fParent;
            CPlugInView* next = nullptr;
            if (parent != nullptr) {
                // The siblings in order, the focused one among them; the search wraps around.
                std::vector<CPlugInView*> siblings;
                size_t at = 0;
                for (CPlugInView* v = parent->fFirstChild; v != nullptr; v = v->fNextSibling) {
                    if (v == focused) at = siblings.size();
                    siblings.push_back(v);
                }
                const bool backwards = (event.modifiers & kShiftModifier) != 0;
                const size_t n = siblings.size();
                // Step n comes back to the focused view itself, which keeps the focus if it can
                // when no sibling takes it. With 3 siblings and the focus at index 0, Tab tries 1,
                // 2, 0 and shift-Tab 2, 1, 0. Adding n keeps the unsigned difference from going
                // below zero.
                for (size_t step = 1; step <= n && next == nullptr; ++step) {
                    CPlugInView* candidate = siblings[backwards ? (at + n - step) % n : (at + step) % n];
                    if (candidate->CanTakeFocus()) next = candidate;
                }
            }
            fFocusedView = next;
            if (next != nullptr) next->BeginEditing();
            return true;
        }
        case 13:  // Return
            focused->EndEditing(true);
            fFocusedView = nullptr;
            return true;
        case 27:  // Escape
            focused->EndEditing(false);
            fFocusedView = nullptr;
            return true;
        default: return focused->HandleKey(event);
    }
}

void CPlugInView::MouseDown(const EventRecord& event) {
    CDrawingScope scope(*this, nullptr);
    CPlugInView* hit = FindViewAt(event.where);
    while (hit != nullptr && !hit->IsEnabled()) hit = hit->fParent;
    // A click elsewhere ends the edit with false. By now hit is the nearest enabled view from the
    // clicked one upwards, or null.
    if (fFocusedView != hit && fFocusedView != nullptr) {
        CPlugInView* old = fFocusedView;
        fFocusedView = nullptr;
        old->EndEditing(false);
    }
    // The focus is given before Click runs, so the view handles the click already focused. A view
    // that is not activated hands out no focus.
    if (hit != nullptr && fFocusedView != hit && hit->CanTakeFocus() && fActivated) {
        fFocusedView = hit;
        hit->BeginEditing();
    }
    if (hit != nullptr) hit->Click(event);
}

// Follows the mouse until the button is up and tells whether it was last inside. The highlight
// flips when the mouse crosses the frame's edge, so there is a redraw per crossing and not per
// turn. With stopOutside, leaving the visible part ends the tracking at once with false.
bool CPlugInView::TrackButton(bool stopOutside) {
    const Rect visible = VisibleRect();
    Point mouse{0, 0};
    CorvGetMouse(&mouse);
    bool inside = RectContains(fFrame, mouse);
    CHighlightScope highlight(*this, inside);
    while (CorvButton() != 0) {
        CorvGetMouse(&mouse);
        if (stopOutside && !RectContains(visible, mouse)) {
            inside = false;
            break;
        }
        const bool now = RectContains(fFrame, mouse);
        if (now != inside) {
            inside = now;
            SetHighlighted(!fHighlighted);
        }
        YieldToHost();
    }
    highlight.End();
    return inside;
}

void CPlugInView::DragSubview(CPlugInView* subview, Point start) {
    if (subview == nullptr) return;
    // The subview's top-left corner stays inside this frame inset by 1: the mouse is held inside
    // that area shifted by where the subview was grabbed.
    const int16_t grabH = Clamp16(start.h - subview->fFrame.left);
    const int16_t grabV = Clamp16(start.v - subview->fFrame.top);
    // With a frame from 0 to 100 across and a subview at left 20 grabbed at 25, the inset gives 1
    // to 99 and the shift by 5 gives 6 to 104. The mouse is held at 6 to 103, and so the subview's
    // left at 1 to 98.
    const Rect allowed = OffsetRect(InsetRect(fFrame, 1, 1), grabH, grabV);
    const auto clamp = [&](Point p) {
        // In a very small frame the upper bound is raised to the lower one, since std::clamp needs
        // them in order.
        p.h = std::clamp<int16_t>(p.h, allowed.left, std::max<int16_t>(allowed.left, int16_t(allowed.right - 1)));
        p.v = std::clamp<int16_t>(p.v, allowed.top, std::max<int16_t>(allowed.top, int16_t(allowed.bottom - 1)));
        return p;
    };
    Point last = start;
    subview->fMoving = true;
    // Clears the flag on every way out, even when a redraw throws.
    const base::CScopeExit moved([subview] { subview->fMoving = false; });
    while (CorvButton() != 0) {
        Point mouse{0, 0};
        CorvGetMouse(&mouse);
        mouse = clamp(mouse);
        if (mouse.h != last.h || mouse.v != last.v) {
            const int16_t dh = Clamp16(mouse.h - last.h), dv = Clamp16(mouse.v - last.v);
            subview->MoveAndRedraw(dh, dv);
            SubviewMoved(subview, dh, dv);
            // Keeps the held point, not the raw one, so the subview waits at the edge until the
            // mouse is back in range.
            last = mouse;
        }
        YieldToHost();
    }
}

void CPlugInView::Draw(const Rect* area) {
    const Rect bounds = area != nullptr ? *area : fFrame;
    DrawContent(&bounds);
    if (fFirstChild == nullptr || fPort == nullptr) return;
    const CRegion saved, clip;
    if (!saved || !clip) throw CORBError(err::kMissing);
    CorvGetClip(saved.Get());
    // The port's clip comes back however the children's drawing ends (before the regions go).
    const base::CScopeExit restore([&saved] { CorvSetClip(saved.Get()); });
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        Rect part;
        if (!SectRect(child->fFrame, bounds, &part)) continue;
        CorvRectRgn(clip.Get(), &part);
        // Each child starts from the saved clip, not from the one set for the child before it;
        // otherwise siblings would cut each other away.
        CorvSectRgn(clip.Get(), saved.Get(), clip.Get());
        CorvSetClip(clip.Get());
        child->Draw(&part);
    }
}

Rect CPlugInView::VisibleRect() {
    Rect visible = fFrame;
    for (CPlugInView* v = fParent; v != nullptr; v = v->fParent) {
        if (!SectRect(visible, v->fFrame, &visible)) return {0, 0, 0, 0};
    }
    return visible;
}

// Draws at once, and just the part that the ancestors show; without a port or with nothing visible
// it does nothing.
void CPlugInView::RedrawNow(const Rect* area) {
    if (fPort == nullptr) return;
    Rect part = VisibleRect();
    if (area != nullptr && !SectRect(part, *area, &part)) return;
    if (RectEmpty(part)) return;
    CDrawingScope scope(*this, &part);
    Draw(&part);
}

void CPlugInView::Idle() {
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->Idle();
    YieldToHost();
}

void CPlugInView::SetHighlighted(bool on) {
    if (fHighlighted == on) return;
    fHighlighted = on;
    RedrawNow(nullptr);
}

void CPlugInView::SetEnabled(bool on) { fEnabled = on; }
bool CPlugInView::IsEnabled() { return fEnabled; }

void CPlugInView::MoveBy(int16_t dh, int16_t dv) {
    fFrame = OffsetRect(fFrame, dh, dv);
    // Frames are not relative to the parent, so the whole subtree has to move along.
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->MoveBy(dh, dv);
}

void CPlugInView::MoveAndRedraw(int16_t dh, int16_t dv) {
    // Has to be taken before the move, or the old place could not be redrawn.
    const Rect before = VisibleRect();
    MoveBy(dh, dv);
    if (fPort == nullptr) return;
    const Rect after = VisibleRect();
    // The old and the new place, each drawn by the top-most ancestor (which draws this view too).
    CPlugInView* root = Root();
    if (!RectEmpty(before)) root->RedrawNow(&before);
    if (!RectEmpty(after)) root->RedrawNow(&after);
}

RGBColor CPlugInView::GetForeColour() { return fHighlighted ? HighlightColour() : fForeColour; }
// The question goes up to the parent, so a view's own back colour counts here when it has no
// parent.
RGBColor CPlugInView::GetBackColour() { return fParent != nullptr ? fParent->GetBackColour() : fBackColour; }
void CPlugInView::SetForeColour(const RGBColor& colour) { fForeColour = colour; }
void CPlugInView::SetBackColour(const RGBColor& colour) { fBackColour = colour; }
const Pattern* CPlugInView::GetBackPattern() { return fParent != nullptr ? fParent->GetBackPattern() : nullptr; }

void CPlugInView::BeginDrawing() {
    const RGBColor back = GetBackColour();
    CorvRGBBackColor(&back);
    static constexpr Pattern kPlain = {{0, 0, 0, 0, 0, 0, 0, 0}};
    const Pattern* pattern = GetBackPattern();
    CorvBackPat(pattern != nullptr ? pattern : &kPlain);
}

void CPlugInView::EndDrawing() {
    static constexpr Pattern kPlain = {{0, 0, 0, 0, 0, 0, 0, 0}};
    CorvBackPat(&kPlain);
}

int32_t CPlugInView::GetControlIndex() { return 0; }
bool CPlugInView::IsProcessControlView() { return false; }
bool CPlugInView::IsHighlightedByHost() { return fParent != nullptr && fParent->IsHighlightedByHost(); }

// Passes the question up; a view without a parent answers with zeros and an empty Pascal string,
// skipping null pointers.
void CPlugInView::GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text) {
    if (fParent != nullptr) {
        fParent->GetHostHighlight(colour, state, text);
        return;
    }
    if (colour) *colour = 0;
    if (state) *state = 0;
    if (text) text[0] = 0;
}

// True just for a resource that holds a whole pattern; a shorter one leaves the pattern untouched.
// The bytes are copied, so the handle can be released at once. A null pattern makes this a mere
// test.
bool CPlugInView::LoadBackPattern(int16_t id, Pattern* pattern) {
    Handle resource = GetModuleResource(kPatternType, id);
    if (resource == nullptr) return false;
    const bool whole = *resource != nullptr && CorvGetHandleSize(resource) >= int32_t(sizeof(Pattern));
    if (whole && pattern != nullptr) std::memcpy(pattern->pat, *resource, sizeof pattern->pat);
    CorvReleaseResource(resource);
    return whole;
}

// Starts Link for the tree when called on the root; a view with a parent links nothing and returns
// that parent.
CPlugInView* CPlugInView::Build() {
    if (fParent != nullptr) return fParent;
    Link();
    return nullptr;
}

void CPlugInView::Link() {
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->Link();
}

void CPlugInView::Unlink() {
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling) child->Unlink();
}

void CPlugInView::EraseBackground(const Rect* area) {
    // The root alone erases: a child doing so would wipe out what its ancestors drew beneath it.
    if (fParent != nullptr || fPort == nullptr) return;
    Rect part = fFrame;
    if (area != nullptr && !SectRect(part, *area, &part)) return;
    const RGBColor back = GetBackColour();
    CorvRGBBackColor(&back);
    BeginDrawing();
    CorvEraseRect(&part);
    EndDrawing();
}

void CPlugInView::DrawContent(const Rect* area) { EraseBackground(area); }

void CPlugInView::Click(const EventRecord& event) {
    // Dragging comes first and does not ask whether the view is enabled; plain tracking does.
    if (fDraggable && fParent != nullptr) {
        CHighlightScope highlight(*this, true);
        fParent->DragSubview(this, event.where);
        highlight.End();
    } else if (IsEnabled()) {
        TrackButton(false);
    }
}

// Tries the direct children before going deeper, so among equal IDs a direct child wins. The view
// itself is not tested.
CPlugInView* CPlugInView::FindViewByControlID(uint32_t id) {
    if (id == kNoControlID) return nullptr;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling)
        if (child->fControlID == id) return child;
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling)
        if (CPlugInView* found = child->FindViewByControlID(id)) return found;
    return nullptr;
}

CControlView* CPlugInView::FindControlViewByID(uint32_t id) { return FindViewOfClassByID<CControlView>(id); }

bool CPlugInView::BindControl(uint32_t id, CProcess* process, int32_t index) {
    CControlView* view = FindControlViewByID(id);
    if (view == nullptr || !view->IsProcessControlView()) return false;
    // The cast is unchecked: a class may answer true to IsProcessControlView only if it derives
    // from CProcessControlView.
    static_cast<CProcessControlView*>(view)->Bind(process, index);
    return true;
}

// Saves the current port and selects this view's, clipped to its visible part. The depth grows at
// the very end, so a throw leaves no state to pop. A view without a port still pushes a state,
// which keeps pushes and pops paired.
void CPlugInView::PushDrawingState(const Rect* area) {
    if (fStateDepth >= kMaxDrawingStates) throw CORBError(err::kMalformed);
    SDrawingState& state = fStates[fStateDepth];
    state = SDrawingState{};
    CorvGetPort(&state.port);
    if (fPort != nullptr) {
        // This view's port is selected; its origin and clip are saved to be restored on pop.
        const CRegion clip;
        // These regions are made before the port is switched, so a failure here leaves the toolbox
        // as it was.
        if (!clip) throw CORBError(err::kMissing);
        const bool excluding = sExclusionPort != nullptr && sExclusionPort != fPort;
        const CRegion exclusion(excluding);
        if (excluding && !exclusion) throw CORBError(err::kMissing);
        CorvSetPort(fPort);
        state.viewPort = fPort;
        CorvGetOrigin(&state.origin);
        CRegion saved;
        if (!saved) {
            // The port is already switched here, so it goes back before the throw.
            CorvSetPort(state.port);
            throw CORBError(err::kMissing);
        }
        CorvGetClip(saved.Get());
        CorvPenNormal();
        CorvPenSize(1, 1);
        CorvPenMode(kPatCopy);
        CorvSetOrigin(fPortOrigin.h, fPortOrigin.v);
        Rect visible = VisibleRect();
        // An area that misses the view gives zeros and so an empty clip, in which nothing is
        // drawn.
        if (area != nullptr) SectRect(visible, *area, &visible);
        CorvRectRgn(clip.Get(), &visible);
        if (excluding) {
            CorvRectRgn(exclusion.Get(), &sExclusionRect);
            CorvDiffRgn(clip.Get(), exclusion.Get(), clip.Get());
        }
        CorvSetClip(clip.Get());
        // The saved clip is the state's until the pop.
        state.clip = saved.Release();
    }
    ++fStateDepth;
}

void CPlugInView::PopDrawingState() {
    if (fStateDepth <= 0) return;
    SDrawingState& state = fStates[--fStateDepth];
    // A saved clip marks a state whose view had a port; without one there is just the current port
    // to put back.
    if (state.clip != nullptr) {
        CorvSetPort(state.viewPort);
        CorvSetOrigin(state.origin.h, state.origin.v);
        CorvSetClip(state.clip);
        CorvDisposeRgn(state.clip);
        state.clip = nullptr;
    }
    CorvSetPort(state.port);
}
