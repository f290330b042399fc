// The catalogue resources: project types, task categories, item units, item categories, note categories,
// project states, task states, document folders (unpaged lists of every row) and the user fields, which
// are addressed by table name.
#pragma once

#include "server/domain/Service.DocumentFolders.h"
#include "server/domain/Service.ItemCategories.h"
#include "server/domain/Service.Itemunits.h"
#include "server/domain/Service.NoteCategories.h"
#include "server/domain/Service.Projectstates.h"
#include "server/domain/Service.Projecttypes.h"
#include "server/domain/Service.Taskstates.h"
#include "server/domain/Service.TodoCategories.h"
#include "server/domain/Service.Userfields.h"
#include "server/rest/Controller.Resource.h"

// A catalogue: its list is every row, without paging and without query parameters.
template <class Resource>
class TOVCatalogueController : public TOVResourceController<Resource> {
 public:
  void GetList() { this->RenderObjects(this->ResourceService().GetAll()); }
};

struct TProjecttypesResource : TOVResource<TOVProjecttype, TProjecttypesService, &TOVProjecttype::projecttype_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/projecttypes",
                                          .keyParam = "projecttype_nr",
                                          .created = "Projecttype Created",
                                          .updated = "Projecttype Updated"};
};
struct TTodoCategoriesResource
    : TOVResource<TOVTodoCategory, TTodoCategoriesService, &TOVTodoCategory::todocategory_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/todocategories",
                                          .keyParam = "todocategory_nr",
                                          .created = "Todocategory Created",
                                          .updated = "Todocategory Updated"};
};
struct TItemUnitsResource : TOVResource<TOVItemUnit, TItemUnitsService, &TOVItemUnit::itemunit_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/itemunits",
                                          .keyParam = "itemunit_nr",
                                          .created = "Itemunit Created",
                                          .updated = "ItemUnit Updated"};
};
struct TItemCategoriesResource
    : TOVResource<TOVItemCategory, TItemCategoriesService, &TOVItemCategory::itemcategory_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/itemcategories",
                                          .keyParam = "itemcategory_nr",
                                          .created = "Itemcategory Created",
                                          .updated = "ItemCategory Updated"};
};
struct TNoteCategoriesResource
    : TOVResource<TOVNoteCategory, TNoteCategoriesService, &TOVNoteCategory::notecategory_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/notecategories",
                                          .keyParam = "notecategory_nr",
                                          .created = "Notecategory Created",
                                          .updated = "Notecategory Updated"};
};
struct TProjectstatesResource : TOVResource<TOVProjectstate, TProjectstatesService, &TOVProjectstate::state_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/projectstates",
                                          .keyParam = "projectstate_nr",
                                          .created = "Projectstates Created",
                                          .updated = "Projectstates Updated"};
};
struct TTaskstatesResource : TOVResource<TOVTaskstate, TTaskstatesService, &TOVTaskstate::state_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/taskstates",
                                          .keyParam = "taskstate_nr",
                                          .created = "Taskstate Created",
                                          .updated = "Taskstate Updated"};
};
struct TDocumentFoldersResource
    : TOVResource<TOVDocumentFolder, TDocumentFoldersService, &TOVDocumentFolder::documentfolder_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/documentfolders",
                                          .keyParam = "documentfolder_nr",
                                          .created = "Documentfolder Created",
                                          .updated = "Documentfolder Updated"};
};
struct TUserfieldsResource : TOVResource<TOVUserfield, TUserfieldsService, &TOVUserfield::tablename> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/userfields",
                                          .keyParam = "tablename",
                                          .created = "Userfield Created",
                                          .updated = "Userfield Updated"};
};

class TProjecttypesController : public TOVCatalogueController<TProjecttypesResource> {
 public:
  // Every project type with the metadata page "1" and the count, whatever paging is asked for.
  void GetProjecttypesWithMetadata();
};
using TTodoCategoriesController = TOVCatalogueController<TTodoCategoriesResource>;
using TItemUnitsController = TOVCatalogueController<TItemUnitsResource>;
using TItemCategoriesController = TOVCatalogueController<TItemCategoriesResource>;
using TNoteCategoriesController = TOVCatalogueController<TNoteCategoriesResource>;
using TProjectstatesController = TOVCatalogueController<TProjectstatesResource>;
using TTaskstatesController = TOVCatalogueController<TTaskstatesResource>;
using TDocumentFoldersController = TOVCatalogueController<TDocumentFoldersResource>;

// User fields by table name: a table without definition reads as an empty definition; its update and delete
// answer 404.
class TUserfieldsController : public TOVCatalogueController<TUserfieldsResource> {
 public:
  void GetByKey();
  void UpdateByKey();
  void DeleteByKey();

 private:
  // The live definition of the path's table; 404 when it has none.
  std::unique_ptr<TOVUserfield> Existing();
};
