# Tests of the shared helpers (strings, GUIDs, typed settings, registry, files and logs, scrambler, settings table).
ov_add_test(test_common
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_vxString.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxScrambler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_OVServiceSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_vxSysInfo.cpp
  LIBS ovcommon)
# Service control through the supervisor, with the small test service and the real service program.
ov_add_test(test_common_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vxServiceControl.cpp LIBS ovcommon)
target_compile_definitions(test_common_service PRIVATE OV_TEST_SERVICE="$<TARGET_FILE:ov_os_test_service>")
add_dependencies(test_common_service ov_os_test_service OVCloudService)
