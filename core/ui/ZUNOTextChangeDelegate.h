#pragma once
// Forwards each edit the user makes in the text fields it watches to one callback, with the
// field that changed. The callback keeps whatever object it calls alive.

#include <QLineEdit>
#include <QObject>
#include <functional>

namespace zuno::core {

class ZUNOTextChangeDelegate : public QObject {
    Q_OBJECT

public:
    using TextChanged = std::function<void(QLineEdit *control)>;

    explicit ZUNOTextChangeDelegate(QObject *parent = nullptr);

    TextChanged notifyTextChanged() const { return m_notifyTextChanged; }
    void setNotifyTextChanged(TextChanged callback) { m_notifyTextChanged = std::move(callback); }

    // Makes this the field's delegate: its edits (not text set in code) reach the callback.
    void watch(QLineEdit *field);
    void controlTextDidChange(QLineEdit *control);

private:
    TextChanged m_notifyTextChanged;
};

} // namespace zuno::core
