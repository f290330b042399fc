// The CRUD scheme the resource controllers share: get, update and delete by the key of the path, create
// from the body, and the list renderings. A resource controller derives from TOVResourceController with a
// description of its resource (service, business object, key, answer texts) and adds its list.
//
//   struct TContactsResource {
//     using Object = TOVContact;
//     using ServiceType = TContactsService;
//     static std::string& Key(TOVContact& o) { return o.CONTACT_NR; }
//     static constexpr TOVResourceTexts texts{"/api/contacts", "contact_nr", "Contact Created", ...};
//   };
//   class TContactsController : public TOVResourceController<TContactsResource> { ... };
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/report/RowSet.h"
#include "platform/web/WebController.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVFuncs.h"
#include "server/core/Service.Base.h"
#include "server/rest/Controller.Base.h"
#include "server/rest/Controller.Filters.h"
#include "server/reports/QueryRowSet.h"

// The answers of a resource's single-object actions.
struct TOVResourceTexts {
  const char* classPath;  // "/api/contacts"
  const char* keyParam;   // path parameter of the key: "contact_nr"
  const char* created;    // 201 message; nullptr: the new key
  const char* updated;    // 200 message
  const char* deleted;    // 200 message of a delete; nullptr: no body
  int missingStatus;      // status of a get by key of a missing row: 404, or 500
};

// Rows of an open query as a JSON array of objects with the column names in lower case (a name selected twice
// keeps its first value); dates in the service's ISO 8601 form (null for none), blobs as null.
void OVWriteQueryRowsJson(const platform::db::Query& query, platform::web::JsonText& out);
std::string OVQueryRowsJsonText(const platform::db::Query& query);

// A list of business objects as a JSON array.
template <class T>
std::string OVObjectsJsonText(const std::vector<std::unique_ptr<T>>& objects) {
  std::string text;
  platform::web::JsonText out(text);
  out.put('[');
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) out.put(',');
    OVWriteObjectJson(*objects[i], out);
  }
  out.put(']');
  return text;
}

// The description of a resource in one line: name, business object, service, key member, then the
// texts (class path, key parameter, created, updated, deleted, status of a missing row).
#define OV_REST_RESOURCE(Name, ObjectType, Service, KeyMember, ...)          \
  struct Name {                                                              \
    using Object = ObjectType;                                               \
    using ServiceType = Service;                                             \
    static std::string& Key(ObjectType& object) { return object.KeyMember; } \
    static constexpr TOVResourceTexts texts{__VA_ARGS__};                    \
  }

template <class Resource>
class TOVResourceController : public TBaseController {
 public:
  using Object = typename Resource::Object;

  void GetByKey() {
    std::unique_ptr<Object> object;
    try {
      object = Read(PathParam(Resource::texts.keyParam));
    } catch (const EServiceException& e) {
      throw platform::web::WebException(e.what(), Resource::texts.missingStatus);
    }
    RenderJsonText(OVObjectJsonText(*object));
  }

  void UpdateByKey() {
    Object object;
    OVReadBody(Context(), object);
    Adopt(object);
    Resource::Key(object) = PathParam(Resource::texts.keyParam);
    ChangeByKey([&] { ResourceService().Update(object); });
    RenderStatus(200, Resource::texts.updated);
  }

  void Create() {
    Object object;
    OVReadBody(Context(), object);
    Adopt(object);
    ResourceService().Add(object);
    const std::string& key = Resource::Key(object);
    Context().response().setHeader("Location", std::string(Resource::texts.classPath) + "/" + key);
    RenderStatus(201, Resource::texts.created ? std::string(Resource::texts.created) : key);
  }

  // The row is read and deleted in one transaction (run again whole when the server rolled it back); the
  // answer is built once it has committed.
  void DeleteByKey() {
    auto& service = ResourceService();
    const std::string key = PathParam(Resource::texts.keyParam);
    // No read finds a system row, so its refusal comes before the read.
    service.RefuseSystemRowDelete(key);
    ChangeByKey([&] {
      service.InTransaction([&] {
        std::unique_ptr<Object> object = Read(key);
        service.Delete(*object);
      });
    });
    if (Resource::texts.deleted) {
      RenderStatus(200, Resource::texts.deleted);
    } else {
      Context().response().answered = true;
    }
  }

 protected:
  auto& ResourceService() { return this->template Service<typename Resource::ServiceType>(); }

  // The request's context and data module for the object's check hooks.
  void Adopt(TOVBusinessObjectBase& object) {
    object.Context = &Context();
    object.DM = &GetDataModule();
  }

  std::unique_ptr<Object> Read(const std::string& key) {
    std::unique_ptr<Object> object = ResourceService().GetByNR(key);
    Adopt(*object);
    return object;
  }

  // A list of business objects as a JSON array.
  void RenderObjects(const std::vector<std::unique_ptr<Object>>& objects) {
    RenderListJson(OVObjectsJsonText(objects));
  }

  // A list of query rows: on outputmode 1 every row of the filter as a PDF list (`build` writes it and
  // returns its file name), on other modes nothing, else one page as JSON rows (with the hint headers when
  // `hints`).
  template <class Filter, class Build>
  void RenderRowList(const TOVPagingParams& paging, const Filter& filter, bool hints, Build build) {
    auto& service = ResourceService();
    if (filter.output == opmPDF) {
      const TOVExportGate::TSlot slot = EnterExport();
      auto rows = std::make_shared<TOVQueryRowSet>(service.GetAll(paging.AllRows(), filter));
      RenderPDFList(build(rows));
      return;
    }
    if (filter.output != opmJson) return RenderNothing();
    RenderListJson(OVQueryRowsJsonText(service.GetAll(paging, filter)));
    if (hints) WriteHints(paging.PageNumber);
  }

  // A success with an empty body.
  void RenderNothing() { Context().response().answered = true; }

  // A written PDF list, streamed and deleted once sent; a list that was not written is an error, never an empty
  // success.
  void RenderPDFList(const std::string& fileName) {
    if (fileName.empty()) throw platform::web::WebException("The report could not be written", 500);
    RenderTempfile(fileName, "application/pdf");
  }

  // A page of business objects with the hint headers of the class path.
  void RenderPage(const std::vector<std::unique_ptr<Object>>& objects, const TOVPagingParams& paging) {
    RenderObjects(objects);
    WriteHints(paging.PageNumber);
  }

  // A page of the service's list narrowed by a search text and a filter record, read from the query in that
  // order.
  template <class Service, class Args, class Filter>
  void RenderSearchedPage(Service& service, const TOVFilterTable<Args>& argsTable,
                          const TOVFilterTable<Filter>& filterTable) {
    const TOVPagingParams p = GetPagingParams();
    const TOVQueryReader query(Context());
    const auto args = OVReadFilter(argsTable, query);
    const auto filter = OVReadFilter(filterTable, query);
    RenderPage(service.GetAll(p, args.search, filter), p);
  }

  // The hint headers of a paged list at the class path.
  void WriteHints(std::int64_t page) { WritePaginationHintsIntoHeader(Resource::texts.classPath, page); }
};

// The five routes of a resource with a key path: GET list "Get"+P, GET/DELETE/PUT by key "Get"/"Delete"/
// "Update"+S+"ByNR", POST "Create"+S.
template <class C>
std::vector<platform::web::ActionRoute> OVResourceRoutes(const std::string& keyPath, const std::string& plural,
                                                         const std::string& singular, void (C::*list)()) {
  using platform::web::Action;
  return {
      {platform::web::kGet, "", "Get" + plural, Action(list)},
      {platform::web::kGet, keyPath, "Get" + singular + "ByNR", Action<C>(&C::GetByKey)},
      {platform::web::kDelete, keyPath, "Delete" + singular + "ByNR", Action<C>(&C::DeleteByKey)},
      {platform::web::kPut, keyPath, "Update" + singular + "ByNR", Action<C>(&C::UpdateByKey)},
      {platform::web::kPost, "", "Create" + singular, Action<C>(&C::Create)},
  };
}
