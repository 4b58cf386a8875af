/*
 * Turns a path into a list of plug-ins by trying it as XML, then as a property list, then as a
 * bundle with a native library. In each attempt nullopt means that nothing usable was found, while
 * an exception means a failure, which initFromFile traces before it goes on or gives up. For a
 * bundle, the library is located, checked and loaded on the calling thread; its root object and
 * the plug-in are then made and questioned on the main thread. A plug-in that declines to be
 * displayed is left out of the result but may be handed to AppServices to run in the background.
 */
#include "catalog/app/OVPluginFactory.h"

#include "catalog/app/OVPluginParserDelegate.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVBundle.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVPluginBundleFactory.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"
#include "platform/ZUNOException.h"
#include "support/RootsAlone.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <exception>
#include <mutex>
#include <vector>

namespace ovane {

namespace {

using zuno::platform::RunLoop;

const QString bundleRefused = QStringLiteral("OVPluginBundleRefused");

std::mutex &plistLock()
{
    static std::mutex lock;
    return lock;
}

// What an exception says of itself, for the traces.
QString exceptionText(const std::exception_ptr &failure)
{
    // Throwing the exception again is the way to get at the type behind an exception_ptr; the
    // handlers then pick the best text that type offers.
    try {
        std::rethrow_exception(failure);
    } catch (const zuno::ZUNOException &exception) {
        return exception.description();
    } catch (const std::exception &exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

// Never returns, so code after a failed check can rely on the check having passed.
[[noreturn]] void refuse(const QString &reason)
{
    throw zuno::ZUNOException(bundleRefused, reason);
}

// Runs fn on the main thread and waits; what it throws is thrown again here.
template <typename F> auto onMainThread(F fn) -> decltype(fn())
{
    // The result exists before fn runs, so fn must return a default-constructible, assignable
    // value and cannot return void.
    decltype(fn()) result{};
    std::exception_ptr failure;
    RunLoop::runOnMainThreadAndWait([&] {
        try {
            result = fn();
        } catch (...) {
            // The exception is carried across as a pointer and does not escape into the run loop.
            // Capturing locals by reference works because this call waits for the closure to
            // finish.
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

// The loaders of every library loaded: bundle code stays mapped for the life of the process,
// since plug-ins made by it may live as long.
void keepLoader(std::unique_ptr<QPluginLoader> loader)
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<QPluginLoader>> loaders;
    std::lock_guard guard(lock);
    // The vector holds pointers, so a loader keeps its address when the vector grows. The
    // reference returned by loadLibrary and the factory pointer kept by principalClass depend on
    // that.
    loaders.push_back(std::move(loader));
}

// Loads the bundle's library after its checks; throws the reason it cannot be loaded.
QPluginLoader &loadLibrary(const QString &library)
{
    // A null string means there is no objection. The question comes before the loader is created,
    // so a refused library is never opened by it.
    const QString untrusted = OVPluginFactory::whyNotLoadable(library);
    if (!untrusted.isNull())
        refuse(QStringLiteral("the library may not be loaded: %1").arg(untrusted));
    auto loader = std::make_unique<QPluginLoader>(library);
    loader->setLoadHints(QLibrary::PreventUnloadHint);
    // Qt reads the metadata without running the library's code, so the interface and version
    // checks below can still turn it down before load() executes its initialisers.
    const QJsonObject metaData = loader->metaData();
    if (metaData.isEmpty())
        refuse(QStringLiteral("%1 is not a plug-in library: %2").arg(library, loader->errorString()));
    const QString interfaceID = metaData.value(QStringLiteral("IID")).toString();
    if (interfaceID != QLatin1String(OVPluginBundleFactory_iid))
        refuse(QStringLiteral("the plug-in implements \"%1\", not \"%2\"")
                   .arg(interfaceID, QLatin1String(OVPluginBundleFactory_iid)));
    // A missing or non-numeric version reads as -1 and appears as such in the refusal. The match
    // has to be exact: a newer version is refused just as an older one is.
    const int sdkVersion = metaData.value(QStringLiteral("MetaData"))
                               .toObject()
                               .value(QStringLiteral("OvaneSdkVersion"))
                               .toInt(-1);
    if (sdkVersion != OvaneSdkVersion)
        refuse(QStringLiteral("the plug-in was built for OvaneSdkVersion %1, this is %2")
                   .arg(sdkVersion)
                   .arg(OvaneSdkVersion));
    if (!loader->load())
        refuse(loader->errorString());
    // The reference is taken before the pointer is moved away; the loader itself stays where it
    // is. A loader that failed a check is not kept and goes with its unique_ptr.
    QPluginLoader &loaded = *loader;
    keepLoader(std::move(loader));
    return loaded;
}

// The principal class of a loaded bundle: its root object, which makes the plug-in when it
// implements OVPluginBundleFactory. Main thread.
OVPrincipalClass principalClass(QPluginLoader &loader)
{
    // The first call to instance() constructs the root object, so the plug-in's own code runs
    // here.
    QObject *root = loader.instance();
    if (!root)
        refuse(loader.errorString());
    OVPrincipalClass principal;
    principal.name = QString::fromLatin1(root->metaObject()->className());
    auto *factory = qobject_cast<OVPluginBundleFactory *>(root);
    principal.conformsToProtocol = factory != nullptr;
    // Without the interface initWithBundle stays empty, and conformsToProtocol tells the receiver
    // so. The raw pointer stays usable because the loader is kept.
    if (factory)
        principal.initWithBundle = [factory](const OVBundle &bundle) { return factory->create(bundle); };
    return principal;
}

// What a bundle's plug-in answers when it is made; asked once, on the main thread.
struct Made {
    std::shared_ptr<OVPluginProtocol> plugin;
    // These defaults also describe a plug-in that implements none of the optional questions: it is
    // displayed and not backgrounded.
    bool displays = true;
    bool backgrounds = false;
};

} // namespace

// The first attempt that yields a list wins, and later ones are not made. XML and property list
// share one try block, so an exception from the XML attempt skips the property list and goes
// straight to the bundle.
std::optional<OVPluginFactory::PluginList> OVPluginFactory::initFromFile(const QString &path)
{
    std::optional<PluginList> plugins;
    try {
        plugins = initFromXML(path);
        if (!plugins)
            plugins = initFromPlist(path);
    } catch (...) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to load plugin file %1 as XML: %2")
                             .arg(path, exceptionText(std::current_exception())));
        plugins.reset();
    }
    if (plugins)
        return plugins;
    try {
        return initFromBundle(path);
    } catch (...) {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to load plugin file %1 as a bundle: %2")
                             .arg(path, exceptionText(std::current_exception())));
        return std::nullopt;
    }
}

std::optional<OVPluginFactory::PluginList> OVPluginFactory::initFromXML(const QString &path)
{
    QFile file(path);
    // A bundle is a folder, so it drops out here without a trace and goes on to the later
    // attempts.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString refusal;
    auto plugins = OVPluginParserDelegate::parse(file.readAll(), &refusal);
    // A refusal is traced, not thrown; when the parser gives no list, the property list attempt
    // still follows.
    if (!refusal.isNull())
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to load plugin file %1 as XML: %2").arg(path, refusal));
    return plugins;
}

std::optional<OVPluginFactory::PluginList> OVPluginFactory::initFromPlist(const QString &path)
{
    // The files are read one at a time; the plug-in is made after the lock, since making it
    // records its priority in the registry, which takes the registry's locks.
    QVariant contents;
    {
        std::lock_guard lock(plistLock());
        contents = zuno::platform::readPropertyList(path);
    }
    // Only a dictionary at the top level describes a plug-in; an array, a plain value or
    // unreadable contents give nothing.
    if (contents.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return initFromDict(contents.toMap());
}

std::optional<OVPluginFactory::PluginList> OVPluginFactory::initFromDict(const QVariantMap &dictionary)
{
    std::shared_ptr<OVPlugin> plugin = OVPlugin::initWithDictionary(dictionary);
    // A plug-in without a title is dropped, and the caller goes on to try the path as a bundle.
    if (!plugin || plugin->title().isEmpty())
        return std::nullopt;
    return PluginList{plugin};
}

std::optional<OVPluginFactory::PluginList> OVPluginFactory::initFromBundle(const QString &path)
{
    const QString library = bundleLibraryPath(path);
    if (library.isNull())
        return std::nullopt;
    QPluginLoader &loader = loadLibrary(library);
    const QString bundlePath = QFileInfo(path).canonicalFilePath();

    // Creation and the questions share one hop to the main thread; the answers come back by value.
    // For example, a plug-in that implements shouldDisplay and returns false, and
    // supportsBackgrounding and returns true, comes back with displays false and backgrounds true.
    const Made made = onMainThread([&] {
        Made answers;
        answers.plugin = OVPlugin::initWithBundle(OVBundle(bundlePath, principalClass(loader)));
        if (!answers.plugin)
            return answers;
        answers.displays =
            !answers.plugin->implements(OVPluginProtocol::ShouldDisplay) || answers.plugin->shouldDisplay();
        answers.backgrounds = !answers.displays &&
                              answers.plugin->implements(OVPluginProtocol::SupportsBackgrounding) &&
                              answers.plugin->supportsBackgrounding();
        return answers;
    });
    if (!made.plugin)
        return std::nullopt;
    // A hidden plug-in yields no list either way. Unless it supports backgrounding and the
    // services exist, nothing here keeps it and it is released on return.
    if (!made.displays) {
        if (AppServices *services = AppServices::instance(); services && made.backgrounds)
            services->addBackgroundedPlugin(made.plugin);
        return std::nullopt;
    }
    try {
        // A trial run whose values are thrown away: a plug-in that throws while giving its image,
        // title or subtitle is traced and left out. The closure returns true only because
        // onMainThread needs a value.
        onMainThread([&] {
            made.plugin->image();
            made.plugin->title();
            made.plugin->subtitle();
            return true;
        });
    } catch (...) {
        ZUNO_TRACE_ERROR(QStringLiteral("Plugin at %1 failed with \"%2\"")
                             .arg(path, exceptionText(std::current_exception())));
        return std::nullopt;
    }
    return PluginList{made.plugin};
}

// For a bundle "Foo.bundle" whose CFBundleExecutable is "Foo", the result is the resolved
// "Foo.bundle/Contents/Linux" folder plus "/Foo". A null string means the path is not a loadable
// bundle, which initFromBundle treats as no result and not as an error.
QString OVPluginFactory::bundleLibraryPath(const QString &bundlePath)
{
    const QString contents = bundlePath + QStringLiteral("/Contents/");
    const QVariant info = zuno::platform::readPropertyList(contents + QStringLiteral("Info.plist"));
    const QString executable = info.toMap().value(QStringLiteral("CFBundleExecutable")).toString();
    // A name, never a path that could lead out of the bundle.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable == QLatin1String("..") ||
        executable == QLatin1String("."))
        return QString();
    // canonicalFilePath resolves links and is empty for a folder that does not exist. The
    // executable's name is appended unresolved, so a link in that place reaches whyNotLoadable as
    // itself.
    const QString folder = QFileInfo(contents + QStringLiteral("Linux")).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    const QString library = folder + QLatin1Char('/') + executable;
    return zuno::platform::typeOfItem(library).isNull() ? QString() : library;
}

QString OVPluginFactory::whyNotLoadable(const QString &libraryPath)
{
    namespace RootsAlone = zuno::support::RootsAlone;
    std::optional<RootsAlone::UserFolder> user;
    const QString home = QFileInfo(zuno::platform::homeFolder()).canonicalFilePath();
    // The user's folder takes part only when both the user id and the resolved home are known. The
    // test is for the presence of an id, so an id of 0 counts too; otherwise the check runs with
    // no user folder.
    if (const std::optional<uint> uid = zuno::platform::uidForUserName(zuno::platform::currentUserName());
        uid && !home.isEmpty())
        user = RootsAlone::UserFolder{*uid, home};
    return RootsAlone::whyNotRootsAloneUpToTheTop(libraryPath, zuno::platform::NSFileTypeRegular, user);
}

} // namespace ovane
