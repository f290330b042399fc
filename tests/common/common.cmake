# Tests of the shared helpers (strings, GUIDs, typed settings, registry, files and logs, scrambler, settings table).
ov_add_test(test_common
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_vxString.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxScrambler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_OVServiceSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxFiles.cpp
  LIBS ovcommon)
