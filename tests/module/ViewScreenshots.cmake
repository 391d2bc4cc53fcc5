# `pihost view` on the views module: a picture of the dialog as drawn, and one after a drag of the
# slider's knob from the middle to the top. Both PNGs must have the dialog's size (from their
# header), the drag must change the picture, and the printed automation must show the gain it set.
#
#   -DPIHOST=<program> -DMODULE=<views module> -DOUT=<folder> -DWIDTH=<w> -DHEIGHT=<h>
function(run_view png)
  execute_process(COMMAND ${PIHOST} view ${MODULE} VIWa --screenshot ${png} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "pihost view ${ARGN} failed (${code}): ${out}${err}")
  endif()
  # The PNG signature, then the header chunk: length, "IHDR", width and height (big-endian).
  file(READ ${png} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 32 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a0000000d49484452" OR NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT)
    message(FATAL_ERROR "${png} is no PNG of ${WIDTH} x ${HEIGHT}: ${header} (${width} x ${height})")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_view(${OUT}/view-still.png)
if(NOT out MATCHES "pixels +0 of [0-9]+ changed by the inputs\n.*automation  none\n")
  message(FATAL_ERROR "without inputs something changed:\n${out}")
endif()
run_view(${OUT}/view-dragged.png --drag 32,110:32,30)
if(NOT out MATCHES "input +drag +32,110 to 32,30\npixels +[1-9][0-9]* of [0-9]+ changed by the inputs\n.*automation  control 2 Gain  2147483647  24.0\n")
  message(FATAL_ERROR "the drag changed nothing:\n${out}")
endif()
file(SHA256 ${OUT}/view-still.png still)
file(SHA256 ${OUT}/view-dragged.png dragged)
if(still STREQUAL dragged)
  message(FATAL_ERROR "the drag left the picture as it was")
endif()
message("${out}")
