#pragma once
// The "Distribution" text of a flat package: made from the main component's description,
// the package's title and its optional pre- and post-flight components, every filled-in
// value escaped for XML.

#include "packaging/ZUNOFlatPkgInfoXml.h"

#include <QString>
#include <memory>

namespace zuno::packaging {

class ZUNOFlatPkgDistributionXml {
public:
    // The description is shared with its other owners; a null one reads as a new default
    // description.
    explicit ZUNOFlatPkgDistributionXml(std::shared_ptr<ZUNOFlatPkgInfoXml> packageInfo);

    std::shared_ptr<ZUNOFlatPkgInfoXml> packageInfo() const { return m_packageInfo; }
    void setPackageInfo(std::shared_ptr<ZUNOFlatPkgInfoXml> value) { m_packageInfo = std::move(value); }
    // Null gives the title "Software Package"; an empty title stays empty.
    QString title() const { return m_title; }
    void setTitle(const QString &value) { m_title = value; }
    // Only whether they are set (not null) matters.
    QString preflightScript() const { return m_preflightScript; }
    void setPreflightScript(const QString &value) { m_preflightScript = value; }
    QString postflightScript() const { return m_postflightScript; }
    void setPostflightScript(const QString &value) { m_postflightScript = value; }

    // The "Distribution" text, made anew on every call.
    QString xml() const;

private:
    std::shared_ptr<ZUNOFlatPkgInfoXml> m_packageInfo;
    QString m_title;
    QString m_preflightScript;
    QString m_postflightScript;
};

} // namespace zuno::packaging
