#include "catalog/sdk/OVWebViewToolbar.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace ovane {

namespace {

// Light grey at an opacity of 0.95: the page shows faintly through the bar.
const QColor barColour(211, 211, 211, qRound(0.95 * 255));

} // namespace

OVWebViewToolbar::OVWebViewToolbar(QWidget *parent) : QWidget(parent)
{
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    // The strip is painted by the bar; the scroll area and its viewport stay transparent.
    m_scrollView->setStyleSheet(QStringLiteral("background: transparent;"));

    m_textView = new QLabel;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11.0);
    m_textView->setFont(font);
    // An address is shown as it is, never read as markup.
    m_textView->setTextFormat(Qt::PlainText);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setWordWrap(false);
    m_textView->setContentsMargins(4, 0, 4, 0);
    m_scrollView->setWidget(m_textView);
}

QString OVWebViewToolbar::text() const
{
    return m_textView->text();
}

void OVWebViewToolbar::setText(const QString &text)
{
    m_textView->setText(text);
    m_textView->adjustSize();
    m_textView->setMinimumHeight(Height);
}

void OVWebViewToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), barColour);
}

void OVWebViewToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
}

} // namespace ovane
