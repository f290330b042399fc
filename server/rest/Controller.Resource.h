// The CRUD scheme the resource controllers share: get, update and delete by the key of the path, create
// from the body, and the list renderings. A resource controller derives from TOVResourceController with a
// declaration of its resource (business object, service, key member, class path, key parameter and answers)
// and adds its list; the route table takes the class path and the key path from the declaration.
//
//   struct TContactsResource : TOVResource<TOVContact, TContactsService, &TOVContact::contact_nr> {
//     static constexpr TOVResourceTexts texts{.classPath = "/api/contacts", .keyParam = "contact_nr",
//                                             .created = "Contact Created", .updated = "Contact Updated"};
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

// Where a resource lives and the answers of its single-object actions.
struct TOVResourceTexts {
  const char* classPath = nullptr;  // "/api/contacts"
  const char* keyParam = nullptr;   // path parameter of the key: "contact_nr"
  const char* created = nullptr;    // 201 message; none: the new key
  const char* updated = nullptr;    // 200 message
  const char* deleted = nullptr;    // 200 message of a delete; none: no body
  int missingStatus = 404;          // status of a get by key of a missing row: 404, or 500
};

// The business object, service and key member of a resource; the declaration deriving from it adds its
// `texts`.
template <class ObjectType, class Service, auto KeyMember>
struct TOVResource {
  using Object = ObjectType;
  using ServiceType = Service;
  static std::string& Key(ObjectType& object) { return object.*KeyMember; }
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

template <class Resource>
class TOVResourceController : public TBaseController {
 public:
  using ResourceType = Resource;
  using Object = typename Resource::Object;

  void GetByKey() {
    std::unique_ptr<Object> object;
    try {
      object = Read(RecordKey());
    } catch (const EServiceException& e) {
      throw platform::web::WebException(e.what(), Resource::texts.missingStatus);
    }
    RenderJsonText(OVObjectJsonText(*object));
  }

  void UpdateByKey() {
    Object object;
    OVReadBody(Context(), object);
    Adopt(object);
    ChangeByKey([&] {
      Resource::Key(object) = ChangedRecordKey(Resource::Key(object));
      ResourceService().Update(object);
    });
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
    ChangeByKey([&] {
      const std::string key = RecordKey();
      // No read finds a system row, so its refusal comes before the read.
      service.RefuseSystemRowDelete(key);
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

  // The key of the address as the service reads it (a text that is no key answers as a missing record).
  std::string RecordKey() { return ResourceService().RecordKey(PathParam(Resource::texts.keyParam)); }
  // RecordKey for a change whose body names the record's key as well (`bodyKey`).
  std::string ChangedRecordKey(const std::string& bodyKey) {
    return ResourceService().ChangedRecordKey(PathParam(Resource::texts.keyParam), bodyKey);
  }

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
