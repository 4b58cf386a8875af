#pragma once
// The catalog's main window: a ZUNOWindow that only hides when closed, tells its resizes
// ("com.zunosoftware.windowMainResize") and keeps its frame in the catalog preferences under
// "NSWindow Frame <name>" as "x y w h sx sy sw sh" (the frame, then the screen's available
// area). The geometry rules are plain functions. Main thread.

#include "core/ui/ZUNOWindow.h"

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace ovane {

// A main screen narrower than this gives the window the narrow-screen frame.
constexpr int NarrowScreenWidth = 1250;
// The window's frame on a screen of this available area: less 30 wide and 100 high at the
// same origin when it is narrower than NarrowScreenWidth, else none (the window keeps its own).
std::optional<QRect> narrowScreenFrame(const QRect &availableGeometry);
// The saved text of a frame on a screen, and the frame read back from it (none when it is not
// four whole numbers and a positive size, at least).
QString windowFrameText(const QRect &frame, const QRect &screen);
std::optional<QRect> frameFromText(const QString &text);
// frame moved so that it is centred in area.
QRect centredIn(const QRect &frame, const QRect &area);

class OvaneMainWindow : public zuno::core::ZUNOWindow {
    Q_OBJECT
public:
    // The window's size when no rule and no saved frame gives it one.
    static constexpr QSize DefaultSize{1180, 740};

    explicit OvaneMainWindow(QWidget *parent = nullptr);

    // Centres the window on its screen's available area.
    void center();
    // From now on the frame is saved under name through save; restores the frame saved under
    // it when it lies on a screen. Whether a frame was restored.
    bool setFrameAutosave(const QString &savedFrame, std::function<void(const QString &)> save);

signals:
    // Before the new size shows (the window's own resize).
    void windowWillResize();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void saveFrame();

    std::function<void(const QString &)> m_saveFrame;
};

} // namespace ovane
