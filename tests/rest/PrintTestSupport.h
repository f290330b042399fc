// The print and export tests' fixture: the REST server with its own report folder, a check that the folder
// is emptied once an answer was sent, and answers kept as files for the independent readers.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/reports/OVFuncsFR.h"
#include "tests/rest/RestTestSupport.h"

namespace resttest {

// A 1×1 PNG as the web clients send a drawn signature.
inline const std::string kSignature =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// The file of each print and export outputmode: its content type, the reader that opens it and how it begins.
struct FileKind {
  int mode;
  const char* contentType;
  const char* kind;  // pdf, xlsx, ods, csv, xls
  std::string magic;
};
inline const std::vector<FileKind> kFileKinds = {
    {1, "application/pdf", "pdf", "%PDF"},
    {2, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx", "PK"},
    {3, "application/vnd.oasis.opendocument.spreadsheet", "ods", "PK"},
    {4, "text/csv", "csv", "\xEF\xBB\xBF\""},
    {5, "application/vnd.ms-excel", "xls", "\xD0\xCF\x11\xE0"},
};

// Prints and exports of this process are written into `folder`, which is made if missing.
inline void UseReportFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TOVReportSettings settings;
  settings.reportFolder = folder.string();
  OVSetReportSettings(std::move(settings));
}

class PrintServerTest : public RestServerTest {
 protected:
  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    reports_ = std::filesystem::temp_directory_path() /
               ("ovprint" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    UseReportFolder(reports_);
  }
  void TearDown() override {
    OVSetReportSettings(TOVReportSettings{});
    std::error_code ignored;
    if (!reports_.empty()) std::filesystem::remove_all(reports_, ignored);
    for (const auto& path : kept_) std::filesystem::remove(path, ignored);
    RestServerTest::TearDown();
  }

  // The report folder holds no file once the answer was sent (deletion runs right after sending).
  bool ReportFolderEmptied() {
    for (int i = 0; i < 50; ++i) {
      if (std::filesystem::is_empty(reports_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The answer's body as a file beside the report folder (removed with the fixture).
  std::string Keep(const Answer& answer, const std::string& extension) {
    const auto path =
        reports_.parent_path() / (reports_.filename().string() + "_answer" + std::to_string(kept_.size()) + extension);
    std::ofstream(path, std::ios::binary) << answer.body;
    kept_.push_back(path);
    // OV_KEEP_REPORTS names a folder for a copy to look at by eye.
    if (const char* keep = std::getenv("OV_KEEP_REPORTS"))
      std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    return path.string();
  }

  // Lets the user file documents.
  void GrantDocumentsAdd() {
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
         {{"K", Key('9', 50)}, {"G", kGroup}, {"R", std::string(Userright::DocumentsAdd)}});
  }

  std::filesystem::path reports_;
  std::vector<std::filesystem::path> kept_;
};

}  // namespace resttest
