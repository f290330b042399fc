# The print and export path of the time records and the report rows of a list statement.
target_sources(ovrest PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/QueryRowSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Controller.Times.Print.cpp
)
target_link_libraries(ovrest PUBLIC ovreports)
