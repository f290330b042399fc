// Single project values through the real server: seeded projects, hidden and deleted ones, malformed keys,
// and the rights of each method.
#include "server/core/OVUserrights.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace project_values_test {

// Fixed keys let each case in the table below name its row directly. kDeleted is seeded with a
// storniert date. kBare has an empty number and no time account or comment mode.
const std::string kReader = Key('A', 1);
const std::string kEditor = Key('A', 2);
const std::string kClient = Key('C', 1);
const std::string kProject = Key('B', 1);
const std::string kSecretProject = Key('B', 2);
const std::string kDeleted = Key('B', 3);
const std::string kBare = Key('B', 4);
// The server's refusal text for a caller without the method's right; it is compared verbatim, so
// it must match the server's message character for character.
const std::string kDenied = "You dont have the neccessary access rights for this operation.";

class ProjectValues : public JsonRpcServerTest {
 protected:
  // Seeds two users with different rights, one client, four projects of that client and one
  // favourite row, then logs both users in. When the backend is skipped it returns before touching
  // the database. The ASSERTs stop the test if either login yields no token.
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    if (IsSkipped()) return;
    AddUser(kReader, "reader", "Rita", "Reader", {Userright::ProjectsView});
    // The editor has ProjectsEdit and ProjectsSeeAll but not ProjectsView; the cases still expect
    // the same values as for the reader, except for the favourite.
    AddUser(kEditor, "editor", "Egon", "Editor", {Userright::ProjectsEdit, Userright::ProjectsSeeAll});
    Exec("insert into clients (client_nr, clientname, clientid, active) values (:C, 'Kunde', 7, 1)", {{"C", kClient}});
    // Each project names itself as parent_project_nr, which makes it a main project. storniert
    // gets a date when deleted, otherwise a NULL typed as DateTime.
    auto project = [&](const std::string& key, const char* number, Value timeaccount, Value mode, int level,
                       bool deleted) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
          "timeaccount, addtimestampmode, securitylevel, storniert) values (:P, :C, :P, 'P', :N, 0, :T, :M, :L, :D)",
          {{"P", key},
           {"C", kClient},
           {"N", std::string(number)},
           {"T", timeaccount},
           {"M", mode},
           {"L", level},
           {"D",
            deleted ? Value(platform::db::DateTime{2025, 1, 1}) : Value::null(platform::db::FieldType::DateTime)}});
    };
    project(kProject, "P-100", Value(1), Value(2), 0, false);
    // Security level 5 puts this project out of reach of both users, so its number reads as "" and
    // its comment mode as 0.
    project(kSecretProject, "P-200", Value(1), Value(2), 5, false);
    project(kDeleted, "P-300", Value(1), Value(2), 0, true);
    // With timeaccount and addtimestampmode NULL, the cases expect a comment mode of 0 and a time
    // account of -1.
    project(kBare, "", Value::null(), Value::null(), 0, false);
    // Favourite counter 1 exists only for the reader on kProject, so the editor reads 0 for the
    // same project.
    Exec("insert into userprojects (userproject_nr, user_nr, project_nr, favouritecounter) values (:K, :U, :P, 1)",
         {{"K", Key('5', 1)}, {"U", kReader}, {"P", kProject}});
    reader_ = Login("reader");
    editor_ = Login("editor");
    ASSERT_FALSE(reader_.empty());
    ASSERT_FALSE(editor_.empty());
  }

  // Turns a call into one comparable Json: the result, or the string "error: " plus the error
  // message. A missing result yields a null Json.
  Json Answer(const std::string& token, const std::string& method, const std::string& key) {
    const Json answer = Call(token, method, Json::array({key}));
    if (answer.contains("error")) return "error: " + answer["error"].value("message", std::string());
    return answer.value("result", Json());
  }

  std::string reader_, editor_;
};

// Every case is asked of both users; the what text labels the failing case.
TEST_P(ProjectValues, ReadsOfOneProject) {
  struct Case {
    const char* what;
    std::string method, key;
    Json reader, editor;
  } cases[] = {
      {"number", "ProjectGetProjectnumber", kProject, "P-100", "P-100"},
      {"number above the level", "ProjectGetProjectnumber", kSecretProject, "", ""},
      {"number of a deleted project", "ProjectGetProjectnumber", kDeleted, "", ""},
      {"comment mode", "ProjectGetForceCommentMode", kProject, 2, 2},
      {"comment mode unset", "ProjectGetForceCommentMode", kBare, 0, 0},
      {"comment mode above the level", "ProjectGetForceCommentMode", kSecretProject, 0, 0},
      {"time account", "ProjectGetTimeaccount", kProject, 1, 1},
      {"time account unset", "ProjectGetTimeaccount", kBare, -1, -1},
      {"time account of an unknown project", "ProjectGetTimeaccount", Key('B', 99), -1, -1},
      {"time account of a deleted project", "ProjectGetTimeaccount", kDeleted, -1, -1},
      {"favourite of the caller", "ProjectGetFavorite", kProject, 1, 0},
      {"favourite without assignment", "ProjectGetFavorite", kBare, 0, 0},
      {"missing key", "ProjectGetTimeaccount", "", "error: Parameter \"project_nr\" missing.",
       "error: Parameter \"project_nr\" missing."},
      {"malformed key", "ProjectGetFavorite", "x1", "error: Parameter \"project_nr\" is not valid. \"x1\"",
       "error: Parameter \"project_nr\" is not valid. \"x1\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Answer(reader_, c.method, c.key), c.reader) << c.what;
    EXPECT_EQ(Answer(editor_, c.method, c.key), c.editor) << c.what;
  }
  // A third user holding only TimesEdit is refused by all four methods even for the malformed key
  // "x", so the rights check runs before the key is parsed.
  AddUser(Key('A', 3), "nobody", "Nora", "Nobody", {Userright::TimesEdit});
  const std::string nobody = Login("nobody");
  for (const char* method :
       {"ProjectGetProjectnumber", "ProjectGetForceCommentMode", "ProjectGetTimeaccount", "ProjectGetFavorite"})
    EXPECT_EQ(Answer(nobody, method, "x"), "error: " + kDenied) << method;  // rights before the key
}

// TEST_P bodies run only through this instantiation of the parameterised fixture.
OV_INSTANTIATE_BACKENDS(ProjectValues);

}  // namespace project_values_test
