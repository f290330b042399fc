// The install account dialog (Qt offscreen): preselection from the stored name, the error label and the result.
#include "config/ServiceLoginDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The whole title fits the title bar: the dialog is at least 358 pixels wide and wider than its title in the bar's
// bold font with room for the bar's buttons.
TEST(ServiceLoginDialog, TitleIsNotCut) {
  TfrmServiceInstallLogin dialog(nullptr, "", "");
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), "Zugriffsrechte des OVCloud-Dienstes");
  QFont bold = dialog.font();
  bold.setBold(true);
  EXPECT_GE(dialog.width(), 358);
  EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 100);
}

TEST(ServiceLoginDialog, BuiltInAccountInstallsAtOnce) {
  TfrmServiceInstallLogin dialog(nullptr, "nt authority\\networkservice", "");
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbLoginModeNetworkService")->isChecked());
  EXPECT_FALSE(dialog.Field<QWidget>("paUser")->isEnabled());
  EXPECT_TRUE(dialog.Install());
  EXPECT_EQ(dialog.Account(), "NT AUTHORITY\\NetworkService");
  EXPECT_EQ(dialog.Password(), "");
}

TEST(ServiceLoginDialog, UserAccountNeedsMatchingPasswords) {
  TfrmServiceInstallLogin dialog(nullptr, "ovcloud", "pw");
  dialog.show();
  EXPECT_TRUE(dialog.Field<QRadioButton>("rbLoginModeUser")->isChecked());
  EXPECT_EQ(dialog.Field<QLineEdit>("edPasswort2")->text(), "pw");
  EXPECT_TRUE(dialog.Field<QPushButton>("btnOk")->isEnabled());

  dialog.Field<QLineEdit>("edPasswort2")->setText("px");
  EXPECT_FALSE(dialog.Field<QPushButton>("btnOk")->isEnabled());
  EXPECT_FALSE(dialog.Install());
  EXPECT_EQ(dialog.Field<QLabel>("lbErrorMessage")->text(), "Die Passwörter müssen übereinstimmen.");
  EXPECT_TRUE(dialog.Field<QLabel>("lbErrorMessage")->isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.Field<QLineEdit>("edPasswort2"));

  dialog.Field<QLineEdit>("edPasswort2")->setText("pw");
  EXPECT_FALSE(dialog.Field<QLabel>("lbErrorMessage")->isVisible());
  EXPECT_TRUE(dialog.Install());
  EXPECT_EQ(dialog.Account(), "ovcloud");
  EXPECT_EQ(dialog.Password(), "pw");

  dialog.Field<QRadioButton>("rbLoginModeLocalService")->click();
  EXPECT_EQ(dialog.Account(), "NT AUTHORITY\\LocalService");
  EXPECT_EQ(dialog.Password(), "");
}

}  // namespace
