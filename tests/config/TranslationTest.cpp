// The English resource against what the program shows: every message of its source file is translated and none is
// left unfinished, every text the program's code hands to the translator has a translation in the built resource,
// and so have the messages that the settings checks and the account rules decide without Qt.
#include "config/OVServerSettingsForm.h"
#include "config/OVServiceLogin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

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

// The texts the code hands to the translator: the file's TR macro (with the context its definition names), vxTr,
// QCoreApplication::translate and QT_TRANSLATE_NOOP with literal texts.
std::vector<Message> MessagesInSources() {
  static const QString literals = R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re";
  static const QRegularExpression macro(R"re(#define\s+TR\(\w+\)\s+vxTr\("([^"]+)")re");
  static const QRegularExpression tr(R"re(\bTR\(\s*)re" + literals + R"re(\))re");
  static const QRegularExpression translate(R"re(\b(?:translate|vxTr|QT_TRANSLATE_NOOP)\(\s*"([^"]+)"\s*,\s*)re" +
                                            literals + R"re([,)])re");
  std::vector<Message> messages;
  for (const char* folder : {"config", "common/gui"}) {
    QDirIterator files(QString(OV_SOURCE_DIR) + "/" + folder, {"*.cpp", "*.h"}, QDir::Files);
    while (files.hasNext()) {
      const QString path = files.next();
      const QString code = ReadText(path);
      const QString context = macro.match(code).captured(1);
      for (const QRegularExpressionMatch& m : tr.globalMatch(code))
        messages.push_back({context, JoinLiterals(m.captured(1)), path});
      for (const QRegularExpressionMatch& m : translate.globalMatch(code))
        messages.push_back({m.captured(1), JoinLiterals(m.captured(2)), path});
    }
  }
  return messages;
}

class Translation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(english_.load(QString(OV_CONFIG_LANGUAGE_QM))); }
  bool Translated(const char* context, const std::string& text) const {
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
    EXPECT_TRUE(Translated("TfrmConfigCloudServer", problem.Title));
    EXPECT_TRUE(Translated("TfrmConfigCloudServer", problem.Message));
  }
  const std::pair<const char*, const char*> logins[] = {{"", ""}, {"svc", ""}, {"svc", "a"}};
  for (const auto& [user, password] : logins) {
    const TOVLoginState state = EvaluateLogin(TOVLoginMode::User, user, password, "b");
    SCOPED_TRACE(state.Error);
    ASSERT_FALSE(state.Error.empty());
    EXPECT_TRUE(Translated("TfrmServiceInstallLogin", state.Error));
  }
}

}  // namespace
