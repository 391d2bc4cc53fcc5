# The checks of an identity's settings that need nothing but the identity file and its page
# layout: texts, four-character codes, the core lib's file name, the parameter names and the
# page layout's slots against the parameter count. cmake/Identity.cmake runs them at configure
# time; they also run in script mode (cmake -P), as tests/guide/CheckIdentitySettings.cmake does.
#
#   wrapper_check_identity_settings(BASE_DIR)
#       checks the settings as the identity file left them in the caller's scope (relative paths
#       taken from BASE_DIR) and stops with FATAL_ERROR naming the identity file, the setting and
#       what is wrong; answers the page layout's and the control records' absolute paths in
#       WRAPPER_PAGE_LAYOUT and WRAPPER_CONTROL_RECORDS.
#   wrapper_check_page_layout(LAYOUT PARAMETER_COUNT)
#       stops with FATAL_ERROR listing every page slot of LAYOUT that names an effect parameter
#       or a control the module does not have, each with its file, line and slot.
include_guard(GLOBAL)

# A text that goes into C++ string literals, resource sources and XML: printable ASCII without
# quotes or backslashes.
function(_identity_check_text var value)
  if(value STREQUAL "")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: ${var} is empty")
  endif()
  if(NOT value MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: ${var} \"${value}\" has a character that is not printable ASCII")
  endif()
  if(value MATCHES "[\"'\\\\]")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: ${var} \"${value}\" may not contain quotes or backslashes")
  endif()
endfunction()

function(_identity_check_code var)
  set(value "${${var}}")
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 4 OR NOT value MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: ${var} \"${value}\" is not a four-character code (4 printable ASCII characters)")
  endif()
  _identity_check_text(${var} "${value}")
endfunction()

# The layout's format is described at the top of plugin/resources/pagetables.src.in. Controls are
# numbered as the module publishes them: 0 an empty slot, 1 the master bypass, N + 2 effect
# parameter N. Only slots inside "pagetables" blocks are read; a slot that is no number at all is
# left to the resource compiler, which reports it with its line.
function(wrapper_check_page_layout layout count)
  file(READ "${layout}" text)
  # One list item a line: characters that CMake's lists treat specially go first (they never
  # matter in a page line that the compiler accepts).
  string(REGEX REPLACE "[][;\\\\]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  math(EXPR last "${count} + 1")
  math(EXPR top "${count} - 1")
  set(problems "")
  set(block "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "[^ \t\r]+" tokens "${line}")
    list(LENGTH tokens length)
    if(length EQUAL 0)
      continue()
    endif()
    list(GET tokens 0 word)
    if(block STREQUAL "" AND word MATCHES "^(pagetables|resource)$")
      set(block "${word}")
      continue()
    elseif(word STREQUAL "end")
      set(block "")
      continue()
    elseif(NOT block STREQUAL "pagetables" OR NOT word STREQUAL "page")
      continue()
    endif()
    list(REMOVE_AT tokens 0)
    set(slot 0)
    foreach(token IN LISTS tokens)
      math(EXPR slot "${slot} + 1")
      if(token MATCHES "^p([0-9]+)$")
        # Leading zeros are allowed ("p07"); a number too long for CMake is beyond any count.
        string(REGEX REPLACE "^0+([0-9])" "\\1" n "${CMAKE_MATCH_1}")
        string(LENGTH "${n}" digits)
        if(digits GREATER 7 OR n GREATER_EQUAL count)
          list(APPEND problems "${layout}:${number}: slot ${slot} \"${token}\" names effect parameter ${n}, but the identity has ${count} (WRAPPER_PARAMETER_NAMES: parameters 0 to ${top})")
        endif()
      elseif(token MATCHES "^[0-9]+$" OR token MATCHES "^0[xX][0-9a-fA-F]+$")
        # A control index, decimal or 0x hexadecimal; one of more than 7 significant digits is
        # beyond any count.
        set(n "${token}")
        set(prefix "")
        if(n MATCHES "^0[xX]")
          string(SUBSTRING "${n}" 2 -1 n)
          set(prefix "0x")
        endif()
        string(REGEX REPLACE "^0+([0-9a-fA-F])" "\\1" n "${n}")
        string(LENGTH "${n}" digits)
        if(digits LESS_EQUAL 7)
          math(EXPR n "${prefix}${n}")
        endif()
        if(digits GREATER 7 OR n GREATER last)
          list(APPEND problems "${layout}:${number}: slot ${slot} \"${token}\" names control ${n}, beyond the last control ${last} (1 the master bypass, 2 to ${last} the ${count} effect parameters)")
        endif()
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: the page layout names controls the module does not have:\n${problems}")
  endif()
endfunction()

macro(wrapper_check_identity_settings base_dir)
  foreach(_var WRAPPER_MANUFACTURER_NAME WRAPPER_MANUFACTURER_SHORT_NAME WRAPPER_PRODUCT_NAME WRAPPER_CORE_LIB)
    _identity_check_text(${_var} "${${_var}}")
  endforeach()
  foreach(_var WRAPPER_MANUFACTURER_ID WRAPPER_PRODUCT_ID WRAPPER_TYPE_MONO WRAPPER_TYPE_STEREO WRAPPER_TYPE_OFFLINE)
    _identity_check_code(${_var})
  endforeach()
  if(WRAPPER_TYPE_MONO STREQUAL WRAPPER_TYPE_STEREO OR WRAPPER_TYPE_MONO STREQUAL WRAPPER_TYPE_OFFLINE
     OR WRAPPER_TYPE_STEREO STREQUAL WRAPPER_TYPE_OFFLINE)
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: the three type codes must differ (${WRAPPER_TYPE_MONO}, ${WRAPPER_TYPE_STEREO}, ${WRAPPER_TYPE_OFFLINE})")
  endif()
  if(WRAPPER_CORE_LIB MATCHES "[/\\\\:*?<>|]")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: WRAPPER_CORE_LIB \"${WRAPPER_CORE_LIB}\" must be a bare file name")
  endif()

  set(_count 0)
  foreach(_name IN LISTS WRAPPER_PARAMETER_NAMES)
    _identity_check_text("WRAPPER_PARAMETER_NAMES item ${_count}" "${_name}")
    math(EXPR _count "${_count} + 1")
  endforeach()
  if(_count EQUAL 0)
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: WRAPPER_PARAMETER_NAMES is empty (give \" \" for a blank name)")
  endif()

  foreach(_var WRAPPER_PAGE_LAYOUT WRAPPER_CONTROL_RECORDS)
    if(NOT "${${_var}}" STREQUAL "")
      get_filename_component(${_var} "${${_var}}" ABSOLUTE BASE_DIR "${base_dir}")
      if(NOT EXISTS "${${_var}}")
        message(FATAL_ERROR "${WRAPPER_IDENTITY}: ${_var}: no file ${${_var}}")
      endif()
    endif()
  endforeach()
  if(WRAPPER_PAGE_LAYOUT STREQUAL "")
    message(FATAL_ERROR "${WRAPPER_IDENTITY}: WRAPPER_PAGE_LAYOUT is empty")
  endif()
  wrapper_check_page_layout("${WRAPPER_PAGE_LAYOUT}" ${_count})
endmacro()
