// Shows the credential sheet and the date options as a user sees them and saves two
// screenshots as PNGs: a parent window with the remote sheet after a failed check
// ("CredentialSheet.png"), and a date picker beside the pop-up of relative dates with future
// options ("DateOptions.png"). Usage: credential_snapshot OUTPUT-FOLDER (under Xvfb:
// scripts/credential-snapshot).
#include "core/ui/ZUNOAuthenticationWindowController.h"
#include "core/ui/ZUNOAuthenticationWindowDelegate.h"
#include "core/ui/ZUNODateOptions.h"
#include "core/ui/ZUNODatePickerCell.h"
#include "core/ui/ZUNOTextField.h"
#include "core/ui/ZUNOWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextStream>

using namespace zuno::core;

namespace {

// A host whose check runs elsewhere: the snapshot reports its outcome itself.
class SnapshotDelegate : public ZUNOAuthenticationWindowDelegate {
public:
    bool implementsAuthenticateInBackground() const override { return true; }
    void authSucceeded(ZUNOAuthenticationWindowController &) override {}
    void authFailed(ZUNOAuthenticationWindowController &) override {}
    void authCanceled(ZUNOAuthenticationWindowController &) override {}
};

// The screen's pixels under the given windows.
bool saveScreenUnder(const QList<QWidget *> &windows, const QString &path)
{
    QRect area;
    for (QWidget *window : windows) {
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        area |= window->frameGeometry();
    }
    QTest::qWait(200); // let the busy bars and the pop-up's list settle
    const QPixmap shot =
        QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(path, "PNG");
}

bool snapshotSheet(const QString &path)
{
    ZUNOWindow parent;
    parent.setWindowTitle("Vesslo");
    auto *packages = new QListWidget;
    packages->addItems({"Firefox 115.3.pkg", "Office Suite 16.77.pkg", "Printer Drivers 5.1.pkg",
                        "VPN Profile.mobileconfig", "Enroll.sh"});
    parent.setCentralWidget(packages);
    parent.setGeometry(40, 40, 760, 460);
    parent.show();

    SnapshotDelegate delegate;
    ZUNOAuthenticationWindowController sheet(ZUNOAuthenticationWindowController::Kind::Remote);
    sheet.setAuthDelegate(&delegate);
    sheet.setPersistCredentials(false);
    sheet.setAuthCustomIcon(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
    sheet.showAuthSheetForWindow(&parent, true);
    sheet.hostField()->setText("https://vrq.example.com:8443");
    sheet.usernameField()->setText("admin");
    sheet.passwordField()->setText("not the password");
    sheet.authConnectClicked();
    sheet.updateStatusAndClose("Invalid user name or password");
    return saveScreenUnder({&parent, sheet.window()}, path);
}

bool snapshotDates(const QString &path)
{
    QWidget window;
    window.setWindowTitle("Date options");
    auto *layout = new QHBoxLayout(&window);
    auto *picker = new ZUNODatePickerCell;
    auto *popUp = new QComboBox;
    layout->addWidget(new QLabel("Expires:"));
    layout->addWidget(picker);
    layout->addWidget(popUp);
    ZUNODateOptions::addDateOptionsToPopUp(popUp, true);
    popUp->setCurrentIndex(11); // "Two years from" > "One Month Ago"
    ZUNODateOptions::processDate(picker, popUp);
    window.setGeometry(40, 200, 520, 60);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    popUp->showPopup();
    QWidget *list = popUp->view()->window();
    return saveScreenUnder({&window, list}, path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: credential_snapshot OUTPUT-FOLDER\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    const bool sheet = snapshotSheet(folder + "/CredentialSheet.png");
    const bool dates = snapshotDates(folder + "/DateOptions.png");
    return sheet && dates ? 0 : 1;
}
