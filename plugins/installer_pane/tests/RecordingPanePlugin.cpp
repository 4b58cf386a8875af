// A pane plug-in for the host's tests. Its pane writes every call it gets into the property
// "calls" of its view, answers shouldExitPane() from the view's properties "forward" and
// "backward" (true when unset), and has two buttons that ask the host for something:
// "disableNext" (setNextEnabled(false)) and "gotoNext" (gotoNextPane()).
#include "plugins/installer_pane/host/InstallerPane.h"
#include "plugins/installer_pane/host/InstallerPaneFactory.h"
#include "plugins/installer_pane/host/InstallerSection.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class RecordingPane : public zuno::installer::InstallerPane {
public:
    explicit RecordingPane(zuno::installer::InstallerSection *section)
        : InstallerPane(section), m_view(std::make_unique<QWidget>())
    {
        auto *layout = new QVBoxLayout(m_view.get());
        auto *disable = new QPushButton(QStringLiteral("Disable Continue"));
        disable->setObjectName(QStringLiteral("disableNext"));
        QObject::connect(disable, &QPushButton::clicked, [this] { setNextEnabled(false); });
        auto *next = new QPushButton(QStringLiteral("Next pane"));
        next->setObjectName(QStringLiteral("gotoNext"));
        QObject::connect(next, &QPushButton::clicked, [this] { gotoNextPane(); });
        layout->addWidget(disable);
        layout->addWidget(next);
    }

    void didEnterPane(zuno::installer::InstallerDirection direction) override
    {
        record(QStringLiteral("didEnterPane %1").arg(int(direction)));
    }

    bool shouldExitPane(zuno::installer::InstallerDirection direction) override
    {
        record(QStringLiteral("shouldExitPane %1").arg(int(direction)));
        const QVariant answer = m_view->property(
            direction == zuno::installer::InstallerDirectionForward ? "forward" : "backward");
        return !answer.isValid() || answer.toBool();
    }

    QWidget *contentView() const override { return m_view.get(); }

private:
    void record(const QString &call)
    {
        m_view->setProperty("calls", m_view->property("calls").toStringList() << call);
    }

    std::unique_ptr<QWidget> m_view;
};

} // namespace

class RecordingPaneFactory : public QObject, public zuno::installer::InstallerPaneFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InstallerPaneFactory_iid)
    Q_INTERFACES(zuno::installer::InstallerPaneFactory)

public:
    QString principalClass() const override { return QStringLiteral("RecordingPane"); }
    std::unique_ptr<zuno::installer::InstallerPane>
    makePane(zuno::installer::InstallerSection *section) override
    {
        return std::make_unique<RecordingPane>(section);
    }
};

#include "RecordingPanePlugin.moc"
