// The messages the module showed, as the stand-in recorded them: natively its message boxes are
// the stand-in's; on Windows every test program answers its main thread's boxes
// (sim_message_boxes_answer), which records them.
#include "TestOs.h"
#include "simhost/SimWindows.h"

namespace testos {

namespace {

std::string Field(int32_t (*read)(int32_t, char*, int32_t), int32_t index) {
    std::string text(size_t(read(index, nullptr, 0)) + 1, '\0');
    read(index, text.data(), int32_t(text.size()));
    text.resize(text.size() - 1);
    return text;
}

}  // namespace

std::vector<SShownMessage> MessagesShownDuring(const std::function<void()>& action) {
    const int32_t before = sim_message_box_count();
    action();
    std::vector<SShownMessage> shown;
    for (int32_t i = before; i < sim_message_box_count(); ++i)
        shown.push_back(
            {Field(&sim_message_box_caption, i), Field(&sim_message_box_text, i), sim_message_box_ok_only(i) == 1});
    return shown;
}

}  // namespace testos
