# Runs the command-line host (through the emulator on the cross build) and checks its exit code
# and output, for the CTests that must see a particular exit code.
#
#   -DPIHOST=<program> -DEMULATOR=<emulator or empty> -DARGS=<arguments separated by |>
#   -DEXIT=<expected exit code> -DMATCH=<regular expression the output must match>
#   -DNO_STDOUT=ON            nothing may be printed on standard output
#   -DCORRUPT_FROM=<file> -DCORRUPT_TO=<file>   first copy a file and append bytes to the copy
if(DEFINED CORRUPT_FROM)
  file(COPY_FILE "${CORRUPT_FROM}" "${CORRUPT_TO}")
  file(APPEND "${CORRUPT_TO}" "trailing garbage")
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
