#pragma once
// A small base for application delegates: the application's main window and an operation
// queue made on first use. The application registers its delegate with
// setApplicationDelegate() so that view controllers find it (zunoAppDelegate()).

#include "platform/OperationQueue.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace zuno::core {

class ZUNOBaseAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit ZUNOBaseAppDelegate(QObject *parent = nullptr);
    // Waits for the operations of mainQueue() that still run.
    ~ZUNOBaseAppDelegate() override;

    // Not owned.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // Made on first use, kept until the delegate goes.
    platform::OperationQueue &mainQueue();

    // Not owned; forgotten when the delegate is destroyed.
    static ZUNOBaseAppDelegate *applicationDelegate();
    static void setApplicationDelegate(ZUNOBaseAppDelegate *delegate);

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<platform::OperationQueue> m_mainQueue;
};

} // namespace zuno::core
