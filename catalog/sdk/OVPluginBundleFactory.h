#pragma once
// What a native plug-in bundle offers Ovane: the header a bundle's author includes. A bundle
// is a folder "<Name>.ovplugin" holding "Contents/Info.plist" (CFBundleIdentifier,
// CFBundleExecutable), the shared library "Contents/Linux/<CFBundleExecutable>",
// "Contents/Resources/" and optionally "Contents/DeploymentInfo.plist" (its "priority").
//
// The library is a Qt plug-in whose root object implements OVPluginBundleFactory and carries
// "OvaneSdkVersion" in its metadata (ovane_add_plugin_bundle in CMake writes both):
//
//     class MyFactory : public QObject, public ovane::OVPluginBundleFactory {
//         Q_OBJECT
//         Q_PLUGIN_METADATA(IID OVPluginBundleFactory_iid FILE "ovane_bundle.json")
//         Q_INTERFACES(ovane::OVPluginBundleFactory)
//     public:
//         std::shared_ptr<ovane::OVPluginProtocol> create(const ovane::OVBundle &bundle) override
//         {
//             return ovane::makePlugin<MyPlugin>(bundle);
//         }
//     };
//
// Bundles run inside Ovane's process and link OvaneSDK alone. Ovane loads the library on a
// background thread and never unloads it; it asks the root object for create(), and the
// plug-in for shouldDisplay, supportsBackgrounding, rootAccessObject, image, title and
// subtitle, on the main thread, so a plug-in may make its widgets there. An exception thrown
// by any of them rejects the bundle (it is reported, never passed on).

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVBundle.h"
#include "catalog/sdk/OVPluginProtocol.h"

#include <QtPlugin>
#include <memory>

namespace ovane {

// The version of this interface that the metadata key "OvaneSdkVersion" names.
inline constexpr int OvaneSdkVersion = 1;

class OVPluginBundleFactory {
public:
    virtual ~OVPluginBundleFactory() = default;
    // A new instance of the bundle's plug-in, initialised with the bundle (its folder and
    // resources); nullptr when none can be made.
    virtual std::shared_ptr<OVPluginProtocol> create(const OVBundle &bundle) = 0;
};

} // namespace ovane

#define OVPluginBundleFactory_iid "com.zunosoftware.ovane.OVPluginBundleFactory/1.0"
Q_DECLARE_INTERFACE(ovane::OVPluginBundleFactory, OVPluginBundleFactory_iid)
