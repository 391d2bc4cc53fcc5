// The view tree: the drawing-state stack, hiding and showing, key and mouse-down dispatch with
// the focus, control values, the picture cache, the views that dialog items become, and a
// process with views on (its tree built by hand, and from a dialog and item list in a resource
// file), against the stand-in's toolbox.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/controls/PluginControl.h"
#include "framework/views/ControlValue.h"
#include "framework/views/ControlView.h"
#include "framework/views/ItemListView.h"
#include "framework/views/MacControlView.h"
#include "framework/views/PictureView.h"
#include "framework/views/StaticTextView.h"
#include "framework/views/ViewDescription.h"
#include "simhost/SimHost.h"
#include "simhost/SimToolbox.h"

namespace {

using namespace fwtest;
using namespace views;

// Runs f and gives back the code of a CORBError it throws, or 0 when it returns normally, so a
// test can compare the outcome as one number. An exception of another type is not caught here and
// goes on to the test itself.
int32_t CodeOf(const std::function<void()>& f) {
    try {
        f();
        return 0;
    } catch (const CORBError& e) {
        return e.Code();
    }
}

// A view that can take the focus or not, and logs what the dispatch asks of it.
class CLoggingView : public CCustomView {
public:
    // The log is held by reference and shared by the views of a test, so their entries come out in
    // the order of the calls. It must outlive each view that writes to it; FocusTest::TearDown
    // deletes its views early for that reason.
    CLoggingView(std::string name, bool focusable, std::vector<std::string>& log)
            : fName(std::move(name)), fFocusable(focusable), fLog(log) {}
    bool CanTakeFocus() override { return fFocusable; }
    void BeginEditing() override { fLog.push_back("begin " + fName); }
    void EndEditing(bool accept) override { fLog.push_back((accept ? "accept " : "discard ") + fName); }
    // Returns true whatever the key is, so KeyDown reports any key that reaches the focused view
    // as handled.
    bool HandleKey(const EventRecord&) override {
        fLog.push_back("key " + fName);
        return true;
    }
    void Click(const EventRecord&) override { fLog.push_back("click " + fName); }

private:
    std::string fName;
    bool fFocusable;
    std::vector<std::string>& fLog;
};

// The default argument is evaluated on each call that omits it, so each such call makes a new
// view; pass one only when it needs constructor arguments or a type other than View. The parent
// takes the view over and deletes it with itself, unless the test removes it first. Frames are in
// the root's coordinates, not relative to the parent: a knob at {15, 15, 25, 25} lies inside a
// parent at {10, 10, 40, 60}.
template <class View = CPlugInView>
View* AddChild(CPlugInView& parent, Rect frame, View* view = new View) {
    view->SetFrame(frame);
    parent.AppendSubview(view);
    return view;
}

// The character goes into the low byte of message. The cast to uint8_t keeps a char that is
// negative on this platform from being sign-extended over the higher bits.
EventRecord Key(char character, uint16_t modifiers = 0) {
    EventRecord event{};
    event.what = 3;
    event.message = uint8_t(character);
    event.modifiers = modifiers;
    return event;
}

// The arguments are h first and v second, while a Point is written v first: Click(190, 20) gives
// where = {20, 190}. The tables below list their points in the order of these arguments.
EventRecord Click(int16_t h, int16_t v) {
    EventRecord event{};
    event.what = 1;
    event.where = {v, h};
    return event;
}

class ViewTreeTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        port = sim_port_new(200, 100);
        ASSERT_NE(port, nullptr);
    }
    // Views that are locals of a test body are gone by now, so a picture cache or a pattern user
    // that still exists was left behind. A fixture that keeps views or a process as members has to
    // delete them before it calls this, or the count of pattern users is not back at 0.
    void TearDown() override {
        sim_port_dispose(port);
        EXPECT_EQ(CCachedPictureManager::Existing(), nullptr) << "picture cache left";
        EXPECT_EQ(CCustomView::PatternUsers(), 0);
        FrameworkTest::TearDown();
    }
    GrafPtr port = nullptr;
};

TEST_F(ViewTreeTest, FifthDrawingStatePushFails) {
    // The limit has to be the same without a port and with one. The cast gives both elements of
    // the list the type GrafPtr; a bare nullptr would have a type of its own, and the list could
    // not be deduced.
    for (GrafPtr attachedTo : {static_cast<GrafPtr>(nullptr), port}) {
        CPlugInView view;
        view.SetFrame({0, 0, 50, 50});
        view.SetPort(attachedTo);
        for (int32_t i = 0; i < CPlugInView::kMaxDrawingStates; ++i) view.PushDrawingState(nullptr);
        // The refused push must leave the depth as it was. Otherwise the kMaxDrawingStates pops
        // that follow would not bring the depth to exactly 0.
        EXPECT_EQ(CodeOf([&] { view.PushDrawingState(nullptr); }), err::kMalformed);
        EXPECT_EQ(view.DrawingStateDepth(), CPlugInView::kMaxDrawingStates);
        for (int32_t i = 0; i < CPlugInView::kMaxDrawingStates; ++i) view.PopDrawingState();
        EXPECT_EQ(view.DrawingStateDepth(), 0);
        view.PushDrawingState(nullptr);  // room again
        view.PopDrawingState();
    }
}

// A view counts as hidden when its left edge is above 8191, and hiding or showing shifts it by
// 16384. So 10 becomes 16394 and back, and 8191, the last visible position, becomes 24575, which
// still leaves room in int16_t for the width of 20. Showing 8192 gives 8192 - 16384 = -8192.
TEST_F(ViewTreeTest, HideAndShowMoveBy16384Once) {
    struct {
        int16_t left;
        bool hide;
        int16_t expected;
    } const cases[] = {
        {10, true, 16394},     // hiding a visible view
        {16394, true, 16394},  // hiding a hidden one does not move it again
        {8192, true, 8192},    // the edge of hidden
        {8191, true, 24575},   // the edge of visible
        {16394, false, 10},    // showing a hidden view
        {10, false, 10},       // showing a visible one does nothing
        {8192, false, -8192},
    };
    for (const auto& c : cases) {
        CPlugInView root;
        root.SetFrame({0, c.left, 20, int16_t(c.left + 20)});
        CPlugInView* child = AddChild(root, {5, int16_t(c.left + 5), 10, int16_t(c.left + 10)});
        root.SetPort(port);
        if (c.hide) {
            root.Hide();
        } else {
            root.Show();
        }
        EXPECT_EQ(root.GetFrame().left, c.expected) << c.left << (c.hide ? " hide" : " show");
        // The child's own position does not decide whether it moves. In the row for 8191 it starts
        // at 8196, already past the edge of hidden, and must still go to 24580 with its root.
        EXPECT_EQ(child->GetFrame().left, c.expected + 5) << "children move along";
        EXPECT_EQ(root.Hidden(), c.expected > 8191);
    }
}

// Four siblings a, b (cannot take the focus), c and d in a root.
class FocusTest : public ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        root.SetFrame({0, 0, 100, 200});
        const char* names[] = {"a", "b", "c", "d"};
        // The frames are 30 wide with gaps of 10: a covers h 10 to 40, b 50 to 80, c 90 to 120 and
        // d 130 to 160. The points used by the tests depend on this: h 20 hits a, 60 hits b, 140
        // hits d, and 190 hits the root alone.
        for (int i = 0; i < 4; ++i)
            views[i] = AddChild<CLoggingView>(root, {10, int16_t(10 + 40 * i), 30, int16_t(40 + 40 * i)},
                                              new CLoggingView(names[i], i != 1, log));
        root.SetPort(port);
    }
    // Gives the index of the focused view, -1 for no focus, and -2 for a view that is none of the
    // four. Without the -2, a focus on a wrong view would pass as no focus.
    int Focus() const {
        for (int i = 0; i < 4; ++i)
            if (root.FocusedView() == views[i]) return i;
        return root.FocusedView() == nullptr ? -1 : -2;
    }
    // Joins the entries into one string, so a single comparison checks which calls were made, how
    // many and in what order.
    std::string Log() const {
        std::string out;
        for (const auto& line : log) out += (out.empty() ? "" : ", ") + line;
        return out;
    }
    // The children must go before the members do. Members are destroyed in reverse order, so log
    // goes before root, and views left for the root to delete would outlive the log they refer to.
    // The base TearDown also expects no pattern user to be left.
    void TearDown() override {
        while (CPlugInView* child = root.FirstChild()) {
            root.RemoveSubview(child);
            delete child;
        }
        ViewTreeTest::TearDown();
    }
    CPlugInView root;
    CLoggingView* views[4] = {};
    std::vector<std::string> log;
};

// Tab accepts the edit of the old view before it begins one in the next, and goes round the views
// that can take the focus: from a to c past b, from d back to a. Enter accepts and begins again in
// the same view, while Return accepts and gives up the focus. Escape gives it up as well but
// discards.
TEST_F(FocusTest, KeyDispatch) {
    struct {
        int focus;
        char key;
        uint16_t modifiers;
        bool handled;
        int focusAfter;
        const char* log;
    } const cases[] = {
        {3, 9, 0, true, 0, "accept d, begin a"},               // Tab on the last wraps to the first
        {0, 9, kShiftModifier, true, 3, "accept a, begin d"},  // shift-Tab on the first to the last
        {0, 9, 0, true, 2, "accept a, begin c"},               // skipping one that cannot take it
        {2, 9, kShiftModifier, true, 0, "accept c, begin a"},
        {2, 3, 0, true, 2, "accept c, begin c"},  // Enter
        {2, 13, 0, true, -1, "accept c"},         // Return
        {2, 27, 0, true, -1, "discard c"},        // Escape
        {2, 'x', 0, true, 2, "key c"},            // to the focused view
        {-1, 9, 0, false, -1, ""},                // no focus: nothing handled
        {-1, 'x', 0, false, -1, ""},
    };
    for (const auto& c : cases) {
        // SetFocusedView gives the focus without calling BeginEditing. The log is cleared after
        // it, so what is compared is the work of KeyDown alone.
        root.SetFocusedView(c.focus >= 0 ? views[c.focus] : nullptr);
        log.clear();
        EXPECT_EQ(root.KeyDown(Key(c.key, c.modifiers)), c.handled) << int(c.key) << " from " << c.focus;
        EXPECT_EQ(Focus(), c.focusAfter) << int(c.key) << " from " << c.focus;
        EXPECT_EQ(Log(), c.log) << int(c.key) << " from " << c.focus;
    }
}

// With a single candidate the search for the next view comes round to the view it started from.
// The edit is still accepted and begun anew, as with Enter. The tree has no port here: dispatching
// a key does not depend on one.
TEST_F(FocusTest, TabWithOnlyOneFocusableViewKeepsIt) {
    auto holder = std::make_unique<CPlugInView>();
    CPlugInView& single = *holder;
    single.SetFrame({0, 0, 50, 50});
    auto* only = AddChild<CLoggingView>(single, {0, 0, 10, 10}, new CLoggingView("o", true, log));
    AddChild(single, {20, 20, 30, 30});
    single.SetFocusedView(only);
    EXPECT_TRUE(single.KeyDown(Key(9)));
    EXPECT_EQ(single.FocusedView(), only);
    EXPECT_EQ(Log(), "accept o, begin o");
    holder.reset();
}

// The focus is settled before the click is passed on, so "begin a" and "discard a" come ahead of
// "click". A click on b takes the focus from a but gives it to nobody, since b cannot have it. In
// contrast to Tab, leaving a view by mouse discards its edit.
TEST_F(FocusTest, MouseDownMovesTheFocus) {
    struct {
        bool activated;
        int focus;
        int16_t h;  // where the click lands: a at 20, b at 60, the root alone at 190
        int focusAfter;
        const char* log;
    } const cases[] = {
        {true, -1, 20, 0, "begin a, click a"},
        {false, -1, 20, -1, "click a"},           // an inactive window gives no focus
        {true, 0, 60, -1, "discard a, click b"},  // a click elsewhere discards the edit
        {true, 0, 20, 0, "click a"},              // on the focused view: it keeps its edit
        {true, 0, 190, -1, "discard a"},          // on the root: the root has no click log
    };
    for (const auto& c : cases) {
        // The root is shared by the rows, so each row sets the activation itself rather than
        // inherit it from the row before.
        if (c.activated) {
            root.Activate();
        } else {
            root.Deactivate();
        }
        root.SetFocusedView(c.focus >= 0 ? views[c.focus] : nullptr);
        log.clear();
        root.MouseDown(Click(c.h, 20));
        EXPECT_EQ(Focus(), c.focusAfter) << c.h;
        EXPECT_EQ(Log(), c.log) << c.h;
        // A drawing state that the dispatch left pushed would add up from row to row, as the root
        // is the same, and in the end run into the limit.
        EXPECT_EQ(root.DrawingStateDepth(), 0);
    }
}

TEST_F(FocusTest, DetachDiscardsTheEditAndDestroyingTheFocusedViewForgetsIt) {
    root.SetFocusedView(views[2]);
    // Detaching the port ends the edit under way by discarding it. SetFocusedView logged nothing
    // of its own, so "discard c" is the whole log.
    root.SetPort(nullptr);
    EXPECT_EQ(Log(), "discard c");
    EXPECT_EQ(root.FocusedView(), nullptr);

    root.SetFocusedView(views[3]);
    // The view is deleted without RemoveSubview, so its destruction alone has to take it out of
    // the parent's child list and clear the focus. The point {20, 140} lies in d's former frame
    // and now finds the root. views[3] dangles from here on; TearDown does not use it, because it
    // walks the child list instead.
    delete views[3];
    EXPECT_EQ(root.FocusedView(), nullptr);
    EXPECT_EQ(root.FindViewAt({20, 140}), &root) << "gone from the child list";
}

// A view that logs its highlight changes and the moves of its subviews.
class CTrackedView : public CPlugInView {
public:
    // The comparison must come before the base call, which sets the new state. Only real changes
    // are recorded, so setting the same state twice adds nothing and "+" and "-" alternate.
    void SetHighlighted(bool on) override {
        if (on != Highlighted()) changes += on ? "+" : "-";
        CPlugInView::SetHighlighted(on);
    }
    // Each move adds two numbers, dh and then dv, so a vector of four elements stands for two
    // moves.
    void SubviewMoved(CPlugInView*, int16_t dh, int16_t dv) override {
        moved.push_back(dh);
        moved.push_back(dv);
    }
    std::string changes;
    std::vector<int16_t> moved;
};

// A step holds h, v and the button, 1 for down and 0 for up; the tests here leave the fourth field
// at 0. Unlike in a Rect or a Point, h comes first.
void Script(const std::vector<SimMouseStep>& steps) { sim_mouse_script(steps.data(), int32_t(steps.size())); }

TEST_F(ViewTreeTest, ButtonTrackingTogglesTheHighlightAtTheFrame) {
    CTrackedView root;
    root.SetFrame({0, 0, 100, 200});
    auto* button = AddChild<CTrackedView>(root, {10, 10, 30, 30}, new CTrackedView);
    root.SetPort(port);
    // Pressed inside, out, in again, released inside.
    Script({{20, 20, 1, 0}, {20, 20, 1, 0}, {50, 50, 1, 0}, {20, 20, 1, 0}, {21, 21, 0, 0}});
    MakeGroup<CTestGroup>();  // whose YieldUnlocked gives the host its time
    // The counter is not reset here, so the test compares the difference over the call and not the
    // count itself.
    const int32_t yields = sim_yield_count();
    root.MouseDown(Click(20, 20));
    // The button covers 10 to 30 both ways. The press at 20, 20 gives "+", leaving for 50, 50
    // gives "-", coming back gives "+", and the release at 21, 21 gives the last "-" although the
    // mouse is still inside.
    EXPECT_EQ(button->changes, "+-+-") << "cleared on release";
    EXPECT_FALSE(button->Highlighted());
    EXPECT_GE(sim_yield_count() - yields, 3) << "the host gets time on every step";
    EXPECT_EQ(root.DrawingStateDepth(), 0);
}

TEST_F(ViewTreeTest, DraggingKeepsTheSubviewInsideTheInsetFrame) {
    CTrackedView root;
    root.SetFrame({0, 0, 100, 200});
    auto* knob = AddChild<CTrackedView>(root, {10, 10, 30, 30}, new CTrackedView);
    // A draggable view is moved with the mouse instead of being tracked as a button; the failure
    // test below switches this flag to reach both paths.
    knob->SetDraggable(true);
    root.SetPort(port);
    // Grabbed 10 in from its corner, pulled right by 5, then far up and left.
    Script({{20, 20, 1, 0}, {20, 20, 1, 0}, {25, 20, 1, 0}, {-50, -50, 1, 0}, {-50, -50, 0, 0}});
    root.MouseDown(Click(20, 20));
    // The corner may come no closer than 1 to the parent's edge.
    EXPECT_EQ(knob->GetFrame().left, 1);
    EXPECT_EQ(knob->GetFrame().top, 1);
    // The grab at 20, 20 is 10 in from the corner. The mouse at 25, 20 puts the corner at 15, 10,
    // a move of 5, 0. The mouse at -50, -50 would put it at -60, -60; it is held at 1, 1 instead,
    // a move of 1 - 15 = -14 and 1 - 10 = -9. The parent is told the distance really moved, not
    // the one the mouse asked for.
    EXPECT_EQ(root.moved, (std::vector<int16_t>{5, 0, -14, -9}));
    EXPECT_FALSE(knob->Moving());
    // One change each way: a dragged view stays highlighted when the mouse leaves its frame, where
    // a tracked button would lose the highlight.
    EXPECT_EQ(knob->changes, "+-") << "highlighted while dragged";
}

// A tracked view whose drawing fails from its (n+1)-th draw on (drawsLeft n; -1: never).
class CFailingView : public CTrackedView {
public:
    void Draw(const Rect* area) override {
        // The count is not lowered any further at 0, so once a draw has failed the later ones fail
        // too, until the test sets another value. With 2, the first and second draws succeed, and
        // the third and fourth both throw. The throw comes before the base call, so a failing draw
        // draws nothing.
        if (drawsLeft == 0) throw CORBError(err::kMalformed);
        if (drawsLeft > 0) --drawsLeft;
        CTrackedView::Draw(area);
    }
    int32_t drawsLeft = -1;
};

// A failure inside the drawing of the children, a drag or a tracked button goes on to the caller
// and leaves nothing behind: no region alive, the port's clip as it was, no drawing state, no
// highlight and no moving subview.
TEST_F(ViewTreeTest, FailuresLeaveNoRegionClipHighlightOrMove) {
    CTrackedView root;
    root.SetFrame({0, 0, 100, 200});
    auto* view = AddChild<CFailingView>(root, {10, 10, 30, 30}, new CFailingView);
    root.SetPort(port);
    // The port is made the current one so that the clip set below, and the one read back in the
    // checks, belong to the port the views draw in.
    CorvSetPort(port);
    RgnHandle clip = CorvNewRgn();
    ASSERT_NE(clip, nullptr);
    // These bounds differ from the root's frame and from the view's frame, so a clip that was left
    // at either of them would be noticed.
    const Rect limit{5, 5, 60, 70};
    CorvRectRgn(clip, &limit);
    CorvSetClip(clip);
    // The count is taken after the test's own region was made, so that region is part of it. Any
    // rise after this point is a region that the failing call did not dispose of.
    const int32_t live = sim_toolbox_live_count();
    // Runs one failing call and checks the state it leaves. The three cases go through it one
    // after another on the same tree, so what one case left behind would also spoil the next.
    const auto expectClean = [&](const char* what, const std::function<void()>& fail) {
        SCOPED_TRACE(what);
        EXPECT_EQ(CodeOf(fail), err::kMalformed);
        EXPECT_EQ(sim_toolbox_live_count(), live) << "regions left alive";
        Rect bounds{0, 0, 0, 0};
        // The test's region is reused to receive the clip. Making another one here would change
        // the very count being checked.
        CorvGetClip(clip);
        CorvGetRegionBounds(clip, &bounds);
        EXPECT_EQ(std::memcmp(&bounds, &limit, sizeof bounds), 0) << "clip not put back";
        EXPECT_EQ(root.DrawingStateDepth(), 0);
        EXPECT_EQ(view->DrawingStateDepth(), 0);
        EXPECT_FALSE(view->Highlighted());
        EXPECT_FALSE(view->Moving());
        // Lets the view draw again, so that calls between the cases do not throw. Each case then
        // sets the count it needs.
        view->drawsLeft = -1;
    };
    view->drawsLeft = 0;
    expectClean("drawing the children", [&] { root.Draw(nullptr); });
    // Dragged: highlighted (one draw), then the first move fails.
    view->SetDraggable(true);
    view->drawsLeft = 1;
    Script({{20, 20, 1, 0}, {20, 20, 1, 0}, {25, 20, 1, 0}, {25, 20, 0, 0}});
    expectClean("a drag", [&] { root.MouseDown(Click(20, 20)); });
    // Tracked: pressed inside (one draw), out (a second), in again fails, and so does the
    // highlight's removal that follows.
    view->SetDraggable(false);
    view->drawsLeft = 2;
    Script({{20, 20, 1, 0}, {20, 20, 1, 0}, {50, 50, 1, 0}, {20, 20, 1, 0}, {21, 21, 0, 0}});
    expectClean("a tracked button", [&] { root.MouseDown(Click(20, 20)); });
    CorvDisposeRgn(clip);
}

TEST_F(ViewTreeTest, AnItemListFindsItsScrollViewPastOtherViewsOfItsID) {
    CPlugInView root;
    root.SetFrame({0, 0, 200, 200});
    // A plate with the scroll view's ID comes first in the tree.
    AddChild<CCustomView>(root, {150, 0, 160, 10})->SetControlID(FourCC("Vscr"));
    auto* scroll = AddChild<CScrollControlView>(root, {10, 150, 60, 160});
    scroll->SetControlID(FourCC("Vscr"));
    auto* list = AddChild<CItemListView>(root, {10, 10, 60, 110});
    // The first ID is for the horizontal scroll view and the second for the vertical one.
    // kNoControlID leaves that side without a view, as HorizontalScroll shows below.
    list->SetScrollIDs(kNoControlID, FourCC("Vscr"));
    AddChild(*list, {10, 10, 130, 50});  // content 120 high in a list 50 high
    // Link searches the tree by control ID, so the scroll view has to be in the tree, with its ID
    // set, before this call. A search by ID alone would stop at the plate; Link has to look for a
    // scroll view with that ID.
    list->Link();
    EXPECT_EQ(list->VerticalScroll(), scroll);
    EXPECT_EQ(list->HorizontalScroll(), nullptr);
    EXPECT_EQ(scroll->ScrolledList(), list);
    EXPECT_EQ(scroll->Direction(), CScrollControlView::kVertical);
    // The content is 120 high and the list shows 50 of it, which is 2.4 pages, rounded up to 3.
    // The direction checked above fits the scroll view's frame, which is 10 wide and 50 high.
    EXPECT_EQ(scroll->PageCount(), 3);
    list->Unlink();
    EXPECT_EQ(scroll->ScrolledList(), nullptr);
}

// Two lists that name one scroll view: it serves the list that linked last, the other forgets it,
// and nothing keeps a pointer to a view that went, whichever of the three goes first.
TEST_F(ViewTreeTest, AScrollViewNamedByTwoListsServesOneWhicheverGoesFirst) {
    enum EFirst { kFirstList, kSecondList, kScroll };
    for (EFirst first : {kFirstList, kSecondList, kScroll}) {
        SCOPED_TRACE(int(first));
        CPlugInView root;
        root.SetFrame({0, 0, 200, 200});
        auto* scroll = AddChild<CScrollControlView>(root, {10, 150, 60, 160});
        scroll->SetControlID(FourCC("Scrl"));
        CItemListView* lists[2];
        for (int i = 0; i < 2; ++i) {
            lists[i] = AddChild<CItemListView>(root, {int16_t(10 + 70 * i), 10, int16_t(60 + 70 * i), 110});
            lists[i]->SetScrollIDs(FourCC("Scrl"), FourCC("Scrl"));
            lists[i]->Link();
        }
        // The second Link takes the scroll view over. The first list's pointers have to be cleared
        // in the same step, or it would go on steering a view that now serves another list.
        EXPECT_EQ(scroll->ScrolledList(), lists[1]);
        EXPECT_EQ(lists[0]->HorizontalScroll(), nullptr);
        EXPECT_EQ(lists[0]->VerticalScroll(), nullptr);
        EXPECT_EQ(lists[1]->VerticalScroll(), scroll);
        // Unlink may detach the scroll view only if that view still points at the list being
        // unlinked. Clearing it without this check would cut off the second list.
        lists[0]->Unlink();  // the list it no longer serves leaves it attached to the other
        EXPECT_EQ(scroll->ScrolledList(), lists[1]);

        // The enumerators double as indexes: kFirstList is 0 and kSecondList is 1. kScroll is 2,
        // past the end of lists, so it is dealt with before the array is used. Keep their order if
        // you add one.
        CPlugInView* gone = first == kScroll ? static_cast<CPlugInView*>(scroll) : lists[first];
        root.RemoveSubview(gone);
        delete gone;
        if (first == kScroll) {
            EXPECT_EQ(lists[1]->HorizontalScroll(), nullptr);
            EXPECT_EQ(lists[1]->VerticalScroll(), nullptr);
        } else {
            // When the second list goes, the scroll view ends up with no list. It is not handed
            // back to the first one, which lost it when the second was linked.
            EXPECT_EQ(scroll->ScrolledList(), first == kSecondList ? nullptr : lists[1]);
        }
    }  // the rest go with the root
}

// A list linked again with other scroll IDs lets go of the view it had: that view no longer
// points at a list that may go before it.
TEST_F(ViewTreeTest, AListLinkedAgainLetsGoOfItsFormerScrollView) {
    CPlugInView root;
    root.SetFrame({0, 0, 200, 200});
    auto* first = AddChild<CScrollControlView>(root, {10, 150, 60, 160});
    first->SetControlID(FourCC("Scr1"));
    auto* second = AddChild<CScrollControlView>(root, {70, 150, 120, 160});
    second->SetControlID(FourCC("Scr2"));
    auto* list = AddChild<CItemListView>(root, {10, 10, 60, 110});
    list->SetScrollIDs(kNoControlID, FourCC("Scr1"));
    list->Link();
    EXPECT_EQ(first->ScrolledList(), list);
    list->SetScrollIDs(kNoControlID, FourCC("Scr2"));
    // This second Link has two things to do: attach the list to the view with the new ID and
    // detach it from the old one. There is no Unlink in between, so Link itself has to let go of
    // the old view.
    list->Link();
    EXPECT_EQ(list->VerticalScroll(), second);
    EXPECT_EQ(second->ScrolledList(), list);
    EXPECT_EQ(first->ScrolledList(), nullptr);
    // The list goes while both scroll views live on, so its removal and destruction must clear the
    // pointer that the second one holds.
    root.RemoveSubview(list);
    delete list;
    EXPECT_EQ(second->ScrolledList(), nullptr);
}

// The fitted part of a line is its longest prefix no wider than the width, one character at
// least: the same as shortening the line one character at a time, for every width from nothing to
// past the whole line.
TEST_F(ViewTreeTest, AFittedLineIsItsLongestPrefixThatFits) {
    const std::string texts[] = {
        "Gain",
        "iiiiiiiiiiWWWWWWWWWW.,;:mmmmmm llll",
        "WWWWWWWWWWiiiiiiiiiiiiiiiiiiii",
        std::string(255, 'x'),
        "A line of the edit text, and some more of it: 0123456789 (kHz) ~",
    };
    // Widths are measured with the font and size of the current port. The reference widths below
    // and FittingLength must measure under the same settings, or the two results could not be
    // compared.
    CorvSetPort(port);
    CorvTextFont(CStaticTextView::kFont);
    CorvTextSize(CStaticTextView::kSize);
    for (const std::string& text : texts) {
        const auto length = int16_t(text.size());
        std::vector<int16_t> prefix(text.size() + 1);
        // prefix[i] is the width of the first i characters, and prefix[0] stays 0 from the
        // vector's construction. Each prefix is measured as a whole rather than summed from single
        // characters, as the code under test is expected to fit the line as it is drawn.
        for (int16_t i = 1; i <= length; ++i) prefix[size_t(i)] = CorvTextWidth(text.data(), 0, i);
        for (int16_t width = 0; width <= prefix.back() + 2; ++width) {
            // The plain method to compare with: start from the whole line and drop one character
            // while it is too wide, but stop at 1. At width 0 this still gives 1.
            int16_t expected = length;
            while (expected > 1 && prefix[size_t(expected)] > width) --expected;
            ASSERT_EQ(CStaticTextView::FittingLength(text.data(), length, width), expected) << text << " in " << width;
        }
    }
    // The minimum of one character holds only for a line that has one: an empty line gives 0,
    // while a single character is kept even at width 0.
    EXPECT_EQ(CStaticTextView::FittingLength("", 0, 10), 0);
    EXPECT_EQ(CStaticTextView::FittingLength("W", 1, 0), 1);
}

TEST_F(ViewTreeTest, PlatesInTheirSchemeShades) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so on this platform the rest is compiled but not run.
    GTEST_SKIP() << "the Windows build of the toolbox records its drawing without pixels";
#endif
    CPlugInView root;
    root.SetFrame({0, 0, 100, 200});
    auto* raised = AddChild<CCustomView>(root, {10, 10, 50, 60});
    raised->SetPlate(true, 2, 0);
    auto* hidden = AddChild<CCustomView>(root, {10, 100, 50, 150});
    hidden->SetPlate(true, 3, 0);
    // Hiding moves the plate 16384 to the right, far outside the port. The pixel read at 120, 30
    // lies where it used to be and must show the root's background.
    hidden->Hide();
    root.SetPort(port);
    root.RedrawNow(nullptr);
    struct {
        int x, y;
        int32_t rgb;
        const char* what;
    } const cases[] = {
        {30, 30, 0xFF6666, "the plate's background: the fourth shade"},
        {10, 10, 0xFFCCCC, "outer ring, top left: the lightest"},
        {59, 49, 0x660000, "outer ring, bottom right: the darkest"},
        {11, 30, 0xFF9999, "inner ring, left"},
        {5, 5, 0xFFFFFF, "the root's background"},
        {120, 30, 0xFFFFFF, "a hidden view draws nothing in place"},
    };
    // sim_port_pixel takes x before y, the reverse of a Rect's order. The plate at {10, 10, 50,
    // 60} ends at pixel 59, 49, because the right and bottom edges of a frame lie just outside it.
    for (const auto& c : cases) EXPECT_EQ(sim_port_pixel(port, c.x, c.y), c.rgb) << c.what;

    // Highlighted: the light-grey scheme.
    raised->SetHighlighted(true);
    // There is no redraw call in between: SetHighlighted has to draw the view at once in the new
    // scheme.
    EXPECT_EQ(sim_port_pixel(port, 30, 30), 0xCCCCCC);
    raised->SetHighlighted(false);

    // Sunken, as a description configures it: dark at the top left.
    auto parsed = std::make_unique<CViewDescription>();
    const std::string text = "! Background ( ('Gain' inversePlate 2) )";
    SViewDescription description;
    ASSERT_TRUE(ReadViewDescription(text.data(), text.size(), *parsed, &description));
    auto* sunken = AddChild<CCustomView>(root, {60, 10, 90, 60});
    CArgumentReader lists(*parsed, description.arguments);
    sunken->Configure(lists);
    EXPECT_TRUE(sunken->InversePlate());
    // The view was added after the root had got its port, so the port is set once more for the
    // whole tree before the new view is drawn.
    root.SetPort(port);
    sunken->RedrawNow(nullptr);
    // The same two shades as on the raised plate, with the corners exchanged: the darkest at the
    // top left and the lightest at the bottom right.
    EXPECT_EQ(sim_port_pixel(port, 10, 60), 0x660000);
    EXPECT_EQ(sim_port_pixel(port, 59, 89), 0xFFCCCC);
}

TEST_F(ViewTreeTest, StaticTextEditingWithPaste) {
    CPlugInView root;
    root.SetFrame({0, 0, 100, 200});
    auto* text = AddChild<CStaticTextView>(root, {10, 10, 30, 150});
    text->SetText("old", 3);
    text->SetEditable(true);
    root.SetPort(port);
    // The click that follows gives the text the focus only in an active window, so the activation
    // has to come first.
    root.Activate();
    root.MouseDown(Click(20, 20));
    ASSERT_EQ(root.FocusedView(), text);
    ASSERT_TRUE(text->Editing()) << "editing begins with the focus";
    EXPECT_TRUE(root.KeyDown(Key(27)));
    // Focused as Tab focuses it, the whole text selected.
    root.SetFocusedView(text);
    // SetFocusedView does not start an edit, so the test begins it by hand, as the Tab dispatch
    // would after it has moved the focus.
    text->BeginEditing();
    EXPECT_TRUE(root.KeyDown(Key('a')));  // replaces the selected text
    sim_scrap_set(FourCC("TEXT"), "xyz", 3);
    // The "a" has replaced the selected "old", and the paste goes in after it, so the edit now
    // holds "axyz". Text() still answers "old", since the edit works apart from the view's text
    // until it is accepted.
    EXPECT_TRUE(root.KeyDown(Key('v', kCommandModifier)));
    EXPECT_EQ(PString(text->Text()), "old") << "unchanged until accepted";
    EXPECT_TRUE(root.KeyDown(Key(13)));
    EXPECT_FALSE(text->Editing());
    EXPECT_EQ(PString(text->Text()), "axyz");

    // Escape discards.
    root.MouseDown(Click(20, 20));
    ASSERT_TRUE(text->Editing());
    EXPECT_TRUE(root.KeyDown(Key('q')));
    // Escape ends the edit without storing it: the "q" is lost, the text accepted earlier stays,
    // and the view gives up the focus.
    EXPECT_TRUE(root.KeyDown(Key(27)));
    EXPECT_EQ(PString(text->Text()), "axyz");
    EXPECT_EQ(root.FocusedView(), nullptr);
}

TEST_F(ViewTreeTest, LinesAreShortenedToTheBox) {
    CorvSetPort(port);
    CorvTextFont(CStaticTextView::kFont);
    CorvTextSize(CStaticTextView::kSize);
    const char line[] = "A line that is far too wide";
    // sizeof counts the terminating zero of the literal, which is not part of the line.
    const int16_t length = int16_t(sizeof line - 1);
    const int16_t full = CorvTextWidth(line, 0, length);
    ASSERT_GT(full, 10);
    struct {
        int16_t width;
        const char* what;
    } const cases[] = {{full, "fits whole"},
                       {int16_t(full - 1), "one too narrow"},
                       {int16_t(full / 2), "half"},
                       {0, "nothing fits: one character"}};
    for (const auto& c : cases) {
        const int16_t n = CStaticTextView::FittingLength(line, length, c.width);
        EXPECT_GE(n, 1) << c.what;
        // A single character is kept even when it is wider than the box, so the width can be
        // checked only from two characters on.
        if (n > 1) {
            EXPECT_LE(CorvTextWidth(line, 0, n), c.width) << c.what;
        }
        // One more character must not fit; together with the check above this shows that the
        // prefix is the longest one. A line that fits whole has no next character to measure.
        if (n < length) {
            EXPECT_GT(CorvTextWidth(line, 0, int16_t(n + 1)), c.width) << c.what;
        }
    }
    EXPECT_EQ(CStaticTextView::FittingLength(line, length, full), length);
    CorvSetPort(nullptr);
}

TEST_F(ViewTreeTest, AddingWithNestingAndFindingByPointAndControlID) {
    CPlugInView root;
    root.SetFrame({0, 0, 100, 100});
    auto* panel = new CPlugInView;
    panel->SetFrame({10, 10, 60, 60});
    // With true, the view goes into an existing subview that holds its whole frame, and otherwise
    // into the root itself. {20, 20, 30, 30} lies within the panel, while {50, 50, 70, 70} passes
    // the panel's edge at 60 and stays with the root. The order matters: the panel must be there
    // before the view that is to land in it.
    root.AddSubview(panel, true);
    auto* inner = new CPlugInView;
    inner->SetFrame({20, 20, 30, 30});
    inner->SetControlID(FourCC("Gain"));
    root.AddSubview(inner, true);  // lands in the panel
    auto* outside = new CPlugInView;
    outside->SetFrame({50, 50, 70, 70});  // not inside the panel
    outside->SetControlID(FourCC("Gain"));
    root.AddSubview(outside, true);

    EXPECT_EQ(inner->Parent(), panel);
    EXPECT_EQ(outside->Parent(), &root);
    // The innermost view at the point is found, the view itself if no child is there, and nullptr
    // outside its frame. Points are v first, so {200, 5} lies below the root.
    EXPECT_EQ(root.FindViewAt({25, 25}), inner);
    EXPECT_EQ(root.FindViewAt({15, 15}), panel);
    EXPECT_EQ(root.FindViewAt({90, 90}), &root);
    EXPECT_EQ(root.FindViewAt({200, 5}), nullptr);
    // Direct children before the subtrees.
    EXPECT_EQ(root.FindViewByControlID(FourCC("Gain")), outside);
    // kNoControlID means that a view has no ID. Searching for it finds nothing, rather than some
    // view that was never given one.
    EXPECT_EQ(root.FindViewByControlID(kNoControlID), nullptr);
}

TEST_F(ViewTreeTest, ThreeStepsMapTheMiddleStepToZeroAndBack) {
    CControlView control;
    control.SetStepCount(3);
    // The steps are spread over the whole int32_t range: step 0 of 3 is INT32_MIN and step 2 is
    // INT32_MAX. The exact middle would be -0.5; step 1 gives 0, and 0 must lead back to step 1.
    control.SetValue(StepToValue(1, control.GetStepCount()));
    EXPECT_EQ(control.GetValue(), 0);
    EXPECT_EQ(ValueToStep(control.GetValue(), control.GetStepCount()), 1);
    EXPECT_EQ(StepToValue(0, 3), INT32_MIN);
    EXPECT_EQ(StepToValue(2, 3), INT32_MAX);

    char text[kBaseValueTextSize];
    // 0x00050000 is 5 times 65536, so the text shows the upper 16 bits as the whole number.
    control.ValueToText(int32_t(0x00050000), text, 7);
    EXPECT_STREQ(text, "5");
    // Starts at 9 so that the 0 checked below can only have been written by TextToValue.
    int32_t value = 9;
    EXPECT_TRUE(control.TextToValue("12", &value));
    EXPECT_EQ(value, 0) << "the base takes every text as 0";
    EXPECT_FALSE(control.AcceptCharacter('1'));
}

// An editor stand-in that counts its refreshes.
class CCountingEditor : public CCustomView, public CControlEditorLink {
public:
    void RefreshFromControl() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(ViewTreeTest, EditorsInOrderRefreshedOnChangesOnly) {
    CControlView control;
    // Locals are destroyed in reverse order. The second editor, still linked when the test ends,
    // therefore goes before the control that lists it.
    CCountingEditor first, second;
    control.AddEditor(&first);
    control.AddEditor(&second);
    EXPECT_EQ(control.FirstEditor(), &first);
    EXPECT_EQ(first.NextEditor(), &second);
    EXPECT_EQ(control.EditorCount(), 2);

    const unsigned char text[] = "\x02hi";
    const unsigned char other[] = "\x02ho";
    control.SetHostHighlight(1, 2, text);
    control.SetHostHighlight(1, 2, text);   // unchanged: no refresh
    control.SetHostHighlight(1, 3, text);   // the state alone
    control.SetHostHighlight(1, 3, other);  // the text alone
    control.SetValue(77);
    // Four refreshes out of five calls: the first highlight, the new state, the new text and the
    // new value. The repeated highlight is compared with the stored one and refreshes nobody.
    EXPECT_EQ(first.refreshes, 4);
    EXPECT_EQ(second.refreshes, 4);

    control.RemoveEditor(&first);
    EXPECT_EQ(first.LinkedControlView(), nullptr);
    EXPECT_EQ(control.FirstEditor(), &second);
    control.RefreshEditors();
    EXPECT_EQ(first.refreshes, 4);
    EXPECT_EQ(second.refreshes, 5);
}

// Builds the view of a dialog item made of the flags and the data.
std::unique_ptr<CPlugInView> ItemView(uint8_t flags, const std::string& data, SRect16 rect = {1, 2, 30, 40}) {
    // The data may be at most 255 bytes long, as dataLength is a single byte, and it is copied
    // without a terminating zero. The default rectangle's bottom of 30 is what the table test
    // checks to see that the frame came from the item. MakeItemView gives a new view to its
    // caller, so the unique_ptr owns it.
    SDialogItem item;
    item.rect = rect;
    item.flags = flags;
    item.dataLength = uint8_t(data.size());
    std::memcpy(item.data, data.data(), data.size());
    return std::unique_ptr<CPlugInView>(CItemListView::MakeItemView(item));
}

TEST_F(ViewTreeTest, ItemTypesBecomeTheirViews) {
    // A resource ID as an item stores it: two bytes, the high one first, 0x0080 = 128. The length
    // is passed because the first byte is zero, which would otherwise end the string at once.
    const std::string id128("\x00\x80", 2);
    struct {
        uint8_t flags;
        std::string data;
        // A plain function pointer, to which a lambda converts only if it captures nothing. A row
        // can therefore test only the view it is given.
        bool (*is)(CPlugInView*);
        const char* what;
    } const cases[] = {
        {kUserItem, "", [](CPlugInView* v) { return dynamic_cast<CCustomView*>(v) == nullptr; }, "plain"},
        {kControlItem | kButtonControl, "OK", [](CPlugInView* v) { return dynamic_cast<CButtonView*>(v) != nullptr; },
         "button"},
        {kControlItem | kCheckBoxControl, "On",
         [](CPlugInView* v) { return dynamic_cast<CCheckBoxView*>(v) != nullptr; }, "check box"},
        {kControlItem | kRadioButtonControl, "A",
         [](CPlugInView* v) { return dynamic_cast<CRadioButtonView*>(v) != nullptr; }, "radio"},
        {kControlItem | kResourceControl, id128,
         [](CPlugInView* v) {
             auto* c = dynamic_cast<CResControlView*>(v);
             return c != nullptr && c->ResourceID() == 128;
         },
         "resource control"},
        {kStaticTextItem, "Label",
         [](CPlugInView* v) {
             // Text() is a string with its length in the first byte, so 5 is the length of
             // "Label".
             auto* t = dynamic_cast<CStaticTextView*>(v);
             return t != nullptr && t->Text()[0] == 5 && !t->Editable();
         },
         "static text"},
        {kEditTextItem, "Edit",
         [](CPlugInView* v) {
             auto* t = dynamic_cast<CStaticTextView*>(v);
             return t != nullptr && t->Editable();
         },
         "edit text"},
        {kIconItem, id128,
         [](CPlugInView* v) {
             auto* i = dynamic_cast<CIconView*>(v);
             return i != nullptr && i->IconID() == 128;
         },
         "icon"},
        {kPictureItem, id128, [](CPlugInView* v) { return dynamic_cast<CPictureView*>(v) != nullptr; }, "picture"},
        {kStaticTextItem, "! Background ( ('Gain' plate 2) )",
         [](CPlugInView* v) {
             // An item whose text starts with "!" is described by that text and not by its type:
             // this static text item becomes a background view. The checks include that it is no
             // static text view.
             auto* c = dynamic_cast<CCustomView*>(v);
             return c != nullptr && dynamic_cast<CStaticTextView*>(v) == nullptr && c->ControlID() == FourCC("Gain") &&
                    c->PlateOn() && c->SchemeIndex() == 2;
         },
         "described background"},
        {kControlItem, "! ProcessControl ( ('Gain') (\"Gain\" 3 0 7) )",
         [](CPlugInView* v) {
             // The second list of the description gives the name, the number of steps, the value
             // and the default value: "Gain", 3, 0 and 7. The 4 in name[0] is the length of the
             // name.
             auto* c = dynamic_cast<CProcessControlView*>(v);
             unsigned char name[256];
             if (c != nullptr) c->GetName(name);
             return c != nullptr && c->GetStepCount() == 3 && c->GetValue() == 0 && c->GetDefaultValue() == 7 &&
                    name[0] == 4;
         },
         "described process control"},
        {kStaticTextItem, "! StaticText ( ('NONE') (right \"a\" \"b\") )",
         [](CPlugInView* v) {
             // The word "right" sets the justification, and the two strings "a" and "b" are joined
             // into one text of length 2.
             auto* t = dynamic_cast<CStaticTextView*>(v);
             return t != nullptr && t->Justification() == CStaticTextView::kFlushRight && t->Text()[0] == 2;
         },
         "described static text"},
        // A description whose configuration fails falls back to the ordinary view.
        {kStaticTextItem, "! Background ( ('Gain' 2 \"x\") )",
         [](CPlugInView* v) { return dynamic_cast<CStaticTextView*>(v) != nullptr; }, "wrong kind"},
        {kControlItem | kCheckBoxControl, "! ProcessControl ( ('Gain') )",
         [](CPlugInView* v) { return dynamic_cast<CCheckBoxView*>(v) != nullptr; }, "missing list"},
        {kStaticTextItem, "! Background ( ('Gain') ('Gain') )",
         [](CPlugInView* v) { return dynamic_cast<CStaticTextView*>(v) != nullptr; }, "extra list"},
    };
    for (const auto& c : cases) {
        auto view = ItemView(c.flags, c.data);
        ASSERT_NE(view, nullptr) << c.what;
        EXPECT_TRUE(c.is(view.get())) << c.what;
        EXPECT_EQ(view->GetFrame().bottom, 30) << c.what;
        EXPECT_TRUE(view->IsEnabled()) << c.what;
    }
    // The flag is combined with the item type in one byte. It has to be told apart from the type
    // and applied on both paths, to the ordinary view and to the described one.
    EXPECT_FALSE(ItemView(kItemDisabledFlag | kStaticTextItem, "x")->IsEnabled());
    EXPECT_FALSE(ItemView(kItemDisabledFlag | kStaticTextItem, "! Background ( ('Gain') )")->IsEnabled());
    for (uint8_t type : {uint8_t(12), uint8_t(24), uint8_t(0x7C)})
        EXPECT_EQ(CodeOf([&] { ItemView(type, "x"); }), err::kMalformed) << int(type);
}

TEST_F(ViewTreeTest, PictureSlots) {
    CPictureView view;
    // The slots are numbered 0 to 2, so 3 and -1 are the nearest numbers outside and both must be
    // refused.
    EXPECT_EQ(CodeOf([&] { view.SetPicture(3, 128); }), err::kMalformed);
    EXPECT_EQ(CodeOf([&] { view.SetPicture(-1, 128); }), err::kMalformed);
    // A missing picture is no error: the slot stays empty, with -1 in place of the 999 asked for,
    // and the cache that the attempt may have needed does not stay behind.
    view.SetPicture(CPictureView::kNormal, 999);  // no such resource
    EXPECT_EQ(view.PictureID(CPictureView::kNormal), -1);
    EXPECT_EQ(CCachedPictureManager::Existing(), nullptr);
}

// ---- A process with views on, its tree made by hand ---------------------------------------------

// Root (0, 0, 100, 200) holding: a process control view 'Gain' (10, 10, 40, 60) with a disabled
// knob inside it, a disabled panel (50, 100, 90, 190) holding a disabled label, and a process
// control view 'Outp' whose control the process does not have.
class CTreeProcess : public CTestProcess {
public:
    // Controls are numbered from 1 in the order they are added, so 'Gain' is 1 and 'Mode' is 2.
    // 'Gain' runs from 0 to 10, which makes the 11 steps its bound view reports. 'Mode' has no
    // view in the tree.
    CTreeProcess() {
        AddControl(new CPluginControl_Discrete(FourCC("Gain"), "Gain", 0, 10, 5, 0));
        AddControl(new CPluginControl_Discrete(FourCC("Mode"), "Mode", 0, 2, 1, 0));
    }
    // Runs while the process is created, and only with views on; otherwise the pointers below stay
    // null. They merely point into the tree that the returned root owns, so they are valid as long
    // as that tree is.
    CPlugInView* CreateRootView() override {
        auto* root = new CPlugInView;
        root->SetFrame({0, 0, 100, 200});
        // A plate with the control's ID before its control view: binding passes it over.
        gainPlate = AddChild<CCustomView>(*root, {70, 10, 90, 60});
        gainPlate->SetControlID(FourCC("Gain"));
        gain = AddChild<CProcessControlView>(*root, {10, 10, 40, 60});
        gain->SetControlID(FourCC("Gain"));
        knob = AddChild(*gain, {15, 15, 25, 25});
        knob->SetEnabled(false);
        panel = AddChild(*root, {50, 100, 90, 190});
        panel->SetEnabled(false);
        label = AddChild<CStaticTextView>(*panel, {60, 110, 70, 150});
        label->SetEnabled(false);
        other = AddChild<CProcessControlView>(*root, {10, 100, 40, 150});
        other->SetControlID(FourCC("Outp"));
        return root;
    }
    CCustomView* gainPlate = nullptr;
    CProcessControlView* gain = nullptr;
    CPlugInView* knob = nullptr;
    CPlugInView* panel = nullptr;
    CPlugInView* label = nullptr;
    CProcessControlView* other = nullptr;
};

CEffectProcess* NewTreeProcess() { return new CTreeProcess; }

class ViewProcessTest : public ViewTreeTest {
protected:
    // The order matters: the factory and the views switch have to be set before CreateProcess,
    // because the root view is made during that call. SetViewsOff takes the opposite of viewsOn.
    void Start(bool viewsOn) {
        sim_gestalt_remove(FourCC("hsds"));  // values change at once
        CTestGroup::sRealTimeFactory = &NewTreeProcess;
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        SetViewsOff(!viewsOn);
        ASSERT_EQ(group->CreateProcess(kRealTime, &ref), 0);
        process = dynamic_cast<CTreeProcess*>(group->FindTypeByID(kRealTime)->FindProcess(ref));
        ASSERT_NE(process, nullptr);
    }
    // The process goes first, and its views with it, because the base TearDown disposes of the
    // port and expects no pattern user to be left. process is null when Start did not get that
    // far.
    void TearDown() override {
        if (process != nullptr) {
            EXPECT_EQ(group->DeleteProcess(kRealTime, ref), 0);
        }
        ViewTreeTest::TearDown();
    }
    // Takes h before v, as Click does, and turns them round for the Point. The index starts at -1,
    // so a call that writes no answer cannot be taken for 0, which means no control.
    int32_t ControlAt(int16_t h, int16_t v) {
        Point where{v, h};
        int32_t index = -1;
        EXPECT_EQ(group->OnProcess<&CProcess::GetControlAtPoint>(kRealTime, ref, &where, &index), 0);
        return index;
    }
    CTestGroup* group = nullptr;
    ProcRef ref = 0;
    CTreeProcess* process = nullptr;
};

TEST_F(ViewProcessTest, SetViewPortBindsByControlID) {
    Start(true);
    ASSERT_NE(process->RootView(), nullptr);
    EXPECT_EQ(process->gain->BoundProcess(), nullptr) << "bound only with a port";

    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    EXPECT_EQ(process->RootView()->Port(), port);
    EXPECT_EQ(process->label->Port(), port);
    EXPECT_EQ(process->gain->BoundProcess(), process);
    EXPECT_EQ(process->gain->GetControlIndex(), 1);
    EXPECT_EQ(process->other->BoundProcess(), nullptr) << "no control has its ID";
    // The bound view's value, steps and texts are the control's.
    EXPECT_EQ(process->gain->GetStepCount(), 11);
    int32_t value = 0;
    ASSERT_EQ(process->GetControlValue(1, &value), 0);
    EXPECT_EQ(process->gain->GetValue(), value);
    // Setting the value on the bound view changes the process's control, as the read-back shows.
    // INT32_MAX is the top step, so its text is the control's maximum, "10". The 31 passed below
    // leaves room for the terminating zero in a buffer of 32.
    process->gain->SetValue(INT32_MAX);
    ASSERT_EQ(process->GetControlValue(1, &value), 0);
    EXPECT_EQ(value, INT32_MAX);
    char text[32];
    process->gain->ValueToText(INT32_MAX, text, 31);
    EXPECT_STREQ(text, "10");

    // Taking the port away undoes the binding as well: the view forgets the process, and its index
    // goes back to 0, which stands for no control.
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, nullptr), 0);
    EXPECT_EQ(process->RootView()->Port(), nullptr);
    EXPECT_EQ(process->gain->BoundProcess(), nullptr);
    EXPECT_EQ(process->gain->GetControlIndex(), 0);
}

TEST_F(ViewProcessTest, ControlAtAPointClimbsToTheNearestEnabledView) {
    Start(true);
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    struct {
        int16_t h, v;
        int32_t index;
        const char* where;
    } const cases[] = {
        {30, 30, 1, "the bound view"},
        {20, 20, 1, "its disabled knob: the bound view"},
        {120, 65, 0, "a disabled label in a disabled panel: the root"},
        {5, 5, 0, "the root"},
        {300, 5, 0, "outside every view"},
    };
    // The search starts at the innermost view at the point and goes up past disabled ones; the
    // first enabled view gives its control index. At 120, 65 both the label and the panel are
    // disabled, so it reaches the root, which is bound to nothing and gives 0.
    for (const auto& c : cases) EXPECT_EQ(ControlAt(c.h, c.v), c.index) << c.where;
    // An unbound tree answers 0 everywhere.
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, nullptr), 0);
    EXPECT_EQ(ControlAt(30, 30), 0);
}

TEST_F(ViewProcessTest, HostHighlightOfTheBoundView) {
    Start(true);
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    // The literal is split on purpose. A hex escape takes in as many hex digits as follow, and a,
    // b and c are such digits, so "\x03abc" in one piece would be a single escape instead of a
    // length byte of 3 and three characters.
    const unsigned char text[] =
        "\x03"
        "abc";
    ASSERT_EQ(process->SetControlHighlight(1, 1, 2, 5, text), 0);
    EXPECT_TRUE(process->gain->IsHighlightedByHost());
    EXPECT_EQ(process->gain->GetColourScheme(), 3) << "host colour 2 selects scheme 3";
    int16_t on = 0, colour = 0;
    ASSERT_EQ(group->OnProcess<&CProcess::GetControlHighlight>(kRealTime, ref, 1, &on, &colour), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(colour, 2);

    // The colour alone: state and text are kept.
    ASSERT_EQ(process->SetControlHighlightColour(1, 1, 3), 0);
    int16_t state = 0;
    // Room for the longest text of this form: one length byte and up to 255 characters.
    unsigned char kept[256];
    process->gain->GetHostHighlight(&colour, &state, kept);
    EXPECT_EQ(colour, 3);
    EXPECT_EQ(state, 5);
    EXPECT_EQ(PString(kept), "abc");

    ASSERT_EQ(process->SetControlHighlight(1, 0, 0, 0, text), 0);
    ASSERT_EQ(group->OnProcess<&CProcess::GetControlHighlight>(kRealTime, ref, 1, &on, &colour), 0);
    EXPECT_EQ(on, 0);
    // A control without a view, and no control at all, answer not highlighted.
    ASSERT_EQ(group->OnProcess<&CProcess::GetControlHighlight>(kRealTime, ref, 2, &on, &colour), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(process->SetControlHighlight(9, 1, 1, 0, text), 0);
}

TEST_F(ViewProcessTest, ForwardingToTheRoot) {
    Start(true);
    CPlugInView* root = process->RootView();
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    Rect frame{};
    ASSERT_EQ(group->OnView<&CProcess::GetViewRect>(kRealTime, ref, &frame), 0);
    EXPECT_EQ(frame.bottom, 100);
    EXPECT_EQ(frame.right, 200);

    // The label sits two levels below the root and is disabled, as is its panel. Activation must
    // reach it all the same.
    ASSERT_EQ(group->OnProcess<&CProcess::Activate>(kRealTime, ref), 0);
    EXPECT_TRUE(process->label->Activated());
    ASSERT_EQ(group->OnProcess<&CProcess::Deactivate>(kRealTime, ref), 0);
    EXPECT_FALSE(process->label->Activated());

    // Starts at 1 so that the 0 checked below must have been written by the call.
    uint8_t handled = 1;
    EventRecord tab = Key(9);
    ASSERT_EQ(group->OnProcess<&CProcess::KeyDown>(kRealTime, ref, &tab, &handled), 0);
    EXPECT_EQ(handled, 0) << "no focused view";

    // v first: the root moves to top 20 and left 30. The root was at 0, 0, so the tree shifts by
    // 30 to the right and the knob's left edge goes from 15 to 45.
    Point to{20, 30};
    ASSERT_EQ(group->OnView<&CProcess::MoveViewTo>(kRealTime, ref, &to), 0);
    EXPECT_EQ(root->GetFrame().top, 20);
    EXPECT_EQ(root->GetFrame().left, 30);
    EXPECT_EQ(process->knob->GetFrame().left, 45);
    Rect area{0, 0, 50, 50};
    EXPECT_EQ(group->OnProcess<&CProcess::DrawView>(kRealTime, ref, &area), 0);
    EXPECT_EQ(root->DrawingStateDepth(), 0);
}

TEST_F(ViewProcessTest, ViewsOffMakeNoRootViewAndAnswerNeutrally) {
    Start(false);
    EXPECT_EQ(process->RootView(), nullptr);
    EXPECT_EQ(process->gain, nullptr) << "CreateRootView never ran";
    EXPECT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    EXPECT_EQ(ControlAt(30, 30), 0);
    const unsigned char text[] = "\x01x";
    EXPECT_EQ(process->SetControlHighlight(1, 1, 2, 0, text), 0);
    // Both start at 1, so the zeros show that the call writes its answers even when there is no
    // view to ask.
    int16_t on = 1, colour = 1;
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlHighlight>(kRealTime, ref, 1, &on, &colour), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(colour, 0);
    Point to{20, 30};
    // Without a root view this call answers 1, where the other calls in this test return 0.
    EXPECT_EQ(group->OnView<&CProcess::MoveViewTo>(kRealTime, ref, &to), 1);
}

// ---- Dialogs and item lists from a resource file ------------------------------------------------

void Put16(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
}

// A dialog: its rectangle, kind, flags, reference, item-list ID and title.
std::vector<uint8_t> DialogBytes(Rect rect, int16_t itemList) {
    std::vector<uint8_t> out;
    for (int16_t v : {rect.top, rect.left, rect.bottom, rect.right}) Put16(out, v);
    Put16(out, 4);                        // window kind
    out.insert(out.end(), {1, 0, 0, 0});  // visible, pad, close box, pad
    out.insert(out.end(), {0, 0, 0, 0});  // reference
    Put16(out, itemList);
    // The title is a string with its length in front: 4, then its four characters.
    out.insert(out.end(), {4, 'T', 'e', 's', 't'});
    return out;
}

struct SItem {
    uint8_t flags;
    Rect rect;
    std::string data;
};

// The list starts with the number of items less one, so one item is written as 0. Each item then
// has four zero bytes, its rectangle, its flags, the length of its data and the data. The length
// is one byte, so an item can hold at most 255 bytes.
std::vector<uint8_t> ItemListBytes(const std::vector<SItem>& items) {
    std::vector<uint8_t> out;
    Put16(out, int32_t(items.size()) - 1);
    for (const auto& item : items) {
        out.insert(out.end(), {0, 0, 0, 0});
        for (int16_t v : {item.rect.top, item.rect.left, item.rect.bottom, item.rect.right}) Put16(out, v);
        out.push_back(item.flags);
        out.push_back(uint8_t(item.data.size()));
        out.insert(out.end(), item.data.begin(), item.data.end());
        // Data of odd length gets a byte of padding so that the next item starts at an even
        // offset. The length byte does not count it: "Hello" is written with length 5 and takes up
        // 6 bytes.
        if (item.data.size() % 2 != 0) out.push_back(0);
    }
    return out;
}

// Two bytes, the high one first, 0x00C8 = 200, the ID of the picture below. The explicit length is
// needed because the first byte is zero.
const std::string kID200("\x00\xC8", 2);

// Dialog 128 (100 x 200, item list 128): a user item holding a static text, a process control
// view 'Gain', a button, a picture, and an item-list view of list 129 whose one item is moved by
// the list view's own top-left corner. Dialog 130 names a missing list, dialog 131 a list with an
// item type that makes no view, dialog 132 a list that holds itself through list 133.
std::vector<resfork::Resource> DialogResources() {
    // Some IDs are absent on purpose, and the tests rely on it: there is no dialog 129, although
    // there is an item list 129, no item list 555, no pattern 1002 and no picture 10200. The icon
    // is 128 bytes long because 32 by 32 pixels at one bit each make 1024 bits.
    return {
        MakeResource(kDialogType, 128, "", DialogBytes({40, 50, 140, 250}, 128)),
        MakeResource(kItemListType, 128, "",
                     ItemListBytes({
                         {kUserItem, {5, 5, 45, 95}, ""},
                         {kStaticTextItem, {10, 10, 20, 60}, "Hello"},
                         {kControlItem, {10, 100, 40, 150}, "! ProcessControl ( ('Gain') (\"Gain\" 11 0) )"},
                         {kControlItem | kButtonControl, {60, 100, 80, 150}, "OK"},
                         {kPictureItem | kItemDisabledFlag, {60, 160, 90, 190}, kID200},
                         {kStaticTextItem, {50, 10, 90, 90}, "! ItemList ( ('NONE') (129) )"},
                     })),
        MakeResource(kItemListType, 129, "", ItemListBytes({{kEditTextItem, {0, 0, 10, 20}, "x"}})),
        MakeResource(kDialogType, 130, "", DialogBytes({0, 0, 50, 50}, 555)),
        MakeResource(kDialogType, 131, "", DialogBytes({0, 0, 50, 50}, 131)),
        MakeResource(kItemListType, 131, "", ItemListBytes({{kUserItem, {0, 0, 5, 5}, ""}, {12, {5, 5, 9, 9}, ""}})),
        MakeResource(kDialogType, 132, "", DialogBytes({0, 0, 50, 50}, 132)),
        MakeResource(kItemListType, 132, "",
                     ItemListBytes({{kUserItem, {0, 0, 5, 5}, ""},
                                    {kStaticTextItem, {10, 10, 40, 40}, "! ItemList ( ('NONE') (133) )"}})),
        MakeResource(kItemListType, 133, "",
                     ItemListBytes({{kStaticTextItem, {0, 0, 20, 20}, "! ItemList ( ('NONE') (132) )"}})),
        MakeResource(kPictureType, 200, "", {0, 1, 2, 3}),
        MakeResource(kIconType, 128, "", std::vector<uint8_t>(128, 0xFF)),
        MakeResource(kPatternType, 1000, "", {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}),
        MakeResource(kPatternType, 1001, "", {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}),
    };
}

class DialogTest : public ViewTreeTest {
protected:
    // AddGain is called through a plain function pointer and has no access to the fixture, so the
    // dialog's ID reaches it through this static. Create sets it before it creates the process.
    static inline int16_t sDialogID = 128;
    static void AddGain(CTestProcess& p) {
        p.SetDialogResourceID(sDialogID);
        p.AddControl(new CPluginControl_Discrete(FourCC("Gain"), "Gain", 0, 10, 5, 0));
    }
    // Creates the offline test process with views on and the dialog given; its error code.
    int32_t Create(int16_t dialogID) {
        sim_gestalt_remove(FourCC("hsds"));
        sDialogID = dialogID;
        CTestProcess::sAddControls = &AddGain;
        // A test may call Create several times. The group is made once, with the resource file,
        // and later calls use it again.
        if (group == nullptr) {
            group = &MakeGroup<CTestGroup>(file.Path());
            group->EnableTypes(1);
        }
        SetViewsOff(false);
        // A failure can come back as a result or as a CORBError, and both end up as the returned
        // code. process is set only on success, so after a failed call on a new fixture it is
        // still null and TearDown has nothing to delete.
        try {
            const int32_t result = group->CreateProcess(kOfflineMono, &ref);
            if (result == 0) process = dynamic_cast<CTestProcess*>(group->FindTypeByID(kOfflineMono)->FindProcess(ref));
            return result;
        } catch (const CORBError& e) {
            return e.Code();
        }
    }
    // The process has to go while the port still exists, and before the base TearDown checks that
    // no pattern user is left.
    void TearDown() override {
        if (process != nullptr) {
            EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
        }
        ViewTreeTest::TearDown();
    }
    CTempResourceFile file{DialogResources()};
    CTestGroup* group = nullptr;
    ProcRef ref = 0;
    CTestProcess* process = nullptr;
};

// Copies the direct children into a vector in sibling order, so the tests can check their number
// and reach them by index. Grandchildren are not included.
std::vector<CPlugInView*> Children(CPlugInView* view) {
    std::vector<CPlugInView*> out;
    for (CPlugInView* c = view->FirstChild(); c != nullptr; c = c->NextSibling()) out.push_back(c);
    return out;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST_F(DialogTest, TheRootViewIsBuiltFromTheDialogAndItsItemList) {
    ASSERT_EQ(Create(128), 0);
    auto* dialog = dynamic_cast<CDialogView*>(process->RootView());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(SameRect(dialog->GetFrame(), {0, 0, 100, 200})) << "the dialog's size at 0, 0";
    EXPECT_EQ(dialog->ItemListID(), 128);

    const auto top = Children(dialog);
    // List 128 has six items, but the text at {10, 10, 20, 60} lies within the user item at {5, 5,
    // 45, 95} and becomes its child. That leaves the user item, 'Gain', the button, the picture
    // and the list view, at indexes 0 to 4 in the order of the items.
    ASSERT_EQ(top.size(), 5u) << "the static text went into the user item";
    const auto inUser = Children(top[0]);
    ASSERT_EQ(inUser.size(), 1u);
    EXPECT_NE(dynamic_cast<CStaticTextView*>(inUser[0]), nullptr);
    auto* gain = dynamic_cast<CProcessControlView*>(top[1]);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->ControlID(), FourCC("Gain"));
    EXPECT_NE(dynamic_cast<CButtonView*>(top[2]), nullptr);
    auto* picture = dynamic_cast<CPictureView*>(top[3]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->PictureID(CPictureView::kNormal), 200);
    EXPECT_FALSE(picture->IsEnabled());
    auto* list = dynamic_cast<CItemListView*>(top[4]);
    ASSERT_NE(list, nullptr);
    const auto listed = Children(list);
    ASSERT_EQ(listed.size(), 1u);
    // The item is at {0, 0, 10, 20} in list 129, and the list view's corner is at top 50, left 10.
    // Adding the corner gives {50, 10, 60, 30}, so the frames of nested items are in the dialog's
    // coordinates too.
    EXPECT_TRUE(SameRect(listed[0]->GetFrame(), {50, 10, 60, 30})) << "moved by the list view's top-left";
    EXPECT_TRUE(dynamic_cast<CStaticTextView*>(listed[0])->Editable());
    EXPECT_GT(CCustomView::PatternUsers(), 0);
    // The index counts from pattern 1001. A pattern that is not in the file leaves a null entry
    // and does not stop the dialog from opening.
    EXPECT_NE(CCustomView::SharedPattern(0), nullptr) << "pattern 1001";
    EXPECT_EQ(CCustomView::SharedPattern(1), nullptr) << "no pattern 1002";

    // Attached: the dialog's pattern is loaded, and 'Gain' is bound to control 1.
    EXPECT_FALSE(dialog->PatternLoaded());
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kOfflineMono, ref, port), 0);
    EXPECT_TRUE(dialog->PatternLoaded());
    EXPECT_EQ(gain->BoundProcess(), process);
    // Both points are v first: 20, 120 lies in 'Gain' at {10, 100, 40, 150}, and 70, 170 in the
    // picture at {60, 160, 90, 190}.
    Point onGain{20, 120}, onPicture{70, 170};
    int32_t index = -1;
    ASSERT_EQ(group->OnProcess<&CProcess::GetControlAtPoint>(kOfflineMono, ref, &onGain, &index), 0);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(group->OnProcess<&CProcess::GetControlAtPoint>(kOfflineMono, ref, &onPicture, &index), 0);
    EXPECT_EQ(index, 0) << "the disabled picture climbs to the dialog";
    Rect area{0, 0, 100, 200};
    EXPECT_EQ(group->OnProcess<&CProcess::DrawView>(kOfflineMono, ref, &area), 0);
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kOfflineMono, ref, nullptr), 0);
    EXPECT_EQ(gain->BoundProcess(), nullptr);
}

TEST_F(DialogTest, AFailingOpenDeletesTheRootViewAndPassesTheErrorOn) {
    struct {
        int16_t dialog;
        int32_t code;
        const char* what;
    } const cases[] = {
        {129, err::kMissing, "no such dialog"},
        {130, err::kMissing, "no such item list"},
        {131, err::kMalformed, "an item type outside the table"},
        {132, err::kMalformed, "a list that holds itself through another"},
    };
    for (const auto& c : cases) {
        // The rows share one group, so each failed creation must leave it fit for the next. In
        // list 131 the first item is good and the second is not, so a view already exists when the
        // error comes and has to be deleted with the tree. Lists 132 and 133 name each other,
        // which must end in an error and not in endless nesting.
        EXPECT_EQ(Create(c.dialog), c.code) << c.what;
        EXPECT_EQ(process, nullptr) << c.what;
        EXPECT_EQ(CTestProcess::sLive, 0) << c.what;
        EXPECT_EQ(CCustomView::PatternUsers(), 0) << c.what << ": the half-built tree is gone";
    }
}

// Everyone who gets a resource gets the same handle: two icon views of one icon must not each
// release it (the host counts a second release as misuse).
TEST_F(DialogTest, TwoIconViewsOfOneIcon) {
    const ResFileRef opened = file.Open();
    ASSERT_NE(opened, kNoResFile);
    {
        // The views live in an inner block so that they are gone before the resource file is
        // closed below. Closing a file frees the resources loaded from it, and the views must not
        // hold their icon beyond that.
        CPlugInView root;
        root.SetFrame({0, 0, 100, 200});
        for (int16_t left : {10, 60}) AddChild<CIconView>(root, {10, left, 42, int16_t(left + 32)})->SetIconID(128);
        root.SetPort(port);
        root.RedrawNow(nullptr);
        // Drawn twice, because an icon released after the first draw would no longer be there for
        // the second.
        root.RedrawNow(nullptr);
#ifndef _WIN32
        EXPECT_EQ(sim_port_pixel(port, 20, 20), 0x000000) << "the icon's black";
        EXPECT_EQ(sim_port_pixel(port, 70, 20), 0x000000);
#endif
    }
    CorvCloseResFile(opened);
    EXPECT_EQ(sim_misuse_count(), 0);
}

TEST_F(DialogTest, TwoPictureViewsShareOneCacheEntry) {
    const ResFileRef opened = file.Open();
    ASSERT_NE(opened, kNoResFile);
    {
        // The views are held by pointers so that the test can end the first one early and watch
        // what stays in the cache. The inner block again ends before the file is closed.
        auto first = std::make_unique<CPictureView>();
        auto second = std::make_unique<CPictureView>();
        // The two views use different slots for the same picture. The entry goes by the picture's
        // ID, so the slot makes no difference and there is one entry.
        first->SetPicture(CPictureView::kNormal, 200);
        second->SetPicture(CPictureView::kClicked, 200);
        CCachedPictureManager* cache = CCachedPictureManager::Existing();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->EntryCount(), 1);
        // Acquire counts as a use itself, so the two views and this call make 3. The Release that
        // follows has to match it, or the entry would never reach its last release and the cache
        // would outlive the views.
        CCachedPicture* shared = cache->Acquire(200);
        EXPECT_EQ(shared->Uses(), 3);
        CCachedPictureManager::Release(shared);
        // The companion's ID is the picture's ID plus 10000, here 10200. The file has no such
        // picture, which is no error and is reported as -1.
        EXPECT_EQ(first->CompanionID(CPictureView::kNormal), -1) << "no picture 10200";

        first.reset();
        ASSERT_EQ(CCachedPictureManager::Existing(), cache) << "still used by the second view";
        EXPECT_EQ(cache->EntryCount(), 1);
        // Setting -1 empties the slot and gives up its use of the picture. As this was the last
        // one, the entry goes, and the manager with it, while the view itself is still alive.
        second->SetPicture(CPictureView::kClicked, -1);
        EXPECT_EQ(CCachedPictureManager::Existing(), nullptr) << "freed with its last use";
        EXPECT_EQ(second->PictureID(CPictureView::kClicked), -1);
    }
    CorvCloseResFile(opened);
}

}  // namespace
