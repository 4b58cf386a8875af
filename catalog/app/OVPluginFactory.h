#pragma once
// Turns a plug-in file into plug-ins. A file is tried as an XML plug-in file (any number of
// web plug-ins), then as a property list (one web plug-in), then as a native bundle
// (<Name>.ovplugin, catalog/sdk/OVPluginBundleFactory.h). Each operation gives a new list
// that the caller owns, or nothing.
//
// Threads: any thread, several paths at once (the registry's loaders); property lists are
// read one at a time. A bundle's library is loaded on the calling thread, and everything
// asked of its code (its root object, the plug-in's create, display questions, image, title
// and subtitle) runs on the main thread, which must be free to serve it.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace ovane {

class OVPluginProtocol;

class OVPluginFactory {
public:
    using PluginList = QList<std::shared_ptr<OVPluginProtocol>>;

    OVPluginFactory() = delete;

    // The plug-ins of the file or bundle at path. What fails as XML or as a property list
    // (a document type declaration, an exception such as a priority without an id) is traced
    // "Unable to load plugin file %1 as XML: %2"; a bundle that cannot be loaded "... as a
    // bundle: %2". A path that holds none of the three kinds gives nothing, quietly.
    static std::optional<PluginList> initFromFile(const QString &path);
    // The plug-ins of an XML plug-in file; nothing when it yields none. A file that declares
    // a document type (other than a property list's) gives none and is traced "Unable to load
    // plugin file %1 as XML: %2" with the refusal.
    static std::optional<PluginList> initFromXML(const QString &path);
    // initFromDict of the property-list dictionary at path; nothing for any other file.
    static std::optional<PluginList> initFromPlist(const QString &path);
    // The web plug-in of a plug-in file's dictionary; nothing when none is made or its title
    // is missing or empty. Throws what the plug-in model throws.
    static std::optional<PluginList> initFromDict(const QVariantMap &dictionary);
    // The plug-in of the native bundle at path; nothing when the path holds no bundle, when
    // its plug-in does not display (one that supports backgrounding goes to the
    // application's background list) or when it fails to give its image, title or subtitle
    // (traced "Plugin at %1 failed with \"%2\""). Throws, with the reason, for a bundle that
    // may not or cannot be loaded, and what its code throws.
    static std::optional<PluginList> initFromBundle(const QString &path);

    // The bundle's library, "Contents/Linux/<CFBundleExecutable>"; a null string when path
    // holds no bundle (no "Contents/Info.plist" naming a plain file name, or no library).
    static QString bundleLibraryPath(const QString &bundlePath);
    // Why the bundle's library may not run in this process: the library must be a regular
    // file, and it and every folder above it up to "/" root's alone; inside the user's home
    // folder the user may own them too. A null string when it may run.
    static QString whyNotLoadable(const QString &libraryPath);
};

} // namespace ovane
