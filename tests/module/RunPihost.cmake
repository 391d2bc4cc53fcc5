# Runs the command-line host (through the emulator on the cross build) and checks its exit code
# and output, for the CTests that must see a particular exit code.
#
#   -DPIHOST=<program> -DEMULATOR=<emulator or empty> -DARGS=<arguments separated by |>
#   -DEXIT=<expected exit code> -DMATCH=<regular expression the output must match>
#   -DNO_STDOUT=ON            nothing may be printed on standard output
#   -DCORRUPT_FROM=<file> -DCORRUPT_TO=<file>   first copy a file and append bytes to the copy
#   -DCHANGE_BYTE=<offset>    with those two: set that byte of the copy to 0xFF instead
#   -DPROBE_CONFIG=<text>     WRAPPER_PROBE_CONFIG for the probe standing in for the core lib
#   -DSEARCH_PATH=<folders>   LD_LIBRARY_PATH for the run
#   -DREQUIRE=<file>          skip the test (prints "SKIPPED") when the file does not exist
#   -DBEFORE=<arguments separated by |>  a pihost run that must succeed first (a fixture file)
#   -DTHEN=<arguments separated by |>    a pihost run that must succeed after (a comparison)
#   -DTHEN_PIHOST=<program>   the program of THEN (default PIHOST, without the emulator)
#   -DTHEN_EXIT=<code>        the exit code THEN must give instead (a comparison that must fail)
if(DEFINED REQUIRE AND NOT EXISTS "${REQUIRE}")
  message("SKIPPED: ${REQUIRE} has not been built")
  return()
endif()
if(DEFINED PROBE_CONFIG)
  set(ENV{WRAPPER_PROBE_CONFIG} "${PROBE_CONFIG}")
endif()
if(DEFINED SEARCH_PATH)
  set(ENV{LD_LIBRARY_PATH} "${SEARCH_PATH}")
endif()
if(DEFINED BEFORE)
  string(REPLACE "|" ";" before "${BEFORE}")
  execute_process(COMMAND ${EMULATOR} ${PIHOST} ${before} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "the run before failed (${code}): ${out}${err}")
  endif()
endif()
if(DEFINED CORRUPT_FROM)
  file(COPY_FILE "${CORRUPT_FROM}" "${CORRUPT_TO}")
  if(DEFINED CHANGE_BYTE)
    # CMake writes no NUL bytes, so the byte is written in place by dd.
    execute_process(COMMAND sh -c "printf '\\377' | dd of='${CORRUPT_TO}' bs=1 seek=${CHANGE_BYTE} conv=notrunc 2>/dev/null"
      RESULT_VARIABLE changed)
    if(NOT changed STREQUAL "0")
      message(FATAL_ERROR "could not change byte ${CHANGE_BYTE} of ${CORRUPT_TO}")
    endif()
  else()
    file(APPEND "${CORRUPT_TO}" "trailing garbage")
  endif()
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PIHOST} ${args}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("exit code ${code}\n--- stdout\n${out}--- stderr\n${err}")
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "expected exit code ${EXIT}, got ${code}")
endif()
if(NOT "${out}${err}" MATCHES "${MATCH}")
  message(FATAL_ERROR "the output does not match: ${MATCH}")
endif()
if(NO_STDOUT AND NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on standard output")
endif()
if(DEFINED THEN)
  if(NOT DEFINED THEN_PIHOST)
    set(THEN_PIHOST ${EMULATOR} ${PIHOST})
  endif()
  string(REPLACE "|" ";" then "${THEN}")
  execute_process(COMMAND ${THEN_PIHOST} ${then} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("--- then: exit code ${code}\n${out}${err}")
  if(NOT DEFINED THEN_EXIT)
    set(THEN_EXIT 0)
  endif()
  if(NOT code STREQUAL "${THEN_EXIT}")
    message(FATAL_ERROR "the run after gave exit code ${code}, not ${THEN_EXIT}")
  endif()
endif()
