// The English resource against what the program shows: every message of its source file is translated and none is
// left unfinished, every text the program's code hands to the translator has a translation in the built resource,
// and so have the messages that the settings checks and the account rules decide without Qt. In English, the texts
// built at run time from pieces (status lines, connection test results, system information, default titles of the
// message dialogs) hold no German word.
#include "config/OVCertificates.h"
#include "config/OVConfigStatus.h"
#include "config/OVInfo.h"
#include "config/OVServerSettingsForm.h"
#include "config/OVServiceLogin.h"

#include "common/gui/vxTaskDialog.h"
#include "common/vxFiles.h"
#include "common/vxIniFile.h"
#include "common/vxScrambler.h"
#include "common/vxServiceControl.h"
#include "common/vxTranslate.h"
#include "platform/db/Connection.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

const QString kTsFile = QString(OV_SOURCE_DIR) + "/config/translations/OVCloudServiceConfig_en.ts.in";

QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// One C++ string literal's text, its escapes decoded (the sources hold UTF-8 as it stands).
QString Unescape(QStringView literal) {
  QString text;
  for (qsizetype i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      text += literal[i];
      continue;
    }
    const QChar next = literal[++i];
    text += next == 'r' ? QChar('\r') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
  }
  return text;
}

// Adjacent literals ("a" "b") as the compiler joins them.
QString JoinLiterals(const QString& literals) {
  static const QRegularExpression literal(R"re("((?:[^"\\]|\\.)*)")re");
  QString text;
  for (const QRegularExpressionMatch& m : literal.globalMatch(literals)) text += Unescape(m.capturedView(1));
  return text;
}

struct Message {
  QString context;
  QString source;
  QString file;
};

// The texts the code hands to the translator: the file's named context (TTextContext or TWindowTexts, with the
// context its definition names), vxTr, QCoreApplication::translate and QT_TRANSLATE_NOOP with literal texts.
std::vector<Message> MessagesInSources() {
  static const QString literals = R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re";
  static const QRegularExpression named(R"re(constexpr\s+(?:TTextContext|TWindowTexts)\s+(\w+)\{"([^"]+)"\})re");
  static const QRegularExpression translate(
      R"re(\b(?:translate|vxTr|Translated|QT_TRANSLATE_NOOP|OV_TRANSLATE_NOOP)\(\s*"([^"]+)"\s*,\s*)re" + literals +
      R"re([,)])re");
  std::vector<Message> messages;
  for (const char* folder : {"config", "common/gui", "common"}) {
    QDirIterator files(QString(OV_SOURCE_DIR) + "/" + folder, {"*.cpp", "*.h"}, QDir::Files);
    while (files.hasNext()) {
      const QString path = files.next();
      const QString code = ReadText(path);
      const QRegularExpressionMatch texts = named.match(code);
      if (texts.hasMatch()) {
        const QRegularExpression call("\\b" + texts.captured(1) + R"re(\(\s*)re" + literals + R"re(\))re");
        for (const QRegularExpressionMatch& m : call.globalMatch(code))
          messages.push_back({texts.captured(2), JoinLiterals(m.captured(1)), path});
      }
      for (const QRegularExpressionMatch& m : translate.globalMatch(code))
        messages.push_back({m.captured(1), JoinLiterals(m.captured(2)), path});
    }
  }
  return messages;
}

class Translation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(english_.load(QString(OV_CONFIG_LANGUAGE_QM))); }
  bool HasTranslation(const char* context, const std::string& text) const {
    return !english_.translate(context, text.c_str()).isEmpty();
  }
  QTranslator english_;
};

TEST_F(Translation, EveryMessageOfTheSourceFileIsFinished) {
  const QString ts = ReadText(kTsFile);
  ASSERT_FALSE(ts.isEmpty()) << kTsFile.toStdString();
  QXmlStreamReader xml(ts);
  QString context, source;
  int messages = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"name") context = xml.readElementText();
    if (xml.name() == u"source") source = xml.readElementText();
    if (xml.name() != u"translation") continue;
    ++messages;
    SCOPED_TRACE((context + ": " + source).toStdString());
    const QString type = xml.attributes().value("type").toString();
    EXPECT_TRUE(type.isEmpty()) << type.toStdString();
    EXPECT_FALSE(xml.readElementText().trimmed().isEmpty());
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(messages, 200);
}

TEST_F(Translation, EveryTextTheCodeTranslatesHasATranslation) {
  const std::vector<Message> messages = MessagesInSources();
  EXPECT_GT(messages.size(), 200u);
  for (const Message& m : messages) {
    SCOPED_TRACE((m.file + ": " + m.source).toStdString());
    ASSERT_FALSE(m.context.isEmpty());
    EXPECT_FALSE(english_.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData()).isEmpty());
  }
}

// The dialogs show these through the translator; they come from the checks that run without a window.
TEST_F(Translation, MessagesOfTheChecksHaveTranslations) {
  std::vector<TOVServerSettingsForm> forms(5);
  forms[0].DriverID = "MySQL";         // no API URL
  forms[1].ApiUrl = "http://h:1/api";  // no database
  forms[2] = forms[1];
  forms[2].DriverID = "MySQL";
  forms[2].DbDatabase = "ov";
  forms[2].CorsOrigin = "a\nb";  // a control character
  forms[3] = forms[2];
  forms[3].CorsOrigin = "*";
  forms[3].Port = 0;
  forms[4] = forms[3];
  forms[4].Port = 9000;
  forms[4].JWTExpiresAfterUnit = 5;
  for (const TOVServerSettingsForm& form : forms) {
    const TOVConfigProblem problem = CheckServerSettingsForm(form);
    if (problem.empty()) continue;
    SCOPED_TRACE(problem.Message);
    EXPECT_TRUE(HasTranslation("TfrmConfigCloudServer", problem.Title));
    EXPECT_TRUE(HasTranslation("TfrmConfigCloudServer", problem.Message));
  }
  const std::pair<const char*, const char*> logins[] = {{"", ""}, {"svc", ""}, {"svc", "a"}};
  for (const auto& [user, password] : logins) {
    const TOVLoginState state = EvaluateLogin(TOVLoginMode::User, user, password, "b");
    SCOPED_TRACE(state.Error);
    ASSERT_FALSE(state.Error.empty());
    EXPECT_TRUE(HasTranslation("TfrmServiceInstallLogin", state.Error));
  }
}

// The words of German texts: those of the string literals of the program's windows and of the sources of the
// translation file, less every word an English translation uses too (names, "Port", "SSL", ...).
std::set<QString> GermanWords() {
  static const QRegularExpression word(R"re([A-Za-zÄÖÜäöüß]{3,})re");
  static const QRegularExpression literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::set<QString> german, english;
  auto add = [](std::set<QString>& words, const QString& text) {
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) words.insert(m.captured(0).toLower());
  };
  for (const char* folder : {"config", "common/gui"}) {
    QDirIterator files(QString(OV_SOURCE_DIR) + "/" + folder, {"*.cpp"}, QDir::Files);
    while (files.hasNext())
      for (const QRegularExpressionMatch& m : literal.globalMatch(ReadText(files.next()))) add(german, m.captured(1));
  }
  QXmlStreamReader xml(ReadText(kTsFile));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"source") add(german, xml.readElementText());
    if (xml.isStartElement() && xml.name() == u"translation") add(english, xml.readElementText());
  }
  for (const QString& w : english) german.erase(w);
  return german;
}

// The German words of a text shown in English.
QStringList GermanIn(const std::string& text, const std::set<QString>& german) {
  static const QRegularExpression word(R"re([A-Za-zÄÖÜäöüß]{3,})re");
  QStringList found;
  for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromStdString(text)))
    if (german.count(m.captured(0).toLower())) found << m.captured(0);
  return found;
}

}  // namespace

// English loaded: what the program builds at run time from pieces reads English throughout.
TEST_F(Translation, TextsBuiltFromPiecesAreEnglish) {
  const std::set<QString> german = GermanWords();
  ASSERT_TRUE(german.count("verbindung"));
  ASSERT_FALSE(german.count("port"));
  QCoreApplication::installTranslator(&english_);
  SetTextTranslator([this](const char* context, const char* source) {
    const QString text = english_.translate(context, source);
    return text.isEmpty() ? std::string(source) : text.toStdString();
  });
  struct Restore {
    QTranslator* english;
    ~Restore() {
      SetTextTranslator(nullptr);
      QCoreApplication::removeTranslator(english);
    }
  } restore{&english_};
  std::vector<std::string> shown;
  ovtest::TempFolder temp0;

  // The status lines, with every option and choice.
  TOVWebserverInfo r;
  r.DateTimeStarted = 46000.25;
  r.IP = "0.0.0.0";
  r.ExternalIP = "203.0.113.9";
  r.Port = 9000;
  r.Version = "1.0.0.0";
  r.Exename = "/srv/a/b";
  r.PatchlevelApplication = 89;
  r.BytesReceived = 4096;
  r.APIKey = "K";
  r.VersionAvailable = "1.0.1.0";
  r.VersionDateAvailable = 46001;
  for (int options : {int(ovsoCompression | ovsoLogger | ovsoTLS | ovsoAuthorization), 0}) {
    r.Options = options;
    r.useApiKey = options != 0;
    r.UseIntegratedWebserver = options != 0;
    const TStatusLabels l = FormatStatusLabels(r, 4, 46003.5, "UTC UTC", 46000, {',', '.'});
    for (const TLabelText* t :
         {&l.ip, &l.version, &l.documentRoot, &l.apiKey, &l.received, &l.options, &l.tls, &l.compression, &l.logger})
      shown.push_back(t->text);
    shown.push_back(l.updateText);
  }
  shown.push_back(FormatStatusLabels(TOVWebserverInfo{}, 4, 46003.5, "", 0, {',', '.'}).ip.text);
  shown.push_back(MainWindowCaption("Other"));
  // Dates in the language's order, amounts below a kilobyte in its word; a status that may not be read; the
  // settings' own refusals.
  r.BytesReceived = 512;
  const TStatusLabels english = FormatStatusLabels(r, 4, 46003.5, "UTC UTC", 46000, {',', '.'});
  EXPECT_EQ(english.started.text.rfind("2025-12-09 06:00:00", 0), 0u) << english.started.text;
  EXPECT_EQ(english.received.text, "512 bytes (128 bytes/day)");
  TStatusLabels unreadable = english;
  MarkStatusUnreadable(unreadable, 4, "x");
  shown.push_back(unreadable.ip.text);
  shown.push_back(ServiceNameError(".bad name"));
  try {
    WriteServerConfig((temp0.Dir() / "no-root").string(), TOVServerConfig{});
  } catch (const std::exception& e) {
    std::string message = e.what();  // without the folder it names
    const std::string folder = (temp0.Dir() / "no-root" / "assets").string();
    if (const std::size_t at = message.find(folder); at != std::string::npos) message.erase(at, folder.size());
    shown.push_back(message);
  }

  // The system information with every line it can have.
  TSystemInfoProviders p;
  p.envVar = [](const std::string& name) { return name == "U3_DEVICE_SERIAL" ? std::string("1") : std::string("x"); };
  p.lastUpdateCheck = p.nextUpdateCheck = 46000;
  p.updateCheckActive = p.wow64 = p.remoteControlled = p.terminalSession = true;
  for (int admin : {0, 1, 2}) {
    p.adminState = admin;
    p.programFolderWritable = admin == 1;
    for (const std::string& line : SystemInfoLines(p)) shown.push_back(line);
  }

  // The connection test's results on a real database file.
  ovtest::TempFolder temp;
  platform::db::ConnectionDefinition definition;
  definition.name = "TRANSLATIONTEST";
  definition.driver = "SQLITE";
  definition.database = (temp / "ov.sqlite").string();
  definition.createDatabase = true;
  platform::db::connect(definition)->execute("create table system (patchlevel integer)");
  shown.push_back(TestDatabaseConnection(definition).Message);  // no row
  for (int level : {88, 89}) {
    auto db = platform::db::connect(definition);
    db->execute("delete from system");
    db->execute("insert into system (patchlevel) values (" + std::to_string(level) + ")");
    db.reset();
    shown.push_back(TestDatabaseConnection(definition).Message);
  }
  TOVServerSettingsForm form;
  form.DriverID = kDriverSQLite;
  form.SQLiteFile = (temp / "missing.sqlite").string();
  shown.push_back(TestDatabaseConnection(form, temp.Path()).Message);

  // Refusals decided without a window.
  shown.push_back(ScramblerRefusal("\xe2\x82\xac"));
  shown.push_back(CreateCertificate(temp.Path(), TCertificateTemplate{}, {}, "/nonexistent/openssl").error);
  try {
    StartWindowsService("far-away-host", "OVCloudServer", 5);
  } catch (const std::exception& e) {
    shown.push_back(e.what());
  }

  // The settings files: one refused as root (others may write it), and one that cannot be written; without the
  // paths they name.
  auto withoutPath = [](std::string text, const std::string& path) {
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path)) text.erase(at, path.size());
    return text;
  };
  const std::string refusedFile = (temp / "refused.ini").string();
  ovtest::WriteFile(refusedFile, "[general]\n");
  ::chmod(refusedFile.c_str(), 0666);
  if (::geteuid() == 0) {
    const std::string refusal = SettingsFileRefusal(refusedFile);
    EXPECT_NE(refusal.find("is not used"), std::string::npos) << refusal;
    shown.push_back(withoutPath(refusal, refusedFile));
  }
  const std::string unwritable = (temp / "missing" / "x.ini").string();
  try {
    TMemIniFile().SaveToFile(unwritable);
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const EIniFileError& e) {
    EXPECT_NE(e.Shown().find("No such file or folder"), std::string::npos) << e.Shown();
    shown.push_back(withoutPath(e.Shown(), unwritable));
  }

  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(GermanIn(text, german).isEmpty()) << GermanIn(text, german).join(", ").toStdString();
  }

  // The default titles of the message dialogs.
  const std::vector<std::function<void()>> dialogs = {[] { InfoDlg("x"); }, [] { WarningDlg(nullptr, "x"); },
                                                      [] { ErrorDlg("x"); }, [] { QuestionDlg(nullptr, "x"); },
                                                      [] { ConfirmDlg(nullptr, "x"); }};
  for (const auto& show : dialogs) {
    QString instruction;
    WhenModalShows([&instruction](QWidget* w) {
      if (auto* l = w->findChild<QLabel*>("instruction")) instruction = l->text();
      if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrCancel);
    });
    show();
    EXPECT_FALSE(instruction.isEmpty());
    EXPECT_TRUE(GermanIn(instruction.toStdString(), german).isEmpty()) << instruction.toStdString();
  }
}
