// Linked into every test program of the Windows build: a message box waits for a click, which
// under Wine never comes. Before any test runs, the stand-in starts answering the boxes of the
// main thread; each is recorded (sim_message_box_*) and dismissed with OK.
#include "simhost/SimWindows.h"

namespace {

[[maybe_unused]] const int kAnswering = sim_message_boxes_answer();

}  // namespace
