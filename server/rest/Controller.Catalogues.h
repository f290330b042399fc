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

OV_REST_RESOURCE(TProjecttypesResource, TOVProjecttype, TProjecttypesService, projecttype_nr, "/api/projecttypes",
                 "projecttype_nr", "Projecttype Created", "Projecttype Updated", nullptr, 404);
OV_REST_RESOURCE(TTodoCategoriesResource, TOVTodoCategory, TTodoCategoriesService, todocategory_nr,
                 "/api/todocategories", "todocategory_nr", "Todocategory Created", "Todocategory Updated", nullptr,
                 404);
OV_REST_RESOURCE(TItemUnitsResource, TOVItemUnit, TItemUnitsService, itemunit_nr, "/api/itemunits", "itemunit_nr",
                 "Itemunit Created", "ItemUnit Updated", nullptr, 404);
OV_REST_RESOURCE(TItemCategoriesResource, TOVItemCategory, TItemCategoriesService, itemcategory_nr,
                 "/api/itemcategories", "itemcategory_nr", "Itemcategory Created", "ItemCategory Updated", nullptr,
                 404);
OV_REST_RESOURCE(TNoteCategoriesResource, TOVNoteCategory, TNoteCategoriesService, notecategory_nr,
                 "/api/notecategories", "notecategory_nr", "Notecategory Created", "Notecategory Updated", nullptr,
                 404);
OV_REST_RESOURCE(TProjectstatesResource, TOVProjectstate, TProjectstatesService, projectstate_nr, "/api/projectstates",
                 "projectstate_nr", "Projectstates Created", "Projectstates Updated", nullptr, 404);
OV_REST_RESOURCE(TTaskstatesResource, TOVTaskstate, TTaskstatesService, taskstate_nr, "/api/taskstates", "taskstate_nr",
                 "Taskstate Created", "Taskstate Updated", nullptr, 404);
OV_REST_RESOURCE(TDocumentFoldersResource, TOVDocumentFolder, TDocumentFoldersService, documentfolder_nr,
                 "/api/documentfolders", "documentfolder_nr", "Documentfolder Created", "Documentfolder Updated",
                 nullptr, 404);
OV_REST_RESOURCE(TUserfieldsResource, TOVUserfield, TUserfieldsService, tablename, "/api/userfields", "tablename",
                 "Userfield Created", "Userfield Updated", nullptr, 404);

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
