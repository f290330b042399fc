# Service-side helpers: the in-memory settings store and the helper functions only the service uses.
target_sources(ovcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vxMemIniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vxServiceFuncs.cpp
)
