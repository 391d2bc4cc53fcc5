# pihost render writes the format OUT's extension names, with the samples --bit-depth asks for:
# each file is read back by compare (raw included) and its first bytes are the format's own. A
# FLAC input rendered to a .wav gets WAV data, to a name without an extension FLAC data; an
# extension or a bit depth the format cannot take is a usage error that writes nothing.
#
#   -DPIHOST=<native pihost> -DMODULE=<module> -DTYPE=<an offline type> -DIN=<a 16-bit WAV file>
#   -DOUT=<folder> -DPROBE_CONFIG=<a pass-through probe> -DWINE=ON (render through pihost.exe)
#   -DREQUIRE=<file>  skip (prints "SKIPPED") when it does not exist
cmake_policy(SET CMP0007 NEW)
if(DEFINED REQUIRE AND NOT EXISTS "${REQUIRE}")
  message("SKIPPED: ${REQUIRE} has not been built")
  return()
endif()
set(ENV{WRAPPER_PROBE_CONFIG} "${PROBE_CONFIG}")
set(wine)
set(tag native)
if(WINE)
  set(wine --wine)
  set(tag wine)
endif()
file(MAKE_DIRECTORY ${OUT})

function(render in out expectExit)
  execute_process(COMMAND ${PIHOST} render ${wine} ${MODULE} ${TYPE} ${in} ${out} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT code STREQUAL "${expectExit}")
    message(FATAL_ERROR "render ${in} ${out} ${ARGN}: exit ${code}, not ${expectExit}\n${stdout}${stderr}")
  endif()
  set(rendered "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

function(expect_magic file magic)
  if(magic STREQUAL "raw")
    file(SIZE ${file} size)
    if(NOT size EQUAL 882000)
      message(FATAL_ERROR "${file} has ${size} bytes, not the 220500 float samples of the input")
    endif()
    return()
  endif()
  file(READ ${file} head LIMIT 4 HEX)
  if(NOT head STREQUAL "${magic}")
    message(FATAL_ERROR "${file} starts with ${head}, not ${magic}")
  endif()
endfunction()

function(compare a b tolerance)
  execute_process(COMMAND ${PIHOST} compare ${a} ${b} --tolerance ${tolerance} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "compare ${a} ${b}: exit ${code}\n${stdout}${stderr}")
  endif()
  if(NOT stdout MATCHES "^compared 220500 frames")
    message(FATAL_ERROR "compare ${a} ${b} read another length:\n${stdout}")
  endif()
endfunction()

# extension | --bit-depth | first bytes | the summary's format | the difference read back
set(cases
  "wav||52494646|wav Signed 16 bit PCM|0"
  "WAV|24|52494646|wav Signed 24 bit PCM|0"
  "wav|32f|52494646|wav 32 bit float|0"
  "aiff||464f524d|aiff Signed 16 bit PCM|0"
  "aif|24|464f524d|aiff Signed 24 bit PCM|0"
  "flac||664c6143|flac Signed 16 bit PCM|0"
  "flac|24|664c6143|flac Signed 24 bit PCM|0"
  "ogg||4f676753|oga Vorbis|0.5"
  "f32||raw|raw 32-bit float|0"
  "f32|32f|raw|raw 32-bit float|0")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 ext)
  list(GET case 1 depth)
  list(GET case 2 magic)
  list(GET case 3 format)
  list(GET case 4 tolerance)
  set(out ${OUT}/${tag}-out${depth}.${ext})
  file(REMOVE ${out})
  set(depthArgs)
  if(NOT depth STREQUAL "")
    set(depthArgs --bit-depth ${depth})
  endif()
  render(${IN} ${out} 0 ${depthArgs})
  if(NOT rendered MATCHES "output +[^\n]*${tag}-out${depth}[.]${ext}: 1 channel[(]s[)], ${format}, 220500 frames")
    message(FATAL_ERROR "the summary of ${out} does not name ${format}:\n${rendered}")
  endif()
  expect_magic(${out} ${magic})
  compare(${IN} ${out} ${tolerance})
endforeach()

# A raw file against a raw file takes --channels; without it compare cannot read them.
compare(${OUT}/${tag}-out.f32 ${OUT}/${tag}-out32f.f32 0 --channels 1)
execute_process(COMMAND ${PIHOST} compare ${OUT}/${tag}-out.f32 ${OUT}/${tag}-out32f.f32 RESULT_VARIABLE code
  ERROR_VARIABLE stderr OUTPUT_QUIET)
if(NOT code STREQUAL "2" OR NOT stderr MATCHES "two raw files need --channels")
  message(FATAL_ERROR "compare of two raw files without --channels: exit ${code}\n${stderr}")
endif()

# A FLAC input to a WAV file, and to an AIFF file of float samples (its own samples are 16-bit).
render(${OUT}/${tag}-out.flac ${OUT}/${tag}-from-flac.wav 0)
expect_magic(${OUT}/${tag}-from-flac.wav 52494646)
compare(${IN} ${OUT}/${tag}-from-flac.wav 0)
render(${OUT}/${tag}-out32f.wav ${OUT}/${tag}-from-float.aiff 0)
if(NOT rendered MATCHES "aiff 32 bit float")
  message(FATAL_ERROR "a float input did not make a float AIFF file:\n${rendered}")
endif()

# A name without an extension (a device, a FIFO) gets IN's format.
render(${OUT}/${tag}-out.flac ${OUT}/${tag}-no-extension 0)
expect_magic(${OUT}/${tag}-no-extension 664c6143)

# Refused before anything is rendered or written.
foreach(case "mp3||cannot tell the format of .*[.]mp3 from its extension: name it [.]wav, [.]aiff or [.]aif, [.]flac, [.]ogg"
             "out||cannot tell the format"
             "ogg|16|Vorbis [(][.]ogg[)] has no bit depth" "flac|32f|FLAC holds 16- or 24-bit samples"
             "f32|24|a raw file [(][.]f32[)] holds 32-bit float samples")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 ext)
  list(GET case 1 depth)
  list(GET case 2 message)
  set(out ${OUT}/${tag}-refused.${ext})
  file(REMOVE ${out})
  set(depthArgs)
  if(NOT depth STREQUAL "")
    set(depthArgs --bit-depth ${depth})
  endif()
  render(${IN} ${out} 2 ${depthArgs})
  if(NOT rendered MATCHES "pihost: ${message}")
    message(FATAL_ERROR "${out} ${depth}: not refused with '${message}':\n${rendered}")
  endif()
  if(EXISTS ${out})
    message(FATAL_ERROR "${out} was written")
  endif()
endforeach()
message("formats: all written, read back and refused as expected")
