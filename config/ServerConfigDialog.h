// TfrmConfigCloudServer ("Konfiguration"): the server settings on three pages. The fields are copied into a
// TOVServerSettingsForm, which decides what may be saved and writes the files.
#pragma once

#include "common/OVStatusRecord.h"
#include "config/OVServerSettingsForm.h"

#include <QComboBox>
#include <QDialog>

#include <functional>
#include <future>

#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// A list read anew each time it drops down (API keys, servers, databases), since what it offers changes meanwhile.
class TDropDownCombo : public QComboBox {
 public:
  explicit TDropDownCombo(std::function<void()> reload) : reload_(std::move(reload)) {}
  void showPopup() override {
    if (reload_) reload_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> reload_;
};

class TfrmConfigCloudServer : public QDialog {
 public:
  // `ipDisplay`: the main window's IP text, shown in the footer.
  TfrmConfigCloudServer(QWidget* owner, std::string iniFileName, QString ipDisplay = {});
  ~TfrmConfigCloudServer() override;

  // Copies the fields into a form, and a form into the fields.
  TOVServerSettingsForm Form() const;
  void SetForm(const TOVServerSettingsForm& form);

  // The "OK" button: checks, saves and closes with Accepted. False when something stopped the save (the page and
  // field of the problem are then shown).
  bool Save();
  // "Test" and "Verbinden" of the chosen server kind's card, or "Verbindung testen" of the embedded database; the
  // result is shown and returned.
  TOVConnectionTestResult TestConnection();
  // "Verbinden" of the MS Access card: connects only; the result is shown and returned.
  TOVConnectionTestResult TestAccessConnection();

  // The database list of the chosen server kind, filled as it drops down: false when it could not connect (or no
  // server kind is chosen).
  bool FillDatabases();
  // The SQL Servers found on the network and named in the client's configuration, filled into the server list as
  // it drops down.
  void SearchServers();

  // The "Sicherheit" page's buttons: "Neu" (the new key, empty when none was made), "Löschen" (true when the
  // key in the field went), "Zertifikat erstellen ..." (true when the TLS fields now name a new certificate).
  QString NewApiKey();
  bool DeleteSelectedApiKey();
  bool CreateCertificate();
  // Fills the API-key list from the saved database (a failure is shown and leaves it empty). The list is also
  // read, without a message, when the dialog first shows.
  void ReloadApiKeys();
  // The read at the first showing has reported back (whether or not it found keys).
  bool ApiKeysReadAtOpen() const { return keysReadAtOpen_; }

  // Web-service mode (the program started as "ovcloudservicecontrol"): the status record the service publishes
  // without a service name, copied when the dialog was made, and the warning that a service logs in to MS SQL Server
  // with name and password.
  bool IsWebservice() const { return isWebservice_; }
  const TOVWebserverInfo& Record() const { return wsi_; }

  // Shows the quick-start help (once per settings file) half a second after the dialog first shows.
  void SetQuickStartHelp(bool on) { quickStartHelp_ = on; }

  // Remembers the page for the next opening.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  // Another language: the texts built of pieces are built again.
  void changeEvent(QEvent* event) override;

 public:
  QTabWidget* Pages() const { return pages_; }
  template <class T>
  T* Field(const char* name) const {
    return findChild<T*>(name);
  }

 private:
  // The footer's IP and the log note: texts with a value in them.
  void ShowComposedTexts();
  void BuildGeneral();
  void BuildDatabase();
  void BuildSecurity();
  void UpdateControls();
  void DocumentRootChanged();
  void NormalizeApiUrlField();
  // A kind was chosen (or filled in): its caption bold, its card shown; a click leads on to its first field.
  void KindChosen();
  void ChooseAccessFile();
  void ChooseSQLiteFile();
  void ChooseCertificateFile(QLineEdit* edit, int filter);  // filter: 1 certificates, 2 keys
  void HelpClick();
  // The list of known API keys; the field keeps its text.
  void FillApiKeys(const QStringList& keys);
  void OpenLogFolder();
  // The settings file refused now, or when the dialog opened (its fields then hold defaults, not the file's
  // settings): says so and returns true.
  bool RefuseSave();

  std::string iniFileName_;
  std::string programFolder_;
  std::string refusalAtOpen_;  // why the settings file was not read when the dialog opened
  QString ipDisplay_;
  bool shown_ = false;
  bool filling_ = false;  // SetForm is copying a form into the fields
  bool quickStartHelp_ = false;
  bool isWebservice_ = false;
  std::future<void> keysAtOpen_;  // the key list read when the dialog first shows
  bool keysReloaded_ = false;     // read again since (the list dropped down)
  bool keysReadAtOpen_ = false;
  TOVWebserverInfo wsi_{};
  QTabWidget* pages_ = nullptr;
  QLabel* apiUrlWarning_ = nullptr;
  QLabel* sslWarning_ = nullptr;
  QLabel* sslPathWarning_ = nullptr;
};

// Run as root, a settings file that another user may write is neither read nor written: shows why for each such file
// of `files` in one error message over `owner`, and returns true when there was one.
bool ShowSettingsFileRefusals(QWidget* owner, const std::vector<std::string>& files);

// Opens the dialog modally for the settings file; true when it was saved.
bool ShowConfigDialog(QWidget* owner, const std::string& iniFileName, const QString& ipDisplay = {});
