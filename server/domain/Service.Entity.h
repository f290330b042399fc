// The common shape of the entity services: the rights step, add, update, soft delete with cascades, get by
// key and the paged list. An entity service derives from TOVEntityService and keeps only what is its own:
// the table of its statements (TOVEntityStatements), its rights, its check hooks and its list builder.
//
//   class TClientsService : public TOVEntityService {
//    public:
//     explicit TClientsService(TdmMain* dm) : TOVEntityService(dm, ClientsEntity()) {}
//     void Add(TOVClient& client) {
//       CheckAddRights();
//       client.CheckInsert();
//       InsertObject(client, client.CLIENT_NR, [&](platform::db::Params& p) { ... entity values ... });
//     }
//   };
//
// Rules every entity gets from here, whatever its statements say:
// - an update changes only a live row (a soft-deleted row stays deleted), unless the entity declares that an
//   update by key revives it (TOVEntityInfo::updateRevives) or that it changes a deleted row as it is
//   (TOVModifiedRows::LiveAndDeleted), and writes only columns the business object carries (a NEW_ parameter
//   without a property is refused, never written as NULL);
// - a delete marks only a live row, so of two concurrent deletes exactly one sees its row;
// - every value of a request reaches SQL as a bound parameter; sort fields only as plain column names;
// - a record the caller's list would not show him is, for a read, update or delete by key, a missing record
//   (EServiceNotFound with the entity's not-found message), so keys cannot be probed. A service opts in by
//   naming its list's qualified key column (TOVEntityInfo::listKey) and overriding VisibleRecordsSQL.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVIncludes.h"
#include "server/core/Service.Base.h"

// The rights of one entity's operations.
struct TOVEntityRights {
  std::string_view view = {};
  std::string_view edit = {};
  std::string_view add = {};
  std::string_view del = {};
  // Add checks its one right through CheckUserright (rights of the user's groups only; an admin session
  // passes) instead of the any-of check.
  bool addBySingleRight = false;
  // The same for Update (the edit right alone) and Delete.
  bool editBySingleRight = false;
  bool deleteBySingleRight = false;
  // Look-up entities that every client reads and for which no view right exists: lists and reads by key
  // check no right.
  bool readsUnchecked = false;
  // Entities for which no right exists at all: add, update and delete check no right.
  bool writesUnchecked = false;
};

// A property written into a column of another name: times.gps_latitude_start from the property whose column
// is "location_lat".
struct TOVColumnSource {
  std::string_view column;
  std::string_view property;
};

// Which rows the modify statement of an update object changes: the live row of the key, or the row of the
// key whether it is deleted or not (left as deleted: the statement names no deletion mark).
enum class TOVModifiedRows { Live, LiveAndDeleted };

// What the delete statement does: marks the live row of the key as deleted, or removes the row of the key.
enum class TOVDeletedRows { Marked, Removed };

// The table an entity's statements are made from. The insert and the modify write one column for each property
// of the entity's business object, in the object's order: the property's column, filled from :NEW_<column>. A
// new column is therefore one more property row (and the schema's column). The table names only what differs,
// each entry by its column (case does not matter); an entry that names nothing of the kind is refused when
// the statements are made, so a misspelt exception cannot quietly let a column be written:
struct TOVEntityStatements {
  // The business object's properties: OVPropertiesOf<TOVClient>.
  const TOVPropertyList& (*properties)();
  // Columns only the insert writes (such as the key, the creation audit and what other services keep up to
  // date), and columns only the modify writes.
  std::vector<std::string_view> insertOnly = {};
  std::vector<std::string_view> modifyOnly = {};
  // Properties no statement writes: values joined in from other tables, columns written elsewhere or never.
  std::vector<std::string_view> notWritten = {};
  // Properties written into a column of another name.
  std::vector<TOVColumnSource> sources = {};
  // Written columns that no property carries, after the properties' ones; the service fills their NEW_
  // parameters itself.
  std::vector<std::string_view> withoutProperty = {};
  // The rows the modify and the delete change.
  TOVModifiedRows modified = TOVModifiedRows::Live;
  TOVDeletedRows deleted = TOVDeletedRows::Marked;
  // Each entity keeps its table as a static object; the first service of the entity registers its statements.
  mutable std::once_flag registered{};
};

// The properties of business object class T, for TOVEntityStatements::properties.
template <class T>
const TOVPropertyList& OVPropertiesOf() {
  static const TOVPropertyList& properties = T().Properties();
  return properties;
}

// What the common steps need to know of an entity.
struct TOVEntityInfo {
  std::string_view updateObject;          // "updClients": the data module's update object
  std::string_view table;                 // "clients"
  std::string_view keyColumn;             // "CLIENT_NR"
  const TOVEntityStatements* statements;  // the columns its insert and modify write
  std::string_view notFound;              // "Client not found"
  TOVEntityRights rights;
  // The key column as the list statement names it ("c.client_nr"); empty: records carry no visibility of
  // their own beyond the rights.
  std::string_view listKey = {};
  // An update by key of a soft-deleted row brings it back (its deletion mark cleared): the entities whose
  // stored statements have always written the mark from the object, which never carries one, so that
  // re-saving a deleted entry is how clients restore it. Which deleted rows a caller may bring back is the
  // entity's IsChangeable.
  bool updateRevives = false;
  // The word of the entity's system row (the row keyed with the empty marker) in the refusal of its delete:
  // "Client" gives "The System Client {…} can not be deleted". Empty: no such refusal.
  std::string_view systemRow = {};
};

// The statements of an entity's update object made from its table (TOVEntityInfo::statements): the insert of
// every column the insert writes from its NEW_ parameter, the modify of every column the modify writes for the
// row of OLD_<key> (TOVEntityStatements::modified says which), and the delete of the row of OLD_<key>: the live
// row marked (storniert = :now, the service's local time, as in the cascades; storniertvon_nr = the caller), or
// the row removed (TOVEntityStatements::deleted). std::logic_error when the table names a column or property
// that is not there.
TOVUpdateObject OVMakeUpdateObject(const TOVEntityInfo& entity);
// The entity's modify with the `leftOut` columns left as they are, for a change that must not touch them.
std::string OVMakeModifySQL(const TOVEntityInfo& entity, std::initializer_list<std::string_view> leftOut = {});
// The entity's insert of the `written` columns only (from their NEW_ sources, in the insert's order): every
// other column takes the database's default. For a record that an operation of its own makes from a few values
// (a quick add, a live start). A column the entity's insert does not write is a fault of the caller's.
std::string OVMakeInsertSQL(const TOVEntityInfo& entity, std::initializer_list<std::string_view> written);

// A sort field is one of the columns a list returns, by the name it has in the answer ("clientname",
// "mainprojectname") or by one table alias and a point before the column's name ("c.clientid", "t.fromtime",
// also "u.lastname" where the list names the column without its table); the expression behind that name in
// the list's own statement sorts. Anything else (a column the list does
// not return, "u.password", an unknown alias or name, any other text) gives "" and the caller's default order.
// A direction is taken only when it is "asc" or "desc" (any case).
std::string OVListSortExpression(std::string_view listSql, std::string_view field);
bool OVIsSortDirection(std::string_view direction);
// "expression[ direction]" for ORDER BY: the field's expression in the list, else `defaultOrder`; the
// direction applies to either.
std::string OVSortClause(std::string_view listSql, std::string_view field, std::string_view direction,
                         std::string_view defaultOrder);
// For lists without a default order: the statement ordered by the field's expression in the list (and the
// direction), else the statement without ORDER BY (a direction alone orders nothing).
std::string OVSetPlainSortOrder(std::string_view sql, std::string_view field, std::string_view direction);

// Null-parameter steps the entities share: a date parameter holding the zero date is cleared to NULL; an
// empty (or NULL) reference parameter gets the empty marker GUID, which inner joins expect; an empty text
// parameter is cleared to NULL. A parameter the statement does not have is left alone.
void OVClearZeroDateParam(platform::db::Params& params, std::string_view name);
void OVMarkEmptyGuidParam(platform::db::Params& params, std::string_view name);
void OVClearEmptyTextParam(platform::db::Params& params, std::string_view name);

// The user a list of records is narrowed to: the caller himself under the own visibility, whatever user the
// request names; under any other visibility the named user (empty: every user the visibility shows).
std::string OVListUser(TOVVisibilityMode visibility, const std::string& named,
                       const platform::web::WebContext* context);

// The refusal of a new record whose key, brought by the request, a stored record has already (live or deleted,
// one the caller sees or not): "The key "{…}" is already in use".
std::string OVKeyInUseText(const std::string& key);

// The parameters of `candidates` that `sql` names, each once: a statement is bound only what it asks for.
platform::db::Params OVParamsNamedIn(std::string_view sql, const platform::db::Params& candidates);

// Maps every row of a query to a new object of type T. The field of each property is looked up once per
// query; when a name occurs twice, the first field wins.
template <class T>
std::vector<std::unique_ptr<T>> OVQueryToObjects(const platform::db::Query& query);
std::vector<std::pair<const TOVProperty*, int>> OVPropertyFields(const TOVPropertyList& properties,
                                                                 const platform::db::Query& query);

// A cascade step of a delete: the soft delete of the live rows of `table` whose `column` holds the key, the
// parameter being the column's name in upper case. The deletion time is written as :now in every step; rows
// that record who deleted them (`TOVCascadeMark::TimeAndUser`) get the caller in storniertvon_nr as well.
// Without `forEach` the key is the owner's; with it, the step runs once for each key `forEach` selects (the
// owner's key bound there). Marking the rows of a large table by their indexed key instead of by
// "in (select ...)" keeps MariaDB from scanning and locking the whole table, which on a Galera cluster
// collides with every concurrent write to it.
enum class TOVCascadeMark { Time, TimeAndUser };
struct TOVCascadeStep {
  std::string_view table;
  std::string_view column;
  TOVCascadeMark mark = TOVCascadeMark::TimeAndUser;
  std::string_view forEach = {};
};

// The record a write holds: a new one, whose own key the request may give, or a changed one, whose key names
// the row to change (a key of no row answers as a missing record there).
enum class TOVWrittenRecord { New, Changed };

class TOVEntityService : public TServiceBase {
 public:
  TOVEntityService(TdmMain* AdmMain, const TOVEntityInfo& info);

  const TOVEntityInfo& Entity() const { return info_; }

  // Whether any list the caller may ask for (any visibility mode his rights allow) shows the live record.
  // Public, so that an operation on one entity can ask whether the caller sees a record of another.
  bool IsVisible(const std::string& key);
  // A key a written record names in `column`: unset (empty or the marker) stays, anything else is OVKeyOf's:
  // every key of a write answers a value that is no key alike, and a key is turned into the one form the service
  // stores keys in (upper case, as OVNewGuid makes them), so that no record's key stands in two spellings.
  static void RequireKeyForm(std::string_view column, std::string& key);
  // RequireKeyForm for each (name, key) of an operation that names its keys one by one, in their order, before
  // any of them is looked up.
  static void RequireKeyForms(std::initializer_list<std::pair<std::string_view, std::string&>> keys);
  // The key of the record a request names by its address (a read, change or delete by key), in the form the
  // service stores keys in; a text that is no key can name no record and answers as the key of a missing one
  // (EServiceNotFound with the not-found message).
  std::string RecordKey(const std::string& given) const;
  // RecordKey of the address of a change whose body names the record's own key too (`bodyKey`, which the
  // address's then replaces): that key unset or of the one form (RequireKeyForm), as every key of a write is.
  std::string ChangedRecordKey(const std::string& address, const std::string& bodyKey) const;
  // The delete of the entity's system row refused (TOVEntityInfo::systemRow), after the delete right:
  // EServiceException "The System Client {…} can not be deleted". No list shows the system row, so no read by
  // key finds it: a caller that reads a record before deleting it asks this first. Other keys pass unchecked.
  void RefuseSystemRowDelete(const std::string& key);
  // Whether the caller may change the record by its key: by default whether he sees it. An entity whose
  // update brings a deleted record back answers for deleted records too.
  virtual bool IsChangeable(const std::string& key);
  // EServiceNotFound with the not-found message unless IsVisible. ReadObject and DeleteObject call it
  // themselves (ModifyObject checks IsChangeable); a service calls it where it reads a record by key some other
  // way.
  void RequireVisible(const std::string& key);
  // Runs `body` inside a transaction of the service's connection unless one is active already, so that a
  // record change and what it books elsewhere happen together or not at all.
  // A transaction of its own that the server rolled back whole (a deadlock victim; on a Galera cluster, a
  // commit that failed certification against another node) is run again from the start, a bounded number
  // of times; `body` therefore reads what it books inside the transaction.
  void InTransaction(const std::function<void()>& body);
  // The insert of a record that an operation of its own makes (a quick add, a live start), with `statement`,
  // an insert of the entity's (OVMakeInsertSQL), as InsertObject does it. It checks no right, reference or
  // value: the operation has. Inside the operation's transaction when one is active, so that the numbers it
  // takes and the rows it writes beside the record commit with it or not at all.
  std::int64_t InsertRecord(TOVBusinessObjectBase& object, std::string& key, const std::string& statement,
                            const std::function<void(platform::db::Params&)>& entityValues = {});

 protected:
  // Rights steps as the entity's rights declare them; each raises the denial message of the rights check.
  void CheckListRights();    // view, edit or add
  void CheckEditRights();    // edit or add (or edit alone)
  void CheckAddRights();     // add
  void CheckDeleteRights();  // delete

  // Hands the request's context and data module to an object that came without them, so that its check
  // hooks see the session user.
  void AdoptObject(TOVBusinessObjectBase& object) const;

  // The entity's statements from the data module.
  const TOVUpdateObject& Statements() const;

  // Add, from the filled parameters on: the insert's parameters from the object (NEW_), a new GUID for an
  // empty key parameter (a given one that is no key refused as RequireKeyForm refuses it), `entityValues`,
  // CheckNullParams, execute, the key copied back into `key`. Returns the inserted rows.
  std::int64_t InsertObject(TOVBusinessObjectBase& object, std::string& key,
                            const std::function<void(platform::db::Params&)>& entityValues = {});

  // Update, from the filled parameters on: the modify's parameters from the object (NEW_), CheckNullParams,
  // OLD_<key> = `key`, execute. Raises a plain error with the not-found message unless the caller may see
  // the record and exactly one live row changed (a deleted row is first revived where the entity says so).
  void ModifyObject(TOVBusinessObjectBase& object, const std::string& key,
                    const std::function<void(platform::db::Params&)>& entityValues = {});
  // The same with a modify statement of the entity's own choice for this call (same parameter names).
  void ModifyObject(TOVBusinessObjectBase& object, const std::string& key, const std::string& statement,
                    const std::function<void(platform::db::Params&)>& entityValues = {});
  // The same with `checks` of what the record names, in one transaction with the modify and only once the
  // caller may change the record: a hidden record answers as a missing one before anything it names is
  // looked at.
  void ModifyObjectChecked(TOVBusinessObjectBase& object, const std::string& key, const std::function<void()>& checks);

  // The soft delete of the object's live row (parameters OLD_ from the object), recording the service's time
  // in storniert and the deleting user in storniertvon_nr. Returns the rows it marked: 0 when the row was
  // deleted already (by a concurrent request too). EServiceNotFound when the caller may not see the record.
  std::int64_t DeleteObject(const TOVBusinessObjectBase& object);

  // The plain operations of the shape, for entities with no step of their own in them:
  // Add: add right, CheckInsert, insert (the key, new when empty, written back into `key`).
  void AddObject(TOVBusinessObjectBase& object, std::string& key);
  // Update: edit right, the stored creator and creation time kept, CheckUpdate, modify of the live row.
  void UpdateObject(TOVBusinessObjectBase& object, const std::string& key);
  // Delete: delete right, CheckDelete, soft delete of the live row. Returns the rows it marked.
  std::int64_t DeleteObjectChecked(TOVBusinessObjectBase& object);

  // The cascades of a delete, in order, with the owner's `key` bound to `keyParam`.
  void RunCascades(const std::vector<TOVCascadeStep>& steps, std::string_view keyParam, const std::string& key);

  // Get by key: opens `sql` on the data module's query `datasetName`, maps the first row into a new T and
  // closes the query in every case. No row, or a row the caller may not see (the key is the parameter named
  // like the key column), raises EServiceNotFound with the not-found message.
  template <class T>
  std::unique_ptr<T> ReadObject(std::string_view datasetName, std::string_view sql, const platform::db::Params& params);

  // The list steps after the SQL is built: count, page (pages from 0; a negative page is page 0; size 0 or
  // less: all rows), open, and the total count left for the controller. `pageSql` and `countSql`, when given, are the
  // same statement in a form that the database reads faster for a page or for the count (same rows, same
  // order).
  platform::db::Query OpenPagedList(const std::string& sql, const platform::db::Params& params,
                                    const TOVPagingParams& paging, const std::string& pageSql = {},
                                    const std::string& countSql = {});
  // The same steps with the page's rows handed to `visit` as they are read instead of kept.
  void ForEachOfPagedList(const std::string& sql, const platform::db::Params& params, const TOVPagingParams& paging,
                          const std::string& pageSql, const std::string& countSql,
                          const platform::db::Connection::RowVisitor& visit);
  // Both: the count, then `read` with the page's statement and paging, then the total left for the controller.
  void ReadPagedList(const std::string& sql, const platform::db::Params& params, const TOVPagingParams& paging,
                     const std::string& pageSql, const std::string& countSql,
                     const std::function<void(const std::string&, const platform::db::Paging&)>& read);

  // Object-level visibility. The statement of the records the entity's list shows the caller under `mode`
  // with no request filter (rights, security levels and visibility applied; any select list; ORDER BY
  // allowed), its parameters into `params`. Empty: every record the rights reach is visible.
  virtual std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params);
  // Whether any of the statements `statementOf` gives for the visibility modes the caller may ask for shows the
  // record of `key` (its list key column equal to it). Empty statements: every record.
  bool AnyListShows(const std::string& key,
                    const std::function<std::string(TOVVisibilityMode, platform::db::Params&)>& statementOf);
  [[noreturn]] void ThrowNotFound() const;
  // A look-up key a written record names in `column` (an activity, a price group, a category, a unit, a
  // catalogue item, a user): unset (empty or the marker, which the statements store as the marker), or the
  // key of a live row of the look-up entity's table. An update may also keep the key that the stored row of
  // `kept` (the record's key in this entity's table) names already, whether that row is live or not: the
  // lists join the look-up tables whatever their deletion marks. Anything else is refused before anything is
  // written, as the setters of single values refuse it: a value that is no key with EServiceInvalidParameter
  // "Parameter "<column>" is not valid. "<value>"", a key of no live row with EServiceMissing and the look-up
  // entity's not-found message ("Activity not found"), so that no record is stored that its lists cannot show.
  void RequireLookupKey(const TOVEntityInfo& lookup, std::string_view column, const std::string& key,
                        const std::string& kept = {});
  // RequireKeyForm for every key the record names in a column of its table that the schema keeps keys in
  // (the project, the user, the original document, ...; not one the write leaves as stored), and for a new
  // record for its own key when the request gives one (an empty one still means a new key). Asked where a
  // write begins, before anything a key names is looked up: a value that is no key answers alike wherever it
  // stands, and nothing is stored under it. Every key it looks at, the changed record's own key too, is left
  // in the stored form (RequireKeyForm).
  void RequireKeyForms(TOVBusinessObjectBase& object, TOVWrittenRecord record) const;
  // Whether the stored row of `kept` (a key of this entity's table, live or not; empty: none) holds each value
  // in its column already, compared without regard to case: an update may keep what its record names.
  bool StoredRowHolds(const std::string& kept,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> columnValues);

  // The user a written record names: a user other than the caller only for a caller who holds
  // `othersRight` (empty: no right lets a user act for others, only an administrator's session does), else
  // the rights message. An unset user (empty or the marker) is the caller, unless `unsetUser` says it is
  // another user's. (What a record may name of other entities: Service.Visibility.h.)
  enum class TUnsetUser { Own, Other };
  void RequireOwnUser(const std::string& user_nr, std::string_view othersRight, TUnsetUser unsetUser = TUnsetUser::Own);
  // The same rule for an update of the record `key` (in the entity's table, whose user column is
  // `user_nr`): the changed record names another user only where an insert could, or where the stored row
  // names that user already. An update never moves a record into the name of a user the caller may not
  // act for.
  void RequireOwnUserKept(const std::string& key, const std::string& user_nr, std::string_view othersRight);
  // The project a new time record, history entry or project item takes, or one a change moves its record
  // onto: never an archived project, whose records the lists leave out, nor a subproject of an archived main
  // project, which is closed with it (OVSQLProjectArchived). Refused with EServiceInvalidParameter "Project
  // was archived: "<full name>" (<key>)", which the REST layer answers with 400. A change may keep the project
  // the stored row of `kept` (the record's key in this entity's table) names already: what was booked before
  // the archiving stays correctable. Unset keys pass. Asked after the caller's access to the project (the
  // message names it) and inside the write's transaction, which reads the project.
  void RequireUnarchivedProject(const std::string& project_nr, const std::string& kept = {});

  // Whether the running code is inside a transaction InTransaction opened for this service (not one a
  // caller opened around it).
  bool InOwnTransaction() const { return ownTransaction_; }
  // Steps of each attempt of a transaction of the service's own: before `body`, and after it, just before
  // the commit (what a service writes last, such as shared totals, so that it holds their rows briefly).
  virtual void BeginTransactionWork() {}
  virtual void FinishTransactionWork() {}

 public:
  // A condition for another statement that holds where `column` is the key of a record some list of the
  // caller shows (any visibility mode his rights allow); its parameters are added to `params`. Empty when
  // the records carry no visibility of their own.
  std::string VisibleKeysCondition(std::string_view column, platform::db::Params& params);

 protected:
 private:
  TOVEntityInfo info_;
  bool ownTransaction_ = false;
};

// Whether the caller of the request sees the record of the entity that service S serves (its list
// visibility), asked on the given data module: for operations of one service on another entity's records.
template <class S>
bool OVIsVisibleTo(TdmMain* dm, platform::web::WebContext* context, const std::string& key) {
  S service(dm);
  service.SetContext(context);
  return service.IsVisible(key);
}

// ---- templates ----

template <class T>
std::vector<std::unique_ptr<T>> OVQueryToObjects(const platform::db::Query& query) {
  std::vector<std::unique_ptr<T>> objects;
  if (query.rows().empty()) return objects;
  T probe;
  const auto fields = OVPropertyFields(probe.Properties(), query);
  objects.reserve(query.rows().size());
  for (const auto& row : query.rows()) {
    auto object = std::make_unique<T>();
    for (const auto& [property, index] : fields) property->set(*object, row[static_cast<std::size_t>(index)]);
    objects.push_back(std::move(object));
  }
  return objects;
}

template <class T>
std::unique_ptr<T> TOVEntityService::ReadObject(std::string_view datasetName, std::string_view sql,
                                                const platform::db::Params& params) {
  if (const platform::db::Value* key = params.find(info_.keyColumn)) RequireVisible(key->asText());
  platform::db::Connection& connection = GetConnection();
  TOVDataset& dataset = DM->Dataset(datasetName);
  struct Closer {
    TOVDataset& d;
    ~Closer() { d.Close(); }
  } closer{dataset};
  dataset.SQL = std::string(sql);
  dataset.Params = params;
  dataset.Result = OVDBOpenSql(connection, Context(), dataset.SQL, dataset.Params);
  dataset.Active = true;
  if (dataset.Result.eof()) ThrowNotFound();
  auto object = std::make_unique<T>();
  OVRowToObject(dataset.Result, *object);
  return object;
}
