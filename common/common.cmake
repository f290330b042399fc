# Shared helpers of both programs (no Qt): strings and GUIDs, typed settings, files and logs, the scrambler,
# and the table of the service settings file.

# The scrambler key is one setting for both programs: they must agree, since the configuration program writes what
# the service reads. Override it per installation with -DOV_SCRAMBLER_KEY=<five digits>.
set(OV_SCRAMBLER_KEY "40713" CACHE STRING "Five-digit key of the stored-password scrambler (both programs)")
if(NOT OV_SCRAMBLER_KEY MATCHES "^[0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "OV_SCRAMBLER_KEY must be five decimal digits, got '${OV_SCRAMBLER_KEY}'")
endif()

set(OV_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vxString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxVariant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxScrambler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxReportError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVServiceSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxSysInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxServiceControl.cpp
)
target_sources(ovcommon PRIVATE ${OV_COMMON_SOURCES})
target_link_libraries(ovcommon PRIVATE nlohmann_json::nlohmann_json PUBLIC ovos)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/vxScrambler.cpp TARGET_DIRECTORY ovcommon
  PROPERTIES COMPILE_DEFINITIONS "OV_SCRAMBLER_KEY=\"${OV_SCRAMBLER_KEY}\"")
