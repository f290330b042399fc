/*
 * Serves text phrases through the generic entity service. TextphrasesEntity supplies the table,
 * key, rights and statements. The service methods build the list and single-row reads on that
 * description. Delete and update pass straight to the base class. Add runs a duplicate check and
 * the insert inside one transaction. Every read checks the list rights first. GetAll adds its
 * WHERE conditions and its ORDER BY one at a time, then opens only the requested page.
 */
#include "server/domain/Service.Textphrases.h"

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"

const TOVEntityInfo& TextphrasesEntity() {
  // An update changes a deleted phrase's row too, and leaves it deleted: the modify names no deletion mark.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVTextphrase>,
                                              .modified = TOVModifiedRows::LiveAndDeleted};
  static const TOVEntityInfo info{"updTextphrases",
                                  "textphrases",
                                  "TEXTPHRASE_NR",
                                  &statements,
                                  "Textphrase not found",
                                  {Userright::TextphrasesView, Userright::TextphrasesEdit, Userright::TextphrasesAdd,
                                   Userright::TextphrasesDelete, /*addBySingleRight=*/true}};
  return info;
}

TTextphrasesService::TTextphrasesService(TdmMain* AdmMain) : TOVEntityService(AdmMain, TextphrasesEntity()) {}

std::vector<std::unique_ptr<TOVTextphrase>> TTextphrasesService::GetAll(const TOVPagingParams& paging,
                                                                        const std::string& search, int groupid) {
  CheckListRights();
  // Deleted rows (storniert set) never appear. The search and group conditions below are appended
  // to this base with OVSQLAddWhere.
  std::string sql = "SELECT tp.*  FROM textphrases tp  WHERE tp.storniert is null ";
  platform::db::Params params;
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"tp.textphrase"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  if (groupid > 0) {
    sql = OVSQLAddWhere(sql, "tp.groupid = :groupid");
    params.set("groupid", platform::db::Value(groupid));
  }
  // Long texts order by their first 50 characters (a plain name only: the expression is the server's).
  if (platform::equalsNoCase(paging.SortField, "textphrase")) {
    // The direction is appended only when OVIsSortDirection accepts it, so no other text reaches
    // the statement. Without it, the server's default ascending order applies.
    std::string clause = "{fn CONVERT(textphrase, VARCHAR(50))}";
    if (OVIsSortDirection(paging.SortDirection)) clause += " " + platform::lowerAscii(paging.SortDirection);
    sql = OVSQLSetOrderBy(sql, clause);
  } else {
    sql = OVSetPlainSortOrder(sql, paging.SortField, paging.SortDirection);
  }
  // OpenPagedList opens only the page that paging asks for. The rows are then mapped to phrase
  // objects.
  return OVQueryToObjects<TOVTextphrase>(OpenPagedList(sql, params, paging));
}

std::unique_ptr<TOVTextphrase> TTextphrasesService::GetByNR(const std::string& textphrase_nr) {
  CheckListRights();
  return ReadObject<TOVTextphrase>("dsTextphrases",
                                   "SELECT tp.*  FROM textphrases tp  WHERE tp.storniert is null "
                                   " and tp.TEXTPHRASE_NR = :TEXTPHRASE_NR ",
                                   {{"TEXTPHRASE_NR", textphrase_nr}});
}

void TTextphrasesService::Delete(TOVTextphrase& Atextphrase) { DeleteObjectChecked(Atextphrase); }

void TTextphrasesService::Add(TOVTextphrase& Atextphrase) {
  CheckAddRights();
  AdoptObject(Atextphrase);
  // Set before the check and the insert: a new phrase is always stored active, whatever the client
  // sent.
  Atextphrase.ACTIVE = true;
  // Checked first: the duplicate test compares the text as it will be stored (decoded), with "=", so that
  // "%" and "_" in a phrase are plain characters.
  Atextphrase.CheckInsert();
  // The count and the insert run in one transaction, so the check and the write see the same rows.
  // For a duplicate, InsertObject is skipped and TEXTPHRASE_NR keeps the value sent.
  InTransaction([&] {
    const bool exists = GetRecordCount(
                            "select textphrase_nr from textphrases where storniert is null and groupid = :groupid"
                            " and textphrase = :textphrase and isglobal = :isglobal",
                            {{"groupid", platform::db::Value(Atextphrase.GROUPID)},
                             {"textphrase", Atextphrase.TEXTPHRASE},
                             {"isglobal", platform::db::Value(Atextphrase.ISGLOBAL)}}) > 0;
    // Example: with a live phrase "Hi" in group 3 that is global, adding "Hi", group 3, global
    // stores nothing. "Hi" in group 4, or with the global flag off, is stored.
    if (!exists) InsertObject(Atextphrase, Atextphrase.TEXTPHRASE_NR);
  });
}

// Unlike Add, this runs no duplicate check, so an update may make two live phrases equal.
void TTextphrasesService::Update(TOVTextphrase& Atextphrase) { UpdateObject(Atextphrase, Atextphrase.TEXTPHRASE_NR); }
