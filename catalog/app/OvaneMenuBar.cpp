#include "catalog/app/OvaneMenuBar.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "platform/AppInfo.h"

#include <QMenu>
#include <QMenuBar>

namespace ovane {

namespace {

const QString AboutDefaultCopyrightYear = QStringLiteral("2014");

} // namespace

OvaneMenuBar::OvaneMenuBar(QMenuBar &bar, const QString &appTitle, Commands commands)
    : m_commands(std::move(commands))
{
    QMenu *application = bar.addMenu(appTitle);
    m_about = application->addAction(QStringLiteral("About %1").arg(appTitle), this,
                                     [this] { m_commands.about(); });
    m_about->setMenuRole(QAction::AboutRole);
    application->addSeparator();
    m_quit =
        application->addAction(QStringLiteral("Quit %1").arg(appTitle), this, [this] { m_commands.quit(); });
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = bar.addMenu(QStringLiteral("Edit"));
    m_find = edit->addAction(QStringLiteral("Find"), this, [this] { m_commands.find(); });
    m_find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    QMenu *view = bar.addMenu(QStringLiteral("View"));
    m_openInBrowser =
        view->addAction(QStringLiteral("Open in Browser"), this, [this] { m_commands.openInBrowser(); });
    m_showDownloads =
        view->addAction(QStringLiteral("Show Downloads"), this, [this] { m_commands.showDownloads(); });
    m_showDownloads->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));

    QMenu *window = bar.addMenu(QStringLiteral("Window"));
    m_showMainWindow =
        window->addAction(QStringLiteral("Show Main Window"), this, [this] { m_commands.showMainWindow(); });

    for (QAction *action : {m_about, m_quit, m_find, m_openInBrowser, m_showDownloads, m_showMainWindow})
        action->setShortcutContext(Qt::ApplicationShortcut);
    for (QMenu *menu : {application, edit, view, window}) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction *action : menu->actions())
                action->setEnabled(m_commands.validate(action));
        });
    }
}

OvaneMenuBar::~OvaneMenuBar()
{
    delete m_aboutBox.data();
}

void OvaneMenuBar::updateOpenInBrowser()
{
    if (m_openInBrowser)
        m_openInBrowser->setEnabled(m_commands.validate(m_openInBrowser));
}

void OvaneMenuBar::toggleDownloadsTitle()
{
    m_showDownloads->setText(m_showDownloads->text().startsWith(QLatin1String("Show"))
                                 ? QStringLiteral("Hide Downloads")
                                 : QStringLiteral("Show Downloads"));
}

void OvaneMenuBar::showAboutPane(AppServices &services)
{
    if (m_aboutBox) {
        m_aboutBox->raise();
        return;
    }
    QString year = zuno::platform::AppInfo::instance().infoValue(QStringLiteral("CopyrightYear")).toString();
    if (year.trimmed().isEmpty())
        year = AboutDefaultCopyrightYear;
    auto *box =
        new QMessageBox(QMessageBox::NoIcon, services.appTitle(),
                        localizedString(QStringLiteral("ABOUT_TEXT")).arg(services.getAppVersion(), year));
    box->setObjectName(QStringLiteral("OvaneAboutBox"));
    box->setIconPixmap(QPixmap::fromImage(services.imageNamed(ApplicationIconName))
                           .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_aboutBox = box;
    box->open();
}

} // namespace ovane
