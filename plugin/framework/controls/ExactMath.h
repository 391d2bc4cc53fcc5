// Floating-point arithmetic that rounds the same on every build.
//
// On 32-bit x86 the compiler's default floating-point unit keeps intermediate results in extended
// precision (and rounds them as the calling thread's control word says), so one expression can
// give a different last bit there than on other builds. The functions that compute control
// values, continuous values and displayed numbers are compiled for the SSE2 unit there, so each
// operation is rounded to 64 bits exactly as the mappings define it, whatever state the host left
// the other unit in.
#pragma once

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define CONTROLS_EXACT_MATH __attribute__((target("sse2,fpmath=sse")))
#else
#define CONTROLS_EXACT_MATH
#endif
