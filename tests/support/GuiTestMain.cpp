// Widget tests run with Qt's offscreen platform (unless a display is asked for, as for screenshots) and a private
// per-user settings folder, so that stored dialog answers and form placements never touch the real user's.
#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string pattern = (std::filesystem::temp_directory_path() / "ovguitest.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("OV Cloud Test");
  QApplication::setFont(QFont("DejaVu Sans", 9));
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return rc;
}
