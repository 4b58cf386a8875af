#include "plugins/installer_pane/JoinixVrqAuthenticationPane.h"

#include "core/ZUNOLocalAdminTask.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/QueuedCall.h"
#include "platform/RunLoop.h"
#include "platform/ZUNOException.h"
#include "plugins/installer_pane/EnrollmentOutput.h"
#include "plugins/installer_pane/ZUNOSecureTextField.h"
#include "plugins/installer_pane/host/InstallerSection.h"
#include "ui_JoinixVrqAuthenticationPane.h"

#include <QFileInfo>
#include <QLocale>

namespace zuno::plugins {

using installer::InstallerDirection;

namespace {

const QString kClientTool = QStringLiteral("/usr/local/zuno/bin/zuno");
const QString kRedacted = QStringLiteral("<redacted>");
constexpr qint64 kProgressTickMs = 100;

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

// The log's view of a command's arguments: the invitation is an enrollment token and is
// never written.
QString loggedArguments(const QStringList &arguments)
{
    QStringList shown = arguments;
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown.at(i) == QLatin1String("-invitation"))
            shown[i + 1] = kRedacted;
    }
    return QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
}

platform::AppendLog::Options logOptions()
{
    platform::AppendLog::Options options;
    // The running user's own file in the user's own folder, readable by nobody else.
    options.newFileRights = platform::AppendLog::NewFileRights{quint32(-1), quint32(-1), 0600};
    options.makeFolder = [](const QString &folder) {
        platform::createDirectory(folder, {{platform::NSFilePosixPermissions, 0700}});
    };
    return options;
}

} // namespace

JoinixVrqAuthenticationPane::JoinixVrqAuthenticationPane(installer::InstallerSection *section)
    : JoinixVrqAuthenticationPane(section, Settings())
{
}

JoinixVrqAuthenticationPane::JoinixVrqAuthenticationPane(installer::InstallerSection *section,
                                                         Settings settings)
    : InstallerPane(section), m_settings(std::move(settings)),
      m_bundle(section ? section->bundlePath() : QString()), m_view(std::make_unique<QWidget>()),
      m_ui(std::make_unique<Ui::JoinixVrqAuthenticationPane>()),
      m_logPath(platform::mapPath(QStringLiteral("~/Library/Logs/ZUNO/JoinixVrqAuthentication.log"))),
      m_log(logOptions())
{
    m_ui->setupUi(m_view.get());
}

JoinixVrqAuthenticationPane::~JoinixVrqAuthenticationPane()
{
    m_alive.reset();
    m_stopping = true;
    std::optional<platform::QueuedCallInbox::Address> run;
    {
        std::lock_guard lock(m_runContextMutex);
        run = m_runInbox;
    }
    // The running command is ended on its own thread, from that thread's event loop; a run that
    // has ended meanwhile drops the call.
    if (run) {
        run->queueCall([this] {
            if (m_runTask)
                m_runTask->cancel();
        });
    }
    if (m_worker.joinable())
        m_worker.join();
    m_runCredentials.password.wipe();
}

QString JoinixVrqAuthenticationPane::title() const
{
    return localized(QStringLiteral("PaneTitle"));
}

QWidget *JoinixVrqAuthenticationPane::contentView() const
{
    return m_view.get();
}

void JoinixVrqAuthenticationPane::didEnterPane(InstallerDirection)
{
    try {
        if (!m_initialized)
            initialize();
        showCredentialFields(true);
        showProgressFields(false);
        m_enrollmentFailed = false;
    } catch (const ZUNOException &exception) {
        exceptionThrown(exception.description());
    } catch (const std::exception &exception) {
        exceptionThrown(QString::fromUtf8(exception.what()));
    }
}

void JoinixVrqAuthenticationPane::initialize()
{
    m_ui->password->setNotify([this](const KeyInformation &information) { keyPressed(information); });
    m_debug = QFileInfo::exists(pluginsFolder() + QStringLiteral("/debug"));
    logEvent(QStringLiteral("didEnterPane"));
    m_ui->mainPrompt->setText(localized(QStringLiteral("MainPrompt")));
    m_ui->usernamePrompt->setText(localized(QStringLiteral("UsernamePrompt")));
    m_ui->passwordPrompt->setText(localized(QStringLiteral("PasswordPrompt")));
    m_ui->progressPrompt->setText(localized(QStringLiteral("ProgressPromptEnrolling")));
    setStatus(QString());
    m_ui->username->setFocus();
    showCredentialFields(false);
    showProgressFields(true);
    m_parameters = platform::readPropertyList(pluginsFolder() + QStringLiteral("/Parameters.plist")).toMap();
    createSymLinkToBinary();
    const int status = createConf();
    if (status == EnrollmentStatusSuccess) {
        m_enrollmentCompleted = false;
        m_initialized = true;
    } else {
        enrollmentFailedWithStatus(status);
    }
}

void JoinixVrqAuthenticationPane::createSymLinkToBinary()
{
    const QString folder = m_settings.binFolder;
    if (!ensureDirectoryExists(folder))
        return;
    // "-n": a link name that is a link to a folder is replaced by nothing and never followed,
    // so no link lands inside that folder. Without "-f" an existing link stays.
    runCommand(QStringLiteral("/bin/ln"),
               {QStringLiteral("-s"), QStringLiteral("-n"), kClientTool, folder + QStringLiteral("/zuno")});
}

bool JoinixVrqAuthenticationPane::ensureDirectoryExists(const QString &path)
{
    // Anything of that name counts, a file or a link included.
    if (!platform::typeOfItem(path).isNull())
        return true;
    const QString output = runCommand(QStringLiteral("/bin/mkdir"), {QStringLiteral("-p"), path});
    if (!platform::typeOfItem(path).isNull())
        return true;
    logEvent(QStringLiteral("Unable to create directory at %1: %2").arg(path, output));
    return false;
}

int JoinixVrqAuthenticationPane::createConf()
{
    logEvent(QStringLiteral("Creating the configuration file"));
    const QString url = m_parameters.value(QStringLiteral("VRQUrl")).toString();
    if (url.isEmpty()) {
        logEvent(QStringLiteral("Couldn't get the VRQ URL from the parameters file."));
        return EnrollmentStatusFailed;
    }
    QStringList arguments{QStringLiteral("createConf")};
    if (m_parameters.value(QStringLiteral("AllowInvalidCertificate")).toBool())
        arguments << QStringLiteral("-k");
    arguments << QStringLiteral("-url") << url;
    runCommand(kClientTool, arguments);
    return EnrollmentStatusSuccess;
}

bool JoinixVrqAuthenticationPane::shouldExitPane(InstallerDirection direction)
{
    try {
        logEvent(QStringLiteral("shouldExitPane"));
        setStatus(QString());
        if (direction == installer::InstallerDirectionBackward) {
            logEvent(QStringLiteral("Going backwards"));
            return true;
        }
        const bool filled = !m_ui->username->text().isEmpty() && !m_ui->password->text().isEmpty();
        if (!filled && !m_enrollmentFailed) {
            setStatus(localized(QStringLiteral("IncompleteFieldsMsg")));
            return false;
        }
        logEvent(QStringLiteral("_enrollmentFailed=%1, _enrollmentCompleted=%2")
                     .arg(yesNo(m_enrollmentFailed), yesNo(m_enrollmentCompleted)));
        if (m_enrollmentFailed || m_enrollmentCompleted) {
            logEvent(QStringLiteral("Going to next window"));
            setNextEnabled(true);
            return true;
        }
        showCredentialFields(false);
        showProgressFields(true);
        startEnrollment();
        return false;
    } catch (const ZUNOException &exception) {
        exceptionThrown(exception.description());
    } catch (const std::exception &exception) {
        exceptionThrown(QString::fromUtf8(exception.what()));
    }
    return false;
}

void JoinixVrqAuthenticationPane::startEnrollment()
{
    // One run at a time; a run that has ended is joined before the next one starts.
    if (m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_runParameters = m_parameters;
    m_runCredentials.username = m_ui->username->text();
    m_runCredentials.password = platform::SecretBytes::fromText(m_ui->password->text());
    m_running = true;
    m_worker = std::thread([this] { enrollInBackground(); });
}

void JoinixVrqAuthenticationPane::enrollInBackground()
{
    // The loop of this thread, made before its first timer.
    platform::RunLoop::runOnce();
    platform::QueuedCallInbox inbox;
    m_runContext = &inbox.receiver();
    {
        std::lock_guard lock(m_runContextMutex);
        m_runInbox = inbox.address();
    }
    onMain([this] { setNextEnabled(false); });
    logEvent(QStringLiteral("Enrolling in background"));
    int status = checkVrqAccessibility();
    if (status != EnrollmentStatusSuccess) {
        logEvent(QStringLiteral("Check VRQ acessibility failed: %1").arg(status));
        enrollmentFailedWithStatus(status);
    } else {
        status = tryEnrollWithCredentials(true);
        if (status == EnrollmentStatusSuccess) {
            m_enrollmentCompleted = true;
            onMain([this] { processNextPane(); });
        } else if (status == EnrollmentStatusCredentialsRejected) {
            logEvent(QStringLiteral("Enroll authorization failed: %1").arg(status));
            onMain([this] { authenticationFailed(); });
        } else {
            logEvent(QStringLiteral("Enroll failed: %1").arg(status));
            enrollmentFailedWithStatus(status);
        }
    }
    m_runCredentials.username.fill(QChar(0));
    m_runCredentials.username.clear();
    m_runCredentials.password.wipe();
    m_timerActive = false;
    {
        std::lock_guard lock(m_runContextMutex);
        m_runInbox.reset();
    }
    m_runContext = nullptr;
    m_running = false;
}

int JoinixVrqAuthenticationPane::checkVrqAccessibility()
{
    logEvent(QStringLiteral("Checking the VRQ availability"));
    onMain([this] { showProgressFields(true); });
    startProgress();
    const QString output = runCommand(
        kClientTool, {QStringLiteral("checkVRQConnection"), QStringLiteral("-retry"), QStringLiteral("5")});
    if (isVrqAvailable(output))
        return EnrollmentStatusSuccess;
    logEvent(QStringLiteral("The VRQ is not accessible: %1").arg(output));
    m_enrollmentFailed = true;
    stopProgress();
    return EnrollmentStatusVrqNotAccessible;
}

int JoinixVrqAuthenticationPane::tryEnrollWithCredentials(bool withCredentials)
{
    if (!withCredentials)
        return EnrollmentStatusCredentialsRejected;
    logEvent(QStringLiteral("tryEnrollWithCredentials"));
    onMain([this] {
        showCredentialFields(false);
        showProgressFields(true);
    });
    startProgress();
    logEvent(QStringLiteral("Joinix package from VRQ enrolling %1").arg(QStringLiteral("with credentials")));
    logEvent(QStringLiteral("Starting enrollment"));
    const QString url = m_runParameters.value(QStringLiteral("VRQUrl")).toString();
    if (url.isEmpty()) {
        logEvent(QStringLiteral("Couldn't get the VRQ URL from the parameters file."));
        return EnrollmentStatusFailed;
    }
    const QString invitation = m_runParameters.value(QStringLiteral("Invitation")).toString();
    if (invitation.isEmpty()) {
        logEvent(QStringLiteral("Couldn't get the invitation from the parameters file."));
        return EnrollmentStatusFailed;
    }
    const QString output = runCommand(kClientTool, {QStringLiteral("enroll"), QStringLiteral("-invitation"),
                                                    invitation, QStringLiteral("-invitationPrompt")});
    stopProgress();
    return enrollmentStatusForOutput(output);
}

void JoinixVrqAuthenticationPane::processNextPane()
{
    // A run that ends after the user went back leaves the installer where the user is.
    if (!isCurrentPane())
        return;
    logEvent(QStringLiteral("Processing next pane"));
    setNextEnabled(true);
    if (shouldExitPane(installer::InstallerDirectionForward))
        gotoNextPane();
}

QString JoinixVrqAuthenticationPane::runCommand(const QString &path, const QStringList &arguments)
{
    if (m_stopping)
        return QString();
    logEvent(QStringLiteral("RunCommand: %1 withParams: %2").arg(path, loggedArguments(arguments)));
    core::ZUNOLocalAdminTask task(path, arguments);
    task.setDelegate(this);
    const bool onRunThread = !platform::RunLoop::isMainThread();
    // The time-out lives on this thread's loop, which the run serves; it goes with the run.
    platform::QueuedCallReceiver timeoutContext;
    platform::Clock::instance().singleShot(m_settings.commandTimeoutMs, &timeoutContext, [this, &task, path] {
        logEvent(QStringLiteral("Command timed out: %1").arg(path));
        task.cancel();
    });
    if (onRunThread)
        m_runTask = &task;
    const QString output = task.runWithError();
    if (onRunThread)
        m_runTask = nullptr;
    logEvent(QStringLiteral("RunCommand completed with result code %1, output: %2")
                 .arg(QString::number(task.lastReturnCode()), output));
    return output;
}

void JoinixVrqAuthenticationPane::taskReceivedStdout(core::ZUNOBaseTask &task, const QString &chunk)
{
    logEvent(QStringLiteral("receivedStdout: %1").arg(chunk));
    const PromptAnswer answer = promptAnswerForChunk(chunk);
    if (answer == PromptAnswer::None)
        return;
    // The preparation runs on the main thread and answers from the fields; a run answers
    // from what it took from them when it started.
    if (platform::RunLoop::isMainThread()) {
        const QString text =
            answer == PromptAnswer::Username ? m_ui->username->text() : m_ui->password->text();
        const platform::SecretBytes line = platform::SecretBytes::fromText(text).withAppended('\n');
        task.writeDataToStdin(QByteArray::fromRawData(line.data(), line.size()));
        return;
    }
    const platform::SecretBytes line =
        answer == PromptAnswer::Username
            ? platform::SecretBytes::fromText(m_runCredentials.username).withAppended('\n')
            : m_runCredentials.password.withAppended('\n');
    task.writeDataToStdin(QByteArray::fromRawData(line.data(), line.size()));
}

void JoinixVrqAuthenticationPane::taskReceivedStderr(core::ZUNOBaseTask &, const QString &chunk)
{
    logEvent(QStringLiteral("receivedStderr: %1").arg(chunk));
}

void JoinixVrqAuthenticationPane::taskReceivedLine(core::ZUNOBaseTask &, const QString &) {}

void JoinixVrqAuthenticationPane::keyPressed(const KeyInformation &information)
{
    const bool isReturn = information.key == QLatin1String("\r");
    // The keys typed into the password field are the password: only Return is named.
    logEvent(QStringLiteral("Howdy: modifier=%1, key=%2, isRepeat=%3")
                 .arg(QString::number(information.modifier), isReturn ? information.key : kRedacted,
                      yesNo(information.isRepeat)));
    if (!isReturn)
        return;
    logEvent(QStringLiteral("The enter key was hit"));
    if (m_enrollmentFailed || m_enrollmentCompleted || m_running)
        return;
    logEvent(QStringLiteral("Processing next pane"));
    if (shouldExitPane(installer::InstallerDirectionForward)) {
        logEvent(QStringLiteral("Going to next pane"));
        gotoNextPane();
    }
}

void JoinixVrqAuthenticationPane::enrollmentFailedWithStatus(int status)
{
    m_enrollmentFailed = true;
    onMain([this, status] {
        showProgressFields(false);
        switch (status) {
        case EnrollmentStatusPermissionError:
            setStatus(localized(QStringLiteral("EnrollmentFailedPermissionMsg")));
            break;
        case EnrollmentStatusVrqNotAccessible:
            setStatus(localized(QStringLiteral("EnrollmentFailedVRQNotAccessibleMsg")));
            break;
        default:
            setStatus(localized(QStringLiteral("EnrollmentFailedUnknownMsg")));
            break;
        }
        setNextEnabled(true);
    });
}

void JoinixVrqAuthenticationPane::authenticationFailed()
{
    showProgressFields(false);
    showCredentialFields(true);
    setStatus(localized(QStringLiteral("AuthenticationFailedMsg")));
    setNextEnabled(true);
}

void JoinixVrqAuthenticationPane::exceptionThrown(const QString &description)
{
    logEvent(QStringLiteral("Exception thrown: %1").arg(description));
    enrollmentFailedWithStatus(EnrollmentStatusFailed);
}

void JoinixVrqAuthenticationPane::startProgress()
{
    logEvent(QStringLiteral("Progress indicator started"));
    m_currentProgress = 0;
    onMain([this] {
        m_ui->progressIndicator->setRange(0, 100);
        m_ui->progressIndicator->setValue(0);
    });
    if (m_timerActive)
        return;
    m_timerActive = true;
    armProgressTick();
}

void JoinixVrqAuthenticationPane::stopProgress()
{
    logEvent(QStringLiteral("Progress indicator stopped"));
    m_timerActive = false;
    ++m_timerGeneration;
}

void JoinixVrqAuthenticationPane::armProgressTick()
{
    // A repeating tick on the run's loop: it runs while a command serves that loop.
    const quint64 generation = m_timerGeneration;
    platform::Clock::instance().singleShot(kProgressTickMs, m_runContext, [this, generation] {
        if (!m_timerActive || generation != m_timerGeneration)
            return;
        updateProgress();
        armProgressTick();
    });
}

void JoinixVrqAuthenticationPane::updateProgress()
{
    if (m_currentProgress < 95)
        m_currentProgress += 0.15;
    const int value = qRound(m_currentProgress);
    onMain([this, value] { m_ui->progressIndicator->setValue(value); });
}

void JoinixVrqAuthenticationPane::logEvent(const QString &message) const
{
    if (!m_debug)
        return;
    const QString time =
        QLocale::system().toString(platform::Clock::instance().now(), QStringLiteral("ddd MMM dd HH:mm:ss"));
    m_log.append(m_logPath,
                 QStringLiteral("%1 JoinixVrqAuthentication plugin: %2\n").arg(time, message).toUtf8());
}

QString JoinixVrqAuthenticationPane::localized(const QString &key) const
{
    return m_bundle.localizedString(key);
}

QString JoinixVrqAuthenticationPane::pluginsFolder() const
{
    return QFileInfo(m_bundle.bundlePath()).path();
}

void JoinixVrqAuthenticationPane::setStatus(const QString &text)
{
    m_ui->status->setText(text);
}

void JoinixVrqAuthenticationPane::showCredentialFields(bool shown)
{
    for (QWidget *widget :
         {static_cast<QWidget *>(m_ui->usernamePrompt), static_cast<QWidget *>(m_ui->username),
          static_cast<QWidget *>(m_ui->passwordPrompt), static_cast<QWidget *>(m_ui->password)})
        widget->setVisible(shown);
}

void JoinixVrqAuthenticationPane::showProgressFields(bool shown)
{
    m_ui->progressPrompt->setVisible(shown);
    m_ui->progressIndicator->setVisible(shown);
}

void JoinixVrqAuthenticationPane::onMain(std::function<void()> fn)
{
    platform::RunLoop::post(std::weak_ptr<int>(m_alive), std::move(fn), platform::RunLoop::Hop::NowOnMain);
}

QLabel *JoinixVrqAuthenticationPane::mainPrompt() const
{
    return m_ui->mainPrompt;
}
QLabel *JoinixVrqAuthenticationPane::usernamePrompt() const
{
    return m_ui->usernamePrompt;
}
QLineEdit *JoinixVrqAuthenticationPane::username() const
{
    return m_ui->username;
}
QLabel *JoinixVrqAuthenticationPane::passwordPrompt() const
{
    return m_ui->passwordPrompt;
}
ZUNOSecureTextField *JoinixVrqAuthenticationPane::password() const
{
    return m_ui->password;
}
QLabel *JoinixVrqAuthenticationPane::progressPrompt() const
{
    return m_ui->progressPrompt;
}
QProgressBar *JoinixVrqAuthenticationPane::progressIndicator() const
{
    return m_ui->progressIndicator;
}
QLabel *JoinixVrqAuthenticationPane::status() const
{
    return m_ui->status;
}

} // namespace zuno::plugins
