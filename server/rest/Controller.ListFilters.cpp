#include "server/rest/Controller.ListFilters.h"

using namespace ovfilter;

const TOVFilterTable<TUsersServiceFilterParams>& OVUsersFilter() {
  using R = TUsersServiceFilterParams;
  static const TOVFilterTable<R> table = PrintedListHead<R>() +
                                         TOVFilterTable<R>{
                                             Lower("project_nr", &R::project_nr),
                                             Lower("not_in_project_nr", &R::not_in_project_nr),
                                             Lower("username", &R::username),
                                             Flag("showovadmin", &R::showovadmin),
                                         } +
                                         PrintOptions<R>();
  return table;
}

const TOVFilterTable<TClientsServiceFilterParams>& OVClientsFilter() {
  using R = TClientsServiceFilterParams;
  static const TOVFilterTable<R> table = PrintedListHead<R>() +
                                         TOVFilterTable<R>{
                                             Lower("clientname", &R::clientname),
                                             Int("state", &R::state, -1),
                                             Flag("favoritesonly", &R::favoritesonly),
                                         } +
                                         PrintOptions<R>();
  return table;
}

const TOVFilterTable<TProjectsServiceFilterParams>& OVProjectsFilter() {
  using R = TProjectsServiceFilterParams;
  static const TOVFilterTable<R> table = PrintedListHead<R>() +
                                         TOVFilterTable<R>{
                                             Lower("client_nr", &R::client_nr),
                                             Lower("parent_project_nr", &R::parent_project_nr),
                                             Lower("projectname", &R::projectname),
                                             Flag("mainprojectsonly", &R::mainprojectsonly),
                                             Flag("timeaccountonly", &R::timeaccountonly),
                                             Flag("teamprojectsonly", &R::teamprojectsonly),
                                             Flag("assignedtouser", &R::assignedtouser),
                                             Flag("favoritesonly", &R::favoritesonly),
                                             Lower("projecttype_nr", &R::projecttype_nr),
                                             State10("projectstate", &R::projectstate),
                                             Byte255("accountmode", &R::accountmode),
                                             Byte255("priority", &R::priority),
                                         } +
                                         PrintOptions<R>();
  return table;
}

const TOVFilterTable<TTasksServiceFilterParams>& OVTasksFilter() {
  using R = TTasksServiceFilterParams;
  static const TOVFilterTable<R> table = PrintedListHead<R>() +
                                         TOVFilterTable<R>{
                                             Lower("client_nr", &R::client_nr),
                                             Lower("project_nr", &R::project_nr),
                                             Lower("parent_project_nr", &R::parent_project_nr),
                                             Lower("comment", &R::search),
                                             Int("taskstate", &R::taskstate, -1),
                                             Lower("todocategory_nr", &R::todocategory_nr),
                                             Byte255("priority", &R::priority),
                                             Enum("taskpoolmode", &R::taskpoolmode, ovftpOff, ovftpMixed),
                                             Flag("favoritesonly", &R::favoritesonly),
                                             Range<R>(),
                                         } +
                                         PrintOptions<R>();
  return table;
}

const TOVFilterTable<TDocumentsServiceFilterParams>& OVDocumentsFilter() {
  using R = TDocumentsServiceFilterParams;
  static const TOVFilterTable<R> table = {
      Visibility("visibility", &R::visibility),
      OwnUser("user_nr", &R::user_nr),
      Lower("client_nr", &R::client_nr),
      Lower("project_nr", &R::project_nr),
      Lower("todo_nr", &R::todo_nr),
      Lower("documentfolder_nr", &R::documentfolder_nr),
      Lower("title", &R::search),
      Flag("favoritesonly", &R::favoritesonly),
      Range<R>(),
  };
  return table;
}

const TOVFilterTable<TProjectItemsServiceFilterParams>& OVProjectitemsFilter() {
  using R = TProjectItemsServiceFilterParams;
  static const TOVFilterTable<R> table = PrintedListHead<R>() +
                                         TOVFilterTable<R>{
                                             Lower("client_nr", &R::client_nr),
                                             Lower("project_nr", &R::project_nr),
                                             Lower("comment", &R::search),
                                             Lower("itemcategory_nr", &R::itemcategory_nr),
                                             Lower("itemunit_nr", &R::itemunit_nr),
                                             Flag("favoritesonly", &R::favoritesonly),
                                             Range<R>(),
                                         } +
                                         PrintOptions<R>();
  return table;
}

const TOVFilterTable<TOVSearchListArgs>& OVSearchArgs() {
  static const TOVFilterTable<TOVSearchListArgs> table = {Lower("search", &TOVSearchListArgs::search)};
  return table;
}

const TOVFilterTable<TOVSearchListArgs>& OVGroupnameArgs() {
  static const TOVFilterTable<TOVSearchListArgs> table = {Lower("groupname", &TOVSearchListArgs::search)};
  return table;
}

const TOVFilterTable<TOVLocationsListArgs>& OVLocationsArgs() {
  static const TOVFilterTable<TOVLocationsListArgs> table = {
      Lower("locationname", &TOVLocationsListArgs::locationname)};
  return table;
}

const TOVFilterTable<TCatalogItemsServiceFilterParams>& OVCatalogItemsFilter() {
  using R = TCatalogItemsServiceFilterParams;
  static const TOVFilterTable<R> table = {Lower("itemcategory_nr", &R::itemcategory_nr),
                                          Lower("itemunit_nr", &R::itemunit_nr)};
  return table;
}

const TOVFilterTable<TWorkgroupsServiceFilterParams>& OVWorkgroupsFilter() {
  using R = TWorkgroupsServiceFilterParams;
  static const TOVFilterTable<R> table = {Visibility("visibility", &R::visibility), OwnUser("user_nr", &R::user_nr),
                                          Lower("project_nr", &R::project_nr)};
  return table;
}

// No own-user rule here.
const TOVFilterTable<TUsergroupsServiceFilterParams>& OVUsergroupsFilter() {
  using R = TUsergroupsServiceFilterParams;
  static const TOVFilterTable<R> table = {Lower("user_nr", &R::user_nr)};
  return table;
}

// Read in this order: the own-user rule needs the visibility first.
const TOVFilterTable<TNotesServiceFilterParams>& OVNotesFilter() {
  using R = TNotesServiceFilterParams;
  static const TOVFilterTable<R> table = {
      Visibility("visibility", &R::visibility),
      Lower("client_nr", &R::client_nr),
      Lower("project_nr", &R::project_nr),
      Lower("todo_nr", &R::todo_nr),
      OwnUser("user_nr", &R::user_nr),
      Lower("object_nr", &R::object_nr),
      Lower("tablename", &R::tablename),
      Lower("subject", &R::search),
      Range<R>(),
  };
  return table;
}

const TOVFilterTable<TOVContactsListArgs>& OVContactsArgs() {
  using R = TOVContactsListArgs;
  static const TOVFilterTable<R> table = {Lower("contactname", &R::contactname), Lower("client_nr", &R::client_nr)};
  return table;
}

const TOVFilterTable<TOVHistoryListArgs>& OVHistoryArgs() {
  using R = TOVHistoryListArgs;
  static const TOVFilterTable<R> table = {Lower("subject", &R::search), Lower("client_nr", &R::client_nr),
                                          Lower("project_nr", &R::project_nr), Lower("todo_nr", &R::todo_nr)};
  return table;
}

const TOVFilterTable<TOVTextphrasesListArgs>& OVTextphrasesArgs() {
  using R = TOVTextphrasesListArgs;
  static const TOVFilterTable<R> table = {Lower("textphrase", &R::search), Int("groupid", &R::groupid, 0)};
  return table;
}
