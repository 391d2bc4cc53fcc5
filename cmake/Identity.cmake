# The module's identity, set at build time from one file (WRAPPER_IDENTITY, by default
# plugin/identity/larksong.cmake). Checks its settings and makes what the tree takes it from:
#
#   identity/ModuleIdentity.h     names, codes, core lib file name and parameter names (the
#                                 INTERFACE library wrapper_identity puts it on the include path)
#   identity/ControlRecords.inc   the identity's control records, or none
#   identity/pagetables.src       the page-layout source with the identity's codes filled in
#                                 (WRAPPER_IDENTITY_PAGE_SOURCE)
#   identity/pagetable.xml        (at build time) the page-table document (WRAPPER_PAGETABLE_XML)
#   identity/identity.env         the codes and the core lib as KEY=VALUE lines (for the Makefile)
#
# The settings stay visible to the rest of the build (WRAPPER_TYPE_STEREO, WRAPPER_CORE_LIB, ...).
include_guard(GLOBAL)

set(WRAPPER_IDENTITY_DEFAULT "${PROJECT_SOURCE_DIR}/plugin/identity/larksong.cmake")
set(WRAPPER_IDENTITY "${WRAPPER_IDENTITY_DEFAULT}" CACHE FILEPATH "The module's identity file (names, codes, core lib, controls, page layout)")
get_filename_component(WRAPPER_IDENTITY "${WRAPPER_IDENTITY}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
if(NOT EXISTS "${WRAPPER_IDENTITY}")
  message(FATAL_ERROR "WRAPPER_IDENTITY: no identity file ${WRAPPER_IDENTITY}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${WRAPPER_IDENTITY}")

foreach(var WRAPPER_MANUFACTURER_NAME WRAPPER_MANUFACTURER_SHORT_NAME WRAPPER_MANUFACTURER_ID WRAPPER_PRODUCT_NAME
    WRAPPER_PRODUCT_ID WRAPPER_TYPE_MONO WRAPPER_TYPE_STEREO WRAPPER_TYPE_OFFLINE WRAPPER_CORE_LIB
    WRAPPER_PARAMETER_NAMES WRAPPER_CONTROL_RECORDS WRAPPER_PAGE_LAYOUT)
  unset(${var})
endforeach()
include("${WRAPPER_IDENTITY}")

# Everything that can be checked without running the effect, the page layout's slots against the
# parameter count included (cmake/IdentityChecks.cmake). Running the effect named by the identity
# against its parameter names is the target check-identity (cmake/CheckIdentity.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/IdentityChecks.cmake")
wrapper_check_identity_settings("${PROJECT_SOURCE_DIR}")

set(ID_PARAMETER_NAMES "")
foreach(name IN LISTS WRAPPER_PARAMETER_NAMES)
  if(NOT ID_PARAMETER_NAMES STREQUAL "")
    string(APPEND ID_PARAMETER_NAMES ", ")
  endif()
  string(APPEND ID_PARAMETER_NAMES "\"${name}\"")
endforeach()

set(_dir "${PROJECT_BINARY_DIR}/identity")
set(ID_MANUFACTURER_NAME "${WRAPPER_MANUFACTURER_NAME}")
set(ID_MANUFACTURER_SHORT_NAME "${WRAPPER_MANUFACTURER_SHORT_NAME}")
set(ID_MANUFACTURER_ID "${WRAPPER_MANUFACTURER_ID}")
set(ID_PRODUCT_NAME "${WRAPPER_PRODUCT_NAME}")
set(ID_PRODUCT_ID "${WRAPPER_PRODUCT_ID}")
set(ID_TYPE_MONO "${WRAPPER_TYPE_MONO}")
set(ID_TYPE_STEREO "${WRAPPER_TYPE_STEREO}")
set(ID_TYPE_OFFLINE "${WRAPPER_TYPE_OFFLINE}")
set(ID_CORE_LIB "${WRAPPER_CORE_LIB}")
get_filename_component(WRAPPER_IDENTITY_FILE_NAME "${WRAPPER_IDENTITY}" NAME)
if(WRAPPER_CONTROL_RECORDS STREQUAL "")
  set(ID_HAS_CONTROL_RECORDS false)
  file(CONFIGURE OUTPUT "${_dir}/ControlRecords.inc" CONTENT "// ${WRAPPER_IDENTITY_FILE_NAME} gives no control records.\n")
else()
  set(ID_HAS_CONTROL_RECORDS true)
  configure_file("${WRAPPER_CONTROL_RECORDS}" "${_dir}/ControlRecords.inc" COPYONLY)
endif()
configure_file("${PROJECT_SOURCE_DIR}/plugin/identity/ModuleIdentity.h.in" "${_dir}/ModuleIdentity.h" @ONLY)
configure_file("${WRAPPER_PAGE_LAYOUT}" "${_dir}/pagetables.src" @ONLY)
set(WRAPPER_IDENTITY_PAGE_SOURCE "${_dir}/pagetables.src")
# The page-table document, written at build time by tools/mkpagexml (plugin/CMakeLists.txt).
set(WRAPPER_PAGETABLE_XML "${_dir}/pagetable.xml")

# The codes for scripts and the Makefile's demo, one KEY=VALUE a line.
file(CONFIGURE OUTPUT "${_dir}/identity.env" CONTENT "WRAPPER_MANUFACTURER_ID=${WRAPPER_MANUFACTURER_ID}
WRAPPER_PRODUCT_ID=${WRAPPER_PRODUCT_ID}
WRAPPER_TYPE_MONO=${WRAPPER_TYPE_MONO}
WRAPPER_TYPE_STEREO=${WRAPPER_TYPE_STEREO}
WRAPPER_TYPE_OFFLINE=${WRAPPER_TYPE_OFFLINE}
WRAPPER_CORE_LIB=${WRAPPER_CORE_LIB}
")

# The core lib's file name split as CMake's target properties take it.
get_filename_component(WRAPPER_CORE_LIB_BASE "${WRAPPER_CORE_LIB}" NAME_WLE)
get_filename_component(WRAPPER_CORE_LIB_SUFFIX "${WRAPPER_CORE_LIB}" LAST_EXT)

add_library(wrapper_identity INTERFACE)
target_include_directories(wrapper_identity INTERFACE "${PROJECT_BINARY_DIR}")
