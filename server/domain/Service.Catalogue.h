// The catalogue family: small look-up entities (project types, project and task states, note and task
// categories, user fields, item units, item categories, document folders) served in one shape on top of
// the common entity service. A member declares only its TOVCatalogueInfo (statements, list, rights,
// messages) and derives from TOVCatalogueService:
//
//   class TProjecttypesService : public TOVCatalogueService<TOVProjecttype, &TOVProjecttype::projecttype_nr> {
//    public:
//     explicit TProjecttypesService(TdmMain* AdmMain = nullptr);
//   };
//
// How the family differs from the common shape:
// - lists are unpaged and take no arguments; they leave no total count;
// - the null-parameter check never runs (the members have no date or reference columns to clear);
// - a delete that meets no live row is not reported;
// - reads and writes check the rights the member's declaration gives (single-right or any-of; reads of
//   members without a view right, and writes of members without any right, check none).
// - an update by key revives a soft-deleted row (TOVEntityInfo::updateRevives) for every member.
// Like every entity, an update changes only the columns the object carries, and it keeps the stored creator
// and creation time.
//
// Services are not thread-safe; each request uses its own (see TServiceBase).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Query.h"
#include "server/core/OVFuncs.h"
#include "server/domain/Service.Entity.h"

// What a member of the family declares.
struct TOVCatalogueInfo {
  TOVEntityInfo entity;      // update object, table, key column, statement table, not-found text, rights
  std::string_view dataset;  // the data module's query the reads use ("dsProjecttypes")
  std::string_view listSQL;  // GetAll's statement; "%s" stands for the empty marker GUID
};

// The member's list statement with the empty marker in place of "%s".
std::string OVCatalogueListSQL(const TOVCatalogueInfo& info);
// "SELECT * FROM <table> WHERE <KEY> = :<KEY> and storniert is null".
std::string OVCatalogueByKeySQL(const TOVCatalogueInfo& info);

// The member's entity description with updateRevives set.
inline TOVEntityInfo OVRevivingEntity(TOVEntityInfo entity) {
  entity.updateRevives = true;
  return entity;
}

template <class T, std::string T::*Key>
class TOVCatalogueService : public TOVEntityService {
 public:
  TOVCatalogueService(TdmMain* AdmMain, const TOVCatalogueInfo& info);

  // Every listed row as a new object, in the list statement's order; the caller owns the list.
  std::vector<std::unique_ptr<T>> GetAll();
  // The live row of that key; EServiceException with the not-found text when there is none.
  std::unique_ptr<T> GetByNR(const std::string& key);
  // Stores a new row; an empty key becomes a new GUID, written back into the object.
  void Add(T& object);
  // Changes the row of the object's key, reviving it when it was deleted; a plain exception with the
  // not-found text when there is no such row.
  void Update(T& object);
  // Soft-deletes the live row of the object's key.
  void Delete(T& object);

  // The family never runs the null-parameter check.
  void CheckNullParams(platform::db::Params&) override {}

 protected:
  const TOVCatalogueInfo& Catalogue() const { return catalogue_; }

 private:
  const TOVCatalogueInfo& catalogue_;
};

// ---- template members ----

template <class T, std::string T::*Key>
TOVCatalogueService<T, Key>::TOVCatalogueService(TdmMain* AdmMain, const TOVCatalogueInfo& info)
    : TOVEntityService(AdmMain, OVRevivingEntity(info.entity)), catalogue_(info) {}

template <class T, std::string T::*Key>
std::vector<std::unique_ptr<T>> TOVCatalogueService<T, Key>::GetAll() {
  CheckListRights();
  return OVQueryToObjects<T>(OpenList(OVCatalogueListSQL(catalogue_), {}, platform::db::Paging{}));
}

template <class T, std::string T::*Key>
std::unique_ptr<T> TOVCatalogueService<T, Key>::GetByNR(const std::string& key) {
  CheckListRights();
  return ReadObject<T>(catalogue_.dataset, OVCatalogueByKeySQL(catalogue_),
                       {{std::string(catalogue_.entity.keyColumn), key}});
}

template <class T, std::string T::*Key>
void TOVCatalogueService<T, Key>::Add(T& object) {
  AddObject(object, object.*Key);
}

template <class T, std::string T::*Key>
void TOVCatalogueService<T, Key>::Update(T& object) {
  UpdateObject(object, object.*Key);
}

template <class T, std::string T::*Key>
void TOVCatalogueService<T, Key>::Delete(T& object) {
  DeleteObjectChecked(object);
}
