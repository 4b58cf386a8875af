#pragma once
// A loaded plug-in bundle as the plug-in model sees it: its folder and its principal class.
// The bundle loader (plug-in files) fills it from the bundle's library; tests fill it with a
// stub class.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ovane {

class OVBundle;
class OVPluginProtocol;

// The class a bundle names as its plug-in.
struct OVPrincipalClass {
    QString name;
    // Whether the class declares OVPluginProtocol; one that does not is still used, with a
    // warning in the application log.
    bool conformsToProtocol = true;
    // A new instance initialised with the bundle; nullptr when it cannot be made.
    std::function<std::shared_ptr<OVPluginProtocol>(const OVBundle &)> initWithBundle;
};

class OVBundle {
public:
    explicit OVBundle(const QString &bundlePath, std::optional<OVPrincipalClass> principalClass = {});

    QString bundlePath() const { return m_bundlePath; }
    // "Contents" and "Contents/Resources" in the bundle.
    QString contentsPath() const;
    QString resourcePath() const;
    // nullptr for a bundle without a principal class.
    const OVPrincipalClass *principalClass() const { return m_principalClass ? &*m_principalClass : nullptr; }

private:
    QString m_bundlePath;
    std::optional<OVPrincipalClass> m_principalClass;
};

} // namespace ovane
