/*
 * Feeds a progress bar from a progress updater and passes the title, description and bar value
 * through to the widgets of the form. The updater reports each change to updateProgress(), which
 * copies the value to the bar or switches the bar to indeterminate. The smooth methods go to the
 * updater, while the plain ones write to the widgets at once, so a value set directly lasts only
 * until the updater's next determinate report.
 */
#include "core/ui/ZUNOProgressViewController.h"

#include "ui_ZUNOProgressView.h"

#include <QPointer>

namespace zuno::core {

ZUNOProgressViewController::ZUNOProgressViewController(QObject *parent) : ZUNOBaseViewController(parent)
{
    // The callback holds a QPointer rather than a bare pointer: a report that arrives after the
    // controller is gone finds null and does nothing. It is set before start(), so it is in place
    // for the first change.
    m_progressUpdater->setNotifyProgressChange(
        [controller = QPointer<ZUNOProgressViewController>(this)](ZUNOProgressUpdater &updater) {
            if (controller)
                controller->updateProgress(updater);
        });
    m_progressUpdater->addProgressSegmentWithDestinationValue(100.0, 10.0, true);
    m_progressUpdater->start();
}

ZUNOProgressViewController::~ZUNOProgressViewController()
{
    // The updater is shared, so another holder of progressUpdater() can keep it alive past this
    // controller; it is therefore stopped and its callback removed here.
    m_progressUpdater->stop();
    m_progressUpdater->setNotifyProgressChange(nullptr);
}

std::unique_ptr<QWidget> ZUNOProgressViewController::createView()
{
    return viewFromForm<ZUNOView>(m_ui);
}

QLabel *ZUNOProgressViewController::titleField()
{
    // m_ui is filled only when createView() has run, so view() must come before m_ui is used.
    view();
    return m_ui->titleField;
}

QLabel *ZUNOProgressViewController::descriptionField()
{
    view();
    return m_ui->descriptionField;
}

ZUNOProgressIndicator *ZUNOProgressViewController::progressBar()
{
    view();
    return m_ui->progressBar;
}

QString ZUNOProgressViewController::progressTitle()
{
    return titleField()->text();
}

void ZUNOProgressViewController::setProgressTitle(const QString &title)
{
    titleField()->setText(title);
}

QString ZUNOProgressViewController::progressDescription()
{
    return descriptionField()->text();
}

void ZUNOProgressViewController::setProgressDescription(const QString &description)
{
    descriptionField()->setText(description);
}

double ZUNOProgressViewController::progress()
{
    return progressBar()->doubleValue();
}

void ZUNOProgressViewController::setProgress(double value)
{
    progressBar()->setDoubleValue(value);
}

void ZUNOProgressViewController::incrementProgress(double delta)
{
    progressBar()->incrementBy(delta);
}

void ZUNOProgressViewController::smoothAddProgress(double delta)
{
    // The bar itself is not touched here; it moves when the updater reports back through
    // updateProgress().
    m_progressUpdater->addProgress(delta);
}

void ZUNOProgressViewController::smoothSetProgress(double value)
{
    m_progressUpdater->setProgress(value);
}

void ZUNOProgressViewController::updateProgress(ZUNOProgressUpdater &updater)
{
    ZUNOProgressIndicator *bar = progressBar();
    if (!updater.isIndeterminate()) {
        bar->setDoubleValue(updater.currentProgressIndicatorValue());
        return;
    }
    // Further indeterminate reports end here, so the bar is switched over once.
    if (bar->isIndeterminate())
        return;
    bar->stopAnimation();
    bar->setIndeterminate(true);
    bar->startAnimation();
}

} // namespace zuno::core
