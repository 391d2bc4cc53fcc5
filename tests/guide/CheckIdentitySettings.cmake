# cmake -DWRAPPER_IDENTITY=FILE -DSOURCE_DIR=DIR -P CheckIdentitySettings.cmake
# Reads an identity file and runs the configure-time checks on it, as the build does.
include("${WRAPPER_IDENTITY}")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/IdentityChecks.cmake")
wrapper_check_identity_settings("${SOURCE_DIR}")
message(STATUS "identity accepted: ${WRAPPER_IDENTITY}")
