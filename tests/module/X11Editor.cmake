# Runs `pihost editor` natively on the module whose core lib is the probe with its X11 editor,
# and checks what reached the effect from the lines the probe prints ("probe editor: ...").
#
#   -DPIHOST=<native pihost> -DMODULE=<wrapper.so> -DTYPE=<type> -DOUT=<directory>
#   -DPROBE_CONFIG=<the probe's keys> -DMODE=display|none
#
# display (on an X display, cmake/x-run.sh): the editor opened in the X window it was handed,
#   drew and closed with no error (an X error of the host's ends the run with exit 1); the
#   screenshot is a PNG of the host window's client area, and in the plug-in's child window at
#   its bottom edge it shows the probe's rectangle in its colour, around it the probe's window.
# none (DISPLAY unset): the module offers no editor (an empty window size, no child window),
#   and no editor call reached the probe.
set(ENV{WRAPPER_PROBE_CONFIG} "${PROBE_CONFIG}")
# One picture per mode: the two modes run side by side, and each removes its picture first.
set(picture ${OUT}/x11-editor-${MODE}.png)
file(REMOVE ${picture})
set(shot)
if(MODE STREQUAL "display")
  set(shot --screenshot ${picture})
endif()
execute_process(COMMAND ${PIHOST} editor ${MODULE} ${TYPE} --seconds 0.3 ${shot} --json
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("exit code ${code}\n--- stdout\n${out}--- stderr\n${err}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "pihost editor failed")
endif()
string(JSON real GET "${out}" real_windows)
string(JSON view_w GET "${out}" view_rect right)
string(JSON view_h GET "${out}" view_rect bottom)
string(JSON children GET "${out}" children)

if(MODE STREQUAL "none")
  if(real OR NOT view_w EQUAL 0 OR NOT view_h EQUAL 0 OR NOT children EQUAL 0)
    message(FATAL_ERROR "without a display the module offered an editor: real windows ${real}, "
      "window size ${view_w} x ${view_h}, ${children} child window(s)")
  endif()
  if(err MATCHES "probe editor:")
    message(FATAL_ERROR "an editor call reached the effect without a display")
  endif()
  return()
endif()

if(NOT real)
  message(FATAL_ERROR "no real windows: the test needs an X display")
endif()
foreach(line "probe editor: open in X window 0x[0-9a-f]+, its own" "probe editor: drew its rectangle"
             "probe editor: closed")
  if(NOT err MATCHES "${line}")
    message(FATAL_ERROR "the probe did not tell '${line}'")
  endif()
endforeach()
if(err MATCHES "probe editor: error")
  message(FATAL_ERROR "the probe's editor was handed something that is not an X window")
endif()

string(JSON host_w GET "${out}" host width)
string(JSON host_h GET "${out}" host height)
string(JSON left GET "${out}" plugin_window left)
string(JSON top GET "${out}" plugin_window top)
execute_process(COMMAND identify -format "%m %w %h" ${picture} RESULT_VARIABLE code OUTPUT_VARIABLE size)
if(NOT code STREQUAL "0" OR NOT size STREQUAL "PNG ${host_w} ${host_h}")
  message(FATAL_ERROR "${picture} is '${size}', not a PNG of ${host_w} x ${host_h}")
endif()
# The probe's rectangle is inset by 10 pixels in its window, which fills the plug-in window.
math(EXPR inside_x "${left} + ${view_w} / 2")
math(EXPR inside_y "${top} + ${view_h} / 2")
math(EXPR edge_x "${left} + 4")
math(EXPR edge_y "${top} + 4")
execute_process(COMMAND convert ${picture} -format "%[hex:p{${inside_x},${inside_y}}] %[hex:p{${edge_x},${edge_y}}] %[hex:p{2,2}]" info:
  RESULT_VARIABLE code OUTPUT_VARIABLE colours)
message("colours inside the rectangle, at its window's edge and in the host's strip: ${colours}")
if(NOT code STREQUAL "0" OR NOT colours MATCHES "^3366CC FFFFFF ")
  message(FATAL_ERROR "the picture does not show the probe's rectangle (3366CC) in its white window: ${colours}")
endif()
if(colours MATCHES " 3366CC$")
  message(FATAL_ERROR "the host's strip shows the probe's colour")
endif()
