#pragma once
// A ready-made view with a title, a description and a bar (interface file
// "ZUNOProgressView": `titleField`, `descriptionField`, `progressBar`), fed by a progress
// updater of its own that starts with one estimated 10-second segment when the controller
// is made: the bar rises from the start, reaching half in 5 seconds.
//
// Once the updater turns indeterminate, the bar turns indeterminate and animated for good.
// The controller lets go of its updater when it is destroyed (queued progress callbacks
// then find it gone). Main thread only.

#include "core/ZUNOProgressUpdater.h"
#include "core/ui/ZUNOBaseViewController.h"

#include <memory>

class QLabel;
namespace Ui {
class ZUNOProgressView;
}

namespace zuno::core {

class ZUNOProgressIndicator;

class ZUNOProgressViewController : public ZUNOBaseViewController {
    Q_OBJECT

public:
    explicit ZUNOProgressViewController(QObject *parent = nullptr);
    ~ZUNOProgressViewController() override;

    // Outlets (the view is built on first use).
    QLabel *titleField();
    QLabel *descriptionField();
    ZUNOProgressIndicator *progressBar();
    const std::shared_ptr<ZUNOProgressUpdater> &progressUpdater() const { return m_progressUpdater; }

    QString progressTitle();
    void setProgressTitle(const QString &title);
    QString progressDescription();
    void setProgressDescription(const QString &description);

    // The bar's value, set directly.
    double progress();
    void setProgress(double value);
    void incrementProgress(double delta);
    // Steer the updater's estimate; the bar then follows the updater.
    void smoothAddProgress(double delta);
    void smoothSetProgress(double value);

    // The updater's progress callback.
    void updateProgress(ZUNOProgressUpdater &updater);

protected:
    std::unique_ptr<QWidget> createView() override;

private:
    std::shared_ptr<ZUNOProgressUpdater> m_progressUpdater = ZUNOProgressUpdater::create();
    std::unique_ptr<Ui::ZUNOProgressView> m_ui;
};

} // namespace zuno::core
