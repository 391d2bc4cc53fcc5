# A second identity for the tests (make test-identity): other names and codes, the demo effect
# built under another core-lib file name, and no control records, so that every parameter takes
# the automatic choice. The names carry "&" and "<", which the page-table document must escape.
set(WRAPPER_MANUFACTURER_NAME "Tern & Finch <Audio>")
set(WRAPPER_MANUFACTURER_SHORT_NAME "T&F")
set(WRAPPER_MANUFACTURER_ID "TnFa")
set(WRAPPER_PRODUCT_NAME "Tern Squeezer")
set(WRAPPER_PRODUCT_ID "TSQZ")
set(WRAPPER_TYPE_MONO "Sq1m")
set(WRAPPER_TYPE_STEREO "Sq2s")
set(WRAPPER_TYPE_OFFLINE "SqOf")
set(WRAPPER_CORE_LIB "Tern Squeezer Core.dll")
set(WRAPPER_PARAMETER_NAMES "Process" " " "Ratio" " " "Time" "Compression" "Output" " " " " " " " " " ")
set(WRAPPER_CONTROL_RECORDS "")
set(WRAPPER_PAGE_LAYOUT "${CMAKE_CURRENT_LIST_DIR}/../../plugin/resources/pagetables.src.in")
