#pragma once
// The sidebar's count badge on the installer queue's row: a small view from the interface
// file "ProgressButton" with the count in its label. setIntLabel may be called from any
// thread; the view lives on the main thread, laid over the sidebar's table by the row's cell.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <atomic>
#include <memory>

class QLabel;
class QWidget;

namespace Ui {
class ProgressButton;
}

namespace ovane {

class ProgressButtonDelegate : public QObject {
    Q_OBJECT
public:
    ProgressButtonDelegate();
    ~ProgressButtonDelegate() override;

    QWidget *view() const { return m_view.data(); }
    QLabel *label() const;
    // True while no count is to be shown (also before the first count).
    bool canceled() const { return m_canceled; }

    // Above 0 shows the count (on the main thread, without waiting); 0 or below hides the
    // badge at once.
    void setIntLabel(int count);
    // Shows text unless the badge was cancelled meanwhile. Main thread.
    void threadUpdate(const QString &text);
    // Lays the view over table at frame; its visibility follows the count. Main thread.
    void placeIn(QWidget *table, const QRect &frame);

private:
    void applyVisibility();

    std::unique_ptr<Ui::ProgressButton> m_ui;
    QPointer<QWidget> m_view;
    std::atomic<bool> m_canceled{true};
};

} // namespace ovane
