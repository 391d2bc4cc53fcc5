// Pictures of windows natively: what the X display shows of the record's X window (none
// without a display).
#include "Windows.h"
#include "simhost/SimWindows.h"

extern "C" SIMHOST_API int32_t sim_window_save_png(void* window, const char* path) {
    return simhost::windows::SaveNativePicture(window, path);
}
