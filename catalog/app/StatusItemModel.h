#pragma once
// What the toolbar's status item shows, as plain state: the label's text and visibility, the
// idle icon, and the bar (visible, animating, determinate or not, its value). Every
// operation the item offers changes this state first; the item's widget only draws it, so
// the rules are the same whoever calls and can be checked without a window.
//
// The bar's value is kept here rather than read back from the widget: an indeterminate bar
// keeps the value 100 it was given, which Qt's busy bar cannot hold. Not thread-safe: the
// status item uses it on the main thread.

#include <QString>
#include <optional>

namespace ovane {

class StatusItemModel {
public:
    const QString &text() const { return m_text; }
    bool labelVisible() const { return m_labelVisible; }
    bool iconVisible() const { return m_iconVisible; }
    bool barVisible() const { return m_barVisible; }
    bool barAnimating() const { return m_barAnimating; }
    bool barIndeterminate() const { return m_barIndeterminate; }
    double barValue() const { return m_barValue; }
    // Whether a page load drives the bar (item progress is ignored meanwhile).
    bool updatingPageStatus() const { return m_updatingPageStatus; }
    int testingValue() const { return m_testingValue; }

    // The text unless it is the current one or blank; the label shows in any case.
    void updateLabel(const QString &text);
    void setTextLabel(const QString &text) { m_text = text; }
    // A null text keeps the current one.
    void startIndicator(const QString &text, double percent);
    // Strictly between 0 and 100: determinate at percent; anything else: indeterminate at 100.
    void startProgressBarPercent(double percent);
    // Forward only.
    void moveProgressBarTo(double target);
    void resetProgressBar();
    void stopIndicatorAndClearLabel(bool clearLabel);

    // One progress report of a page load, percent = estimated progress x 100; loadingText is
    // shown when the load starts from idle. Answers true when the load has ended and the item
    // should stop following page loads.
    bool webProgress(double percent, const QString &loadingText);
    // The running item's progress (none: the queue finished); ignored during a page load.
    void itemProgress(std::optional<double> percentComplete);
    // A status step with a number starts the bar at it; none stops it and keeps the text.
    void statusStep(std::optional<double> percent, const QString &loadingText);
    // One step of the demonstration sequence.
    void testProgAndLabel();

private:
    QString m_text = QStringLiteral("");
    bool m_labelVisible = true;
    bool m_iconVisible = true;
    bool m_barVisible = false;
    bool m_barAnimating = false;
    bool m_barIndeterminate = false;
    double m_barValue = 0.0;
    bool m_updatingPageStatus = false;
    int m_testingValue = 0;
};

} // namespace ovane
