#pragma once
// For web tests of the catalog: a window whose right-hand pane shows a web plug-in as the
// sidebar shows it, and pointer clicks on its page. The window is 800 by 600 at the screen's
// top left, the pane is the services' right view, and the display's pointer is parked off the
// window, so that only the test's own pointer events reach the page. The error page's private
// runtime folder lies below the temporary root. Header only: a test that uses it links OvaneSDK
// and Qt's web engine widgets.

#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVWebView.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

namespace zuno::testing {

class WebPluginWindow {
public:
    WebPluginWindow(FakeAppServices &services, const ScopedTempRoot &root, ScopedEnvironment &environment)
    {
        environment.set("XDG_RUNTIME_DIR",
                        QFile::encodeName(root.makePrivateFolder(QStringLiteral("run/user"))));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window.setGeometry(QRect(screen.topLeft(), QSize(800, 600)));
        QCursor::setPos(screen.bottomRight());
        pane = new QWidget(&window);
        pane->setGeometry(0, 0, 800, 600);
        services.rightPane = pane;
    }

    // The plug-in's view in the pane: it appears, fills the pane and the window is shown.
    void show(ovane::OVPlugin &plugin)
    {
        plugin.viewWillAppear();
        ASSERT_NE(plugin.webView(), nullptr);
        plugin.view()->setParent(pane);
        plugin.view()->setGeometry(pane->rect());
        window.show();
        plugin.viewDidAppear();
    }

    // A click with the pointer at pos of the view: the browser follows some links only then.
    static void click(ovane::OVWebView &view, QPoint pos)
    {
        QWidget *target = view.engineView()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPoint local = target->mapFrom(&view, pos);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, local, target->mapTo(target->window(), local), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
    }

    QWidget window;
    QWidget *pane = nullptr;
};

} // namespace zuno::testing
