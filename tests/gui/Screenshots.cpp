// Writes a picture of each message dialog and of the label and hint controls into a folder (docs/screenshots).
// Run under a display server, e.g. xvfb-run; not part of the test pass.
#include "common/gui/vxControls.h"
#include "common/gui/vxTaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

QString folder;

// Shows the next modal dialog's picture and closes it.
void SnapNextModal(const QString& name, std::function<void(QWidget*)> prepare = {}) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, name, prepare] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    if (prepare) prepare(modal);
    QApplication::processEvents();
    modal->grab().save(folder + "/" + name + ".png");
    static_cast<QDialog*>(modal)->reject();
  });
  timer->start();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("OV Cloud Service Konfiguration");
  QApplication::setFont(QFont("DejaVu Sans", 9));
  folder = argc > 1 ? argv[1] : "docs/screenshots";
  QDir().mkpath(folder);

  SnapNextModal("dialog-info");
  InfoDlg("Der Dienst wurde erfolgreich installiert.", "", "{00000000-0000-0000-0000-0000000000A1}");
  SnapNextModal("dialog-question");
  QuestionDlg(nullptr, "Soll der Dienst jetzt gestartet werden?");
  SnapNextModal("dialog-confirm-ticked",
                [](QWidget* w) { static_cast<TvxTaskDialog*>(w)->CheckBox()->setChecked(true); });
  ConfirmDlg(nullptr, "Wollen Sie das Programm beenden?", "", 0, NamedImage("icoQuestion"), 1,
             "{00000000-0000-0000-0000-0000000000A2}");
  SnapNextModal("dialog-warning");
  WarningDlg(nullptr, "Die Firewall blockiert den Port 9000.");
  SnapNextModal("dialog-error");
  ErrorDlg("[FireDAC] -340. Driver ID is not defined.", "Verbindung fehlgeschlagen");
  SnapNextModal("dialog-countdown");
  TaskMessageDlg("Das Fenster schließt sich von selbst.", "Hinweis", tiInformation, mrOk, mrOk, 30, nullptr, {}, 0, {},
                 cbOK);
  SnapNextModal("dialog-language");
  TaskRadioDlgIcon({}, "Welche Sprache wollen Sie verwenden?", "icoLanguage", 0, 0, 0, 0, nullptr,
                   "Hiermit können Sie die Sprache der Bedienoberfläche einstellen. Sie können die Sprache "
                   "nachträglich wieder jederzeit über das Menü \"Sprache\" im Hauptmenü ändern.",
                   true, {}, 1, {"Deutsch (Deutschland) (de)", "English (United States) (en)"});
  QString value = "geheim";
  SnapNextModal("dialog-input");
  InputDlg(nullptr, "Kennwort", "Bitte geben Sie das Kennwort ein:", 40, true, value);

  QWidget panel;
  panel.setStyleSheet("background: white");
  auto* layout = new QVBoxLayout(&panel);
  for (TLabelPreset preset : {lpHeader1, lpHeader2, lpHeader3}) {
    auto* label = new TvxLabel(&panel);
    label->SetCaption(QString("Überschrift %1").arg(static_cast<int>(preset)));
    label->SetPreset(preset);
    label->setMinimumSize(320, 34);
    layout->addWidget(label);
  }
  auto* update = new TvxLabel(&panel);
  update->SetCaption("Update verfügbar");
  update->SetCaptionSmall("Version 1.1.0 kann geladen werden");
  update->SetGradient(gtHorizontalStripes);
  update->SetTransparent(false);
  update->SetColor(QColor(90, 150, 220));
  update->SetFontColor(Qt::white);
  update->SetGlyphPNG(NamedImage("icoInfo", 24));
  update->setMinimumSize(320, 44);
  layout->addWidget(update);
  panel.show();
  QApplication::processEvents();
  panel.grab().save(folder + "/labels.png");

  TvxHintwindow* hint = ShowStyledHint(
      "\\hsDienst\\heDer Dienst wird installiert und gestartet. Bitte warten Sie "
      "einen Moment.",
      0, hsInformation, true);
  QApplication::processEvents();
  hint->grab().save(folder + "/hint.png");
  CloseAllStyledHints();
  return 0;
}
