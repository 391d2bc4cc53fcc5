# The configure-time checks of an identity, each case an identity file made from the shipped one
# with a few settings changed: what is accepted, and what is refused with the setting, or the page
# layout's file, line and slot, named.
#   cmake -DSOURCE_DIR=DIR -DOUT=DIR -P IdentityChecksTest.cmake
set(base "${SOURCE_DIR}/plugin/identity/larksong.cmake")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

# A small layout for twelve parameters (the last control is 13): line 4 names the last parameter
# and the last control, decimal and hexadecimal; line 5 one past each. Slots in comments and in
# resource blocks are no slots.
file(WRITE "${OUT}/layout.src" [=[
pagetables 128 "@WRAPPER_TYPE_MONO@"   # p99
surface SfA1
    table 4
        page bypass p11 13 0x0D
        page - p12 14 0x0E
end
resource thng 128
    be32 99  # page p99
end
]=])

include("${CMAKE_CURRENT_LIST_DIR}/JudgeCase.cmake")
set(failures 0)
# check(NAME EXIT EXTRA_SETTINGS EXPECT_REGEX [FORBID_REGEX])
function(check name exit settings expect)
  file(READ "${base}" text)
  # The copy lives elsewhere: its relative paths are taken from the shipped file's folder.
  string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${SOURCE_DIR}/plugin/identity" text "${text}")
  file(WRITE "${OUT}/${name}.cmake" "${text}\n${settings}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DWRAPPER_IDENTITY=${OUT}/${name}.cmake" "-DSOURCE_DIR=${SOURCE_DIR}"
    -P "${CMAKE_CURRENT_LIST_DIR}/CheckIdentitySettings.cmake"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(ARGC GREATER 4)
    judge_case(${name} ${exit} "${code}" "${out}" "${expect}" "${ARGV4}")
  else()
    judge_case(${name} ${exit} "${code}" "${out}" "${expect}")
  endif()
endfunction()

check(shipped 0 "" "identity accepted")
check(second 0 "include(${SOURCE_DIR}/tests/identity/other.cmake)" "identity accepted")
check(short_code 1 "set(WRAPPER_PRODUCT_ID QLS)" "WRAPPER_PRODUCT_ID \"QLS\" is not a four-character code")
check(unprintable_code 1 "set(WRAPPER_TYPE_OFFLINE \"LSG\\t\")" "WRAPPER_TYPE_OFFLINE \"LSG \" is not a four-character code")
check(same_types 1 "set(WRAPPER_TYPE_STEREO LSGm)" "the three type codes must differ [(]LSGm, LSGm, LSGa[)]")
check(core_lib_path 1 "set(WRAPPER_CORE_LIB \"lib/QEL larkSong.dll\")" "WRAPPER_CORE_LIB \"lib/QEL larkSong.dll\" must be a bare file name")
check(name_quote 1 "set(WRAPPER_PARAMETER_NAMES Process \" \" \"Ra\\\"tio\")"
  "WRAPPER_PARAMETER_NAMES item 2 \"Ra\"tio\" may not contain quotes")
check(no_names 1 "set(WRAPPER_PARAMETER_NAMES \"\")" "WRAPPER_PARAMETER_NAMES is empty")
check(no_layout 1 "set(WRAPPER_PAGE_LAYOUT ${OUT}/none.src)" "WRAPPER_PAGE_LAYOUT: no file .*/none[.]src")
# The shipped layout names parameters up to 11; with three names its first slot past them is the
# "p4" of the first page of SfA1.
check(layout_past_names 1 "set(WRAPPER_PARAMETER_NAMES a b c)"
  "pagetables[.]src[.]in:[0-9]+: slot 4 \"p4\" names effect parameter 4, but the identity has 3 [(]WRAPPER_PARAMETER_NAMES: parameters 0 to 2[)]")
check(layout_last_fit 1 "set(WRAPPER_PAGE_LAYOUT ${OUT}/layout.src)"
  "layout[.]src:5: slot 2 \"p12\" names effect parameter 12, but the identity has 12.*layout[.]src:5: slot 3 \"14\" names control 14, beyond the last control 13.*layout[.]src:5: slot 4 \"0x0E\" names control 14,"
  "layout[.]src:[1-46-9]:|p99")
check(layout_fits_more 0 "set(WRAPPER_PAGE_LAYOUT ${OUT}/layout.src)\nlist(APPEND WRAPPER_PARAMETER_NAMES x)" "identity accepted")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} identity check cases failed")
endif()
