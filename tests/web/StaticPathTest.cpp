#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/web/StaticFiles.h"
#include "platform/web/WebRender.h"

using namespace platform::web;

TEST(StaticPath, NormalisesAndRefuses) {
  struct Case {
    const char* raw;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"/", ""},
      {"/index.html", "index.html"},
      {"//assets///app.js", "assets/app.js"},
      {"/assets/my%20file.txt", "assets/my file.txt"},
      {"/../etc/passwd", nullptr},
      {"/assets/../../etc/passwd", nullptr},
      {"/assets/./app.js", nullptr},
      {"/%2e%2e/etc/passwd", nullptr},
      {"/%2E%2E/etc/passwd", nullptr},
      {"/assets/%2e/x", nullptr},
      {"/..%2fetc/passwd", nullptr},
      {"/assets%2f..%2f..%2fetc", nullptr},
      {"/a%00b", nullptr},
      {"/a%5c..%5cb", nullptr},
      {"/a\\b", nullptr},
      {"/.htpasswd", nullptr},
      {"/%", nullptr},
      {"/%4", nullptr},
      {"relative", nullptr},
      {"", nullptr},
      {"/%252e%252e/x", "%2e%2e/x"},  // decoded once only: a literal name, not a parent folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto result = NormalizeStaticPath(c.raw);
    if (c.expected) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c.expected);
    } else {
      EXPECT_FALSE(result.has_value());
    }
  }
}

TEST(StaticPath, SymlinksLeadingOutAreRefused) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("ovweb-static-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "www" / "sub");
  fs::create_directories(base / "outside");
  std::ofstream(base / "www" / "index.html") << "root";
  std::ofstream(base / "www" / "sub" / "index.html") << "sub";
  std::ofstream(base / "www" / "a.txt") << "a";
  std::ofstream(base / "outside" / "secret.txt") << "secret";
  fs::create_symlink(base / "outside" / "secret.txt", base / "www" / "link.txt");
  fs::create_directory_symlink(base / "outside", base / "www" / "out");
  fs::create_symlink(base / "www" / "a.txt", base / "www" / "inside.txt");
  fs::path root = fs::canonical(base / "www");

  EXPECT_EQ(ResolveStaticFile(root, "a.txt"), root / "a.txt");
  EXPECT_EQ(ResolveStaticFile(root, ""), root / "index.html");
  EXPECT_EQ(ResolveStaticFile(root, "sub"), root / "sub" / "index.html");
  EXPECT_EQ(ResolveStaticFile(root, "inside.txt"), root / "a.txt");
  EXPECT_FALSE(ResolveStaticFile(root, "link.txt"));
  EXPECT_FALSE(ResolveStaticFile(root, "out/secret.txt"));
  EXPECT_FALSE(ResolveStaticFile(root, "missing.txt"));
  fs::remove_all(base);
}

// The type follows the file name's last extension, in any case; a name that only starts with a dot, or has
// no extension, is plain bytes.
TEST(StaticPath, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/www/index.html", "text/html; charset=utf-8"},
      {"/srv/www/INDEX.HTM", "text/html; charset=utf-8"},
      {"app.min.js", "application/javascript; charset=utf-8"},
      {"/srv/www.d/logo.Png", "image/png"},
      {"/srv/www/archive.tar.gz", "application/octet-stream"},
      {"/srv/www/.css", "application/octet-stream"},
      {"/srv/www.css/README", "application/octet-stream"},
      {"/srv/www/file.", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(ContentTypeForPath(path), type) << path;
}

TEST(StaticPath, HttpDatesInEnglishAndUtc) {
  const std::pair<std::time_t, const char*> cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(HttpDate(time), text) << time;
}

TEST(StaticPath, EntityTagsOfIfNoneMatch) {
  struct Case {
    const char* header;
    bool matches;
  };
  const Case cases[] = {
      {"\"5f-3\"", true},
      {"W/\"5f-3\"", true},
      {" \"5f-3\" ", true},
      {"\"a\", \"5f-3\"", true},
      {"\"a\",W/\"5f-3\"", true},
      {"*", true},
      {"\"5f-4\"", false},
      {"5f-3", false},
      {"", false},
      {"\"a\", \"b\"", false},
      {"\"5f-3", false},
      {",", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EntityTagMatches(c.header, "\"5f-3\""), c.matches) << c.header;
  EXPECT_TRUE(EntityTagMatches("W/\"5f-3\"", "W/\"5f-3\""));
  EXPECT_FALSE(EntityTagMatches("\"\"", "")) << "a file without a tag matches no tag";
}
