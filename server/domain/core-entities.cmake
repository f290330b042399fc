# The common service shape, clients and time records.
target_sources(ovdomain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Service.Entity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Times.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Times.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.TimeRecording.cpp
)
