#pragma once
// The status item's content, from the interface file "iTunesView": a background image, the
// idle icon, the status label and the progress bar (the standard look). Main thread.

#include "core/ui/ZUNOBaseViewController.h"

#include <memory>

class QLabel;

namespace Ui {
class iTunesView;
}

namespace zuno::core {
class ZUNOProgressIndicator;
}

namespace ovane {

class OVITunesViewController : public zuno::core::ZUNOBaseViewController {
    Q_OBJECT
public:
    OVITunesViewController();
    ~OVITunesViewController() override;

    // The outlets; none before the view is loaded.
    QLabel *mainImageView() const;
    QLabel *iconView() const;
    QLabel *label() const;
    zuno::core::ZUNOProgressIndicator *progressIndicator() const;

protected:
    std::unique_ptr<QWidget> createView() override;

private:
    std::unique_ptr<Ui::iTunesView> m_ui;
};

} // namespace ovane
