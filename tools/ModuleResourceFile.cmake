# wrapper_add_module_resource_file(<module target> [SOURCE <resource source>])
#
# Builds the module's resource file with mkrsr and places it beside the module as the module
# file's full name followed by ".rsr" (for example bin/wrapper.dll.rsr). The source defaults to
# the identity's page layout with its codes filled in (WRAPPER_IDENTITY_PAGE_SOURCE, made by
# cmake/Identity.cmake from plugin/resources/pagetables.src.in). The copy is made by the target <module target>_resource_file,
# which is part of ALL and depends on the module; a program that needs the resource file at run
# time can depend on it as well.
#
# Include this file before calling the function; it may be included more than once.
include_guard(GLOBAL)

set(WRAPPER_RESOURCE_SOURCE_DEFAULT "${WRAPPER_IDENTITY_PAGE_SOURCE}"
    CACHE INTERNAL "Default source of the module resource file")

function(wrapper_add_module_resource_file target)
  cmake_parse_arguments(R "" "SOURCE" "" ${ARGN})
  if(NOT R_SOURCE)
    set(R_SOURCE "${WRAPPER_RESOURCE_SOURCE_DEFAULT}")
  endif()
  get_filename_component(R_SOURCE "${R_SOURCE}" ABSOLUTE)
  set(built "${CMAKE_CURRENT_BINARY_DIR}/${target}.rsr")
  # mkrsr is a program of this build; on a cross build CMake runs it through the emulator.
  add_custom_command(OUTPUT "${built}"
    COMMAND mkrsr "${R_SOURCE}" "${built}"
    DEPENDS mkrsr "${R_SOURCE}"
    COMMENT "Resource file of ${target}"
    VERBATIM)
  # The module's file name is known only at build time, so the copy beside it is made by a target.
  add_custom_target(${target}_resource_file ALL
    COMMAND "${CMAKE_COMMAND}" -E make_directory "$<TARGET_FILE_DIR:${target}>"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${built}" "$<TARGET_FILE:${target}>.rsr"
    DEPENDS "${built}"
    VERBATIM)
endfunction()
