# User rights, workgroup visibility filters, the base classes of business objects and services, and the
# login handler.
target_sources(ovcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OVUserrights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVWorkgroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Base.cpp
)
target_link_libraries(ovcore PUBLIC ovdb nlohmann_json::nlohmann_json OpenSSL::Crypto)

# The login handler implements the web engine's authentication interface, so it lives in a library of its
# own: the foundation (ovcore) stays free of the HTTP stack. The service program links it.
add_library(ovcustomauth STATIC ${CMAKE_CURRENT_LIST_DIR}/CustomAuth.cpp)
target_link_libraries(ovcustomauth PUBLIC ovcore ovweb OpenSSL::Crypto)
