# The identity of the shipped module: who makes it, what it and its three types are called and
# coded as, the core lib it hosts, and how that effect's parameters are presented. The build reads
# this file by default; the cache variable WRAPPER_IDENTITY names another one with the same
# settings (cmake/Identity.cmake checks them and writes identity/ModuleIdentity.h).

set(WRAPPER_MANUFACTURER_NAME "QELsoundware")
set(WRAPPER_MANUFACTURER_SHORT_NAME "QEL")
set(WRAPPER_MANUFACTURER_ID "QELw")
set(WRAPPER_PRODUCT_NAME "QEL larkSong")
set(WRAPPER_PRODUCT_ID "QLSG")
# The real-time mono, real-time stereo and offline types.
set(WRAPPER_TYPE_MONO "LSGm")
set(WRAPPER_TYPE_STEREO "LSGs")
set(WRAPPER_TYPE_OFFLINE "LSGa")
# The file name the module loads the effect by; the demo effect is built under it.
set(WRAPPER_CORE_LIB "QEL larkSong.dll")
# The effect's parameter names by index, as the effect reports them (a blank name is " ").
set(WRAPPER_PARAMETER_NAMES "Process" " " "Ratio" " " "Time" "Compression" "Output" " " " " " " " " " ")
# The control records by parameter index (ControlSpec records); empty: every parameter gets the
# automatic choice.
set(WRAPPER_CONTROL_RECORDS "${CMAKE_CURRENT_LIST_DIR}/larksong-controls.inc")
# Which control sits in which page-table slot, and the module's component records.
set(WRAPPER_PAGE_LAYOUT "${CMAKE_CURRENT_LIST_DIR}/../resources/pagetables.src.in")
