/*
 * A fixed-size line edit is wrapped as a toolbar item and its input is forwarded to whichever
 * plug-in is current at that moment. Return arrives through an event filter and goes to
 * searchText; emptying the field arrives through textEdited and goes to textFieldDidClear. Both
 * look the plug-in up afresh and call its hook only if it says it implements it, so a missing
 * service object or plug-in makes them do less, not fail.
 */
#include "catalog/app/OVSearchBarView.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPluginProtocol.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/NotificationCenter.h"

#include <QKeyEvent>
#include <QLineEdit>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;

namespace ovane {

namespace {

// Gives null both when there is no services object and when no plug-in is current, so callers need
// a single check.
std::shared_ptr<OVPluginProtocol> currentPlugin()
{
    AppServices *services = AppServices::instance();
    return services ? services->currentPlugin() : nullptr;
}

} // namespace

OVSearchBarView::OVSearchBarView() : OVToolbarItem(ItemIdentifier), m_searchField(new QLineEdit)
{
    m_searchField->resize(190, 38);
    m_searchField->setClearButtonEnabled(true);
    m_searchField->installEventFilter(this);
    // Deleting the last character empties the field as the clear button does.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty())
            textFieldDidClear();
    });
    setView(m_searchField);
    setMinSize(m_searchField->size());
    setMaxSize(m_searchField->size());
    NotificationCenter::defaultCenter().addObserver(FindSelectedNotification, nullptr, this,
                                                    [this](const Notification &) { activateSearch(); });
    if (AppServices *services = AppServices::instance())
        services->setSearchBar(m_searchField);
}

OVSearchBarView::~OVSearchBarView() = default;

void OVSearchBarView::activateSearch()
{
    m_searchField->setFocus(Qt::ShortcutFocusReason);
}

bool OVSearchBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_searchField || event->type() != QEvent::KeyPress)
        return OVToolbarItem::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Key_Enter is the keypad's key. Returning false for other keys lets the field go on and
    // handle them as typing.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    searchText(m_searchField->text());
    return true; // Return is the search, with or without a hook
}

void OVSearchBarView::searchText(const QString &text)
{
    AppServices::log(QStringLiteral("Search For \"%1\"").arg(text));
    const auto plugin = currentPlugin();
    if (plugin && plugin->implements(OVPluginProtocol::SearchText))
        plugin->searchFieldDidSearchText(m_searchField, text);
}

void OVSearchBarView::textFieldDidClear()
{
    // setText emits textChanged but not textEdited, so this does not call back into the
    // constructor's lambda.
    m_searchField->setText(QStringLiteral(""));
    const auto plugin = currentPlugin();
    if (plugin && plugin->implements(OVPluginProtocol::SearchClear))
        plugin->searchFieldDidClear(m_searchField);
}

} // namespace ovane
