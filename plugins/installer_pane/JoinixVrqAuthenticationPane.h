#pragma once
// The enrollment pane of an installer package: asks for the management server's user name
// and password, prepares the client tool (its link in the bin folder and its configuration)
// and enrolls the computer with the tool's verbs, every command run as root through the
// privileged task with the pane as its delegate, answering the tool's credential prompts.
//
// Threads: the host calls the pane on the main thread, where the one-time preparation runs
// its commands. Continue with both fields filled starts one enrollment run on a thread the
// pane owns; its commands serve that thread's event loop, where the progress tick and the
// command time-out run. Every change of the views, the status line and Next is made on the
// main thread. The destructor ends a running command and waits for the run.

#include "core/ZUNOTaskDelegate.h"
#include "platform/AppendLog.h"
#include "platform/QueuedCallInbox.h"
#include "platform/SecretBytes.h"
#include "plugins/installer_pane/KeyInformation.h"
#include "plugins/installer_pane/host/InstallerBundle.h"
#include "plugins/installer_pane/host/InstallerPane.h"

#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace Ui {
class JoinixVrqAuthenticationPane;
}

namespace zuno::core {
class ZUNOLocalAdminTask;
}

namespace zuno::plugins {

class ZUNOSecureTextField;

class JoinixVrqAuthenticationPane : public installer::InstallerPane, public core::ZUNOTaskDelegate {
public:
    struct Settings {
        // Where the link "zuno" to the client tool goes.
        QString binFolder = QStringLiteral("/usr/local/bin");
        // How long one privileged command may run before it is ended.
        qint64 commandTimeoutMs = 30 * 60 * 1000;
    };

    // section is not owned and outlives the pane.
    explicit JoinixVrqAuthenticationPane(installer::InstallerSection *section);
    JoinixVrqAuthenticationPane(installer::InstallerSection *section, Settings settings);
    ~JoinixVrqAuthenticationPane() override;

    QString title() const override;
    void didEnterPane(installer::InstallerDirection direction) override;
    bool shouldExitPane(installer::InstallerDirection direction) override;
    QWidget *contentView() const override;

    // A key pressed in the password field: Return acts as Continue while the pane waits for
    // credentials.
    void keyPressed(const KeyInformation &information);

    void taskReceivedStdout(core::ZUNOBaseTask &task, const QString &chunk) override;
    void taskReceivedStderr(core::ZUNOBaseTask &task, const QString &chunk) override;
    void taskReceivedLine(core::ZUNOBaseTask &task, const QString &line) override;

    bool initialized() const { return m_initialized; }
    bool enrollmentFailed() const { return m_enrollmentFailed; }
    bool enrollmentCompleted() const { return m_enrollmentCompleted; }
    bool isEnrolling() const { return m_running; }
    bool debug() const { return m_debug; }
    QVariantMap parameters() const { return m_parameters; }

    // The outlets of the view.
    QLabel *mainPrompt() const;
    QLabel *usernamePrompt() const;
    QLineEdit *username() const;
    QLabel *passwordPrompt() const;
    ZUNOSecureTextField *password() const;
    QLabel *progressPrompt() const;
    QProgressBar *progressIndicator() const;
    QLabel *status() const;

private:
    // The user name and password of one run, taken from the fields on the main thread.
    struct Credentials {
        QString username;
        platform::SecretBytes password;
    };

    void initialize();
    void createSymLinkToBinary();
    bool ensureDirectoryExists(const QString &path);
    int createConf();
    int checkVrqAccessibility();
    void startEnrollment();
    void enrollInBackground();
    int tryEnrollWithCredentials(bool withCredentials);
    void processNextPane();
    QString runCommand(const QString &path, const QStringList &arguments);
    void enrollmentFailedWithStatus(int status);
    void authenticationFailed();
    void exceptionThrown(const QString &description);
    void startProgress();
    void stopProgress();
    void armProgressTick();
    void updateProgress();
    void logEvent(const QString &message) const;

    QString localized(const QString &key) const;
    QString pluginsFolder() const;
    void setStatus(const QString &text);
    void showCredentialFields(bool shown);
    void showProgressFields(bool shown);
    // Runs fn on the main thread: at once when there, else later (never waiting), and not
    // at all once the pane is gone.
    void onMain(std::function<void()> fn);

    Settings m_settings;
    installer::InstallerBundle m_bundle;
    std::unique_ptr<QWidget> m_view;
    std::unique_ptr<Ui::JoinixVrqAuthenticationPane> m_ui;
    // Read and written by the main thread and the enrollment run.
    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_enrollmentFailed{false};
    std::atomic<bool> m_enrollmentCompleted{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_debug{false};
    std::atomic<bool> m_stopping{false};
    // Main thread only.
    QVariantMap m_parameters;
    std::thread m_worker;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Handed to the run when it starts; the run's own from then on.
    QVariantMap m_runParameters;
    Credentials m_runCredentials;
    // The run's thread only: the running command, the pseudo progress.
    core::ZUNOLocalAdminTask *m_runTask = nullptr;
    double m_currentProgress = 0;
    bool m_timerActive = false;
    quint64 m_timerGeneration = 0;
    // The run's context object on its thread (for its timers; the run's thread only), and the
    // address of its inbox for the calls of other threads, while it lives.
    platform::QueuedCallReceiver *m_runContext = nullptr;
    std::mutex m_runContextMutex;
    std::optional<platform::QueuedCallInbox::Address> m_runInbox;
    const QString m_logPath;
    mutable platform::AppendLog m_log;
};

} // namespace zuno::plugins
