// How our effect libraries export their entry points and helpers. On Windows a .def file names
// the exports (so that an entry point can be exported as "main"); natively the symbol is given
// default visibility and, where its export name is not a C++ identifier, its name.
#pragma once

#if defined(_WIN32)
#define EFFECT_EXPORT
#define EFFECT_EXPORT_NAME(name)
#else
#define EFFECT_EXPORT __attribute__((visibility("default")))
#define EFFECT_EXPORT_NAME(name) __asm__(name)
#endif
