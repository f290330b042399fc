// The server configuration dialog on a real settings folder (Qt offscreen): what it shows, what stops a save, and
// the files a save through its fields writes.
#include "config/ServerConfigDialog.h"

#include "common/gui/vxTaskDialog.h"
#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "tests/support/GuiTestSupport.h"
#include "platform/db/Connection.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using ovtest::TempFolder;

namespace {

class ServerConfigDialog : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.Dir() / "www" / "assets");
        TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                              "[Connection]\nPort=9100\n[database]\nDriverID=MySQL\nDatabase=ov\nServer=db1\n");
    }
    std::string Ini() const { return (folder_ / "ovcloudservice.ini").string(); }
    TempFolder folder_;
};

TEST_F(ServerConfigDialog, ShowsTheStoredSettings) {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    EXPECT_EQ(dialog.Field<QComboBox>("cbIP")->currentText(), "Auto");
    EXPECT_TRUE(dialog.Field<QRadioButton>("rbMySQL")->isChecked());
    EXPECT_EQ(dialog.Field<QComboBox>("edServer")->currentText(), "db1");
    EXPECT_EQ(dialog.Field<QLineEdit>("edCORSOrigin")->text(), "*");
    EXPECT_EQ(dialog.Form().Port, 9100);
    EXPECT_EQ(dialog.Field<QComboBox>("cbWebserver")->currentText(), "Integrierter Webserver");
}

TEST_F(ServerConfigDialog, EmptyApiUrlStopsTheSaveOnTheFirstPage) {
    const std::string before = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.show();
    dialog.Pages()->setCurrentIndex(2);
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    EXPECT_TRUE(dialog.Field<QWidget>("lbWarningApiUrlNeeded")->isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.Field<QLineEdit>("edAPIUrl"));
    EXPECT_EQ(TempFolder::ReadFile(folder_ / "ovcloudservice.ini"), before);
    EXPECT_FALSE(fs::exists(folder_.Dir() / "www" / "assets" / "serverconfig.json"));
}

TEST_F(ServerConfigDialog, SaveThroughTheFields) {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
    dialog.Field<QLineEdit>("edCORSOrigin")->clear();
    auto* web = dialog.Field<QComboBox>("cbWebserver");
    web->setCurrentIndex(web->findText("Eigenständiger Webserver (z.B. Apache, IIS)"));
    fs::create_directories(folder_.Dir() / "ext" / "assets");
    dialog.Field<QLineEdit>("edDocumentRoot")->setText(QString::fromStdString((folder_.Dir() / "ext").string()));
    ASSERT_TRUE(dialog.Save());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Ini()));
    EXPECT_EQ(ini.ReadString("general", "UseWebserver", ""), "0");
    EXPECT_EQ(ini.ReadString("Connection", "CORSORIGIN", ""), "*");
    EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "9100");
    EXPECT_EQ(ini.ReadString("readonly", "apiurl", ""), "http://h:9100/api");
    EXPECT_EQ(TempFolder::ReadFile(folder_.Dir() / "ext" / "assets" / "serverconfig.json"),
              R"({"apiurl":"http://h:9100/api","useapikey":"0","userelogin":"0"})");
}

TEST_F(ServerConfigDialog, OpensOnThePageLeftLastTime) {
    {
        TfrmConfigCloudServer dialog(nullptr, Ini());
        EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
        dialog.Pages()->setCurrentIndex(2);
        dialog.reject();
    }
    TfrmConfigCloudServer again(nullptr, Ini());
    EXPECT_EQ(again.Pages()->currentIndex(), 2);
    again.Pages()->setCurrentIndex(0);
    again.reject();
}

TEST_F(ServerConfigDialog, SwitchingToTheIntegratedServerResetsTheRoot) {
    fs::create_directories(folder_.Dir() / "ext" / "assets");
    TempFolder::WriteFile(folder_.Dir() / "ext" / "assets" / "serverconfig.json", R"({"apiurl":"http://ext:1/api"})");
    TempFolder::WriteFile(folder_.Dir() / "www" / "assets" / "serverconfig.json", R"({"apiurl":"http://www:2/api"})");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    auto* web = dialog.Field<QComboBox>("cbWebserver");
    auto* root = dialog.Field<QLineEdit>("edDocumentRoot");
    web->setCurrentIndex(web->findData(0));
    root->setText(QString::fromStdString((folder_.Dir() / "ext").string()));
    emit root->editingFinished();
    EXPECT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "http://ext:1/api");
    web->setCurrentIndex(web->findData(1));
    EXPECT_EQ(root->text().toStdString(), (folder_.Dir() / "www").string());
    EXPECT_FALSE(root->isEnabled());
    EXPECT_NE(dialog.Field<QLabel>("lbServerUrlPath")->toolTip().indexOf("www/assets/serverconfig.json"), -1);
}

TEST_F(ServerConfigDialog, LeavingTheApiUrlNormalizesIt) {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    auto* url = dialog.Field<QLineEdit>("edAPIUrl");
    url->setText("server.local/x");
    emit url->editingFinished();
    EXPECT_EQ(url->text(), "http://server.local:9100/api");
}

// Presses OK on the next message and keeps its texts.
void ConfirmNextMessage(QString& shown) {
    WhenModalShows([&shown](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>()) shown += l->text() + "\n";
        if (auto* d = dynamic_cast<TvxTaskDialog*>(w)) d->Press(mrOk);
    });
}

// The database page's SQL Server extras: the protocol is SQL Server's alone; the test list carries it and the
// hidden options; none of it goes into the settings file.
TEST_F(ServerConfigDialog, SqlServerProtocolAndOptionsReachTheTestOnly) {
    TfrmConfigCloudServer dialog(nullptr, Ini());
    auto* protocol = dialog.Field<QComboBox>("cbProtocol");
    EXPECT_FALSE(protocol->isEnabled());  // MySQL chosen
    EXPECT_TRUE(dialog.Field<QWidget>("gbExtraOptions")->isHidden());
    EXPECT_TRUE(dialog.Field<QWidget>("rbAccess")->isHidden());
    dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
    EXPECT_TRUE(protocol->isEnabled());
    EXPECT_EQ(protocol->count(), 3);
    protocol->setCurrentIndex(1);
    dialog.Field<QCheckBox>("cbEncrypt")->setChecked(true);
    const std::string params = GetConnectionParams(dialog.Form());
    EXPECT_NE(params.find("DriverID=MSSQL\nServer=TCP:db1\nMetaDefCatalog=master\nDatabase=ov\n"), std::string::npos)
        << params;
    EXPECT_NE(params.find("\nEncrypt=Yes\n"), std::string::npos) << params;

    // Named Pipes cannot be used here: the test says so in its message.
    protocol->setCurrentIndex(2);
    QString shown;
    ConfirmNextMessage(shown);
    EXPECT_FALSE(dialog.TestConnection().Ok);
    EXPECT_TRUE(shown.contains("Named Pipes")) << shown.toStdString();

    dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
    ASSERT_TRUE(dialog.Save());
    const std::string ini = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
    for (const char* absent : {"TCP:", "NP:", "Encrypt", "MARS", "Protokoll"})
        EXPECT_EQ(ini.find(absent), std::string::npos) << absent << "\n" << ini;
}

// MS Access: shown only for a settings file that names it; its own card; tested, but never saved.
TEST_F(ServerConfigDialog, AccessCardCanBeTestedButNotSaved) {
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                          "[database]\nDriverID=MSAcc\nDatabase=/fehlt/zeit.mdb\n[readonly]\napiurl=http://h:1/api\n");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.show();
    EXPECT_TRUE(dialog.Field<QRadioButton>("rbAccess")->isChecked());
    EXPECT_FALSE(dialog.Field<QWidget>("rbAccess")->isHidden());
    EXPECT_TRUE(dialog.Field<QWidget>("paSQL")->isHidden());
    EXPECT_FALSE(dialog.Field<QWidget>("gbAccess")->isHidden());
    EXPECT_EQ(dialog.Field<QLineEdit>("edAccessFile")->text(), "/fehlt/zeit.mdb");
    EXPECT_EQ(dialog.Field<QLineEdit>("edAccessUsername")->text(), "admin");
    auto* connect = dialog.Field<QPushButton>("btnConnectAccess");
    EXPECT_FALSE(connect->isEnabled());  // the file is missing
    TempFolder::WriteFile(folder_ / "zeit.mdb", "Standard Jet DB");
    dialog.Field<QLineEdit>("edAccessFile")->setText(QString::fromStdString((folder_ / "zeit.mdb").string()));
    EXPECT_TRUE(connect->isEnabled());

    QString shown;
    ConfirmNextMessage(shown);
    EXPECT_FALSE(dialog.TestAccessConnection().Ok);
    EXPECT_TRUE(shown.contains("Verbindung fehlgeschlagen: ")) << shown.toStdString();

    const std::string before = TempFolder::ReadFile(folder_ / "ovcloudservice.ini");
    shown.clear();
    ConfirmNextMessage(shown);
    EXPECT_FALSE(dialog.Save());
    EXPECT_TRUE(shown.contains("Sie müssen noch eine Datenbankverbindung konfigurieren.")) << shown.toStdString();
    EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
    EXPECT_EQ(TempFolder::ReadFile(folder_ / "ovcloudservice.ini"), before);

    // Choosing SQL Server brings its card back.
    dialog.Field<QRadioButton>("rbMSSQL")->setChecked(true);
    EXPECT_FALSE(dialog.Field<QWidget>("paSQL")->isHidden());
    EXPECT_TRUE(dialog.Field<QWidget>("gbAccess")->isHidden());
}

// The embedded database, as every new installation stores it: chosen from the settings file, tested against its
// file (a missing file is reported, never created), saved as the kind and the file name.
TEST_F(ServerConfigDialog, EmbeddedDatabaseIsChosenTestedAndSaved) {
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini", "[database]\nDriverID=SQLITE\nDatabase=ov.sqlite\n");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.show();
    ASSERT_NE(dialog.Field<QRadioButton>("rbSQLite"), nullptr);
    EXPECT_TRUE(dialog.Field<QRadioButton>("rbSQLite")->isChecked());
    EXPECT_FALSE(dialog.Field<QWidget>("paSQLite")->isHidden());
    EXPECT_TRUE(dialog.Field<QWidget>("paSQL")->isHidden());
    EXPECT_EQ(dialog.Field<QLineEdit>("edSQLiteFile")->text(), "ov.sqlite");

    QString shown;
    ConfirmNextMessage(shown);
    EXPECT_FALSE(dialog.TestConnection().Ok);
    EXPECT_TRUE(shown.contains("Verbindung fehlgeschlagen: Die Datenbankdatei")) << shown.toStdString();
    EXPECT_FALSE(fs::exists(folder_ / "ov.sqlite"));

    platform::db::ConnectionDefinition file;
    file.driver = "SQLITE";
    file.database = (folder_ / "ov.sqlite").string();
    {
        auto connection = platform::db::connect(file);
        connection->execute("create table system (patchlevel integer)");
        connection->execute("insert into system values (95)");
    }
    shown.clear();
    ConfirmNextMessage(shown);
    const TOVConnectionTestResult result = dialog.TestConnection();
    EXPECT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.Message, "Verbindung hergestellt. Patchlevel 95");

    dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
    ASSERT_TRUE(dialog.Save());
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(Ini()));
    EXPECT_EQ(ini.ReadString("database", "DriverID", ""), "SQLITE");
    EXPECT_EQ(ini.ReadString("database", "Database", ""), "ov.sqlite");
}

// No kind chosen: the test says so in German instead of passing on the database layer's words.
TEST_F(ServerConfigDialog, ConnectionTestWithoutKindAsksForOne) {
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini", "[database]\nDriverID=\n");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    QString shown;
    ConfirmNextMessage(shown);
    EXPECT_FALSE(dialog.TestConnection().Ok);
    EXPECT_TRUE(shown.contains("Bitte wählen Sie zuerst aus, über welche Datenbank zugegriffen wird."))
        << shown.toStdString();
}

// A stored page that is no number: the dialog opens on the first page instead of failing.
TEST_F(ServerConfigDialog, UnreadableStoredPageOpensTheFirst) {
    WriteRegUserParam("TfrmConfigCloudServer", "Pagecontrol", TVariant("zwei"));
    TfrmConfigCloudServer dialog(nullptr, Ini());
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    dialog.reject();
}

// A web root as a fresh checkout ships it, without "assets": the save makes the folder and writes the file there.
TEST_F(ServerConfigDialog, SaveMakesTheAssetsFolderOfTheWebRoot) {
    fs::remove_all(folder_.Dir() / "www" / "assets");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    dialog.Field<QLineEdit>("edAPIUrl")->setText("http://h:9100/api");
    QString shown;
    ConfirmNextMessage(shown);
    ASSERT_TRUE(dialog.Save());
    EXPECT_EQ(shown, "") << shown.toStdString();
    EXPECT_EQ(TempFolder::ReadFile(folder_.Dir() / "www" / "assets" / "serverconfig.json"),
              R"({"apiurl":"http://h:9100/api","useapikey":"0","userelogin":"0"})");
}

// The web client's file decides what the dialog shows of it; the settings file's copy stands in only without one.
TEST_F(ServerConfigDialog, WebClientValuesComeFromItsFile) {
    TempFolder::WriteFile(folder_ / "ovcloudservice.ini",
                          "[database]\nDriverID=MySQL\nDatabase=ov\n[readonly]\napiurl=http://alt:1/api\n"
                          "apikey=ALT\nuseapikey=0\nuserelogin=0\n");
    {
        TfrmConfigCloudServer dialog(nullptr, Ini());
        EXPECT_EQ(dialog.Field<QLineEdit>("edAPIUrl")->text(), "http://alt:1/api");  // no file yet
    }
    TempFolder::WriteFile(folder_.Dir() / "www" / "assets" / "serverconfig.json",
                          R"({"apiurl":"http://neu:2/api","apikey":"K-1","useapikey":"1","userelogin":"1"})");
    TfrmConfigCloudServer dialog(nullptr, Ini());
    const TOVServerSettingsForm form = dialog.Form();
    EXPECT_EQ(form.ApiUrl, "http://neu:2/api");
    EXPECT_EQ(form.ApiKey, "K-1");
    EXPECT_TRUE(form.UseApiKey);
    EXPECT_TRUE(form.UseRelogin);
    ASSERT_TRUE(dialog.Save());
    EXPECT_EQ(TempFolder::ReadFile(folder_.Dir() / "www" / "assets" / "serverconfig.json"),
              R"({"apiurl":"http://neu:2/api","apikey":"K-1","useapikey":"1","userelogin":"1"})");
}

}  // namespace
