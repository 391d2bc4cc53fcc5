// The effect's editor in a child window of the host's window: placement and size, the editor
// calls, the close message, the window class's lifetime, and the bridge process's window
// operations, also when the host destroys its window or hands another without a null port first.
// Natively the windows are the stand-in's recording window system with real X windows
// behind its records (run on an X display: cmake/x-run.sh), under Wine real user32 windows; the
// stand-in's inspection reads either. Natively without a display an effect's editor is not
// offered at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "TestOs.h"
#include "WrapperFixture.h"
#include "base/ModuleGlobals.h"
#include "bridge/WrapperProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "host/HostTypes.h"
#include "identity/ModuleIdentity.h"
#include "os/Window.h"
#include "simhost/SimWindows.h"

namespace {

using bridgetest::WrapperTest;

constexpr ERect kOwnRect{10, 20, 230, 320};  // top, left, bottom, right

std::string Title(void* window) {
    char text[64] = {};
    sim_window_title(window, text, int32_t(sizeof(text)));
    return text;
}

std::string ClassName(void* window) {
    char text[64] = {};
    sim_window_class_name(window, text, int32_t(sizeof(text)));
    return text;
}

std::vector<int32_t> EditorOpcodes(const probe::Effect& effect) {
    std::vector<int32_t> opcodes;
    for (const probe::Call& call : effect.Calls())
        if (call.kind == probe::CallKind::Dispatcher && (call.opcode == effEditGetRect || call.opcode == effEditOpen ||
                                                         call.opcode == effEditClose || call.opcode == effEditIdle))
            opcodes.push_back(call.opcode);
    return opcodes;
}

// The window calls made since the log held `from` lines. Natively the stand-in's recording window
// system logs every call; user32 keeps no log, so under Wine the list is empty.
std::vector<std::string> WindowCallsSince(int32_t from) {
    std::vector<std::string> calls;
    for (int32_t i = from; i < simwin_log_count(); ++i) {
        char line[128] = {};
        simwin_log_line(i, line, int32_t(sizeof(line)));
        calls.push_back(line);
    }
    return calls;
}

bool WindowCallsRecorded() { return simwin_log_count() > 0; }

// What an effect's editor is handed for a window: on Windows the window, natively its X window.
void* EditorHandleOf(void* window) {
#ifdef _WIN32
    return window;
#else
    return reinterpret_cast<void*>(simwin_native_window(window));
#endif
}

// The window whose editor handle that is: top-level windows and their children.
void* WindowOfHandle(void* handle) {
#ifdef _WIN32
    return handle;
#else
    for (int32_t i = 0; void* top = sim_window_child(nullptr, i); ++i) {
        if (EditorHandleOf(top) == handle) return top;
        for (int32_t j = 0; void* child = sim_window_child(top, j); ++j)
            if (EditorHandleOf(child) == handle) return child;
    }
    return nullptr;
#endif
}

probe::Config EditorConfig(ERect rect = kOwnRect) {
    probe::Config config;
    config.flags = effFlagsHasEditor;
    config.editorRect = rect;
    return config;
}

// A host window of the stand-in for every test, and the module instance that the editor's
// window class is registered with.
class HostWindow {
public:
    HostWindow(int32_t width, int32_t height) : port(sim_host_window_open("host", width, height)) {
        window = sim_host_window_native(port);
    }
    ~HostWindow() { sim_host_window_close(port); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    int32_t Children() const { return sim_window_child_count(window); }
    void* OnlyChild() const {
        EXPECT_EQ(Children(), 1);
        return sim_window_child(window, 0);
    }

    GrafPtr port = nullptr;
    void* window = nullptr;
};

class Editor : public WrapperTest {
protected:
    void SetUp() override {
        sim_reset();
        gModuleContext.instance = testos::ProgramInstance();
        WrapperTest::SetUp();
        host = std::make_unique<HostWindow>(400, 300);
        ASSERT_NE(host->window, nullptr);
        ASSERT_TRUE(sim_windows_real() != 0) << "no X display: run under cmake/x-run.sh";
    }
    void TearDown() override {
        WrapperTest::TearDown();
        host.reset();
        sim_window_pump();
    }

    std::unique_ptr<HostWindow> host;
};

void ExpectPlaced(void* child, SimWindowRect expected) {
    const SimWindowRect rect = sim_window_rect_in_parent(child);
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.right, expected.right);
    EXPECT_EQ(rect.bottom, expected.bottom);
}

TEST_F(Editor, WithoutAnEditorTheWindowIs480WideAnd60PerSixParameters) {
    const struct {
        int32_t params;
        int32_t height;
    } rows[] = {{0, 60}, {1, 60}, {6, 60}, {7, 120}, {12, 120}, {13, 180}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params);
        probe::Config config;
        config.numParams = row.params;
        probe::Effect& effect = Load(config);
        int width = 0, height = 0;
        wrapper->GetEditorSize(&width, &height);
        EXPECT_EQ(width, 480);
        EXPECT_EQ(height, row.height);

        wrapper->OpenEditor(host->window);
        void* child = host->OnlyChild();
        ExpectPlaced(child, {0, 300 - row.height, 480, 300});
        EXPECT_EQ(Title(child), "PluginWindow");
        // An empty window: the effect is only told to idle.
        EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditIdle});
        Restart();
        EXPECT_EQ(host->Children(), 0);
    }
}

TEST_F(Editor, OpensAgainAfterTheWindowSystemForgotTheClass) {
    Load(EditorConfig());
    // The stand-in's windows are forgotten while a wrapper holds the class (natively: the
    // recording window system's classes too); the last wrapper's unregistering then fails.
    host.reset();
    sim_reset();
    Restart();
    host = std::make_unique<HostWindow>(400, 300);
    Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(host->Children(), 1);
    EXPECT_TRUE(wrapper->EditorOpen());
}

TEST_F(Editor, DefaultHeightOfVeryManyParametersStaysWithinTheRectangle) {
    probe::Config config;
    config.numParams = 6000;  // 1000 rows of 60 pixels: more than a 16-bit side holds
    Load(config);
    int width = 0, height = 0;
    wrapper->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 32767);
}

TEST_F(Editor, OpensAtTheBottomOfTheHostWindowWithTheEffectsRectangle) {
    probe::Effect& effect = Load(EditorConfig());
    const int32_t mark = simwin_log_count();
    wrapper->OpenEditor(host->window);

    void* child = host->OnlyChild();
    // Made small below the host's strip, then placed, shown, painted and invalidated.
    if (WindowCallsRecorded()) {
        EXPECT_EQ(WindowCallsSince(mark),
                  (std::vector<std::string>{"create PluginWindow 0 30 5 5 parent=host", "setpos 0 70 300 220", "show",
                                            "update", "invalidate"}));
    }
    EXPECT_EQ(Title(child), "PluginWindow");
    EXPECT_EQ(ClassName(child), "CPluginWrapperWindowClass2");
    EXPECT_TRUE(sim_window_is_visible(child));
    // x 0, y = client height - bottom, the rectangle's width and height.
    ExpectPlaced(child, {0, 300 - 230, 300, 300 - 230 + 220});
    EXPECT_EQ(EditorOpcodes(effect), (std::vector<int32_t>{effEditOpen, effEditGetRect, effEditIdle}));
    ASSERT_EQ(effect.DispatcherCalls(effEditOpen).size(), 1u);
    EXPECT_NE(EditorHandleOf(child), nullptr);
    EXPECT_EQ(effect.DispatcherCalls(effEditOpen)[0].pointer, EditorHandleOf(child));
    EXPECT_TRUE(wrapper->EditorOpen());
    EXPECT_EQ(wrapper->IdleCountdown(), 2);
    EXPECT_EQ(wrapper->EditorWidth(), 300);
    EXPECT_EQ(wrapper->EditorHeight(), 220);
    EXPECT_EQ(wrapper->ParentWindow(), host->window);

    // The size while open is asked of the open editor: no second window.
    effect.ClearCalls();
    int width = 0, height = 0;
    wrapper->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 230);
    EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditGetRect});
    EXPECT_EQ(host->Children(), 1);

    // Idle reaches the open editor; the redraw and the host's pending paints change nothing.
    effect.ClearCalls();
    wrapper->Idle();
    const int32_t beforeRedraw = simwin_log_count();
    wrapper->RedrawEditor();
    if (WindowCallsRecorded()) {
        EXPECT_EQ(WindowCallsSince(beforeRedraw), std::vector<std::string>{"invalidate"});
    }
    sim_window_pump();
    EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditIdle});
    EXPECT_EQ(host->OnlyChild(), child);

    EXPECT_EQ(wrapper->CloseEditor(), 1);
    EXPECT_EQ(EditorOpcodes(effect), (std::vector<int32_t>{effEditIdle, effEditClose}));
    EXPECT_FALSE(sim_window_exists(child));
}

TEST_F(Editor, OpeningAnOpenEditorOnlyRestartsTheIdleCountdown) {
    probe::Effect& effect = Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    void* child = host->OnlyChild();
    wrapper->Idle();
    wrapper->Idle();
    EXPECT_EQ(wrapper->IdleCountdown(), 0);

    effect.ClearCalls();
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(wrapper->IdleCountdown(), 2);
    EXPECT_EQ(host->OnlyChild(), child);
    EXPECT_TRUE(EditorOpcodes(effect).empty());
}

TEST_F(Editor, TheCloseMessageClosesTheEditorAndDetachesTheWrapper) {
    probe::Effect& effect = Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    void* child = host->OnlyChild();
    effect.ClearCalls();

    sim_window_send_close(child);
    EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditClose});
    EXPECT_FALSE(sim_window_exists(child));
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());
    EXPECT_EQ(wrapper->EditorWindow(), nullptr);

    EXPECT_EQ(wrapper->CloseEditor(), 0);
    wrapper->Idle();
    EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditClose});

    // And it opens again.
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(host->Children(), 1);
    EXPECT_TRUE(wrapper->EditorOpen());
}

TEST_F(Editor, TheSizeOfAClosedEditorComesFromATemporaryDesktopWindow) {
    probe::Config config = EditorConfig();
    struct {
        bool existed = false;
        std::string title;
    } seen;
    config.onCall = [&](probe::Effect&, const probe::Call& call) {
        if (call.kind != probe::CallKind::Dispatcher || call.opcode != effEditOpen) return;
        void* window = WindowOfHandle(call.pointer);
        seen.existed = window != nullptr && sim_window_exists(window) != 0;
        seen.title = Title(window);
    };
    probe::Effect& effect = Load(config);

    int width = 0, height = 0;
    wrapper->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 320);  // right and bottom, not width and height
    EXPECT_EQ(height, 230);
    EXPECT_EQ(EditorOpcodes(effect), (std::vector<int32_t>{effEditOpen, effEditGetRect, effEditClose}));
    ASSERT_EQ(effect.DispatcherCalls(effEditOpen).size(), 1u);
    EXPECT_NE(effect.DispatcherCalls(effEditOpen)[0].pointer, nullptr);
    EXPECT_TRUE(seen.existed);
    EXPECT_EQ(seen.title, "PluginWindow");
    EXPECT_FALSE(sim_window_exists(WindowOfHandle(effect.DispatcherCalls(effEditOpen)[0].pointer)));
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());

    // Null pointers get nothing written and nothing asked.
    effect.ClearCalls();
    wrapper->GetEditorSize(nullptr, &height);
    wrapper->GetEditorSize(&width, nullptr);
    EXPECT_TRUE(EditorOpcodes(effect).empty());
}

#ifndef _WIN32
TEST_F(Editor, TheProbesX11EditorOpensInTheModulesWindowAndRefusesAnythingElse) {
    probe::Config config = EditorConfig();
    config.x11Editor = true;
    probe::Effect& effect = Load(config);
    wrapper->OpenEditor(host->window);
    ASSERT_EQ(effect.DispatcherCalls(effEditOpen).size(), 1u);
    EXPECT_EQ(effect.DispatcherCalls(effEditOpen)[0].text, "x11 editor open");
    wrapper->Idle();
    EXPECT_EQ(wrapper->CloseEditor(), 1);

    // A handle that names no X window (a record of the stand-in's, as effects were once handed)
    // is an error the editor reports, not a crash.
    probe::X11Editor editor;
    const std::string error = editor.Open(host->window, kOwnRect);
    EXPECT_NE(error.find("is not an X window"), std::string::npos) << error;
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_FALSE(editor.Idle());
}

// Natively without an X display the windows are records only: an effect's editor is not offered
// (an empty size, no window, no editor call reaches the effect), while an effect without one
// keeps its empty window of the default size.
TEST_F(Editor, WithoutADisplayNoEffectsEditorIsOffered) {
    host.reset();
    sim_window_system_use_display(0);
    host = std::make_unique<HostWindow>(400, 300);
    EXPECT_EQ(simwin_native_windows(), 0);
    EXPECT_EQ(EditorHandleOf(host->window), nullptr);

    probe::Effect& effect = Load(EditorConfig());
    int width = -1, height = -1;
    wrapper->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());
    wrapper->Idle();
    wrapper->RedrawEditor();
    EXPECT_EQ(wrapper->CloseEditor(), 0);
    EXPECT_TRUE(EditorOpcodes(effect).empty());

    Restart();
    probe::Config plain;
    plain.numParams = 6;
    Load(plain);
    wrapper->OpenEditor(host->window);
    ExpectPlaced(host->OnlyChild(), {0, 300 - 60, 480, 300});

    // With a display again, a host window made without one has no X window, nor would a child of
    // it: the effect's editor is not opened in it.
    Restart();
    sim_window_system_use_display(1);
    probe::Effect& late = Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());
    EXPECT_TRUE(late.DispatcherCalls(effEditOpen).empty());
}
#endif

TEST_F(Editor, WithoutAnEffectOrAHostWindowNothingOpens) {
    wrapper = std::make_unique<CPluginWrapper>(nullptr);
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(wrapper->ParentWindow(), host->window);
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());
    int width = -1, height = -1;
    wrapper->GetEditorSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(wrapper->CloseEditor(), 0);

    // A host port without a native window gives no parent: no editor, not even on the desktop.
    probe::Effect& effect = Load(EditorConfig());
    wrapper->OpenEditor(nullptr);
    EXPECT_FALSE(wrapper->EditorOpen());
    EXPECT_EQ(wrapper->EditorWindow(), nullptr);
    EXPECT_TRUE(EditorOpcodes(effect).empty());
}

TEST_F(Editor, TheWindowClassLivesWhileAnyWrapperDoes) {
    void* instance = ModuleInstance();
    const char* name = CPluginWrapper::kWindowClassName;
    EXPECT_FALSE(sim_window_class_registered(instance, name));
    auto first = std::make_unique<CPluginWrapper>(nullptr);
    EXPECT_TRUE(sim_window_class_registered(instance, name));
    auto second = std::make_unique<CPluginWrapper>(nullptr);
    first.reset();
    EXPECT_TRUE(sim_window_class_registered(instance, name));
    second.reset();
    EXPECT_FALSE(sim_window_class_registered(instance, name));

    // A wrapper destroyed with its editor open leaves no window behind, and the class goes.
    Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    EXPECT_EQ(host->Children(), 1);
    wrapper.reset();
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(sim_window_class_registered(instance, name));
}

// What the wrapper asks of its window before it uses it: a window of its class, of this module,
// that still exists, and its parent.
TEST_F(Editor, TheWindowLayerKnowsTheEditorsWindowAndItsParentWhileTheyLive) {
    Load(EditorConfig());
    wrapper->OpenEditor(host->window);
    void* child = host->OnlyChild();
    void* module = ModuleInstance();
    const char* name = CPluginWrapper::kWindowClassName;
    EXPECT_TRUE(os::IsWindowOfClass(child, module, name));
    EXPECT_EQ(os::WindowParent(child), host->window);
    // The host's window is of another class; the class is the module's; null is no window.
    EXPECT_FALSE(os::IsWindowOfClass(host->window, module, name));
    EXPECT_FALSE(os::IsWindowOfClass(child, reinterpret_cast<os::ModuleHandle>(uintptr_t(0x7FFF0000)), name));
    EXPECT_FALSE(os::IsWindowOfClass(nullptr, module, name));
    EXPECT_EQ(os::WindowParent(host->window), nullptr);

    // The host's window destroyed takes the child with it.
    host.reset();
    EXPECT_FALSE(os::IsWindowOfClass(child, module, name));
    EXPECT_EQ(os::WindowParent(child), nullptr);
    // Closing now tells the effect and destroys nothing.
    EXPECT_EQ(wrapper->CloseEditor(), 0);
    EXPECT_FALSE(wrapper->EditorOpen());
    host = std::make_unique<HostWindow>(400, 300);
}

// ---- The bridge process's window operations, through the routine table ---------------------------

using fwtest::Routine;

// The effect's editor calls as the effect sees them: their opcodes in order, and every call that
// reached an editor whose window (the one the last effEditOpen handed over) no longer existed, or
// an open while open.
struct SEditorTrack {
    std::vector<int32_t> opcodes;
    std::vector<std::string> faults;
    bool open = false;
    void* window = nullptr;
};

// The opcodes with each run of idle calls as one (a host idle idles the editor once or twice).
std::vector<int32_t> IdleRunsAsOne(const std::vector<int32_t>& opcodes) {
    std::vector<int32_t> runs;
    for (int32_t op : opcodes)
        if (op != effEditIdle || runs.empty() || runs.back() != effEditIdle) runs.push_back(op);
    return runs;
}

void Track(probe::Config& config, SEditorTrack& track) {
    config.onCall = [&track](probe::Effect&, const probe::Call& call) {
        if (call.kind != probe::CallKind::Dispatcher) return;
        const int32_t op = call.opcode;
        if (op != effEditOpen && op != effEditClose && op != effEditIdle && op != effEditGetRect) return;
        track.opcodes.push_back(op);
        const std::string at = " (call " + std::to_string(track.opcodes.size()) + ")";
        if (op == effEditOpen) {
            if (track.open) track.faults.push_back("opened while open" + at);
            track.open = true;
            track.window = WindowOfHandle(call.pointer);
            if (track.window == nullptr) track.faults.push_back("opened in no window" + at);
        } else if (op == effEditClose) {
            track.open = false;
        } else if (track.open && !sim_window_exists(track.window)) {
            track.faults.push_back(std::string(op == effEditIdle ? "idled" : "asked its size") +
                                   " in a window that is gone" + at);
        }
    };
}

class ProcessWindow : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        gModuleContext.instance = testos::ProgramInstance();
        probe::Reset();
        CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
        sim_gestalt_remove(FourCC("hsds"));
        group = &MakeGroup<CWrapperProcessGroup>();
        group->EnableTypes(1);
        host = std::make_unique<HostWindow>(500, 400);
        ASSERT_NE(host->window, nullptr);
        ASSERT_TRUE(sim_windows_real() != 0) << "no X display: run under cmake/x-run.sh";
    }
    void TearDown() override {
        if (created) {
            EXPECT_EQ(Routine(sel::kDeleteProcess, type, ref), 0);
        }
        host.reset();
        FrameworkTest::TearDown();
        CWrapperProcess::SetEffectEntryForTests(nullptr);
        probe::Reset();
    }

    probe::Effect& Create(uint32_t typeID, probe::Config config) {
        type = typeID;
        probe::SetNextConfig(std::move(config));
        EXPECT_EQ(Routine(sel::kCreateProcess, type, &ref), 0);
        created = true;
        probe::Effect& effect = *probe::Last();
        effect.ClearCalls();
        return effect;
    }

    CWrapperProcessGroup* group = nullptr;
    uint32_t type = 0;
    ProcRef ref = 0;
    bool created = false;
    std::unique_ptr<HostWindow> host;
    // Outlives the process (deleted in TearDown) whose effect reports into it.
    SEditorTrack track;
};

TEST_F(ProcessWindow, ViewPortOpensAndClosesTheEditorOfBothTypes) {
    for (uint32_t typeID : {identity::kOfflineType, identity::kStereoType}) {
        SCOPED_TRACE(typeID);
        probe::Effect& effect = Create(typeID, EditorConfig());

        // The window size: (0, 0, bottom, right) of a rectangle that does not start at 0, 0.
        Rect frame{-1, -1, -1, -1};
        EXPECT_EQ(Routine(sel::kGetViewRect, type, ref, &frame), 0);
        EXPECT_EQ(frame.top, 0);
        EXPECT_EQ(frame.left, 0);
        EXPECT_EQ(frame.bottom, 230);
        EXPECT_EQ(frame.right, 320);

        effect.ClearCalls();
        EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
        void* child = host->OnlyChild();
        ExpectPlaced(child, {0, 400 - 230, 300, 400 - 10});
        ASSERT_EQ(effect.DispatcherCalls(effEditOpen).size(), 1u);
        EXPECT_EQ(effect.DispatcherCalls(effEditOpen)[0].pointer, EditorHandleOf(child));

        effect.ClearCalls();
        EventRecord idle{};
        EXPECT_EQ(Routine(sel::kIdleEvent, type, ref, &idle), 0);
        EXPECT_FALSE(effect.DispatcherCalls(effEditIdle).empty());
        // Drawing the view invalidates the editor's window, which the effect then paints.
        const int32_t beforeDraw = simwin_log_count();
        Rect area{0, 0, 400, 500};
        EXPECT_EQ(Routine(sel::kDrawView, type, ref, &area), 0);
        if (WindowCallsRecorded()) {
            EXPECT_EQ(WindowCallsSince(beforeDraw), std::vector<std::string>{"invalidate"});
        }

        effect.ClearCalls();
        EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, GrafPtr(nullptr)), 0);
        EXPECT_EQ(EditorOpcodes(effect), std::vector<int32_t>{effEditClose});
        EXPECT_FALSE(sim_window_exists(child));

        EXPECT_EQ(Routine(sel::kDeleteProcess, type, ref), 0);
        created = false;
    }
}

TEST_F(ProcessWindow, WindowSizeWithoutAnEditorAndAPortWithoutAWindow) {
    probe::Config config;
    config.numParams = 12;
    probe::Effect& effect = Create(identity::kOfflineType, config);
    Rect frame{-1, -1, -1, -1};
    EXPECT_EQ(Routine(sel::kGetViewRect, type, ref, &frame), 0);
    EXPECT_EQ(frame.bottom, 120);
    EXPECT_EQ(frame.right, 480);

    // A port the host never mapped to a window opens nothing.
    auto* unknown = reinterpret_cast<GrafPtr>(uintptr_t(0x4000));
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, unknown), 0);
    EXPECT_TRUE(EditorOpcodes(effect).empty());
    EXPECT_EQ(host->Children(), 0);
}

#ifndef _WIN32
TEST_F(ProcessWindow, WithoutADisplayTheWindowSizeIsEmptyAndThePortOpensNothing) {
    sim_window_system_use_display(0);
    probe::Effect& effect = Create(identity::kStereoType, EditorConfig());
    Rect frame{-1, -1, -1, -1};
    EXPECT_EQ(Routine(sel::kGetViewRect, type, ref, &frame), 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.bottom, 0);
    EXPECT_EQ(frame.right, 0);
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
    EventRecord idle{};
    EXPECT_EQ(Routine(sel::kIdleEvent, type, ref, &idle), 0);
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, GrafPtr(nullptr)), 0);
    EXPECT_EQ(host->Children(), 0);
    EXPECT_TRUE(EditorOpcodes(effect).empty());
}
#endif

TEST_F(ProcessWindow, DeletingTheProcessWithItsEditorOpenLeavesNoWindow) {
    probe::Effect& effect = Create(identity::kOfflineType, EditorConfig());
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
    EXPECT_EQ(host->Children(), 1);
    EXPECT_EQ(Routine(sel::kDeleteProcess, type, ref), 0);
    created = false;
    EXPECT_EQ(host->Children(), 0);
    EXPECT_EQ(effect.DispatcherCalls(effEditClose).size(), 1u);
}

// ---- The host's window gone or replaced without a null port first ---------------------------------

// Natively the recording window system counts every window (the effect's editor makes none of
// its records); user32 keeps no such count, so under Wine only the host windows' children tell.
void ExpectWindowCount(int32_t expected) {
#ifdef _WIN32
    (void)expected;
#else
    EXPECT_EQ(simwin_window_count(), expected);
#endif
}

TEST_F(ProcessWindow, AfterTheHostDestroyedItsWindowTheNextPortOpensTheEditorAgain) {
    const struct {
        uint32_t type;
        bool idleBetween;  // the host idles the process between destroying its window and the new port
        bool x11;          // the probe's own X11 editor (natively only)
    } rows[] = {
        {identity::kOfflineType, true, false},
        {identity::kStereoType, false, false},
#ifndef _WIN32
        {identity::kStereoType, true, true},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << FourCCText(row.type) << (row.idleBetween ? " idle" : "")
                                        << (row.x11 ? " x11" : ""));
        track = SEditorTrack{};
        probe::Config config = EditorConfig();
        config.x11Editor = row.x11;
        Track(config, track);
        probe::Effect& effect = Create(row.type, config);
        EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
        void* first = host->OnlyChild();

        // The host destroys its window, and with it the editor's, without withdrawing its port.
        host.reset();
        EXPECT_FALSE(sim_window_exists(first));
        EventRecord idle{};
        if (row.idleBetween) {
            EXPECT_EQ(Routine(sel::kIdleEvent, type, ref, &idle), 0);
            // The effect hears that its editor is closed; nothing is idled in the window gone.
            EXPECT_EQ(track.opcodes.back(), effEditClose);
        }
        host = std::make_unique<HostWindow>(500, 400);
        EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
        void* second = host->OnlyChild();
        ExpectPlaced(second, {0, 400 - 230, 300, 400 - 10});
        ExpectWindowCount(2);
        const std::vector<probe::Call> opens = effect.DispatcherCalls(effEditOpen);
        EXPECT_EQ(opens.size(), 2u);
        if (opens.size() == 2) {
            EXPECT_EQ(opens[1].pointer, EditorHandleOf(second));
            if (row.x11) {
                EXPECT_EQ(opens[1].text, "x11 editor open");
            }
        }
        EXPECT_EQ(Routine(sel::kIdleEvent, type, ref, &idle), 0);

        // Gone again, and the process deleted: the editor is closed once, nothing is left.
        host.reset();
        EXPECT_EQ(Routine(sel::kDeleteProcess, type, ref), 0);
        created = false;
        const std::vector<int32_t> opened{effEditOpen, effEditGetRect, effEditIdle};
        std::vector<int32_t> expected = opened;
        expected.push_back(effEditClose);
        expected.insert(expected.end(), opened.begin(), opened.end());
        expected.push_back(effEditClose);
        EXPECT_EQ(IdleRunsAsOne(track.opcodes), expected);
        EXPECT_EQ(track.faults, std::vector<std::string>{});
        EXPECT_FALSE(track.open);
        ExpectWindowCount(0);
        host = std::make_unique<HostWindow>(500, 400);
    }
}

TEST_F(ProcessWindow, APortForAnotherWindowMovesTheEditorThere) {
    probe::Config config = EditorConfig();
    Track(config, track);
    probe::Effect& effect = Create(identity::kStereoType, config);
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
    void* first = host->OnlyChild();

    HostWindow other(600, 500);
    track.opcodes.clear();
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, other.port), 0);
    EXPECT_EQ(host->Children(), 0);
    EXPECT_FALSE(sim_window_exists(first));
    void* moved = other.OnlyChild();
    ExpectPlaced(moved, {0, 500 - 230, 300, 500 - 10});
    EXPECT_EQ(track.opcodes, (std::vector<int32_t>{effEditClose, effEditOpen, effEditGetRect, effEditIdle}));
    EXPECT_EQ(effect.DispatcherCalls(effEditOpen).back().pointer, EditorHandleOf(moved));

    // Its port again keeps it where it is; the first window's port takes it back.
    track.opcodes.clear();
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, other.port), 0);
    EXPECT_EQ(other.OnlyChild(), moved);
    EXPECT_TRUE(track.opcodes.empty());
    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, host->port), 0);
    EXPECT_EQ(other.Children(), 0);
    EXPECT_EQ(host->Children(), 1);
    ExpectWindowCount(3);

    EXPECT_EQ(Routine(sel::kSetViewPort, type, ref, GrafPtr(nullptr)), 0);
    EXPECT_EQ(host->Children(), 0);
    ExpectWindowCount(2);
    EXPECT_EQ(track.opcodes,
              (std::vector<int32_t>{effEditClose, effEditOpen, effEditGetRect, effEditIdle, effEditClose}));
    EXPECT_EQ(track.faults, std::vector<std::string>{});
}

}  // namespace
