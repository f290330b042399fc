// TfrmConfigCloudServer ("Konfiguration"): the server settings on three pages. The fields are copied into a
// TOVServerSettingsForm, which decides what may be saved and writes the files.
#pragma once

#include "config/OVServerSettingsForm.h"

#include <QDialog>

#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TfrmConfigCloudServer : public QDialog {
public:
    TfrmConfigCloudServer(QWidget* owner, std::string iniFileName);

    // Copies the fields into a form, and a form into the fields.
    TOVServerSettingsForm Form() const;
    void SetForm(const TOVServerSettingsForm& form);

    // The "OK" button: checks, saves and closes with Accepted. False when something stopped the save (the page and
    // field of the problem are then shown).
    bool Save();
    // The "Verbindung testen" button; the result is shown and returned.
    TOVConnectionTestResult TestConnection();

    // The "Auflisten" button of the database field: fills its list from the server; false when it could not connect.
    bool FillDatabases();

    // Remembers the page for the next opening.
    void done(int result) override;

    QTabWidget* Pages() const { return pages_; }
    template <class T> T* Field(const char* name) const { return findChild<T*>(name); }

private:
    void BuildGeneral();
    void BuildDatabase();
    void BuildSecurity();
    void UpdateControls();
    void DocumentRootChanged();
    void NormalizeApiUrlField();
    void SearchServers();

    std::string iniFileName_;
    std::string programFolder_;
    QTabWidget* pages_ = nullptr;
    QLabel* apiUrlWarning_ = nullptr;
    QLabel* sslWarning_ = nullptr;
};

// Opens the dialog modally for the settings file; true when it was saved.
bool ShowConfigDialog(QWidget* owner, const std::string& iniFileName);
