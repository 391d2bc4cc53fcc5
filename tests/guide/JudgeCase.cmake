# The outcome of one case of the identity test scripts: the exit code CODE and the output OUT of
# the run against the EXIT expected (0, or any other code) and EXPECT, a regular expression the
# output must match, and, when given, a regular expression it must not match. CMake wraps an
# error's text, so the output is matched as one line. Prints "ok" or "FAIL" and counts failures
# in the script's `failures` (a macro: it runs in the case function's scope, whose parent is the
# script).
macro(judge_case name exit code out expect)
  string(REGEX REPLACE "[ \t\r\n]+" " " _judged "${out}")
  set(_forbid "${ARGN}")
  set(_bad "")
  if((${exit} EQUAL 0 AND NOT ${code} EQUAL 0) OR (NOT ${exit} EQUAL 0 AND ${code} EQUAL 0))
    set(_bad "exit ${code}, expected ${exit}")
  elseif(NOT _judged MATCHES "${expect}")
    set(_bad "output does not match: ${expect}")
  elseif(NOT _forbid STREQUAL "" AND _judged MATCHES "${_forbid}")
    set(_bad "output matches what it must not: ${_forbid}")
  endif()
  if(_bad)
    message("FAIL ${name}: ${_bad}\n${_judged}")
    math(EXPR _failures "${failures} + 1")
    set(failures ${_failures} PARENT_SCOPE)
  else()
    message("ok   ${name}")
  endif()
endmacro()
