# check-identity's comparison (cmake/CheckIdentity.cmake) against the shipped identity, each case
# an effect whose inspection document is written here and printed by "cmake -E cat": the same
# names (a blank name given as ""), one name changed, one parameter too many, an inspection that
# fails, and no effect or a missing one.
#   cmake -DSOURCE_DIR=DIR -DOUT=DIR -P CheckIdentityTest.cmake
set(identity "${SOURCE_DIR}/plugin/identity/larksong.cmake")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
# cat prints the effect file after the document; it is empty.
file(WRITE "${OUT}/QEL larkSong.dll" "")

include("${CMAKE_CURRENT_LIST_DIR}/JudgeCase.cmake")
set(failures 0)
# check(NAME EXIT EFFECT INSPECT EXPECT_REGEX [NAMES]): with NAMES (the effect's parameter names,
# separated by "|"), INSPECT is replaced by a cat of a document listing them.
function(check name exit effect inspect expect)
  if(ARGC GREATER 5)
    set(parameters "")
    set(index 0)
    string(REPLACE "|" ";" list "${ARGV5}")
    foreach(parameter IN LISTS list)
      if(index GREATER 0)
        string(APPEND parameters ",")
      endif()
      string(APPEND parameters "{\"index\":${index},\"name\":\"${parameter}\",\"label\":\"\",\"displays\":[]}")
      math(EXPR index "${index} + 1")
    endforeach()
    file(WRITE "${OUT}/${name}.json" "note: a line before the document\n{\"command\":\"inspect\",\"parameters\":[${parameters}],\"programs\":[]}\n")
    set(inspect "${CMAKE_COMMAND}|-E|cat|${OUT}/${name}.json")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DWRAPPER_IDENTITY=${identity}" "-DEFFECT=${effect}" "-DINSPECT=${inspect}"
    -P "${SOURCE_DIR}/cmake/CheckIdentity.cmake" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  judge_case(${name} ${exit} "${code}" "${out}" "${expect}")
endfunction()

set(effect "${OUT}/QEL larkSong.dll")
set(names "Process||Ratio||Time|Compression|Output|||||")
check(same 0 "${effect}" "" "matches .*: 12 parameters, every name the same" "${names}")
check(renamed 1 "${effect}" "" "larksong[.]cmake: parameter 0: identity \"Process\", effect \"Attack\" Set WRAPPER_PARAMETER_NAMES"
  "Attack||Ratio||Time|Compression|Output|||||")
check(one_more 1 "${effect}" ""
  "the effect has 13 parameters, the identity names 12 parameter 12: identity [(]none[)], effect \"Extra\" Set" "${names}|Extra")
check(blank_named 1 "${effect}" "" "larksong[.]cmake: parameter 11: identity \" \", effect \"Mix\" Set"
  "Process||Ratio||Time|Compression|Output|||||Mix")
check(inspect_fails 1 "${effect}" "${CMAKE_COMMAND}|-E|false" "inspecting .*QEL larkSong[.]dll failed [(]exit 1[)]")
check(no_effect 1 "" "${CMAKE_COMMAND}|-E|false" "no effect to check[.] Set WRAPPER_CORE_LIB_FILE")
check(missing_effect 1 "${OUT}/none.dll" "${CMAKE_COMMAND}|-E|false" "no effect file .*/none[.]dll")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check-identity cases failed")
endif()
