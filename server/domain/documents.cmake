# The document store (compressed contents, filing, links) and the documents service.
find_package(ZLIB REQUIRED)
target_sources(ovdomain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vxFuncsZlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVBase64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVFuncsDMS.cpp
)
target_link_libraries(ovdomain PUBLIC ZLIB::ZLIB)
target_sources(ovdomain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Documents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Documents.cpp
)
