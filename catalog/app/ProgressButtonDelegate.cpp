#include "catalog/app/ProgressButtonDelegate.h"

#include "platform/RunLoop.h"
#include "ui_ProgressButton.h"

using zuno::platform::RunLoop;

namespace ovane {

ProgressButtonDelegate::ProgressButtonDelegate() : m_ui(std::make_unique<Ui::ProgressButton>())
{
    m_view = new QWidget;
    m_ui->setupUi(m_view);
}

ProgressButtonDelegate::~ProgressButtonDelegate()
{
    // The table may have taken the view with it already.
    delete m_view.data();
}

QLabel *ProgressButtonDelegate::label() const
{
    return m_view ? m_ui->label : nullptr;
}

void ProgressButtonDelegate::setIntLabel(int count)
{
    if (count > 0) {
        m_canceled = false;
        RunLoop::post(this, [this, text = QString::number(count)] { threadUpdate(text); });
        return;
    }
    m_canceled = true;
    RunLoop::runOnMainThreadAndWait([this] { applyVisibility(); });
}

void ProgressButtonDelegate::threadUpdate(const QString &text)
{
    if (m_canceled || !m_view)
        return;
    m_ui->label->setText(text);
    applyVisibility();
}

void ProgressButtonDelegate::placeIn(QWidget *table, const QRect &frame)
{
    if (!m_view)
        return;
    if (m_view->parentWidget() != table)
        m_view->setParent(table);
    if (m_view->geometry() != frame)
        m_view->setGeometry(frame);
    applyVisibility();
}

void ProgressButtonDelegate::applyVisibility()
{
    // An unplaced badge stays hidden: shown without a parent it would be a window of its own.
    if (m_view && m_view->parentWidget())
        m_view->setVisible(!m_canceled && !m_ui->label->text().isEmpty());
}

} // namespace ovane
