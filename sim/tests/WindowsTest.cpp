// The stand-in's recording window system: classes, windows and their children, message delivery
// with the default handling after the class's procedure, and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/SimHost.hpp"
#include "simhost/SimWindows.h"

namespace {

struct SDelivered {
    void* window;
    void* userData;
    int32_t message;
};
std::vector<SDelivered> gDelivered;

void Proc(void* window, void* userData, int32_t message) {
    // Called without the system's lock: it may call back in.
    EXPECT_EQ(simwin_user_data(window), userData);
    gDelivered.push_back({window, userData, message});
}

std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < simwin_log_count(); ++i) {
        char line[128] = {};
        simwin_log_line(i, line, int32_t(sizeof(line)));
        lines.push_back(line);
    }
    return lines;
}

class RecordingWindows : public ::testing::Test {
protected:
    void SetUp() override { gDelivered.clear(); }
    sim::ScopedReset reset;
    int moduleTag = 0;
    void* module = &moduleTag;
};

TEST_F(RecordingWindows, ClassesWindowsMessagesAndTheLog) {
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 1);
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 0);
    EXPECT_EQ(simwin_register_class(nullptr, "C", &Proc), 0);
    EXPECT_EQ(simwin_create_window(module, "Unknown", "x", nullptr, 0, 0, 1, 1), nullptr);

    void* top = simwin_create_window(module, "C", "top", nullptr, 0, 0, 100, 50);
    void* child = simwin_create_window(module, "C", "child", top, 1, 2, 3, 4);
    void* grandchild = simwin_create_window(module, "C", "grandchild", child, 0, 0, 1, 1);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(simwin_window_count(), 3);
    const SimWindowRect client = simwin_client_rect(top);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    EXPECT_EQ(sim_window_child_count(top), 1);
    EXPECT_EQ(sim_window_child(top, 0), child);
    EXPECT_EQ(simwin_unregister_class(module, "C"), 0) << "windows of the class are alive";

    // A paint waits for the update (once), or for the pump.
    int owner = 0;
    simwin_set_user_data(child, &owner);
    simwin_invalidate(child);
    simwin_update(child);
    simwin_update(child);
    simwin_invalidate(top);
    sim_window_pump();
    ASSERT_EQ(gDelivered.size(), 2u);
    EXPECT_EQ(gDelivered[0].window, child);
    EXPECT_EQ(gDelivered[0].userData, &owner);
    EXPECT_EQ(gDelivered[0].message, SIMWIN_MSG_PAINT);
    EXPECT_EQ(gDelivered[1].window, top);

    // The close message's default handling destroys the window and its children, after the
    // procedure saw it.
    sim_window_send_close(child);
    ASSERT_EQ(gDelivered.size(), 3u);
    EXPECT_EQ(gDelivered[2].message, SIMWIN_MSG_CLOSE);
    EXPECT_FALSE(sim_window_exists(child));
    EXPECT_FALSE(sim_window_exists(grandchild));
    EXPECT_TRUE(sim_window_exists(top));
    EXPECT_EQ(simwin_destroy_window(child), 0);
    EXPECT_EQ(simwin_destroy_window(top), 1);
    EXPECT_EQ(simwin_unregister_class(module, "C"), 1);

    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "register C", "create top 0 0 100 50 parent=desktop", "create child 1 2 3 4 parent=top",
                         "create grandchild 0 0 1 1 parent=child", "invalidate", "update", "message paint", "update",
                         "invalidate", "message paint", "message close", "destroy", "destroy", "unregister C"}));
    sim_reset();
    EXPECT_EQ(simwin_log_count(), 0);
}

TEST_F(RecordingWindows, ResetForgetsClassesAndWindows) {
    ASSERT_EQ(simwin_register_class(module, "C", &Proc), 1);
    void* window = simwin_create_window(module, "C", "w", nullptr, 0, 0, 1, 1);
    sim_reset();
    EXPECT_FALSE(sim_window_exists(window));
    EXPECT_EQ(simwin_window_count(), 0);
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 1);
}

}  // namespace
