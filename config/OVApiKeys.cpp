/*
 * Carries out the three key operations, each through WithSavedDatabase. OpenSavedDatabase builds a
 * fresh connection from the saved settings, a lambda runs one statement on it, and any exception
 * becomes the operation's neutral result with its reason in *error. The connection is owned by a
 * unique_ptr local to the call, so nothing is shared between operations.
 */
#include "config/OVApiKeys.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/vxString.h"
#include "common/vxTranslate.h"
#include "platform/db/Connection.h"
#include "db/SavedConnection.h"

// The buttons of the page "Sicherheit" show these texts.
constexpr TTextContext kApiKeyTexts{"TfrmConfigSecurity"};

namespace {

// For kind "SQLITE" the database file must already exist, or a runtime_error carries the
// translated message. The parameters are joined with newlines and handed to connect under the name
// "OVAPIKEYS". Whatever this throws is caught by WithSavedDatabase.
std::unique_ptr<platform::db::Connection> OpenSavedDatabase(const std::string& iniFileName) {
  const TOVSavedConnection saved = OVReadSavedConnection(iniFileName);
  // Opening an embedded database that is not there would make an empty one: the keys are only looked for.
  std::error_code ec;
  // With ec, is_regular_file does not throw, and an error there counts as "not found".
  if (saved.kind == "SQLITE" && !std::filesystem::is_regular_file(saved.definition.database, ec))
    throw std::runtime_error(
        WithArgs(kApiKeyTexts("Die Datenbankdatei \"%1\" wurde nicht gefunden."), {saved.definition.database}));
  return platform::db::connect(platform::db::ConnectionDefinition::fromParameters(
      "OVAPIKEYS", OVJoinConnectionParameters(saved, false, "\n", false)));
}

// Runs `work` on a fresh connection; an exception becomes `fallback` with its text in *error.
template <typename Result, typename Work>
Result WithSavedDatabase(const std::string& iniFileName, std::string* error, Result fallback, Work work) {
  // Cleared first, so a successful call leaves no reason from an earlier one.
  if (error) error->clear();
  try {
    auto connection = OpenSavedDatabase(iniFileName);
    return work(*connection);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  } catch (...) {
    // Exceptions not derived from std::exception still get a translated reason.
    if (error) *error = kApiKeyTexts("unbekannter Fehler");
  }
  return fallback;
}

}  // namespace

// list is cleared before connecting, so a failed open leaves it empty and returns 0. Rows gather
// in a local vector that replaces list only after the query has run, so an exception midway also
// leaves it empty.
int GetApiKeyList(const std::string& iniFileName, std::vector<std::string>& list, std::string* error) {
  list.clear();
  return WithSavedDatabase(iniFileName, error, 0, [&](platform::db::Connection& db) {
    std::vector<std::string> keys;
    platform::db::Query q =
        db.open("select restapikey_nr, keyname from restapikeys where storniert is null and date_blocked is null");
    for (; !q.eof(); q.next()) keys.push_back(CleanGUIDString(q.value("restapikey_nr").asText(), false));
    list = std::move(keys);
    return static_cast<int>(list.size());
  });
}

// A row count other than 1 sets this function's own message and returns empty. WithSavedDatabase
// passes that result through, because no exception occurred.
std::string AddApiKey(const std::string& iniFileName, const std::string& keyName, std::string* error) {
  return WithSavedDatabase(iniFileName, error, std::string(), [&](platform::db::Connection& db) {
    const std::string key = NewGUIDString();
    const auto rows = db.execute("insert into restapikeys (restapikey_nr, keyname) values (:KEY, :NAME)",
                                 {{"KEY", key}, {"NAME", keyName}});
    if (rows != 1) {
      if (error) *error = kApiKeyTexts("Es wurde kein API-Key angelegt.");
      return std::string();
    }
    return key;
  });
}

// bracedKey is bound unchanged, so it must match the stored form. Zero or several deleted rows
// give false without a reason in *error.
bool DeleteApiKey(const std::string& iniFileName, const std::string& bracedKey, std::string* error) {
  return WithSavedDatabase(iniFileName, error, false, [&](platform::db::Connection& db) {
    return db.execute("delete from restapikeys where restapikey_nr = :KEY", {{"KEY", bracedKey}}) == 1;
  });
}
