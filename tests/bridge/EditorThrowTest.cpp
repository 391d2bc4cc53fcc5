// The effect's editor calls when the effect throws out of them: the editor's child window never
// outlives what opened it, and nothing comes back through the system's window procedure. Real
// windows: natively on an X display (cmake/x-run.sh), on Windows the system's.
#include <gtest/gtest.h>

#include <memory>

#include "TestOs.h"
#include "WrapperFixture.h"
#include "base/ModuleGlobals.h"
#include "simhost/SimWindows.h"

namespace {

using namespace bridgetest;

class EditorThrows : public WrapperTest {
protected:
    void SetUp() override {
        sim_reset();
        gModuleContext.instance = testos::ProgramInstance();
        WrapperTest::SetUp();
        port = sim_host_window_open("host", 400, 300);
        window = sim_host_window_native(port);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(sim_windows_real() != 0) << "no X display: run under cmake/x-run.sh";
    }
    void TearDown() override {
        WrapperTest::TearDown();
        sim_host_window_close(port);
        sim_window_pump();
    }

    probe::Effect& LoadEditor() {
        probe::Config config;
        config.flags = effFlagsHasEditor;
        return Load(config);
    }
    int32_t Children() const { return sim_window_child_count(window); }

    GrafPtr port = nullptr;
    void* window = nullptr;
};

// effEditOpen or effEditGetRect throws while the editor opens: no child window is left (the
// effect's editor is told to close when it opened), and the next open works.
TEST_F(EditorThrows, WhileTheEditorOpens) {
    for (const char* opcode : {"14", "13"}) {
        SCOPED_TRACE(opcode);
        probe::Effect& effect = LoadEditor();
        effect.ThrowIn({opcode}, 1);
        EXPECT_ANY_THROW(wrapper->OpenEditor(window));
        EXPECT_FALSE(wrapper->EditorOpen());
        EXPECT_EQ(Children(), 0);
        EXPECT_EQ(effect.DispatcherCalls(effEditClose).size(), 1u);
        wrapper->OpenEditor(window);
        EXPECT_TRUE(wrapper->EditorOpen());
        EXPECT_EQ(Children(), 1);
        Restart();
        EXPECT_EQ(Children(), 0);
    }
}

// effEditClose throws: closed by the module's call, the window goes all the same; closed by the
// system's close message, the exception stops in the module's window procedure.
TEST_F(EditorThrows, WhileTheEditorCloses) {
    probe::Effect& effect = LoadEditor();
    effect.ThrowIn({"15"});
    wrapper->OpenEditor(window);
    ASSERT_EQ(Children(), 1);
    EXPECT_ANY_THROW(wrapper->CloseEditor());
    EXPECT_FALSE(wrapper->EditorOpen());
    EXPECT_EQ(Children(), 0);

    wrapper->OpenEditor(window);
    ASSERT_EQ(Children(), 1);
    sim_window_send_close(sim_window_child(window, 0));
    sim_window_pump();
    EXPECT_FALSE(wrapper->EditorOpen());
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(effect.Thrown(), 2);
}

}  // namespace
