#include "core/ZUNOKeyChainService.h"
#include "core/ZUNOPreferences.h"
#include "core/ui/ZUNOAuthenticationViewController.h"
#include "core/ui/ZUNOAuthenticationWindowController.h"
#include "core/ui/ZUNOAuthenticationWindowDelegate.h"
#include "core/ui/ZUNOBusyIndicator.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOTextField.h"
#include "core/ui/tests/UiPrinters.h"
#include "platform/AppInfo.h"
#include "platform/FileKeychain.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/ScreenReader.h"
#include "platform/TrackedTask.h"
#include "testing/FakeA11yBus.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zuno::core;
using zuno::ZUNOError;
using zuno::testing::ManualClock;
using zuno::testing::waitUntil;
using Kind = ZUNOAuthenticationWindowController::Kind;

namespace {

const QString kAppName = QStringLiteral("Vesslo");
const QString kAppIdentifier = QStringLiteral("com.zunosoftware.tests.vesslo");
const QString kServer = QStringLiteral("https://vrq.example.com:8443");
const QString kServerService = QStringLiteral("Vesslo: https://vrq.example.com:8443");
const QString kLocalService = QStringLiteral("Vesslo: local");

class FakeScreenReader : public zuno::platform::ScreenReader {
public:
    bool isActive() const override { return on; }
    std::atomic<bool> on{false};
};

// Records every call with the thread it came on. The synchronous check answers as the test
// set it, holds until released (or cancelled) when asked to, and then reads its sheet.
class FakeDelegate : public ZUNOAuthenticationWindowDelegate {
public:
    enum Checks { Neither = 0, Synchronous = 1, Background = 2, Both = 3 };
    explicit FakeDelegate(Checks checks) : m_checks(checks) {}

    bool implementsAuthenticate() const override { return m_checks & Synchronous; }
    bool implementsAuthenticateInBackground() const override { return m_checks & Background; }

    bool authenticate(ZUNOAuthenticationWindowController &controller, const QString &host,
                      const QString &username, const QString &password, ZUNOError *error) override
    {
        record("authenticate", {host, username, password});
        if (hold)
            waitUntil(
                [this] {
                    return m_gate.tryAcquire() ||
                           (endsWhenCancelled && zuno::platform::TrackedTask::currentIsCancelled());
                },
                std::chrono::seconds(30));
        // What a check may do with the sheet it was given.
        m_kindSeen = controller.kind() == Kind::Remote ? 1 : 2;
        if (succeed)
            return true;
        if (failure)
            *error = *failure;
        return false;
    }
    void authenticateInBackground(ZUNOAuthenticationWindowController &, const QString &host,
                                  const QString &username, const QString &password) override
    {
        record("authenticateInBackground", {host, username, password});
    }
    void authSucceeded(ZUNOAuthenticationWindowController &) override { record("authSucceeded"); }
    void authFailed(ZUNOAuthenticationWindowController &) override { record("authFailed"); }
    void authCanceled(ZUNOAuthenticationWindowController &) override { record("authCanceled"); }

    void release() { m_gate.release(); }
    // The kind of sheet the last check read once it held no more: "remote", "local" or null.
    QString sheetSeen() const
    {
        const int seen = m_kindSeen;
        return seen == 0 ? QString() : seen == 1 ? QStringLiteral("remote") : QStringLiteral("local");
    }

    QStringList calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int count(const QString &name) const { return calls().count(name); }
    // Host, user name and password of the last check.
    QStringList checked() const
    {
        std::lock_guard lock(m_mutex);
        return m_checked;
    }
    // Every call but the synchronous check came on the main thread.
    bool onMainThreadButTheCheck() const
    {
        std::lock_guard lock(m_mutex);
        return m_offMainThread.isEmpty() ||
               m_offMainThread == QStringList(m_offMainThread.size(), "authenticate");
    }

    std::atomic<bool> hold = false;
    // A held check ends when it is cancelled.
    std::atomic<bool> endsWhenCancelled = false;
    std::atomic<bool> succeed = true;
    std::optional<ZUNOError> failure;

private:
    void record(const QString &name, const QStringList &credentials = {})
    {
        std::lock_guard lock(m_mutex);
        m_calls << name;
        if (!zuno::platform::RunLoop::isMainThread())
            m_offMainThread << name;
        if (!credentials.isEmpty())
            m_checked = credentials;
    }

    Checks m_checks;
    QSemaphore m_gate;
    std::atomic<int> m_kindSeen{0};
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QStringList m_offMainThread;
    QStringList m_checked;
};

// Counts the calls handed to the main thread (RunLoop::runOnMainThread posts them to the
// application object): a check's outcome that changes nothing still shows here once it has
// been handled.
class MainThreadHops : public QObject {
public:
    MainThreadHops() { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::MetaCall)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// Everything a sheet touches, below a temporary root: the keychain file store, the host
// application's preferences, its name and icon, a screen reader that is off, a manual clock
// and a parent window.
struct SheetWorld {
    SheetWorld()
    {
        zuno::platform::KeychainBackend::install(&keychain);
        zuno::platform::ScreenReader::install(&screenReader);
        zuno::platform::AppInfo::instance().setName(kAppName);
        zuno::platform::AppInfo::instance().setBundleIdentifier(kAppIdentifier);
        QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
        parentWindow.resize(520, 360);
        parentWindow.show();
    }
    ~SheetWorld()
    {
        QApplication::setWindowIcon(QIcon());
        zuno::platform::AppInfo::instance().setBundleIdentifier(QString());
        zuno::platform::AppInfo::instance().setName(QString());
        zuno::platform::ScreenReader::install(nullptr);
        zuno::platform::KeychainBackend::install(nullptr);
    }

    zuno::testing::ScopedTempRoot root;
    zuno::platform::FileKeychain keychain{root.path() + "/keychains/login.keychain"};
    FakeScreenReader screenReader;
    ManualClock clock;
    QWidget parentWindow;
};

void setDefault(const QString &key, const QString &value)
{
    ZUNOPreferences defaults = ZUNOPreferences::withCurrentApplication();
    defaults.setString(value, key);
    ASSERT_TRUE(defaults.synchronize());
}

// What the host application's preference file holds under key; null when it has nothing.
QString storedDefault(const QString &key)
{
    const QVariantMap domain =
        zuno::platform::readPropertyList(zuno::platform::PreferenceStore(kAppIdentifier).filePath()).toMap();
    return domain.contains(key) ? domain.value(key).toString() : QString();
}

void storeItem(const QString &service, const QString &account, const QString &password)
{
    ZUNOError error;
    ASSERT_TRUE(ZUNOKeyChainService(service).storeUserName(account, password, &error))
        << error.localizedDescription().toStdString();
}

// The password of the keychain item of service and account; null when there is none.
QString storedPassword(const QString &service, const QString &account)
{
    const auto item = ZUNOKeyChainService::itemForService(service, account);
    return item ? item->password() : QString();
}

QString textOf(const ZUNOTextField *field)
{
    return field ? field->text() : QString();
}

QString nullable(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Clicks Connect and waits until the outcome of the check has been handled.
void connectAndWait(ZUNOAuthenticationWindowController &sheet, FakeDelegate &delegate)
{
    MainThreadHops hops;
    const int checks = delegate.count("authenticate");
    sheet.connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("authenticate") > checks && hops.count() > 0; }));
}

std::unique_ptr<ZUNOAuthenticationWindowController> sheetOf(Kind kind, FakeDelegate &delegate)
{
    auto sheet = std::make_unique<ZUNOAuthenticationWindowController>(kind);
    sheet->setAuthDelegate(&delegate);
    return sheet;
}

class CredentialSheet : public ::testing::Test {
protected:
    SheetWorld world;
};

} // namespace

TEST_F(CredentialSheet, LoadingDressesTheSheet)
{
    FakeDelegate delegate(FakeDelegate::Synchronous);
    auto remote = sheetOf(Kind::Remote, delegate);
    remote->showAuthSheetForWindow(&world.parentWindow, false);
    QDialog *window = remote->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &world.parentWindow);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_EQ(remote->shadeView()->backgroundColor(), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    EXPECT_DOUBLE_EQ(remote->shadeView()->alphaValue(), 0.6);
    EXPECT_EQ(remote->instructionLabelField()->text(), "Enter authentication credentials above.");
    EXPECT_EQ(remote->authPrompt(), "");
    EXPECT_EQ(remote->iconView()->pixmap().toImage(), QApplication::windowIcon().pixmap(64).toImage());
    EXPECT_TRUE(remote->errorIconView()->isHidden());
    EXPECT_FALSE(remote->authProgress()->isAnimating());
    EXPECT_TRUE(remote->keychainButton()->isHidden());
    EXPECT_EQ(remote->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(remote->persistCredentials());
    EXPECT_FALSE(remote->isConnecting());

    auto local = sheetOf(Kind::Local, delegate);
    const QIcon custom = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    local->setAuthCustomIcon(custom);
    local->showAuthSheetForWindow(&world.parentWindow, true);
    EXPECT_EQ(local->hostField(), nullptr);
    EXPECT_EQ(local->hostLabel(), nullptr);
    EXPECT_FALSE(local->keychainButton()->isHidden());
    EXPECT_EQ(local->iconView()->pixmap().toImage(), custom.pixmap(64).toImage());
    EXPECT_TRUE(local->keychainButton()->isEnabled());
}

// Loading fills the fields from the preferences and the keychain; a successful check stores
// them: host and user name trimmed, the password exactly as it was checked.
TEST(CredentialSheetPersistence, LoadingAndStoringFollowTheDefaultsAndTheKeychain)
{
    enum class Seed { LastUser, OtherAccount, None };
    struct Case {
        const char *name;
        Kind kind;
        bool persist;
        bool server; // the "server" default is set ("lastUsername" always is: "admin")
        Seed seed;   // the item in the service the sheet reads from
        bool keychainBox;
        const char *host, *user, *password; // the fields once loaded
        const char *serverAfter, *lastUserAfter;
        const char *storedService; // where operator's password is afterwards
    };
    const char *server = "https://vrq.example.com:8443";
    const Case cases[] = {
        {"remote, item of the last user", Kind::Remote, true, true, Seed::LastUser, true, server, "admin",
         "admin-pw", "new.example.com", "operator", "Vesslo: new.example.com"},
        {"remote, only another account's item", Kind::Remote, true, true, Seed::OtherAccount, true, server,
         "other", "other-pw", "new.example.com", "operator", "Vesslo: new.example.com"},
        {"remote, no item", Kind::Remote, true, true, Seed::None, true, server, "", "", "new.example.com",
         "operator", "Vesslo: new.example.com"},
        {"remote without a server default reads no item", Kind::Remote, true, false, Seed::LastUser, true, "",
         "", "", "new.example.com", "operator", "Vesslo: new.example.com"},
        {"remote, keychain box off", Kind::Remote, true, true, Seed::LastUser, false, server, "admin",
         "admin-pw", "new.example.com", "operator", nullptr},
        {"remote, nothing persisted", Kind::Remote, false, true, Seed::LastUser, true, "", "", "", server,
         "admin", nullptr},
        {"local, item of the last user", Kind::Local, true, true, Seed::LastUser, true, nullptr, "admin",
         "admin-pw", server, "operator", "Vesslo: local"},
        {"local without a server default", Kind::Local, true, false, Seed::OtherAccount, true, nullptr,
         "other", "other-pw", nullptr, "operator", "Vesslo: local"},
        {"local, keychain box off", Kind::Local, true, true, Seed::None, false, nullptr, "", "", server,
         "operator", nullptr},
        {"local, nothing persisted", Kind::Local, false, true, Seed::LastUser, true, nullptr, "", "", server,
         "admin", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SheetWorld world;
        if (c.server)
            setDefault("server", kServer);
        setDefault("lastUsername", "admin");
        const QString seedService = c.kind == Kind::Local ? kLocalService
                                    : c.server            ? kServerService
                                                          : QStringLiteral("Vesslo: (null)");
        if (c.seed == Seed::LastUser)
            storeItem(seedService, "admin", "admin-pw");
        if (c.seed == Seed::OtherAccount)
            storeItem(seedService, "other", "other-pw");

        FakeDelegate delegate(FakeDelegate::Synchronous);
        auto sheet = sheetOf(c.kind, delegate);
        sheet->setPersistCredentials(c.persist);
        sheet->showAuthSheetForWindow(&world.parentWindow, true);
        EXPECT_EQ(textOf(sheet->hostField()), nullable(c.host));
        EXPECT_EQ(textOf(sheet->usernameField()), nullable(c.user));
        EXPECT_EQ(textOf(sheet->passwordField()), nullable(c.password));

        sheet->keychainButton()->setChecked(c.keychainBox);
        if (sheet->hostField())
            sheet->hostField()->setText(" new.example.com ");
        sheet->usernameField()->setText(" operator ");
        sheet->passwordField()->setText(" s3 cret ");
        connectAndWait(*sheet, delegate);
        const QString checkedHost = c.kind == Kind::Remote ? QStringLiteral(" new.example.com ") : QString();
        EXPECT_EQ(delegate.checked(), QStringList({checkedHost, " operator ", " s3 cret "}));
        EXPECT_TRUE(delegate.checked().constFirst().isNull() == (c.kind == Kind::Local));

        EXPECT_EQ(storedDefault("server"), nullable(c.serverAfter));
        EXPECT_EQ(storedDefault("lastUsername"), nullable(c.lastUserAfter));
        for (const QString &service :
             {QStringLiteral("Vesslo: new.example.com"), kServerService, kLocalService}) {
            const QString expected = service == nullable(c.storedService) ? " s3 cret " : QString();
            EXPECT_EQ(storedPassword(service, "operator"), expected) << service.toStdString();
        }
    }
}

TEST_F(CredentialSheet, StatusTextsOfBothSheets)
{
    struct Case {
        Kind kind;
        const char *host;
        bool succeed;
        std::optional<ZUNOError> failure;
        const char *connecting;
        const char *outcome;
    };
    const ZUNOError denied =
        ZUNOError::withMessage("com.zunosoftware.tests", 401, "Password incorrect for admin");
    const Case cases[] = {
        {Kind::Remote,
         "vrq.example.com",
         true,
         {},
         "Authenticating with host vrq.example.com...",
         "Successfully authenticated with host vrq.example.com..."},
        {Kind::Remote, "  ", true, {}, "Authenticating...", "Successfully authenticated with host   ..."},
        {Kind::Local, nullptr, true, {}, "Authenticating...", "Successfully authenticated..."},
        {Kind::Remote,
         "vrq.example.com",
         false,
         {},
         "Authenticating with host vrq.example.com...",
         "Unable to authenticate"},
        {Kind::Local, nullptr, false, denied, "Authenticating...", "Password incorrect for admin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connecting + std::string(" / ") + c.outcome);
        FakeDelegate delegate(FakeDelegate::Synchronous);
        delegate.hold = true;
        delegate.succeed = c.succeed;
        delegate.failure = c.failure;
        auto sheet = sheetOf(c.kind, delegate);
        sheet->showAuthSheetForWindow(&world.parentWindow, false);
        if (c.host)
            sheet->hostField()->setText(c.host);
        MainThreadHops hops;
        sheet->connectButton()->click();
        EXPECT_EQ(sheet->authStatus(), c.connecting);
        delegate.release();
        ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
        EXPECT_EQ(sheet->authStatus(), c.outcome);
    }
}

TEST(CredentialSheetOutcome, SuccessClosesTheSheetAfterAQuarterSecondThenTellsTheDelegateOnce)
{
    for (const auto checks : {FakeDelegate::Synchronous, FakeDelegate::Background, FakeDelegate::Both}) {
        SCOPED_TRACE(checks);
        SheetWorld world;
        FakeDelegate delegate(checks);
        auto sheet = sheetOf(Kind::Remote, delegate);
        sheet->showAuthSheetForWindow(&world.parentWindow, false);
        sheet->hostField()->setText("vrq.example.com");
        if (checks == FakeDelegate::Background) {
            sheet->connectButton()->click();
            EXPECT_EQ(delegate.calls(), QStringList{"authenticateInBackground"}) << "sent at once";
            std::thread([&] { sheet->updateStatusAndClose(QString()); }).join();
            ASSERT_TRUE(waitUntil([&] { return sheet->authStatus().startsWith("Successfully"); }));
        } else {
            connectAndWait(*sheet, delegate);
            EXPECT_EQ(delegate.count("authenticateInBackground"), 0) << "the synchronous check comes first";
        }
        world.clock.advance(249);
        EXPECT_TRUE(sheet->window()->isVisible());
        EXPECT_EQ(delegate.count("authSucceeded"), 0);
        world.clock.advance(1);
        EXPECT_FALSE(sheet->window()->isVisible());
        world.clock.advance(1000);
        EXPECT_EQ(delegate.count("authSucceeded"), 1);
        EXPECT_EQ(delegate.count("authFailed") + delegate.count("authCanceled"), 0);
        // A controller serves one successful check.
        EXPECT_TRUE(sheet->isConnecting());
        EXPECT_FALSE(sheet->usernameField()->isEnabled());
        EXPECT_TRUE(delegate.onMainThreadButTheCheck());
    }
}

TEST(CredentialSheetOutcome, FailureKeepsTheSheetOpenWithTheErrorIconAndTheFieldsEnabled)
{
    for (const auto checks : {FakeDelegate::Synchronous, FakeDelegate::Background}) {
        SCOPED_TRACE(checks);
        SheetWorld world;
        FakeDelegate delegate(checks);
        delegate.succeed = false;
        delegate.failure = ZUNOError::withMessage("com.zunosoftware.tests", 1, "The server said no");
        auto sheet = sheetOf(Kind::Remote, delegate);
        sheet->showAuthSheetForWindow(&world.parentWindow, true);
        sheet->usernameField()->setText("admin");
        sheet->passwordField()->setText("pa55-word");
        ::testing::internal::CaptureStderr();
        if (checks == FakeDelegate::Background) {
            sheet->connectButton()->click();
            EXPECT_TRUE(sheet->authProgress()->isAnimating());
            EXPECT_FALSE(sheet->passwordField()->isEnabled());
            std::thread([&] { sheet->updateStatusAndClose("The server said no"); }).join();
            ASSERT_TRUE(waitUntil([&] { return delegate.count("authFailed") == 1; }));
        } else {
            connectAndWait(*sheet, delegate);
        }
        const std::string traces = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(traces.find("Auth Window updating after failed authentication: The server said no"),
                  std::string::npos)
            << traces;
        EXPECT_EQ(traces.find("pa55-word"), std::string::npos) << "the password reaches no trace";

        EXPECT_TRUE(sheet->window()->isVisible());
        EXPECT_FALSE(sheet->errorIconView()->isHidden());
        EXPECT_EQ(sheet->authStatus(), "The server said no");
        EXPECT_FALSE(sheet->isConnecting());
        EXPECT_FALSE(sheet->authProgress()->isAnimating());
        for (QWidget *control : std::initializer_list<QWidget *>{
                 sheet->hostField(), sheet->usernameField(), sheet->passwordField(), sheet->keychainButton(),
                 sheet->connectButton()})
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(delegate.count("authFailed"), 1);
        EXPECT_EQ(storedDefault("lastUsername"), QString()) << "a failure stores nothing";

        // The user may try again: the error icon goes while the next check runs.
        delegate.succeed = true;
        if (checks == FakeDelegate::Background) {
            sheet->connectButton()->click();
            EXPECT_TRUE(sheet->errorIconView()->isHidden());
            sheet->updateStatusAndClose(QString());
        } else {
            connectAndWait(*sheet, delegate);
        }
        EXPECT_TRUE(sheet->errorIconView()->isHidden());
        world.clock.advance(250);
        EXPECT_EQ(delegate.count("authSucceeded"), 1);
        EXPECT_TRUE(delegate.onMainThreadButTheCheck());
    }
}

TEST_F(CredentialSheet, ConnectIsIgnoredWhileConnecting)
{
    FakeDelegate delegate(FakeDelegate::Synchronous);
    delegate.hold = true;
    auto sheet = sheetOf(Kind::Remote, delegate);
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->connectButton()->click();
    EXPECT_TRUE(sheet->isConnecting());
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    sheet->authConnectClicked();
    MainThreadHops hops;
    delegate.release();
    ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
    EXPECT_EQ(delegate.count("authenticate"), 1);

    // A delegate with neither check leaves the sheet connecting.
    FakeDelegate neither(FakeDelegate::Neither);
    auto waiting = sheetOf(Kind::Local, neither);
    waiting->showAuthSheetForWindow(&world.parentWindow, false);
    waiting->connectButton()->click();
    EXPECT_TRUE(waiting->isConnecting());
    EXPECT_EQ(waiting->authStatus(), "Authenticating...");
    EXPECT_TRUE(waiting->authProgress()->isAnimating());
    EXPECT_TRUE(neither.calls().isEmpty());
}

TEST_F(CredentialSheet, ConnectStaysEnabledDuringACheckWhileVoiceOverIsOn)
{
    struct Case {
        const char *name;
        QVariant voiceOver; // "voiceOverOnOffKey" of "com.apple.universalaccess"
        bool connectEnabled;
    };
    const Case cases[] = {
        {"no preference", QVariant(), false},
        {"on", QVariant(true), true},
        {"off", QVariant(false), false},
        {"a text is no boolean", QVariant(QStringLiteral("YES")), false},
        {"a number is no boolean", QVariant(qint64(1)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zuno::platform::PreferenceStore universalAccess("com.apple.universalaccess");
        universalAccess.setValue("voiceOverOnOffKey", c.voiceOver);
        ASSERT_TRUE(universalAccess.synchronize());
        FakeDelegate delegate(FakeDelegate::Neither);
        auto sheet = sheetOf(Kind::Remote, delegate);
        sheet->showAuthSheetForWindow(&world.parentWindow, false);
        sheet->connectButton()->click();
        EXPECT_TRUE(sheet->isConnecting());
        EXPECT_FALSE(sheet->usernameField()->isEnabled());
        EXPECT_EQ(sheet->connectButton()->isEnabled(), c.connectEnabled);
        EXPECT_EQ(ZUNOAuthenticationWindowController::getVoiceOverStatus(), c.connectEnabled);
    }
}

TEST_F(CredentialSheet, ConnectStaysEnabledWhileTheDesktopsScreenReaderRuns)
{
    zuno::platform::ScreenReader::install(nullptr);
    zuno::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    zuno::testing::FakeA11yBus a11y(bus.address());
    ASSERT_TRUE(a11y.isRegistered());
    a11y.setScreenReaderEnabled(true);

    FakeDelegate delegate(FakeDelegate::Synchronous);
    delegate.hold = true;
    auto sheet = sheetOf(Kind::Remote, delegate);
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->connectButton()->click();
    EXPECT_FALSE(sheet->passwordField()->isEnabled());
    EXPECT_TRUE(sheet->connectButton()->isEnabled());
    sheet->connectButton()->click();
    MainThreadHops hops;
    delegate.release();
    ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
    EXPECT_EQ(delegate.count("authenticate"), 1) << "a click while connecting does nothing";
}

TEST_F(CredentialSheet, AnOutcomeAfterCancelChangesNothing)
{
    FakeDelegate delegate(FakeDelegate::Synchronous);
    delegate.hold = true;
    auto sheet = sheetOf(Kind::Remote, delegate);
    sheet->showAuthSheetForWindow(&world.parentWindow, true);
    sheet->keychainButton()->setChecked(true);
    sheet->hostField()->setText("vrq.example.com");
    sheet->usernameField()->setText("admin");
    sheet->passwordField()->setText("secret");
    sheet->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("authenticate") == 1; })) << "the check runs";

    sheet->authCancelClicked();
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_EQ(delegate.calls(), QStringList({"authenticate", "authCanceled"}));
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_TRUE(sheet->usernameField()->isEnabled());
    EXPECT_FALSE(sheet->authProgress()->isAnimating());

    MainThreadHops hops;
    delegate.release();
    ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
    world.clock.advance(1000);
    EXPECT_EQ(delegate.calls(), QStringList({"authenticate", "authCanceled"}));
    EXPECT_EQ(storedDefault("server"), QString());
    EXPECT_EQ(storedDefault("lastUsername"), QString());
    EXPECT_EQ(storedPassword("Vesslo: vrq.example.com", "admin"), QString());
    EXPECT_EQ(sheet->authStatus(), "Authenticating with host vrq.example.com...");

    // Shown again, the same controller serves a new check.
    delegate.hold = false;
    sheet->showAuthSheetForWindow(&world.parentWindow, true);
    connectAndWait(*sheet, delegate);
    world.clock.advance(250);
    EXPECT_EQ(delegate.count("authSucceeded"), 1);
    EXPECT_EQ(storedPassword("Vesslo: vrq.example.com", "admin"), "secret");
    EXPECT_TRUE(delegate.onMainThreadButTheCheck());
}

// The host ends the sheet while a slow check runs. The end cancels the check and waits until
// it has left the delegate, which reads its sheet as it goes; the outcome reaches nobody.
TEST_F(CredentialSheet, EndingTheSheetDuringACheckWaitsUntilTheCheckHasLeftTheDelegate)
{
    FakeDelegate delegate(FakeDelegate::Synchronous);
    delegate.hold = true;
    delegate.endsWhenCancelled = true;
    auto sheet = sheetOf(Kind::Remote, delegate);
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return delegate.count("authenticate") == 1; }));

    MainThreadHops hops;
    sheet.reset();
    EXPECT_EQ(delegate.sheetSeen(), "remote") << "the check read its sheet while it lived";
    delegate.release();
    ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
    world.clock.advance(1000);
    EXPECT_EQ(delegate.calls(), QStringList{"authenticate"});
}

// A delegate that goes first unsets itself: a check inside it is cancelled and waited for, its
// outcome is dropped, and the sheet serves the next delegate.
TEST_F(CredentialSheet, ADelegateUnsetDuringACheckIsLeftAndHearsNothingMore)
{
    FakeDelegate leaving(FakeDelegate::Synchronous);
    FakeDelegate next(FakeDelegate::Synchronous);
    leaving.hold = true;
    leaving.endsWhenCancelled = true;
    auto sheet = sheetOf(Kind::Local, leaving);
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return leaving.count("authenticate") == 1; }));

    MainThreadHops hops;
    sheet->setAuthDelegate(nullptr);
    EXPECT_EQ(leaving.sheetSeen(), "local") << "the check had left the delegate";
    EXPECT_FALSE(sheet->isConnecting());
    EXPECT_TRUE(sheet->usernameField()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return hops.count() > 0; }));
    world.clock.advance(1000);
    EXPECT_EQ(leaving.calls(), QStringList{"authenticate"});

    sheet->setAuthDelegate(&next);
    connectAndWait(*sheet, next);
    world.clock.advance(250);
    EXPECT_EQ(next.count("authSucceeded"), 1);
    EXPECT_EQ(leaving.calls(), QStringList{"authenticate"});
}

TEST_F(CredentialSheet, ABackgroundOutcomeAfterCancelOrACancelDuringThePauseChangesNothing)
{
    FakeDelegate delegate(FakeDelegate::Background);
    auto sheet = sheetOf(Kind::Local, delegate);
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->usernameField()->setText("root");
    sheet->connectButton()->click();
    sheet->window()->reject(); // Escape or the close box: Cancel
    EXPECT_EQ(delegate.calls(), QStringList({"authenticateInBackground", "authCanceled"}));
    std::thread([&] { sheet->updateStatusAndClose(QString()); }).join();
    QCoreApplication::sendPostedEvents();
    sheet->updateStatusAndClose("too late");
    world.clock.advance(1000);
    EXPECT_EQ(delegate.calls(), QStringList({"authenticateInBackground", "authCanceled"}));
    EXPECT_EQ(storedDefault("lastUsername"), QString());
    EXPECT_TRUE(sheet->errorIconView()->isHidden());

    // Cancelled while the success text shows: stored already, but no success is reported.
    sheet->showAuthSheetForWindow(&world.parentWindow, false);
    sheet->connectButton()->click();
    sheet->updateStatusAndClose(QString());
    EXPECT_EQ(sheet->authStatus(), "Successfully authenticated...");
    world.clock.advance(100);
    sheet->authCancelClicked();
    world.clock.advance(1000);
    EXPECT_EQ(delegate.count("authSucceeded"), 0);
    EXPECT_EQ(delegate.count("authCanceled"), 2);
}

TEST_F(CredentialSheet, TheLocalSheetKeepsItsCredentialsApartFromTheServers)
{
    setDefault("server", kServer);
    setDefault("lastUsername", "admin");
    storeItem(kServerService, "admin", "server-pw");
    FakeDelegate delegate(FakeDelegate::Synchronous);
    auto sheet = sheetOf(Kind::Local, delegate);
    EXPECT_EQ(sheet->keychainServiceName(), kLocalService);
    sheet->showAuthSheetForWindow(&world.parentWindow, true);
    EXPECT_EQ(sheet->usernameField()->text(), "");
    EXPECT_EQ(sheet->passwordField()->text(), "") << "never a server's password";

    sheet->keychainButton()->setChecked(true);
    sheet->usernameField()->setText("admin");
    sheet->passwordField()->setText("local-pw");
    connectAndWait(*sheet, delegate);
    EXPECT_EQ(storedPassword(kServerService, "admin"), "server-pw");
    EXPECT_EQ(storedPassword(kLocalService, "admin"), "local-pw");

    // A service the host names wins, for either sheet.
    storeItem("Custom service", "carol", "carol-pw");
    for (const Kind kind : {Kind::Local, Kind::Remote}) {
        auto named = sheetOf(kind, delegate);
        named->setKeychainServiceName("Custom service");
        named->showAuthSheetForWindow(&world.parentWindow, true);
        EXPECT_EQ(named->usernameField()->text(), "carol");
        EXPECT_EQ(named->passwordField()->text(), "carol-pw");
    }
    auto remote = sheetOf(Kind::Remote, delegate);
    EXPECT_EQ(remote->keychainServiceName(), kServerService);
}

TEST_F(CredentialSheet, FocusGoesToTheFirstBlankField)
{
    struct Case {
        Kind kind;
        const char *host, *user, *password;
        const char *focused; // nullptr: no field
    };
    const Case cases[] = {
        {Kind::Remote, "", "", "", "hostField"},
        {Kind::Remote, "", "admin", "pw", "hostField"},
        {Kind::Remote, "h", "", "", "usernameField"},
        {Kind::Remote, "h", "", "pw", "usernameField"},
        {Kind::Remote, "h", "admin", "", "passwordField"},
        {Kind::Remote, "h", "admin", "pw", nullptr},
        {Kind::Local, nullptr, "", "", "usernameField"},
        {Kind::Local, nullptr, "admin", "", "passwordField"},
        {Kind::Local, nullptr, "admin", "pw", nullptr},
    };
    for (const Case &c : cases) {
        FakeDelegate delegate(FakeDelegate::Synchronous);
        auto sheet = sheetOf(c.kind, delegate);
        QDialog *window = sheet->window();
        EXPECT_EQ(window->focusWidget(), sheet->hostField() ? sheet->hostField() : sheet->usernameField())
            << "loading focuses the first blank field";
        if (c.host)
            sheet->hostField()->setText(c.host);
        sheet->usernameField()->setText(c.user);
        sheet->passwordField()->setText(c.password);
        sheet->focusOnPassword();
        if (c.focused)
            sheet->focusOnHost(); // moved away, so that the blank field must take it back
        sheet->focusBlankField();
        const QString expected = c.focused ? QString::fromLatin1(c.focused) : QStringLiteral("passwordField");
        EXPECT_EQ(window->focusWidget()->objectName(), expected)
            << "host \"" << (c.host ? c.host : "(none)") << "\", user \"" << c.user << "\", password \""
            << c.password << '"';
    }
}

TEST(ZUNOAuthenticationViewController, SpinnerErrorIconFocusAndTextChanges)
{
    QWidget window;
    ZUNOAuthenticationViewController controller;
    controller.injectMyViewIntoContentView(&window);
    EXPECT_TRUE(controller.errorIconView()->isHidden());
    EXPECT_TRUE(controller.authStatus()->isHidden());
    EXPECT_FALSE(controller.authProgress()->isAnimating());
    EXPECT_FALSE(controller.errorIconView()->pixmap().isNull());

    controller.errorIconView()->show();
    controller.startProgress();
    EXPECT_TRUE(controller.authProgress()->isAnimating());
    EXPECT_TRUE(controller.errorIconView()->isHidden());
    controller.stopProgress();
    EXPECT_FALSE(controller.authProgress()->isAnimating());

    QList<QLineEdit *> changed;
    controller.setNotifyTextChanged([&](QLineEdit *field) { changed << field; });
    QTest::keyClicks(controller.usernameField(), "ad");
    controller.passwordField()->setText("set by code");
    QTest::keyClicks(controller.hostField(), "h");
    EXPECT_EQ(changed, QList<QLineEdit *>(
                           {controller.usernameField(), controller.usernameField(), controller.hostField()}));

    controller.setFocus();
    EXPECT_EQ(window.focusWidget(), nullptr) << "no parent window, no focus change";
    controller.setParentWindow(&window);
    controller.hostField()->clear();
    controller.setFocus();
    EXPECT_EQ(window.focusWidget(), controller.hostField());
    controller.hostField()->setText("h");
    controller.usernameField()->clear();
    controller.setFocus();
    EXPECT_EQ(window.focusWidget(), controller.usernameField());
    controller.usernameField()->setText("admin");
    controller.setFocus();
    EXPECT_EQ(window.focusWidget(), controller.passwordField());
}
