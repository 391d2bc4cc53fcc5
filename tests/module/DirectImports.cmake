# A module's directly imported ordinals of the host's extension library must not include the
# toolbox (ordinals 8000 to 8199): those are bound at their first call, so that a module that
# never shows its views loads in a host without them. Run with -DOBJDUMP=... -DMODULE=...
# [-DEXPECT_DELAYED=1: the module calls the toolbox, through its delay-loaded import].
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed")
endif()
# The import table's block of CorvExt.dll: from its name to the next library's.
string(FIND "${dump}" "DLL Name: CorvExt.dll" at)
if(at LESS 0)
  message(FATAL_ERROR "${MODULE} imports nothing of CorvExt.dll")
endif()
string(SUBSTRING "${dump}" ${at} -1 corvext)
string(SUBSTRING "${corvext}" 10 -1 rest)
string(FIND "${rest}" "DLL Name:" next)
if(next GREATER 0)
  string(SUBSTRING "${corvext}" 0 ${next} corvext)
endif()
string(REGEX MATCHALL "\n[ \t]+[0-9a-f]+[ \t]+(8[01][0-9][0-9])[ \t]*<none>" toolbox "${corvext}")
list(LENGTH toolbox count)
if(count GREATER 0)
  message(FATAL_ERROR "${MODULE} imports ${count} toolbox ordinals of CorvExt.dll directly")
endif()
execute_process(COMMAND ${OBJDUMP} -t ${MODULE} OUTPUT_VARIABLE symbols)
if(EXPECT_DELAYED AND NOT symbols MATCHES "__DELAY_IMPORT_DESCRIPTOR_[^\n]*toolbox")
  message(FATAL_ERROR "${MODULE} has no delay-loaded toolbox import")
endif()
message(STATUS "${MODULE}: no toolbox ordinal imported directly")
