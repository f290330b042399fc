# The status record's codec, shared by the service (writer) and the configuration program (reader).
target_sources(ovcommon PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OVStatusRecord.cpp)
