# The base controller and the time-record resource.
target_sources(ovrest PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Times.cpp
)
