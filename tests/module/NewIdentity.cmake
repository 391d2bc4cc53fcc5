# pihost new-identity on the demo effect: the identity it writes names the effect's parameters as
# the shipped identity does and the effect's file as the core lib, a second run leaves the files
# alone without --force, and the tree configures with it (configure only, in a scratch folder).
#
#   -DPIHOST=<program> -DEMULATOR=<emulator or empty> -DEFFECT=<the demo effect's library>
#   -DOUT=<scratch folder> -DSOURCE=<the source tree> -DSHIPPED=<the shipped identity file>
file(REMOVE_RECURSE "${OUT}")
set(identity "${OUT}/identity")

execute_process(COMMAND ${EMULATOR} ${PIHOST} new-identity ${EFFECT} --out ${identity}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("--- new-identity: exit code ${code}\n${out}${err}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "new-identity failed")
endif()
if(NOT out MATCHES "wrote [^\n]*identity[/\\\\]identity.cmake\n.*wrote [^\n]*pagetables.src.in\n.*--target wrapper wrapper_resource_file pihost\n")
  message(FATAL_ERROR "new-identity does not say what it wrote and what to build")
endif()

# What the identity file sets, against the shipped identity.
function(read_identity file prefix)
  include("${file}")
  foreach(var WRAPPER_PARAMETER_NAMES WRAPPER_CORE_LIB WRAPPER_CONTROL_RECORDS WRAPPER_PAGE_LAYOUT)
    set(${prefix}_${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()
read_identity("${SHIPPED}" shipped)
read_identity("${identity}/identity.cmake" written)
if(NOT written_WRAPPER_PARAMETER_NAMES STREQUAL shipped_WRAPPER_PARAMETER_NAMES)
  message(FATAL_ERROR "parameter names '${written_WRAPPER_PARAMETER_NAMES}', not '${shipped_WRAPPER_PARAMETER_NAMES}'")
endif()
get_filename_component(effect_name "${EFFECT}" NAME)
if(NOT written_WRAPPER_CORE_LIB STREQUAL effect_name)
  message(FATAL_ERROR "core lib '${written_WRAPPER_CORE_LIB}', not '${effect_name}'")
endif()
if(NOT written_WRAPPER_CONTROL_RECORDS STREQUAL "" OR NOT EXISTS "${written_WRAPPER_PAGE_LAYOUT}")
  message(FATAL_ERROR "control records '${written_WRAPPER_CONTROL_RECORDS}', page layout '${written_WRAPPER_PAGE_LAYOUT}'")
endif()

# A second run without --force changes nothing and says so.
file(READ "${identity}/identity.cmake" before)
file(WRITE "${identity}/identity.cmake" "# the user's own\n${before}")
execute_process(COMMAND ${EMULATOR} ${PIHOST} new-identity ${EFFECT} --out ${identity}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("--- again: exit code ${code}\n${out}${err}")
file(READ "${identity}/identity.cmake" after)
if(NOT code STREQUAL "4" OR NOT err MATCHES "identity.cmake exists; give --force" OR NOT after STREQUAL "# the user's own\n${before}")
  message(FATAL_ERROR "a second run without --force replaced the identity or did not refuse")
endif()
execute_process(COMMAND ${EMULATOR} ${PIHOST} new-identity ${EFFECT} --out ${identity} --force
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${identity}/identity.cmake" after)
if(NOT code STREQUAL "0" OR NOT after STREQUAL before)
  message(FATAL_ERROR "--force did not write the identity again (exit code ${code}): ${err}")
endif()

# The tree configures with it (natively: the identity's checks are the same in both builds).
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${OUT}/build -DWRAPPER_IDENTITY=${identity}/identity.cmake
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "the tree does not configure with the written identity:\n${out}${err}")
endif()
message("--- configured in ${OUT}/build")
