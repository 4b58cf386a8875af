/*
 * Shows one item at a time from a data source in a single shared window, as a picture, as text, or
 * as an icon with a few facts. The responder chain maps a window to the controller that may take
 * over the panel. Opening the panel for a window hands control to that window's controller, then
 * reloads the items and shows the current one; closing the panel ends the control. The panel's
 * index and count are what the buttons, the position text and the page shown are derived from.
 */
#include "packaging/outline/ZUNOPreviewPanel.h"

#include "core/ZUNOString.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace zuno::packaging {

namespace {

constexpr qint64 kTextPreviewBytes = 256 * 1024;
constexpr int kIconSize = 128;

// The responder is held weakly, so being registered does not keep a controller alive. The
// connection is kept so that it can be undone when the entry is taken out.
struct ChainEntry {
    std::weak_ptr<ZUNOPreviewPanelController> responder;
    QMetaObject::Connection windowGone;
};

QHash<QWidget *, ChainEntry> &responderChain()
{
    static QHash<QWidget *, ChainEntry> chain;
    return chain;
}

// A QPointer turns null when the panel is deleted, so asking whether the panel exists stays
// correct and the next request makes a new one.
QPointer<ZUNOPreviewPanel> &sharedPanel()
{
    static QPointer<ZUNOPreviewPanel> panel;
    return panel;
}

// The values are the page positions in the stacked widget and also index the names in shownKind(),
// so all three must keep the same order.
enum Page { ImagePage, TextPage, OtherPage };

} // namespace

// --- The responder chain ----------------------------------------------------------------------

std::shared_ptr<ZUNOPreviewPanelController> ZUNOResponderChain::nextResponder(QWidget *window)
{
    // Null for a window without an entry as well as for one whose controller has gone.
    return responderChain().value(window).responder.lock();
}

void ZUNOResponderChain::setNextResponder(QWidget *window,
                                          const std::shared_ptr<ZUNOPreviewPanelController> &responder)
{
    if (!window)
        return;
    auto &chain = responderChain();
    auto found = chain.find(window);
    if (!responder) {
        if (found != chain.end()) {
            QObject::disconnect(found->windowGone);
            chain.erase(found);
        }
        return;
    }
    if (found == chain.end()) {
        ChainEntry entry;
        // Drops the entry with its window, so that a later widget at the same address does not
        // inherit the responder. The pointer serves only as a key here, never to reach the dying
        // window.
        entry.windowGone =
            QObject::connect(window, &QObject::destroyed, [window] { responderChain().remove(window); });
        found = chain.insert(window, entry);
    }
    // Replacing a responder reuses the entry and its connection, so a window has one connection
    // however often this is called.
    found->responder = responder;
}

// --- The panel --------------------------------------------------------------------------------

ZUNOPreviewPanel *ZUNOPreviewPanel::sharedPreviewPanel()
{
    QPointer<ZUNOPreviewPanel> &panel = sharedPanel();
    if (!panel) {
        panel = new ZUNOPreviewPanel;
        // Lives as long as the application.
        QObject::connect(qApp, &QObject::destroyed, panel.data(), &QObject::deleteLater);
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return panel;
}

bool ZUNOPreviewPanel::sharedPreviewPanelExists()
{
    return !sharedPanel().isNull();
}

ZUNOPreviewPanel::ZUNOPreviewPanel()
    : QWidget(nullptr, Qt::Window), m_pages(new QStackedWidget), m_image(new QLabel),
      m_text(new QPlainTextEdit), m_otherIcon(new QLabel), m_otherText(new QLabel), m_position(new QLabel),
      m_previous(new QPushButton(QChar(0x25C0))), m_next(new QPushButton(QChar(0x25B6)))
{
    setWindowTitle(QStringLiteral("Quick Look"));
    resize(640, 480);
    m_image->setAlignment(Qt::AlignCenter);
    m_text->setReadOnly(true);
    auto *other = new QWidget;
    auto *otherLayout = new QVBoxLayout(other);
    m_otherIcon->setAlignment(Qt::AlignCenter);
    m_otherText->setAlignment(Qt::AlignCenter);
    otherLayout->addStretch();
    otherLayout->addWidget(m_otherIcon);
    otherLayout->addWidget(m_otherText);
    otherLayout->addStretch();
    m_pages->insertWidget(ImagePage, m_image);
    m_pages->insertWidget(TextPage, m_text);
    m_pages->insertWidget(OtherPage, other);
    // The panel's keys are the panel's: its buttons never take the focus.
    for (QPushButton *button : {m_previous, m_next})
        button->setFocusPolicy(Qt::NoFocus);
    m_text->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    // Stepping past either end is harmless, since setCurrentPreviewItemIndex() ignores an index
    // out of range.
    connect(m_previous, &QPushButton::clicked, this, [this] { setCurrentPreviewItemIndex(m_index - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { setCurrentPreviewItemIndex(m_index + 1); });
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addStretch();
    bar->addWidget(m_position);
    bar->addStretch();
    bar->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bar);
}

ZUNOPreviewPanel::~ZUNOPreviewPanel() = default;

void ZUNOPreviewPanel::reloadData()
{
    m_count = m_dataSource ? qMax(0, m_dataSource->numberOfPreviewItems(*this)) : 0;
    // The position survives a reload as long as it still exists: index 4 stays with 5 items but
    // falls back to 0 with 3.
    if (m_index >= m_count)
        m_index = 0;
    showCurrent();
}

void ZUNOPreviewPanel::setCurrentPreviewItemIndex(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_index = index;
    showCurrent();
}

void ZUNOPreviewPanel::makeKeyAndOrderFront(QWidget *window)
{
    const std::shared_ptr<ZUNOPreviewPanelController> next = ZUNOResponderChain::nextResponder(window);
    // The same controller keeps its control and the current index. For another one, the old
    // control ends before the new controller is asked; if that one declines, the panel opens
    // without a controller and asks again next time.
    if (next != m_controller) {
        endControl();
        if (next && next->acceptsPreviewPanelControl(*this)) {
            m_controller = next;
            m_index = 0;
            next->beginPreviewPanelControl(*this);
        }
    }
    // Comes after beginPreviewPanelControl(), so a data source set there is already the one read.
    reloadData();
    show();
    raise();
    activateWindow();
}

void ZUNOPreviewPanel::endControl()
{
    // The controller may let go of its last owner as it ends its control.
    if (const std::shared_ptr<ZUNOPreviewPanelController> ending = std::move(m_controller))
        ending->endPreviewPanelControl(*this);
}

void ZUNOPreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // The delegate sees each key first and can take even Space and Escape from the panel.
    if (m_delegate && m_delegate->handleEvent(*this, event))
        return;
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZUNOPreviewPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Control ends before closed() is emitted, so its receivers find the panel already released.
    endControl();
    emit closed();
}

QString ZUNOPreviewPanel::shownKind() const
{
    static const char *const kinds[] = {"image", "text", "other"};
    return QString::fromLatin1(kinds[m_pages->currentIndex()]);
}

QString ZUNOPreviewPanel::positionText() const
{
    return m_position->text();
}

void ZUNOPreviewPanel::showCurrent()
{
    // With 3 items, index 0 reads "1 of 3" with only the next button enabled, and index 2 reads "3
    // of 3" with only the previous one. Without items both are disabled and the text is empty.
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < m_count);
    m_position->setText(m_count > 0 ? QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_count) : QString());
    const QString path =
        m_count > 0 ? m_dataSource->previewItemUrlAt(*this, m_index).toLocalFile() : QString();
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (info.isFile()) {
        // Decoding is tried before the type is looked at, so a file that is both, such as an SVG
        // whose type derives from plain text, shows as a picture when Qt has a reader for it.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            const QSize room = m_pages->size().isEmpty() ? size() : m_pages->size();
            // Only shrinks: 2000 x 1000 in a room of 640 x 400 becomes 640 x 320, while a smaller
            // picture keeps its size.
            const QImage fitted = image.width() > room.width() || image.height() > room.height()
                                      ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                      : image;
            m_image->setPixmap(QPixmap::fromImage(fitted));
            m_pages->setCurrentIndex(ImagePage);
            return;
        }
        if (type.inherits(QStringLiteral("text/plain"))) {
            QFile file(path);
            // Reading stops at 256 KiB, so a huge log does not have to be loaded whole. A file
            // that can't be opened gives an empty text page.
            const QByteArray head =
                file.open(QIODevice::ReadOnly) ? file.read(kTextPreviewBytes) : QByteArray();
            m_text->setPlainText(QString::fromUtf8(head));
            m_pages->setCurrentIndex(TextPage);
            return;
        }
    }
    // Reached by folders, missing paths, an empty panel and files that are neither picture nor
    // text. Whatever yields no icon of its own gets the style's file icon.
    const QIcon icon = info.exists() ? QFileIconProvider().icon(info) : QIcon();
    const QIcon shown = icon.isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : icon;
    m_otherIcon->setPixmap(shown.pixmap(kIconSize, kIconSize));
    QStringList lines{info.fileName()};
    if (info.exists()) {
        lines << type.comment();
        // A folder gets its name and type but no size; a path that does not exist gets its name
        // alone.
        if (info.isFile())
            lines << core::ZUNOString::formatByteCountForDisplay(info.size(), 1);
    }
    m_otherText->setText(lines.join(u'\n'));
    m_pages->setCurrentIndex(OtherPage);
}

} // namespace zuno::packaging
