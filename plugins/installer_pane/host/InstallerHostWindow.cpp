#include "plugins/installer_pane/host/InstallerHostWindow.h"

#include "platform/PropertyList.h"
#include "plugins/installer_pane/host/InstallerPaneLoader.h"
#include "plugins/installer_pane/host/InstallerSection.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zuno::installer {

namespace {

const QString kIntroduction = QStringLiteral("Introduction");
const QString kSummary = QStringLiteral("Summary");
const QString kBundleSuffix = QStringLiteral(".bundle");

QString textPageText(const QString &name)
{
    if (name == kSummary)
        return QStringLiteral(
            "This host stands in for the installer application: it shows the package's panes "
            "and installs nothing.");
    return QStringLiteral("This package's panes follow. Continue to go through them.");
}

} // namespace

InstallerHostWindow::InstallerHostWindow(QWidget *parent)
    : QWidget(parent), m_sections(new QListWidget), m_stack(new QStackedWidget), m_messageLine(new QLabel),
      m_back(new QPushButton(QStringLiteral("Go Back"))),
      m_continue(new QPushButton(QStringLiteral("Continue")))
{
    setWindowTitle(QStringLiteral("Installer"));
    m_sections->setFocusPolicy(Qt::NoFocus);
    m_sections->setSelectionMode(QAbstractItemView::NoSelection);
    m_sections->setFixedWidth(180);
    m_messageLine->setWordWrap(true);
    m_messageLine->hide();
    m_continue->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &InstallerHostWindow::goBack);
    connect(m_continue, &QPushButton::clicked, this, &InstallerHostWindow::goForward);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_messageLine, 1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_continue);
    auto *body = new QHBoxLayout;
    body->addWidget(m_sections);
    body->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    updateButtons();
}

InstallerHostWindow::~InstallerHostWindow()
{
    // A pane owns its view: the view leaves the stack before its pane goes.
    for (Page &page : m_pages) {
        if (page.pane && page.view) {
            m_stack->removeWidget(page.view);
            page.view->setParent(nullptr);
        }
    }
    m_pages.clear();
}

bool InstallerHostWindow::loadPackage(const QString &packageFolder)
{
    const QString plugins = QDir(packageFolder).filePath(QStringLiteral("Plugins"));
    const QString listPath = plugins + QStringLiteral("/InstallerSections.plist");
    const QVariant list = platform::readPropertyList(listPath);
    const QVariant order = list.toMap().value(QStringLiteral("SectionOrder"));
    if (order.typeId() != QMetaType::QVariantList) {
        addMessage(QStringLiteral("The section list %1 cannot be read.").arg(listPath));
        return false;
    }
    bool allLoaded = true;
    for (const QVariant &entry : order.toList()) {
        const QString name = entry.toString();
        if (name == kIntroduction || name == kSummary) {
            addTextPage(name, textPageText(name));
            continue;
        }
        if (!name.endsWith(kBundleSuffix) || name.contains(QLatin1Char('/'))) {
            addMessage(
                QStringLiteral("The section %1 is neither a page of the host nor a pane bundle.").arg(name));
            allLoaded = false;
            continue;
        }
        auto section =
            std::make_unique<InstallerSection>(name.chopped(kBundleSuffix.size()), plugins + '/' + name);
        QString message;
        std::unique_ptr<InstallerPane> pane = InstallerPaneLoader::loadPane(section.get(), &message);
        if (!pane) {
            addMessage(message);
            allLoaded = false;
            continue;
        }
        addPane(std::move(pane), std::move(section));
    }
    return allLoaded;
}

void InstallerHostWindow::addTextPage(const QString &title, const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    addPage(Page{title, nullptr, nullptr, label});
}

InstallerPane *InstallerHostWindow::addPane(std::unique_ptr<InstallerPane> pane,
                                            std::unique_ptr<InstallerSection> section)
{
    InstallerPane *added = pane.get();
    added->setHost(this);
    const QString title = added->title();
    QWidget *view = added->contentView();
    addPage(Page{title, std::move(section), std::move(pane), view});
    return added;
}

void InstallerHostWindow::addPage(Page page)
{
    m_sections->addItem(page.title);
    m_stack->addWidget(page.view);
    m_pages.push_back(std::move(page));
    updateButtons();
}

void InstallerHostWindow::addMessage(const QString &message)
{
    m_messages << message;
    m_messageLine->setText(m_messages.join(QLatin1Char('\n')));
    m_messageLine->show();
}

void InstallerHostWindow::start()
{
    if (!m_pages.empty())
        showPage(0, InstallerDirectionForward);
}

void InstallerHostWindow::goForward()
{
    if (m_current + 1 >= pageCount() || !m_continue->isEnabled())
        return;
    if (InstallerPane *pane = currentPane(); pane && !pane->shouldExitPane(InstallerDirectionForward))
        return;
    showPage(m_current + 1, InstallerDirectionForward);
}

void InstallerHostWindow::goBack()
{
    if (m_current <= 0)
        return;
    if (InstallerPane *pane = currentPane(); pane && !pane->shouldExitPane(InstallerDirectionBackward))
        return;
    showPage(m_current - 1, InstallerDirectionBackward);
}

void InstallerHostWindow::showPage(int index, InstallerDirection direction)
{
    m_current = index;
    Page &page = m_pages[size_t(index)];
    m_stack->setCurrentWidget(page.view);
    for (int row = 0; row < m_sections->count(); ++row) {
        QFont font = m_sections->item(row)->font();
        font.setBold(row == index);
        m_sections->item(row)->setFont(font);
    }
    m_continue->setEnabled(true);
    updateButtons();
    if (page.pane)
        page.pane->didEnterPane(direction);
}

void InstallerHostWindow::updateButtons()
{
    m_back->setEnabled(m_current > 0);
    if (m_current + 1 >= pageCount())
        m_continue->setEnabled(false);
}

InstallerPane *InstallerHostWindow::currentPane() const
{
    return m_current >= 0 ? m_pages[size_t(m_current)].pane.get() : nullptr;
}

InstallerPane *InstallerHostWindow::paneAt(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[size_t(index)].pane.get() : nullptr;
}

QStringList InstallerHostWindow::sectionTitles() const
{
    QStringList titles;
    for (const Page &page : m_pages)
        titles << page.title;
    return titles;
}

void InstallerHostWindow::setNextEnabled(bool enabled)
{
    m_continue->setEnabled(enabled && m_current + 1 < pageCount());
}

void InstallerHostWindow::gotoNextPane(InstallerPane &pane)
{
    if (isCurrentPane(pane) && m_current + 1 < pageCount())
        showPage(m_current + 1, InstallerDirectionForward);
}

bool InstallerHostWindow::isCurrentPane(const InstallerPane &pane) const
{
    return currentPane() == &pane;
}

} // namespace zuno::installer
