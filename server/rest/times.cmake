# The base controller and the time-record resource.
target_sources(ovrest PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Times.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Filters.cpp
)
# The resource controllers, their list filters, print layouts and the route table.
target_sources(ovrest PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.ListFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.ListPrint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Projects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Tasks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Users.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Documents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Routes.cpp
)
