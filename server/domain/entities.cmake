# Projects, tasks and users.
target_sources(ovdomain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Entities.Keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Projects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Projects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Tasks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Tasks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Users.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Users.cpp
)
