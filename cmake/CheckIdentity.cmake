# The target check-identity: runs the effect an identity names and compares its parameters with
# the identity's WRAPPER_PARAMETER_NAMES. It fails, listing every difference (index, the
# identity's name, the effect's name), when the count or a name differs.
#
#   cmake -DWRAPPER_IDENTITY=FILE -DEFFECT=PATH -DINSPECT=COMMAND [-DWINE_PATH=ON] -P CheckIdentity.cmake
#
# INSPECT is the command that prints what a host sees of the effect as one JSON document
# ("pihost inspect --json"), its words separated by "|"; the effect's path is added as its last
# word (as a Windows path "Z:..." with WINE_PATH, for pihost.exe under Wine). An empty EFFECT
# fails with what to set.
if(EFFECT STREQUAL "")
  message(FATAL_ERROR "check-identity: no effect to check. Set WRAPPER_CORE_LIB_FILE to the path of the effect "
    "the module is to load (cmake -DWRAPPER_CORE_LIB_FILE=PATH), or build the demo effect as the core lib "
    "(-DWRAPPER_DEMO_AS_CORE_LIB=ON).")
endif()
get_filename_component(EFFECT "${EFFECT}" ABSOLUTE)
if(NOT EXISTS "${EFFECT}" OR IS_DIRECTORY "${EFFECT}")
  message(FATAL_ERROR "check-identity: no effect file ${EFFECT} (WRAPPER_CORE_LIB_FILE)")
endif()

unset(WRAPPER_PARAMETER_NAMES)
unset(WRAPPER_CORE_LIB)
include("${WRAPPER_IDENTITY}")

get_filename_component(name "${EFFECT}" NAME)
if(NOT name STREQUAL WRAPPER_CORE_LIB)
  message(WARNING "check-identity: the effect's file name \"${name}\" is not the identity's core lib \"${WRAPPER_CORE_LIB}\": "
    "ship it as \"${WRAPPER_CORE_LIB}\", the name the module loads it by")
endif()

set(path "${EFFECT}")
if(WINE_PATH)
  set(path "Z:${EFFECT}")
endif()
string(REPLACE "|" ";" command "${INSPECT}")
execute_process(COMMAND ${command} "${path}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The document is the line that starts it; anything else the command printed is left aside.
string(REGEX MATCH "{\"command\":\"inspect\"[^\n]*" json "${out}")
if(NOT code EQUAL 0 OR json STREQUAL "")
  message(FATAL_ERROR "check-identity: inspecting ${EFFECT} failed (exit ${code}):\n${out}${err}")
endif()
string(JSON count ERROR_VARIABLE jsonError LENGTH "${json}" parameters)
if(jsonError)
  message(FATAL_ERROR "check-identity: what inspect printed of ${EFFECT} has no parameter list (${jsonError}):\n${json}")
endif()

list(LENGTH WRAPPER_PARAMETER_NAMES expected)
set(differences "")
if(NOT count EQUAL expected)
  list(APPEND differences "the effect has ${count} parameters, the identity names ${expected}")
endif()
set(top ${count})
if(expected GREATER top)
  set(top ${expected})
endif()
set(index 0)
while(index LESS top)
  set(mine "(none)")
  set(theirs "(none)")
  if(index LESS expected)
    list(GET WRAPPER_PARAMETER_NAMES ${index} mine)
    set(mine "\"${mine}\"")
  endif()
  if(index LESS count)
    string(JSON theirs GET "${json}" parameters ${index} name)
    # A blank name is " " in an identity.
    if(theirs STREQUAL "")
      set(theirs " ")
    endif()
    set(theirs "\"${theirs}\"")
  endif()
  if(NOT mine STREQUAL theirs)
    list(APPEND differences "parameter ${index}: identity ${mine}, effect ${theirs}")
  endif()
  math(EXPR index "${index} + 1")
endwhile()

if(differences)
  list(JOIN differences "\n  " differences)
  message(FATAL_ERROR "check-identity: ${EFFECT} does not match ${WRAPPER_IDENTITY}:\n  ${differences}\n"
    "Set WRAPPER_PARAMETER_NAMES to the effect's names (pihost new-identity writes them).")
endif()
message(STATUS "check-identity: ${EFFECT} matches ${WRAPPER_IDENTITY}: ${count} parameters, every name the same")
