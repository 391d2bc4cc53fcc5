// Pictures of windows natively: the recording window system has no pixels to take a picture of.
#include "simhost/SimWindows.h"

extern "C" SIMHOST_API int32_t sim_window_save_png(void*, const char*) { return SIM_ERR_PARAM; }
