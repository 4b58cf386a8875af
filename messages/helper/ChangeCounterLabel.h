#pragma once
// The countdown of a heads-up or utility window: shows the remaining time once a second in
// a label (the countdown label, or the description with the time in words) and says when
// the time is up. Ticks come from the process's clock on the thread of the label, so tests
// step them with a manual clock.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;

namespace zuno::helper {

class ChangeCounterLabel : public QObject {
    Q_OBJECT
public:
    // field: where the time is shown (not owned); time: the seconds left; timeUp: called once
    // when they are used up.
    ChangeCounterLabel(QLabel *field, int time, std::function<void()> timeUp, QObject *parent = nullptr);

    QString promptMessage() const { return m_promptMessage; }
    void setPromptMessage(const QString &prompt) { m_promptMessage = prompt; }
    // The remaining time goes into the prompt in words, in place of its first "%@".
    bool countInPrompt() const { return m_countInPrompt; }
    void setCountInPrompt(bool countInPrompt) { m_countInPrompt = countInPrompt; }
    int time() const { return m_time; }

    // Shows the time now and every second after, then reports the end; at once when the time
    // is 0 or less.
    void start();
    // Reports the end after the time without showing anything.
    void startWithoutLabel();

    // The text shown for the remaining time.
    QString labelText() const;

    // "1 hour, 2 minutes, 5 seconds": parts that are 0 left out.
    static QString humanReadableTime(int seconds);
    // The number with a zero in front when it is one character long.
    static QString padTimeWithExtraZero(int value);

private:
    void tick();

    QPointer<QLabel> m_field;
    int m_time;
    std::function<void()> m_timeUp;
    QString m_promptMessage = QStringLiteral("Please make selection in ");
    bool m_countInPrompt = false;
};

} // namespace zuno::helper
