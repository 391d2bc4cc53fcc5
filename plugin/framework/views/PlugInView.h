// The view tree of a process's editor: CPlugInView is one node, with its frame in port
// coordinates, its colours, its parent and children, event dispatch and the drawing protocol.
//
// The virtual operations are an interface in slot order (0 to 46); subclasses add theirs after
// them. Views draw through the host's toolbox (host/Toolbox.h) and only while attached to a port.
// Failures are thrown as CORBError: err::kMissing (-7053) for a missing resource or object,
// err::kMalformed (-7400) for a failed internal condition (a fifth nested drawing state, ...).
// Views are used on the host's user-interface thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/process/ViewHooks.h"
#include "host/HostTypes.h"
#include "host/Toolbox.h"

namespace views {
struct SDialogItem;
}  // namespace views

class CProcess;
class CControlView;

// The resource type of patterns.
constexpr uint32_t kPatternType = FourCC("PAT ");

class CPlugInView {
public:
    CPlugInView();
    CPlugInView(const CPlugInView&) = delete;
    CPlugInView& operator=(const CPlugInView&) = delete;

    // Declaration order is the slot order.
    virtual ~CPlugInView();  // 0
    // Called once after the view is placed in the tree: builds (41).
    virtual void Open();                                    // 1
    virtual void TakeItem(const views::SDialogItem& item);  // 2
    // With `nest`, into the first child whose frame holds the view's frame, recursively;
    // otherwise appended.
    virtual void AddSubview(CPlugInView* view, bool nest);  // 3
    virtual void AppendSubview(CPlugInView* view);          // 4
    virtual void SetParent(CPlugInView* parent);            // 5
    // Null outside the frame; else the first child holding the point (its own answer); else this.
    virtual CPlugInView* FindViewAt(Point where);                             // 6
    virtual void SubviewMoved(CPlugInView* subview, int16_t dh, int16_t dv);  // 7
    virtual void Deactivate();                                                // 8
    virtual void Activate();                                                  // 9
    // Attaches to a port, or detaches with null (the focused view's edit is discarded).
    virtual void SetPort(GrafPtr port);  // 10
    virtual Rect GetFrame();             // 11
    // Views are hidden by moving them 16384 to the right, and shown by moving them back.
    virtual void Show();  // 12
    virtual void Hide();  // 13
    // A key for the focused view; true when handled.
    virtual bool HandleKey(const EventRecord& event);  // 14
    virtual void EndEditing(bool accept);              // 15
    virtual void BeginEditing();                       // 16
    virtual bool CanTakeFocus();                       // 17
    // Root dispatch of a key (true when handled) and of a mouse-down.
    virtual bool KeyDown(const EventRecord& event);    // 18
    virtual void MouseDown(const EventRecord& event);  // 19
    // Follows the mouse while the button is down, highlighted while inside; with `stopOutside`
    // it stops as soon as the mouse leaves the visible rectangle. True when released inside.
    virtual bool TrackButton(bool stopOutside);  // 20
    // Drags a subview with the mouse from `start`, inside this view's frame inset by 1.
    virtual void DragSubview(CPlugInView* subview, Point start);  // 21
    // Own content, then every child meeting the area, clipped to it.
    virtual void Draw(const Rect* area);  // 22
    // Draws at once what is visible of the view within the area (null: all of it).
    virtual void RedrawNow(const Rect* area);            // 23
    virtual void Idle();                                 // 24
    virtual void SetHighlighted(bool on);                // 25
    virtual void SetEnabled(bool on);                    // 26
    virtual bool IsEnabled();                            // 27
    virtual void MoveBy(int16_t dh, int16_t dv);         // 28
    virtual RGBColor GetForeColour();                    // 29
    virtual RGBColor GetBackColour();                    // 30
    virtual void SetForeColour(const RGBColor& colour);  // 31
    virtual void SetBackColour(const RGBColor& colour);  // 32
    // The pattern the background is erased with; null for the background colour.
    virtual const Pattern* GetBackPattern();  // 33
    virtual void BeginDrawing();              // 34
    virtual void EndDrawing();                // 35
    virtual int32_t GetControlIndex();        // 36
    virtual bool IsProcessControlView();      // 37
    virtual bool IsHighlightedByHost();       // 38
    // Colour code, state and text (length-prefixed, 256 bytes) of the host's highlight.
    virtual void GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text);  // 39
    // Reads the 'PAT ' resource with this ID of the module; false when there is none.
    virtual bool LoadBackPattern(int16_t id, Pattern* pattern);  // 40
    // The parent; at a root the tree is linked (42) first and null is answered.
    virtual CPlugInView* Build();  // 41
    virtual void Link();           // 42
    virtual void Unlink();         // 43
    // Root views only: erases the frame within the area in the background.
    virtual void EraseBackground(const Rect* area);  // 44
    virtual void DrawContent(const Rect* area);      // 45
    // A draggable view is dragged by its parent; otherwise an enabled view is tracked.
    virtual void Click(const EventRecord& event);  // 46

    // ---- The tree ----
    CPlugInView* Parent() const { return fParent; }
    CPlugInView* FirstChild() const { return fFirstChild; }
    CPlugInView* NextSibling() const { return fNextSibling; }
    CPlugInView* Root();
    // Unlinks a child from the child list (it is not deleted).
    void RemoveSubview(CPlugInView* view);
    // Depth first over the children, then their subtrees; "NONE" finds nothing.
    CPlugInView* FindViewByControlID(uint32_t id);
    // The same search for views of one class only (View: a class of the tree): other views
    // with the ID, such as a plate or an editor of the control, which may come first, are passed
    // over.
    template <class View>
    View* FindViewOfClassByID(uint32_t id) {
        if (id == kNoControlID) return nullptr;
        for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling)
            if (child->fControlID == id)
                if (auto* view = dynamic_cast<View*>(child)) return view;
        for (CPlugInView* child = fFirstChild; child != nullptr; child = child->fNextSibling)
            if (View* found = child->FindViewOfClassByID<View>(id)) return found;
        return nullptr;
    }
    // The control view of a control ID.
    CControlView* FindControlViewByID(uint32_t id);
    // Finds the control view of the control ID and binds it to (process, index) or, with a null
    // process, unbinds it. False when the control view of that ID is no process control view.
    bool BindControl(uint32_t id, CProcess* process, int32_t index);

    // ---- State ----
    uint32_t ControlID() const { return fControlID; }
    void SetControlID(uint32_t id) { fControlID = id; }
    void SetFrame(const Rect& frame) { fFrame = frame; }
    GrafPtr Port() const { return fPort; }
    Point PortOrigin() const { return fPortOrigin; }
    bool Attached() const { return fPort != nullptr; }
    bool Highlighted() const { return fHighlighted; }
    bool Activated() const { return fActivated; }
    bool Draggable() const { return fDraggable; }
    void SetDraggable(bool on) { fDraggable = on; }
    bool Moving() const { return fMoving; }
    CPlugInView* FocusedView() const { return fFocusedView; }
    void SetFocusedView(CPlugInView* view) { fFocusedView = view; }
    bool Hidden() const { return fFrame.left > 8191; }

    // The frame cut by every ancestor's frame (empty when they do not meet).
    Rect VisibleRect();
    // Moves by the difference and redraws the old and new areas when attached (28 plus redraw).
    void MoveAndRedraw(int16_t dh, int16_t dv);

    // The drawing state: saves the current port, origin and clip, then selects this view's port
    // and origin with default pen and clips to the visible rectangle cut by the area (null: the
    // whole visible rectangle). At most kMaxDrawingStates nested pushes per view; one more throws
    // -7400. Pop restores the last saved state.
    static constexpr int32_t kMaxDrawingStates = 4;
    void PushDrawingState(const Rect* area);
    void PopDrawingState();
    int32_t DrawingStateDepth() const { return fStateDepth; }

protected:
    struct SDrawingState {
        GrafPtr port = nullptr;      // the port current before the push
        GrafPtr viewPort = nullptr;  // this view's port, whose origin and clip were saved
        Point origin{0, 0};
        RgnHandle clip = nullptr;
    };

    RGBColor fForeColour;
    RGBColor fBackColour;
    GrafPtr fPort = nullptr;
    CPlugInView* fParent = nullptr;
    CPlugInView* fFocusedView = nullptr;
    bool fActivated = false;
    Point fPortOrigin{0, 0};
    Rect fClipLimit{-32000, -32000, 32000, 32000};
    bool fEnabled = false;
    bool fHighlighted = false;
    bool fDraggable = false;
    bool fMoving = false;
    uint32_t fControlID = kNoControlID;
    CPlugInView* fFirstChild = nullptr;
    CPlugInView* fNextSibling = nullptr;
    Rect fFrame{0, 0, 0, 0};
    SDrawingState fStates[kMaxDrawingStates];
    int32_t fStateDepth = 0;
};

// Pushes a view's drawing state for a scope.
class CDrawingScope {
public:
    CDrawingScope(CPlugInView& view, const Rect* area) : fView(view) { view.PushDrawingState(area); }
    ~CDrawingScope() { fView.PopDrawingState(); }
    CDrawingScope(const CDrawingScope&) = delete;
    CDrawingScope& operator=(const CDrawingScope&) = delete;

private:
    CPlugInView& fView;
};

// Highlights a view for a scope (or sets its highlight as given) and takes the highlight off when
// the scope ends. Taking it off redraws and may fail: End() takes it off and passes a failure on;
// a scope left by an exception takes it off and drops a second failure, so the first one goes on.
class CHighlightScope {
public:
    CHighlightScope(CPlugInView& view, bool on) : fView(&view) { view.SetHighlighted(on); }
    ~CHighlightScope() {
        if (fView == nullptr) return;
        try {
            fView->SetHighlighted(false);
        } catch (...) {
        }
    }
    CHighlightScope(const CHighlightScope&) = delete;
    CHighlightScope& operator=(const CHighlightScope&) = delete;
    void End() { std::exchange(fView, nullptr)->SetHighlighted(false); }

private:
    CPlugInView* fView;
};

namespace views {

// Module-wide colours of the views.
RGBColor DefaultForeColour();
RGBColor DefaultBackColour();
RGBColor HighlightColour();
RGBColor AlternateTextColour();
void SetHighlightColour(const RGBColor& colour);

// The host's exclusion rectangle: cut out of the clip of views drawing into any other port.
// A null port clears it.
void SetExclusionRect(GrafPtr port, const Rect* rect);

// Rectangle helpers (top-left inclusive, bottom-right exclusive).
bool RectEmpty(const Rect& r);
bool RectContains(const Rect& r, Point p);
bool RectContainsRect(const Rect& outer, const Rect& inner);
// The intersection; false (and an empty rectangle) when the two do not meet.
bool SectRect(const Rect& a, const Rect& b, Rect* result);
Rect UnionRect(const Rect& a, const Rect& b);
Rect OffsetRect(const Rect& r, int16_t dh, int16_t dv);
Rect InsetRect(const Rect& r, int16_t dh, int16_t dv);

// Reads a resource of the module's resource file (the file the process group keeps open, else
// the current one); null when missing. Release it with CorvReleaseResource.
Handle GetModuleResource(uint32_t type, int16_t id);

// Makes the module's resource file current for a scope (while the group keeps one open).
class CModuleResFileScope {
public:
    CModuleResFileScope();
    ~CModuleResFileScope();
    CModuleResFileScope(const CModuleResFileScope&) = delete;
    CModuleResFileScope& operator=(const CModuleResFileScope&) = delete;

private:
    int16_t fSaved;
};

// Gives the host time through the view host (the process group's YieldUnlocked), in the loops that follow the
// mouse.
void YieldToHost();

}  // namespace views
