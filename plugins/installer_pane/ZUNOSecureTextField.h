#pragma once
// The password field: a line edit in password echo mode that reports every key press to its
// callable before handling the key as usual.

#include "plugins/installer_pane/KeyInformation.h"

#include <QLineEdit>
#include <functional>

namespace zuno::plugins {

class ZUNOSecureTextField : public QLineEdit {
    Q_OBJECT

public:
    using KeyCallback = std::function<void(const KeyInformation &)>;

    explicit ZUNOSecureTextField(QWidget *parent = nullptr);

    // Called with each key press; none set, nothing is reported.
    void setNotify(KeyCallback callback) { m_notify = std::move(callback); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    KeyCallback m_notify;
};

} // namespace zuno::plugins
