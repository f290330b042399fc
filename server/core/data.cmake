# The data module and connection definition, the SQL helpers with macro expansion, the file log, numbering,
# display names and record checks, and the system configuration.
target_sources(ovcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OVLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVSQLMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVFuncsSQL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVFuncsNumbering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVDataModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OVSysConfig.cpp
)
target_link_libraries(ovcore PUBLIC ovdb)
