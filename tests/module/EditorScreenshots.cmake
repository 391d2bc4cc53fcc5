# Runs `pihost editor --wine` with two screenshots of the host window, one before the audio and
# one at the end while it plays, and checks the pictures against the layout pihost printed: each
# is as large as the host window's client area, the plug-in's child sits at the bottom edge at
# the size the process answered for its window, and the pictures differ inside the child (its
# meter moved) and nowhere in the host's strip above it. ImageMagick reads the PNG files.
#
#   -DPIHOST=<native pihost> -DMODULE=<wrapper.dll> -DTYPE=<type> -DOUT=<directory>
#   skipped (prints "SKIPPED") when MODULE does not exist
if(NOT EXISTS "${MODULE}")
  message("SKIPPED: ${MODULE} has not been built")
  return()
endif()
set(early ${OUT}/editor-early.png)
set(late ${OUT}/editor-late.png)
file(REMOVE ${early} ${late})
execute_process(COMMAND ${PIHOST} editor --wine ${MODULE} ${TYPE} --seconds 1.5
  --screenshot-early ${early} --screenshot ${late} --json
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("exit code ${code}\n--- stdout\n${out}--- stderr\n${err}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "pihost editor --wine failed")
endif()

string(JSON host_w GET "${out}" host width)
string(JSON host_h GET "${out}" host height)
string(JSON view_w GET "${out}" view_rect right)
string(JSON view_h GET "${out}" view_rect bottom)
string(JSON left GET "${out}" plugin_window left)
string(JSON top GET "${out}" plugin_window top)
string(JSON right GET "${out}" plugin_window right)
string(JSON bottom GET "${out}" plugin_window bottom)
string(JSON frames GET "${out}" frames)
math(EXPR child_w "${right} - ${left}")
math(EXPR child_h "${bottom} - ${top}")
if(NOT left EQUAL 0 OR NOT bottom EQUAL host_h OR NOT child_w EQUAL view_w OR NOT child_h EQUAL view_h)
  message(FATAL_ERROR "the plug-in window ${left},${top} to ${right},${bottom} is not the ${view_w} x ${view_h} "
    "the process answered at the bottom edge of the ${host_w} x ${host_h} host window")
endif()
if(frames LESS 22050)
  message(FATAL_ERROR "the engine played only ${frames} frames")
endif()

foreach(picture ${early} ${late})
  execute_process(COMMAND identify -format "%m %w %h" ${picture} RESULT_VARIABLE code OUTPUT_VARIABLE size)
  if(NOT code STREQUAL "0" OR NOT size STREQUAL "PNG ${host_w} ${host_h}")
    message(FATAL_ERROR "${picture} is '${size}', not a PNG of ${host_w} x ${host_h}")
  endif()
endforeach()

# AE: the number of pixels that differ.
function(differing_pixels geometry result)
  execute_process(COMMAND compare -metric AE -extract ${geometry} ${early} ${late} null:
    RESULT_VARIABLE code ERROR_VARIABLE count)
  if(code GREATER 1)
    message(FATAL_ERROR "compare failed: ${count}")
  endif()
  string(STRIP "${count}" count)
  message("pixels that differ in ${geometry}: ${count}")
  set(${result} ${count} PARENT_SCOPE)
endfunction()
differing_pixels(${child_w}x${child_h}+${left}+${top} inside)
differing_pixels(${host_w}x${top}+0+0 strip)
if(NOT inside GREATER 0)
  message(FATAL_ERROR "the plug-in's window looks the same before the audio and while it plays")
endif()
if(NOT strip EQUAL 0)
  message(FATAL_ERROR "the host's strip changed")
endif()
