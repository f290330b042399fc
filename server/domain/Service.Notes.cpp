#include "server/domain/Service.Notes.h"

#include <algorithm>
#include <iterator>

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVParameters.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/Service.NoteCategories.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Times.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Visibility.h"

namespace {

const std::string kNotesSelect =
    "SELECT " + OVSQLProjectDisplayColumns({.keys = false}) +
    ",  u.firstname,u.lastname,  td.text as taskname, td.todonumber as tasknumber,"
    "  n.note_nr, n.client_nr, n.project_nr, n.todo_nr, n.notecategory_nr,  n.subject, n.text, n.tablename,"
    " n.object_nr, n.contactname,  n.date_created, n.creator_nr, n.lastchange, n.lastchangeby_nr "
    " FROM projects p, projects pp, clients c, todo td, users u, notes n "
    " WHERE n.storniert is null  and n.client_nr = c.client_nr  and pp.project_nr = p.parent_project_nr "
    " and n.project_nr = p.project_nr  and n.todo_nr = td.todo_nr  and u.user_nr = n.creator_nr ";

}  // namespace

const TOVEntityInfo& NotesEntity() {
  // The properties not written are joined in by the lists.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVNote>,
      .notWritten = {"parent_project_nr", "clientname", "clientid", "mainprojectname", "mainprojectnumber",
                     "projectname", "projectnumber", "taskname", "tasknumber", "lastname", "firstname",
                     "notecategoryname"}};
  static const TOVEntityInfo info{
      "updNotes",       "notes",
      "NOTE_NR",        &statements,
      "Note not found", {Userright::NotesView, Userright::NotesEdit, Userright::NotesAdd, Userright::NotesDelete}};
  return info;
}

TNotesService::TNotesService(TdmMain* AdmMain) : TOVEntityService(AdmMain, NotesEntity()) {}

void TNotesService::CheckNullParams(platform::db::Params& Cmd) {
  TOVEntityService::CheckNullParams(Cmd);
  for (std::string_view name : {"NEW_NOTECATEGORY_NR", "NEW_CLIENT_NR", "NEW_PROJECT_NR", "NEW_TODO_NR"})
    OVMarkEmptyGuidParam(Cmd, name);
  OVClearEmptyTextParam(Cmd, "NEW_OBJECT_NR");
  OVClearEmptyTextParam(Cmd, "NEW_TABLENAME");
}

std::string TNotesService::BuildNotesSQL(const TNotesServiceFilterParams& filter, platform::db::Params& params,
                                         const std::string& SortField, const std::string& SortDirection) {
  platform::db::Connection& connection = GetConnection();
  const bool seesAll = HasUserrights(connection, Context(), {Userright::NotesSeeAll});
  const bool seesInCharge = HasUserrights(connection, Context(), {Userright::NotesSeeProjectsInCharge});
  TOVVisibilityMode visibility = filter.visibility;
  if (visibility == ovvmAll && !seesAll) visibility = ovvmInChargeOfProject;
  if (visibility == ovvmInChargeOfProject && !seesInCharge) visibility = ovvmOwn;
  const std::string creator =
      (!seesAll && !seesInCharge) || visibility == ovvmOwn ? OVGetUserNr(Context()) : filter.user_nr;

  std::string sql(kNotesSelect);
  if (OVIsGuidSet(creator)) {
    sql = OVSQLAddWhere(sql, "(n.creator_nr = :user_nr) ");
    params.set("user_nr", creator);
  }
  if (visibility == ovvmInChargeOfProject && seesInCharge) sql = OVSQLAddWhere(sql, OVSQLProjectInCharge());
  if (!filter.search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"n.subject", "n.text"}, "search"));
    params.set("search", OVSQLSearchPattern(filter.search));
  }
  if (OVIsGuidSet(filter.client_nr)) {
    sql = OVSQLAddWhere(sql, "n.client_nr = :client_nr and n.todo_nr = :ovemptyguid");
    params.set("client_nr", filter.client_nr);
  }
  if (OVIsGuidSet(filter.project_nr)) {
    sql = OVSQLAddWhere(sql, "n.project_nr = :project_nr and n.todo_nr = :ovemptyguid");
    params.set("project_nr", filter.project_nr);
  }
  if (OVIsGuidSet(filter.todo_nr)) {
    sql = OVSQLAddWhere(sql, "n.todo_nr = :todo_nr");
    params.set("todo_nr", filter.todo_nr);
  }
  if (OVIsGuidSet(filter.object_nr) && !filter.tablename.empty()) {
    sql = OVSQLAddWhere(sql, "n.object_nr = :object_nr and n.tablename = :tablename");
    params.set("object_nr", filter.object_nr);
    params.set("tablename", filter.tablename);
  }
  if (!filter.daterangefrom.isZero())
    sql = OVSQLAddWhere(sql, OVSQLFromCondition("n.date_created", filter.daterangefrom));
  if (!filter.daterangetill.isZero())
    sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("n.date_created", filter.daterangetill));
  sql = OVSQLAddSecurityLevels(sql, Context(), {"p", "pp", "c"});

  const std::string field = platform::equalsNoCase(SortField, "datecreated") ? "date_created" : SortField;
  sql = OVSQLSetOrderBy(sql, OVSortClause(sql, field, SortDirection, "n.date_created"));
  return OVExpandSQLMacros(sql, Context());
}

std::vector<std::unique_ptr<TOVNote>> TNotesService::GetAll(const TOVPagingParams& paging,
                                                            const TNotesServiceFilterParams& filter) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildNotesSQL(filter, params, paging.SortField, paging.SortDirection);
  return OVQueryToObjects<TOVNote>(OpenPagedList(sql, params, paging));
}

std::string TNotesService::VisibleNotesSQL() {
  platform::db::Connection& connection = GetConnection();
  std::string sql(kNotesSelect);
  if (!HasUserrights(connection, Context(), {Userright::NotesSeeAll})) {
    std::string condition = "n.creator_nr = :ovuser_nr";
    if (HasUserrights(connection, Context(), {Userright::NotesSeeProjectsInCharge}))
      condition += " or " + OVSQLProjectInCharge();
    sql = OVSQLAddWhere(sql, condition);
  }
  sql = OVSQLAddWhere(OVSQLAddSecurityLevels(sql, Context(), {"p", "pp", "c"}), "n.note_nr = :note_nr");
  return OVExpandSQLMacros(sql, Context());
}

void TNotesService::RequireVisible(const std::string& note_nr) {
  if (GetRecordCount(VisibleNotesSQL(), {{"note_nr", note_nr}}) == 0)
    throw EServiceMissing(std::string(Entity().notFound));
}

std::unique_ptr<TOVNote> TNotesService::GetByNR(const std::string& ANOTE_NR) {
  CheckListRights();
  return ReadObject<TOVNote>("dsNotes", VisibleNotesSQL(), {{"note_nr", ANOTE_NR}});
}

// Rights first, so that a caller without them learns nothing of which keys exist.
void TNotesService::Delete(TOVNote& ANote) {
  CheckDeleteRights();
  InTransaction([&] {
    RequireVisible(ANote.NOTE_NR);
    DeleteObjectChecked(ANote);
  });
}

namespace {

// The tables a note may be attached to by name and key, each with the question whether some list of the
// caller shows the record and the entity whose not-found message answers when none does.
struct TNoteAttachmentTable {
  std::string_view tablename;
  bool (*shows)(TdmMain*, platform::web::WebContext*, const std::string&);
  const TOVEntityInfo& (*entity)();
};
constexpr TNoteAttachmentTable kNoteAttachmentTables[] = {
    {"clients", &OVIsVisibleTo<TClientsService>, &ClientsEntity},
    {"projects", &OVIsVisibleTo<TProjectsService>, &ProjectsEntity},
    {"todo", &OVIsVisibleTo<TTasksService>, &TasksEntity},
    {"times", &OVIsVisibleTo<TTimesService>, &TimesEntity},
    {"documents", &OVIsVisibleTo<TDocumentsService>, &DocumentsEntity},
    {"users", &OVIsVisibleTo<TUsersService>, &UsersEntity},
};

}  // namespace

void TNotesService::RequireReachableAttachment(TOVNote& ANote, const std::string& kept) {
  const std::string& table = ANote.TABLENAME;
  const std::string& key = ANote.OBJECT_NR;
  if (table.empty() && key.empty()) return;
  // The record's key is a key of whichever table, in the stored form, before anything is looked up.
  if (!key.empty()) RequireKeyForm("object_nr", ANote.OBJECT_NR);
  if (StoredRowHolds(kept, {{"tablename", table}, {"object_nr", key}})) return;
  const auto target =
      std::find_if(std::begin(kNoteAttachmentTables), std::end(kNoteAttachmentTables),
                   [&](const TNoteAttachmentTable& t) { return platform::equalsNoCase(t.tablename, table); });
  if (target == std::end(kNoteAttachmentTables))
    throw EServiceInvalidParameter(OVParameterNotValidText("tablename", table));
  if (key.empty()) throw EServiceInvalidParameter(OVParameterMissingText("object_nr"));
  if (!target->shows(DM, Context(), key)) throw EServiceMissing(std::string(target->entity().notFound));
}

void TNotesService::RequireReachableReferences(TOVNote& ANote, const std::string& kept) {
  OVRequireVisibleClient(DM, Context(), ANote.CLIENT_NR);
  OVRequireVisibleProject(DM, Context(), ANote.PROJECT_NR);
  OVRequireVisibleTask(DM, Context(), ANote.TODO_NR);
  RequireLookupKey(NoteCategoriesCatalogue().entity, "notecategory_nr", ANote.NOTECATEGORY_NR, kept);
  RequireReachableAttachment(ANote, kept);
}

// The client, project and task a note names are checked as sent, before the note completes them from one
// another: what it completes then comes from records the caller sees.
void TNotesService::Add(TOVNote& ANote) {
  CheckAddRights();
  RequireKeyForms(ANote, TOVWrittenRecord::New);
  RequireReachableReferences(ANote, {});
  AddObject(ANote, ANote.NOTE_NR);
}

void TNotesService::Update(TOVNote& ANote) {
  CheckEditRights();
  InTransaction([&] {
    RequireVisible(ANote.NOTE_NR);
    RequireKeyForms(ANote, TOVWrittenRecord::Changed);
    RequireReachableReferences(ANote, ANote.NOTE_NR);
    UpdateObject(ANote, ANote.NOTE_NR);
  });
}
