// Shared set-up of the document store and documents service tests: a database per test (SQLite; MariaDB too
// when tests/mariadb.sh exported OV_TEST_MARIADB_*) with a client, a main project with a subproject, tasks,
// a user who holds the document rights and is assigned to the subproject, an outsider without assignment,
// and an administrator; a documents folder for file links.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/db/ConnectionPool.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/domain/OVFuncsDMS.h"
#include "tests/support/Compression.h"
#include "tests/support/DatabaseTest.h"

namespace doctest {

using ovtest::Exec;
using ovtest::Key;

inline const std::string kAdmin = Key('A', 1);
inline const std::string kUser = Key('A', 2);      // document rights, assigned to the subproject
inline const std::string kOutsider = Key('A', 3);  // document rights, no assignment
inline const std::string kClient = Key('C', 1);
inline const std::string kMain = Key('E', 1);
inline const std::string kSub = Key('E', 2);      // below kMain, kUser assigned
inline const std::string kForeign = Key('E', 3);  // own main project of the client, nobody assigned
inline const std::string kTask = Key('D', 1);     // of kSub, kUser's
inline const std::string kTask2 = Key('D', 2);    // of kSub, kUser's
inline const std::string kForeignTask = Key('D', 3);
inline const std::string kFolder = Key('F', 1);
inline const std::string kMarker(kOVEmptyGuid);

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

using ovtest::Inflate;

class DocumentsTest : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    Seed();
    connection_ = RegisterConnection();
    dm_ = std::make_unique<TdmMain>(connection_);
    admin_ = ovtest::LoggedIn(kAdmin, true);
    user_ = ovtest::LoggedIn(kUser, false);
    outsider_ = ovtest::LoggedIn(kOutsider, false);
    folder_ = std::filesystem::temp_directory_path() /
              ("ov_docs_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(folder_ / "store");
    OVSetDocumentStoreSettings({(folder_ / "store").string(), kDMSMaxUploadSize});
  }
  void TearDown() override {
    dm_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    OVSetDocumentStoreSettings({});
    ovtest::DatabaseTest::TearDown();
  }

  void Seed() {
    auto user = [&](const std::string& nr, const char* name, int admin) {
      Exec(*db_,
           "insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (:U, :S, :S, :S, 1, :A)",
           {{"U", nr}, {"S", std::string(name)}, {"A", admin}});
    };
    user(kAdmin, "Admin", 1);
    user(kUser, "Nutzer", 0);
    user(kOutsider, "Fremd", 0);
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Docs')", {{"G", Key('B', 1)}});
    int n = 0;
    for (const std::string& u : {kUser, kOutsider})
      Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
           {{"K", Key('8', ++n)}, {"U", u}, {"G", Key('B', 1)}});
    n = 0;
    for (std::string_view right :
         {Userright::DocumentsView, Userright::DocumentsEdit, Userright::DocumentsAdd, Userright::DocumentsDelete})
      Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('9', ++n)}, {"G", Key('B', 1)}, {"R", std::string(right)}});
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Meier', 7, 1)",
         {{"C", kClient}});
    auto project = [&](const std::string& nr, const std::string& parent, const char* name) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, creator_nr)"
           " values (:P, :C, :M, :N, :N, :A)",
           {{"P", nr}, {"C", kClient}, {"M", parent}, {"N", std::string(name)}, {"A", kAdmin}});
    };
    project(kMain, kMain, "Haupt");
    project(kSub, kMain, "Teil");
    project(kForeign, kForeign, "Fremd");
    Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
         {{"K", Key('7', 1)}, {"U", kUser}, {"P", kSub}});
    n = 0;
    for (const auto& [task, project, owner] :
         {std::tuple{kTask, kSub, kUser}, {kTask2, kSub, kUser}, {kForeignTask, kForeign, kMarker}})
      Exec(*db_, "insert into todo (todo_nr, project_nr, user_nr, text, creator_nr) values (:K, :P, :U, 'Aufgabe', :A)",
           {{"K", task}, {"P", project}, {"U", owner}, {"A", kAdmin}});
    Exec(*db_, "insert into documentfolders (documentfolder_nr, foldername) values (:F, 'Berichte')", {{"F", kFolder}});
  }

  std::int64_t Count(const std::string& sql, const platform::db::Params& params = {}) {
    return db_->open(sql, params).value(0).asInt();
  }
  int AttachmentCount(const std::string& task) {
    return static_cast<int>(Count("select attachmentcount from todo where todo_nr = :K", {{"K", task}}));
  }
  std::string StoredBlob(const std::string& document) {
    return std::string(
        db_->open("select filecontent from documents where document_nr = :K", {{"K", document}}).value(0).bytes());
  }
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
    const auto path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string connection_;  // the pooled name of the test's database
  std::unique_ptr<TdmMain> dm_;
  std::unique_ptr<platform::web::WebContext> admin_, user_, outsider_;
  std::filesystem::path folder_;
};

}  // namespace doctest
