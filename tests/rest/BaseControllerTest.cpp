// TBaseController through the real HTTP server: paging parameters, pagination hints, export streaming with the
// temporary file deleted after sending, and that an action touching no service makes no data module.
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/rest/Controller.Base.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

// Probe actions that hand each TBaseController helper's result back over HTTP, so the tests can
// check the helpers from the outside.
class TProbeController : public TBaseController {
 public:
  void Paging() {
    const TOVPagingParams p = GetPagingParams();
    // Each test row compares these four fields with what GetPagingParams made of the query string.
    Render(Json{{"page", p.PageNumber}, {"size", p.PageSize}, {"field", p.SortField}, {"direction", p.SortDirection}});
  }
  void Hints() {
    // The "page" query must be an integer text, since std::stoll throws otherwise; every row of
    // PaginationHints sends one.
    WritePaginationHintsIntoHeader("/api/users", std::stoll(QueryParam("page")));
    Render(Json::array());
  }
  // Any type other than "csv" is exported as ODS, and the file path is taken from the query as it
  // is.
  void Export() { RenderExportAndDeleteTempfile(QueryParam("file"), QueryParam("type") == "csv" ? etCSV : etODS); }
};

class BaseController : public ::testing::Test {
 protected:
  void SetUp() override {
    // An engine with only the probe controller, mounted at /api/probe, so no database or service
    // is involved.
    auto engine = std::make_shared<platform::web::WebEngine>();
    using platform::web::Action;
    engine->AddController(platform::web::RegisterController<TProbeController>(
        "Controller.Probe.TProbeController", "/api/probe",
        {{platform::web::kGet, "/paging", "Paging", Action(&TProbeController::Paging)},
         {platform::web::kGet, "/hints", "Hints", Action(&TProbeController::Hints)},
         {platform::web::kGet, "/export", "Export", Action(&TProbeController::Export)}}));
    platform::web::HttpServerOptions options;
    // Port 0 lets the system pick a free port, which is read back from the running server.
    options.bindings.push_back({"127.0.0.1", 0, false, nullptr});
    options.ioThreads = 1;
    options.workerThreads = 2;
    server_ = std::make_unique<ovtest::LoopbackServer>(engine, options);
    port_ = server_->port();
    // The process id in the folder name keeps test processes running at once from sharing export
    // files.
    folder_ = std::filesystem::temp_directory_path() / ("ovbase" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The server is stopped before its export folder is removed.
    server_.reset();
    std::filesystem::remove_all(folder_);
  }
  Answer Get(const std::string& target) { return ovtest::Get(port_, target); }

  std::unique_ptr<ovtest::LoopbackServer> server_;
  unsigned short port_ = 0;
  std::filesystem::path folder_;
};

// The rows show that size and number parse differently: "pagesize=25x" falls back to 10, while
// "pagenumber=12x" gives 12. Out-of-range texts of eleven digits give the defaults, 0 and 10.
TEST_F(BaseController, PagingParameters) {
  struct Row {
    const char* query;
    std::int64_t page, size;
    const char* field;
    const char* direction;
  } rows[] = {
      {"", 0, 10, "", ""},
      {"pagesize=abc", 0, 10, "", ""},
      {"pagesize=0", 0, 10, "", ""},
      {"pagesize=-5", 0, 10, "", ""},
      {"pagesize=25", 0, 25, "", ""},
      {"pagesize=25x", 0, 10, "", ""},
      {"pagesize=99999999999", 0, 10, "", ""},
      {"pagenumber=abc", 0, 10, "", ""},
      {"pagenumber=12x", 12, 10, "", ""},
      {"pagenumber=-1", -1, 10, "", ""},  // passed on as it is; the services read it as page 0
      {"pagenumber=-99999999999", 0, 10, "", ""},
      // Names are exact: these are no paging parameters.
      {"PageSize=25&PAGENUMBER=3&SortField=name&sortDirection=desc", 0, 10, "", ""},
      {"sortfield=Name", 0, 10, "name", ""},
      {"sortfield=name%20desc", 0, 10, "", ""},
      {"sortfield=na'me", 0, 10, "", ""},
      {"sortfield=na%22me", 0, 10, "", ""},
      {"sortdirection=DESC", 0, 10, "", "desc"},
      {"sortdirection=down", 0, 10, "", ""},
  };
  // ASSERT ends the test at the first row that is not answered 200, since its JSON would be
  // meaningless.
  for (const auto& row : rows) {
    const Answer answer = Get(std::string("/api/probe/paging?") + row.query);
    ASSERT_EQ(answer.status, 200) << row.query << ": " << answer.body;
    EXPECT_EQ(answer.json["page"], row.page) << row.query;
    EXPECT_EQ(answer.json["size"], row.size) << row.query;
    EXPECT_EQ(answer.json["field"], row.field) << row.query;
    EXPECT_EQ(answer.json["direction"], row.direction) << row.query;
  }
}

// Next is always page plus one; among these rows only page 3 gets a previous page (2); pages 0 and
// 1 get none.
TEST_F(BaseController, PaginationHints) {
  struct Row {
    int page;
    const char* next;
    const char* prev;  // "" when absent
  } rows[] = {
      {0, "/api/users?page=1", ""}, {1, "/api/users?page=2", ""}, {3, "/api/users?page=4", "/api/users?page=2"}};
  for (const auto& row : rows) {
    const Answer answer = Get("/api/probe/hints?page=" + std::to_string(row.page));
    EXPECT_EQ(answer.header("ov-next-page"), row.next);
    // The header is expected exactly when the row's prev text is not empty.
    EXPECT_EQ(answer.hasHeader("ov-prev-page"), *row.prev != 0) << row.page;
    EXPECT_EQ(answer.header("ov-prev-page"), row.prev);
    EXPECT_EQ(answer.header("Cache-Control"), "no-cache");
  }
}

TEST_F(BaseController, ExportIsStreamedThenDeleted) {
  // The counter is read first and compared at the end, so modules made before this test do not
  // count.
  const std::int64_t modulesBefore = TBaseController::DataModulesMade();
  struct Row {
    const char* type;
    const char* contentType;
  } rows[] = {{"csv", "text/csv"}, {"ods", "application/vnd.oasis.opendocument.spreadsheet"}};
  for (const auto& row : rows) {
    const std::filesystem::path file = folder_ / (std::string("report1.") + row.type);
    const std::string content(200000, 'x');
    std::ofstream(file) << content;
    const Answer answer = Get("/api/probe/export?type=" + std::string(row.type) + "&file=" + file.string());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), row.contentType);
    EXPECT_EQ(answer.body, content);
    // The file may be deleted a moment after the answer is sent, so the test polls up to 50 times
    // 20 ms, about a second, before asserting it is gone.
    for (int i = 0; i < 50 && std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::exists(file)) << row.type;
  }
  // A file that was never made: an empty success.
  const Answer missing = Get("/api/probe/export?type=csv&file=" + (folder_ / "none.csv").string());
  EXPECT_EQ(missing.status, 200);
  EXPECT_TRUE(missing.body.empty());
  // None of these actions asked for a service, so none made a data module.
  EXPECT_EQ(TBaseController::DataModulesMade(), modulesBefore);
}

// Page 3 of size 10 spans rows 21 to 30: the start is (3 - 1) * 10 + 1 and the end is 3 * 10. Page
// 0 throws EWrongPage.
TEST(BaseControllerPages, LimitByPage) {
  std::int64_t start = 0, end = 0;
  TBaseController::GetLimitByPage(3, 10, start, end);
  EXPECT_EQ(start, 21);
  EXPECT_EQ(end, 30);
  EXPECT_THROW(TBaseController::GetLimitByPage(0, 10, start, end), EWrongPage);
}

}  // namespace
