// No real windows behind the recording window system (the Windows build: the module makes its
// windows with user32, and the stand-in's host windows are user32 windows too).
#include "Windows.h"

namespace simhost::windows::native {

bool Available() { return false; }
void UseDisplay(bool) {}
uint64_t Create(uint64_t, const std::string&, int32_t, int32_t, int32_t, int32_t, bool) { return 0; }
void Destroy(uint64_t) {}
void Place(uint64_t, int32_t, int32_t, int32_t, int32_t) {}
void Show(uint64_t) {}
void DiscardEvents() {}
int32_t SavePng(uint64_t, const char*) { return SIM_ERR_PARAM; }

}  // namespace simhost::windows::native
