# User rights, workgroup visibility filters, the base classes of business objects and services, and the
# login handler.
target_sources(ovcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OVUserrights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVWorkgroups.cpp
)
target_link_libraries(ovcore PUBLIC ovdb nlohmann_json::nlohmann_json OpenSSL::Crypto)
