# Project items and catalogue items, workgroups and user groups, user settings, system information, the
# rights list and locations.
target_sources(ovdomain PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Projectitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Projectitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Catalogitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.CatalogItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Workgroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Workgroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Usergroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Usergroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Usersettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Usersettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Userrights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Userrights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusinessObject.Locations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.Locations.cpp
)
