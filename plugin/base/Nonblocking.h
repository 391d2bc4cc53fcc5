// Marks a function that must not block: it allocates nothing, takes no lock and makes no system
// call. Put it after the parameter list of the declaration (it attaches to the function's type).
//
// With a compiler that knows the nonblocking function effect the marking is checked at compile
// time and by the RealtimeSanitizer; elsewhere it expands to nothing.
#pragma once

#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define WRAPPER_NONBLOCKING [[clang::nonblocking]]
#endif
#endif

#if !defined(WRAPPER_NONBLOCKING)
#define WRAPPER_NONBLOCKING
#endif
