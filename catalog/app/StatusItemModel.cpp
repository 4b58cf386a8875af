#include "catalog/app/StatusItemModel.h"

#include "support/ZUNOManipulation.h"

namespace ovane {

void StatusItemModel::updateLabel(const QString &text)
{
    if (text != m_text && !zuno::support::ZUNOManipulation::strip(text).isEmpty())
        m_text = text;
    m_iconVisible = false;
    m_labelVisible = true;
}

void StatusItemModel::startIndicator(const QString &text, double percent)
{
    m_iconVisible = false;
    if (!text.isNull() && text != m_text)
        m_text = text;
    m_labelVisible = true;
    startProgressBarPercent(percent);
}

void StatusItemModel::startProgressBarPercent(double percent)
{
    m_iconVisible = false;
    const bool determinate = percent > 0.0 && percent < 100.0;
    m_barIndeterminate = !determinate;
    m_barValue = determinate ? percent : 100.0;
    m_barAnimating = true;
    m_barVisible = true;
}

void StatusItemModel::moveProgressBarTo(double target)
{
    if (target <= m_barValue)
        return;
    m_barAnimating = true;
    m_barIndeterminate = false;
    m_barValue += target - m_barValue;
}

void StatusItemModel::resetProgressBar()
{
    m_barIndeterminate = true;
    m_barValue = 0.0;
    m_barAnimating = true;
}

void StatusItemModel::stopIndicatorAndClearLabel(bool clearLabel)
{
    m_barVisible = false;
    m_barAnimating = false;
    m_barValue = -1.0;
    m_barIndeterminate = true;
    if (clearLabel) {
        m_text = QStringLiteral("");
        m_labelVisible = false;
    }
    m_iconVisible = true;
}

bool StatusItemModel::webProgress(double percent, const QString &loadingText)
{
    if (m_barValue <= 0.0) {
        m_updatingPageStatus = false;
        startIndicator(loadingText, percent);
    }
    if (percent > 0.0) {
        m_updatingPageStatus = true;
        moveProgressBarTo(percent);
        return false;
    }
    stopIndicatorAndClearLabel(true);
    m_updatingPageStatus = false;
    return true;
}

void StatusItemModel::itemProgress(std::optional<double> percentComplete)
{
    if (m_updatingPageStatus)
        return;
    if (percentComplete)
        startProgressBarPercent(*percentComplete);
    else
        stopIndicatorAndClearLabel(false);
}

void StatusItemModel::statusStep(std::optional<double> percent, const QString &loadingText)
{
    if (percent)
        startIndicator(loadingText, *percent);
    else
        stopIndicatorAndClearLabel(false);
}

void StatusItemModel::testProgAndLabel()
{
    switch (m_testingValue) {
    case 0:
        startIndicator(QStringLiteral("Hey!"), 0);
        break;
    case 1:
        startIndicator(QStringLiteral("Stop it!"), 20);
        break;
    case 2:
        startIndicator(QStringLiteral("Seriously!"), 80);
        break;
    case 3:
        startIndicator(QStringLiteral("Fine..."), 100);
        break;
    case 4:
        setTextLabel(QStringLiteral("Now look what happened"));
        resetProgressBar();
        break;
    case 5:
        startIndicator(QStringLiteral("This again..."), 90);
        break;
    case 6:
        stopIndicatorAndClearLabel(true);
        m_testingValue = -1;
        break;
    default:
        break;
    }
    ++m_testingValue;
}

} // namespace ovane
