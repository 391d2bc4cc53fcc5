// Stand-in for the real-time engine's entry points while simhost does not provide them yet: no
// plug-in is ever published, so every start answers SIM_ERR_NOT_PUBLISHED and nothing runs.
// Remove this file (and its line in sim/CMakeLists.txt) once simhost implements sim_rt_*.
#if defined(_WIN32)
#define SIMHOST_BUILDING  // defined here, not imported
#define SIM_RT_STUB
#else
#define SIM_RT_STUB __attribute__((weak))
#endif
#include "simhost/SimHost.h"

extern "C" {

SIM_RT_STUB int32_t sim_rt_start(const SimRtStream*) { return SIM_ERR_NOT_PUBLISHED; }
SIM_RT_STUB void sim_rt_status(SimRtStatus* status) {
    if (status != nullptr) *status = SimRtStatus{};
}
SIM_RT_STUB int32_t sim_rt_wait(void) { return 0; }
SIM_RT_STUB void sim_rt_stop(void) {}

#if defined(_WIN32)
// Callers declare them imported, so they reach them through these import pointers.
void* _imp__sim_rt_start = reinterpret_cast<void*>(&sim_rt_start);
void* _imp__sim_rt_status = reinterpret_cast<void*>(&sim_rt_status);
void* _imp__sim_rt_wait = reinterpret_cast<void*>(&sim_rt_wait);
void* _imp__sim_rt_stop = reinterpret_cast<void*>(&sim_rt_stop);
#endif
}
