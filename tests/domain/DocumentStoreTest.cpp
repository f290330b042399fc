// The document store: the zlib codec of stored contents, Base64 uploads with their refusals and the size
// limit, filing server files of a few MB, linking (key completion, moves, attachment counts, visibility of
// the targets), one transaction for filing and linking, and the confinement of file links.
#include <unistd.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/core/BusinessObject.Base.h"
#include "platform/base/Base64.h"
#include "server/domain/vxFuncsZlib.h"
#include "tests/domain/DocumentsTestSupport.h"

using namespace doctest;

namespace {

// The whole file a document source hands on.
std::string WholeContent(const TOVDocumentSource& source) {
  // Appends every chunk the source hands to the callback, so the test sees the whole content no
  // matter how many pieces the reader delivers.
  std::string bytes;
  source.Read([&bytes](std::string_view chunk) { bytes += chunk; });
  return bytes;
}

// Copies the compressed bytes into a string, the form DecompressStream and the string comparisons
// take.
std::string ToText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives the what() text of a std::exception thrown by the action, or "(no error)" when it returns
// normally; exceptions of other types are not caught and end the test.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- codec and Base64: no database ----

TEST(DocumentCodec, RoundTripsAtChunkEdgesAsOneLevelOneZlibStream) {
  // The sizes hit the codec's chunk edges: nothing at all, one and a few bytes, one byte below, at
  // and above kZlibChunkSize, and 3 MB, which spans many chunks.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5}, kZlibChunkSize - 1, kZlibChunkSize,
                           kZlibChunkSize + 1, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    std::vector<std::uint8_t> blob;
    CompressStreamToStream(bytes, blob, kZlibStoreLevel);
    ASSERT_GE(blob.size(), 2u);
    // 0x78 followed by 0x01 is the zlib header of a 32K-window deflate stream whose level flag
    // marks the fastest compression, the header level 1 produces.
    EXPECT_EQ(blob[0], 0x78);
    EXPECT_EQ(blob[1], 0x01);
    // The same stream as zlib's one-shot compression at level 1: any reader of the stored data agrees.
    std::vector<std::uint8_t> reference(compressBound(bytes.size()));
    // length goes in as the buffer's capacity and comes back as the number of bytes compress2
    // actually wrote.
    uLongf length = reference.size();
    ASSERT_EQ(compress2(reference.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 1),
              Z_OK);
    reference.resize(length);
    // A byte-for-byte match means the chunked compressor must emit exactly the stream of a single
    // compress2 call at level 1, for every size including the empty one.
    EXPECT_TRUE(blob == reference);
    std::string back;
    DecompressStream(ToText(blob), back);
    EXPECT_TRUE(back == bytes);
  }
}

TEST(DocumentCodec, CorruptContentRaises) {
  std::vector<std::uint8_t> blob;
  CompressStreamToStream(RandomBytes(100000, 7), blob, kZlibStoreLevel);
  const std::string whole = ToText(blob);
  std::string flipped = whole;
  flipped[flipped.size() - 2] ^= 0x55;  // Adler-32 trailer
  // Each case damages the stream differently: cut in the middle, missing its 4-byte Adler-32
  // trailer, extra bytes after the end, a bad checksum, no zlib header, and no bytes at all.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"without trailer", whole.substr(0, whole.size() - 4)},
      {"trailing bytes", whole + "xyz"},
      {"wrong checksum", flipped},
      {"no zlib header", "plain text"},
      {"empty", ""},
  };
  for (const auto& [name, blobText] : cases) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_THROW(DecompressStream(blobText, out), EZlibError);
  }
  std::string out;
  // The stream itself is valid, but it inflates to 100000 bytes, one more than the limit of 99999
  // passed as the third argument, so the decoder must refuse it.
  EXPECT_THROW(DecompressStream(whole, out, 99999), EZlibError);  // larger than the caller allows
}

TEST(DocumentCodec, Base64SkipsLineBreaksAndRefusesOtherCharacters) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Missing padding and CR/LF are accepted; a lone character after full groups, a third padding
  // sign, padding followed by more data, a character outside the alphabet and padding after a
  // complete group are refused.
  const std::vector<Case> cases = {
      {"JVBERi0=", std::string("%PDF-")},
      {"JVBE\r\nRi0", std::string("%PDF-")},  // missing padding, line break
      {"", std::string()},
      {"YQ==", std::string("a")},
      {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},
      {"YQ", std::string("a")},
      {"Y", std::nullopt},
      {"YQ===", std::nullopt},
      {"YQ==YQ==", std::nullopt},
      {"YW*j", std::nullopt},
      {"YWJj=", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::Base64Decode(c.text), c.bytes);
    // The size function must agree with Base64Decode on which texts are valid and, for valid ones,
    // on the exact decoded length.
    const auto size = platform::Base64DecodedSize(c.text);
    ASSERT_EQ(size.has_value(), c.bytes.has_value());
    if (size) {
      EXPECT_EQ(*size, c.bytes->size());
    }
  }
  const std::string bytes = RandomBytes(1000, 3);
  EXPECT_EQ(platform::Base64Decode(platform::Base64Encode(bytes)), bytes);
}

// Base64 written in pieces, as a document's answer writes it while its content is inflated: every cut of the bytes
// into pieces (a group split over two or three pieces, empty pieces) gives the line Base64Encode gives, padding and
// all, and that line is as long as Base64EncodedSize says.
TEST(DocumentCodec, Base64WrittenInPiecesIsTheWholeLine) {
  // Eleven bytes give prefixes of every length from 0 to 11, so all three remainders modulo 3
  // appear several times, each with and without padding.
  const std::string bytes = RandomBytes(11, 5);
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    const std::string_view all(bytes.data(), size);
    const std::string whole = platform::Base64Encode(all);
    EXPECT_EQ(whole.size(), platform::Base64EncodedSize(size));
    for (std::size_t first = 0; first <= size; ++first) {
      // Every pair of cut points with first <= second is tried, so the three pieces include empty
      // ones; for 11 bytes that is 78 cuts.
      for (std::size_t second = first; second <= size; ++second) {
        // The prefix shows that the writer appends to the string it is given rather than replacing
        // it.
        std::string text = "head:";
        platform::Base64Writer writer(text);
        writer.Write(all.substr(0, first));
        writer.Write(all.substr(first, second - first));
        writer.Write(all.substr(second));
        // Finish writes the last partial group and its padding; the expected line includes the "="
        // signs.
        writer.Finish();
        EXPECT_EQ(text, "head:" + whole) << size << " cut at " << first << " and " << second;
      }
    }
  }
  // Fixed results tie the encoder to the standard alphabet, beyond agreeing with its own decoder.
  EXPECT_EQ(platform::Base64Encode("%PDF-"), "JVBERi0=");
  EXPECT_EQ(platform::Base64Encode("ab"), "YWI=");
}

// ---- on a database ----

using DocumentStore = DocumentsTest;

TEST_P(DocumentStore, UploadOfADataUrlStoresItsBytesCompressedAndLinked) {
  auto& connection = dm_->Connection();
  const std::string answer =
      DMSDocumentAddFile(*dm_, user_.get(), "", "", kTask, "", "C:\\Scans\\a \"quoted\" name.pdf",
                         "data:application/pdf;base64,JVBERi0=", "");
  const auto json = nlohmann::ordered_json::parse(answer);
  // The answer has exactly four keys and, as ordered JSON, keeps document_nr as its first key.
  ASSERT_EQ(json.size(), 4u);
  EXPECT_EQ(json.begin().key(), "document_nr");
  // Title and filename in the answer keep the whole client path, while the stored filename below
  // keeps only the part after the last backslash.
  EXPECT_EQ(json["title"], "C:\\Scans\\a \"quoted\" name.pdf");
  EXPECT_EQ(json["filename"], "C:\\Scans\\a \"quoted\" name.pdf");
  EXPECT_EQ(json["size"], 5);
  const std::string document = json["document_nr"];
  const auto row = db_->open(
      "select filename, filesize, type, securitylevel, documentnumber, creator_nr, documentfolder_nr,"
      " showintimepanel, projectglobal, keywords from documents where document_nr = :K",
      {{"K", document}});
  EXPECT_EQ(row.value("filename").asText(), "a \"quoted\" name.pdf");
  EXPECT_EQ(row.value("filesize").asInt(), 5);
  EXPECT_EQ(row.value("type").asInt(), 1);
  EXPECT_EQ(row.value("securitylevel").asInt(), 0);
  EXPECT_EQ(row.value("documentnumber").asInt(), 1);  // first document of an empty table
  EXPECT_EQ(row.value("creator_nr").asText(), kUser);
  // With an empty folder argument the document is filed under the marker key.
  EXPECT_EQ(row.value("documentfolder_nr").asText(), kMarker);
  EXPECT_EQ(row.value("showintimepanel").asInt(), 0);
  EXPECT_TRUE(row.value("keywords").isNull());
  const std::string blob = StoredBlob(document);
  // The stored blob itself starts with the zlib header of level 1, matching the codec tests above.
  EXPECT_EQ(blob.substr(0, 2), std::string("\x78\x01", 2));
  EXPECT_EQ(Inflate(blob), "%PDF-");
  // The task gave project, main project and client.
  const auto link =
      db_->open("select client_nr, parent_project_nr, project_nr, todo_nr from documentprojects where document_nr = :K",
                {{"K", document}});
  EXPECT_EQ(link.value("client_nr").asText(), kClient);
  EXPECT_EQ(link.value("parent_project_nr").asText(), kMain);
  EXPECT_EQ(link.value("project_nr").asText(), kSub);
  EXPECT_EQ(link.value("todo_nr").asText(), kTask);
  EXPECT_EQ(AttachmentCount(kTask), 1);

  const auto content = DMSOpenDocumentContent(connection, user_.get(), document);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(WholeContent(*content), "%PDF-");
  // Uploaded content lives in the database, so the opened document is not a file link.
  EXPECT_FALSE(content->fileLink);
  // Numbers go on from the highest, deleted documents included.
  Exec(*db_, "update documents set storniert = :D, documentnumber = 41 where document_nr = :K",
       {{"K", document}, {"D", "2024-01-01 00:00:00"}});
  const auto second =
      nlohmann::json::parse(DMSDocumentAddFile(*dm_, user_.get(), "", kSub, "", "Titel", "b.txt", "YWJj", kFolder));
  // Count returns the single value of its query, here the new document's number rather than a row
  // count.
  EXPECT_EQ(Count("select documentnumber from documents where document_nr = :K",
                  {{"K", second["document_nr"].get<std::string>()}}),
            42);
  EXPECT_EQ(second["title"], "Titel");
}

TEST_P(DocumentStore, RefusalsLeaveNoRowAndSayWhy) {
  // exact is kDMSMaxUploadSize bytes and tooBig one byte more, so the limit is checked on the
  // decoded size, not on the Base64 length.
  const std::string exact(kDMSMaxUploadSize, 'x');
  const std::string tooBig = exact + "y";
  struct Case {
    const char* name;
    std::string client, project, task, filename, content;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no name", "", kSub, "", "", "YWJj", "ERROR - No filename"},
      {"no content", "", kSub, "", "a.txt", "", "ERROR - No content for file: \"a.txt\""},
      {"no keys", "", "", "", "a.txt", "YWJj", "ERROR - No content project_nr for file: \"a.txt\""},
      {"no Base64", "", kSub, "", "a.txt", "data:text/plain;base64,YW*j",
       "ERROR - Invalid content for file: \"a.txt\""},
      {"one byte too big", "", kSub, "", "big.bin", platform::Base64Encode(tooBig),
       "ERROR - File too big 10.0 MB. Maximum upload size is 10.0 MB"},
      {"foreign project", "", kForeign, "", "a.txt", "YWJj", "ERROR - No access to project: \"" + kForeign + "\""},
      {"foreign task", "", "", kForeignTask, "a.txt", "YWJj", "ERROR - No access to task: \"" + kForeignTask + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Message([&] {
                DMSDocumentAddFile(*dm_, user_.get(), c.client, c.project, c.task, "", c.filename, c.content, "");
              }),
              c.message);
    // After each refusal both tables are still empty: no document row is written without its link,
    // nor a link without its document.
    EXPECT_EQ(Count("select count(*) from documents"), 0);
    EXPECT_EQ(Count("select count(*) from documentprojects"), 0);
  }
  // Exactly the limit is stored.
  const auto json = nlohmann::json::parse(
      DMSDocumentAddFile(*dm_, user_.get(), "", kSub, "", "", "exact.bin", platform::Base64Encode(exact), ""));
  // A file of exactly the limit is accepted and inflates back to its full length.
  EXPECT_EQ(json["size"], kDMSMaxUploadSize);
  EXPECT_EQ(Inflate(StoredBlob(json["document_nr"])).size(), exact.size());
}

// A trigger refuses the link row after the document row was inserted, so only a rollback can leave
// the documents table empty.
TEST_P(DocumentStore, AFailingLinkLeavesNoDocument) {
  // The database refuses the link row itself, after the document row was written.
  if (GetParam() == ovdbtest::Backend::SQLite)
    Exec(*db_,
         "create trigger refuse_links before insert on documentprojects"
         " begin select raise(abort, 'link refused'); end");
  else
    Exec(*db_,
         "create trigger refuse_links before insert on documentprojects for each row"
         " signal sqlstate '45000' set message_text = 'link refused'");
  const auto file = WriteFile("report.pdf", "%PDF-1.4 report");
  const std::string message =
      Message([&] { DMSDocumentAddFileByFilename(*dm_, user_.get(), "", kSub, "", "", file.string(), ""); });
  // The database's own message reaches the caller inside the error text.
  EXPECT_NE(message.find("link refused"), std::string::npos) << message;
  EXPECT_EQ(Count("select count(*) from documents"), 0);
  // The failed filing also closes its transaction, so the connection can be used again.
  EXPECT_FALSE(dm_->Connection().inTransaction());
}

TEST_P(DocumentStore, ServerFilesOfSomeMegabytesRoundTrip) {
  auto& connection = dm_->Connection();
  // Random bytes do not shrink: the stored blob is as large as the file.
  const std::string bytes = RandomBytes((std::size_t{4} << 20) + 12345, 11);
  const auto file = WriteFile("sub/report4711.pdf", bytes);
  // The file's modification time is set 30 hours back; the stored filedate must follow it, so it
  // cannot be the time of filing.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(30));
  const auto json =
      nlohmann::json::parse(DMSDocumentAddFileByFilename(*dm_, admin_.get(), kClient, "", "", "", file.string(), ""));
  // For a server file the answer's filename is the full server path and the title is only its last
  // component.
  EXPECT_EQ(json["filename"], file.string());
  EXPECT_EQ(json["title"], "report4711.pdf");
  EXPECT_EQ(json["size"], bytes.size());
  const std::string document = json["document_nr"];
  EXPECT_TRUE(Inflate(StoredBlob(document)) == bytes);
  // Read for an answer: the same bytes, inflated in several pieces, never whole.
  const auto opened = DMSOpenDocumentContent(connection, admin_.get(), document);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->fileName, "report4711.pdf");
  EXPECT_EQ(opened->size, bytes.size());
  EXPECT_FALSE(opened->fileLink);
  std::string pieces;
  int count = 0;
  opened->Read([&](std::string_view chunk) {
    pieces += chunk;
    ++count;
  });
  EXPECT_TRUE(pieces == bytes);
  // More than one chunk shows the content is handed on while it is inflated rather than as one
  // string.
  EXPECT_GT(count, 1);
  const auto row = db_->open("select filedate, filesize from documents where document_nr = :K", {{"K", document}});
  EXPECT_EQ(row.value("filesize").asInt(), static_cast<std::int64_t>(bytes.size()));
  const auto age = OVNow() - OVFromDBDateTime(row.value("filedate"));
  // 30 hours are 1800 minutes; two minutes of slack absorb the time between setting the date and
  // reading it back.
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::minutes>(age).count(), 30 * 60, 2);
  // Only a client: project, main project and task are the marker.
  const auto link = db_->open(
      "select client_nr, parent_project_nr, project_nr, todo_nr from documentprojects"
      " where document_nr = :K",
      {{"K", document}});
  EXPECT_EQ(link.value("client_nr").asText(), kClient);
  for (const char* column : {"parent_project_nr", "project_nr", "todo_nr"})
    EXPECT_EQ(link.value(column).asText(), kMarker);

  EXPECT_EQ(Message([&] {
              DMSDocumentAddFileByFilename(*dm_, admin_.get(), kClient, "", "", "", (folder_ / "nope.pdf").string(),
                                           "");
            }),
            "ERROR - No file not found: \"" + (folder_ / "nope.pdf").string() + "\"");
  // A client, project or task is needed; a file given without any of them is refused before
  // anything is stored.
  EXPECT_EQ(Message([&] { DMSDocumentAddFileByFilename(*dm_, admin_.get(), "", "", "", "", file.string(), ""); }),
            "ERROR - No project_nr for file: \"" + file.string() + "\"");
}

TEST_P(DocumentStore, LinksCompleteTheirKeysAndMoveWithTheAttachmentCount) {
  const std::string document = Key('4', 1);
  // The document row is inserted directly, without a link, so each link below comes only from
  // DMSLinkDocument.
  Exec(*db_, "insert into documents (document_nr, title, filename, creator_nr) values (:K, 't', 'f', :U)",
       {{"K", document}, {"U", kUser}});
  struct Case {
    const char* name;
    std::string client, project, task;
    std::string expectClient, expectMain, expectProject, expectTask;
    int countTask, countTask2;
  };
  // The cases run in order on the same document: linking the same task again keeps the count at 1,
  // moving to kTask2 moves the count with it, and a project-only or empty link sets the missing
  // keys to the marker and leaves both counts at 0.
  const std::vector<Case> cases = {
      {"task only", "", "", kTask, kClient, kMain, kSub, kTask, 1, 0},
      {"same task again", "", "", kTask, kClient, kMain, kSub, kTask, 1, 0},
      {"moved to another task", "", "", kTask2, kClient, kMain, kSub, kTask2, 0, 1},
      {"project only", "", kSub, "", kClient, kMain, kSub, kMarker, 0, 0},
      {"nothing", "", "", "", kMarker, kMarker, kMarker, kMarker, 0, 0},
  };
  std::string firstLink;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = DMSLinkDocument(*dm_, user_.get(), document, c.client, c.project, c.task);
    if (firstLink.empty()) firstLink = link;
    // Every call returns the key of the first link row, which it changes in place; exactly one
    // live link row exists after each case.
    EXPECT_EQ(link, firstLink);  // moved, never a second live link
    EXPECT_EQ(
        Count("select count(*) from documentprojects where document_nr = :K and storniert is null", {{"K", document}}),
        1);
    const auto row = db_->open(
        "select client_nr, parent_project_nr, project_nr, todo_nr from documentprojects"
        " where documentproject_nr = :K",
        {{"K", link}});
    EXPECT_EQ(row.value("client_nr").asText(), c.expectClient);
    EXPECT_EQ(row.value("parent_project_nr").asText(), c.expectMain);
    EXPECT_EQ(row.value("project_nr").asText(), c.expectProject);
    EXPECT_EQ(row.value("todo_nr").asText(), c.expectTask);
    EXPECT_EQ(AttachmentCount(kTask), c.countTask);
    EXPECT_EQ(AttachmentCount(kTask2), c.countTask2);
  }
  // Without a document key nothing is linked and the answer is empty.
  EXPECT_EQ(DMSLinkDocument(*dm_, user_.get(), "", kClient, "", ""), "");
  // The outsider reaches neither the client nor the project; the administrator's session reaches all.
  EXPECT_EQ(Message([&] { DMSLinkDocument(*dm_, outsider_.get(), document, "", kSub, ""); }),
            "ERROR - No access to project: \"" + kSub + "\"");
  EXPECT_EQ(Message([&] { DMSLinkDocument(*dm_, outsider_.get(), document, kClient, "", ""); }),
            "ERROR - No access to client: \"" + kClient + "\"");
  // The administrator's session reaches kForeign, which the project check refuses to the ordinary
  // user.
  EXPECT_FALSE(DMSLinkDocument(*dm_, admin_.get(), document, "", kForeign, "").empty());
}

TEST_P(DocumentStore, FileLinksAreReadOnlyFromBelowTheDocumentsFolder) {
  const auto store = folder_ / "store";
  WriteFile("store/a.txt", "inside");
  WriteFile("store/sub/b.txt", "deeper");
  WriteFile("secret.txt", "outside");
  std::filesystem::create_symlink(folder_ / "secret.txt", store / "link.txt");
  // One symlink points to a file outside the store and one to a directory above it, so only a
  // check of the real path can tell they lead outside.
  std::filesystem::create_directory_symlink(folder_, store / "up");
  struct Case {
    std::string stored;
    std::string content;  // empty: refused
  };
  // Only relative paths below the store are read, with backslashes taken as separators; "..",
  // absolute paths even when inside, drive paths, symlinks leading out, missing files and
  // directories are all refused.
  const std::vector<Case> cases = {
      {"a.txt", "inside"},
      {"sub/b.txt", "deeper"},
      {"sub\\b.txt", "deeper"},
      {"sub/../a.txt", ""},
      {"../secret.txt", ""},
      {(folder_ / "secret.txt").string(), ""},
      {(store / "a.txt").string(), ""},  // absolute even when inside
      {"C:\\docs\\a.txt", ""},
      {"link.txt", ""},
      {"up/secret.txt", ""},
      {"missing.txt", ""},
      {"sub", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.content.empty()) {
      // Every refusal is a std::runtime_error from the resolver.
      EXPECT_THROW(DMSResolveDocumentPath(c.stored), std::runtime_error);
      continue;
    }
    const auto path = DMSResolveDocumentPath(c.stored);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
  }
  // A file-linked row reads through the same confinement.
  Exec(*db_, "insert into documents (document_nr, title, filename, type) values (:K, 't', :F, 2)",
       {{"K", Key('4', 1)}, {"F", "sub/b.txt"}});
  Exec(*db_, "insert into documents (document_nr, title, filename, type) values (:K, 't', :F, 3)",
       {{"K", Key('4', 2)}, {"F", "/etc/passwd"}});
  // The file's bytes as they are when it is opened; a file that changed since is refused.
  const auto opened = DMSOpenDocumentContent(dm_->Connection(), user_.get(), Key('4', 1));
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->fileLink);
  // The size is that of the file when opened: "deeper" has six bytes.
  EXPECT_EQ(opened->size, 6u);
  std::string pieces;
  opened->Read([&](std::string_view chunk) { pieces += chunk; });
  EXPECT_EQ(pieces, "deeper");
  // Appending one byte changes the file after it was opened, so the next read is refused.
  std::ofstream(store / "sub" / "b.txt", std::ios::app) << "!";
  EXPECT_THROW(opened->Read([](std::string_view) {}), std::runtime_error);
  // The absolute path is refused while opening, not only when reading.
  EXPECT_THROW(DMSOpenDocumentContent(dm_->Connection(), user_.get(), Key('4', 2)), std::runtime_error);
  // An unknown document key gives an empty result rather than an error.
  EXPECT_FALSE(DMSOpenDocumentContent(dm_->Connection(), user_.get(), Key('4', 9)).has_value());
  // Without a documents folder no file link is read at all.
  OVSetDocumentStoreSettings({});
  EXPECT_THROW(DMSResolveDocumentPath("a.txt"), std::runtime_error);
}

OV_INSTANTIATE_BACKENDS(DocumentStore);

}  // namespace

namespace {

using DocumentNumbers = DocumentsTest;

TEST_P(DocumentNumbers, EightConcurrentFilingsDrawEightNumbers) {
  std::vector<std::thread> filings;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    filings.emplace_back([&, i] {
      try {
        // Each filing on a connection of its own, as parallel requests have.
        TdmMain module(connection_);
        DMSDocumentAddFile(module, user_.get(), "", kSub, "", "", "n" + std::to_string(i) + ".txt", "YWJj", "");
      } catch (const std::exception& e) {
        // Errors in a thread are counted in an atomic and reported with ADD_FAILURE, since an
        // exception leaving the thread would end the process.
        ++failures;
        ADD_FAILURE() << e.what();
      }
    });
  }
  // All threads are joined before the counts are read, so every filing has finished.
  for (auto& filing : filings) filing.join();
  EXPECT_EQ(failures.load(), 0);
  const auto numbers = db_->open(
      "select count(*), count(distinct documentnumber), min(documentnumber), "
      "max(documentnumber) from documents");
  EXPECT_EQ(numbers.value(0).asInt(), 8);
  EXPECT_EQ(numbers.value(1).asInt(), 8);
  // Eight distinct numbers whose maximum is seven above their minimum, such as 1 to 8, are
  // consecutive: no number was drawn twice and none was skipped.
  EXPECT_EQ(numbers.value(3).asInt() - numbers.value(2).asInt(), 7);
}

OV_INSTANTIATE_BACKENDS(DocumentNumbers);

}  // namespace
