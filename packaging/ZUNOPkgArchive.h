#pragma once
// A bundle package: a folder "<name>.pkg" whose "Contents" holds the property list, the
// payload packed by ditto ("Archive.pax.gz"), its bill of materials ("Archive.bom") and the
// resources (localizations, install scripts, "package_version"), beside "PkgInfo".
//
// archiveFile() is the package folder, contentRootPath() the payload folder as it is to be
// installed below "/". A build reads infoPlistPath(), localizationsPath() and scriptsPath();
// an extraction fills them. Each hook stops at its first failed file operation, leaves what
// it wrote so far, takes the file manager's error as lastError() and logs a line.

#include "packaging/ZUNOBasePkgArchive.h"

namespace zuno::packaging {

class ZUNOPkgArchive : public ZUNOBasePkgArchive {
public:
    explicit ZUNOPkgArchive(const QString &archiveFile = QString());

    bool buildFileStructure() override;
    bool buildPackageMetadata() override;
    bool buildCompressedArchive() override;
    bool buildBillOfMaterials() override;
    bool buildLocalizations() override;
    bool buildScripts() override;
    bool extractMetadataFiles() override;

    // The folder of ".lproj" folders.
    QString localizationsPath() const { return m_localizationsPath; }
    void setLocalizationsPath(const QString &path) { m_localizationsPath = path; }

private:
    QString contentsPath(const QString &relative) const;
    // Writes text at relative below "Contents" and makes it readable by group and others; the
    // lines are logged on failure (failureDetail as the second value when not null).
    bool writeReadableFile(const QString &relative, const QString &text, const QString &failureLine,
                           const QString &failureDetail, const QString &permissionsLine);
    // Copies the "*.lproj" items of "Contents/Resources" into localizationsPath(); none to
    // copy is success.
    bool extractLocalizations();
    // The contents of folder into "Contents/Resources"; an unset folder is the file
    // manager's blank-path failure.
    bool copyContentsToResources(const QString &folder, const QString &failureLine);
    // Takes the file manager's error as lastError() and logs line with its description as
    // the first value and detail, when not null, as the second; false.
    bool failWithManagerError(const QString &line, const QString &detail = QString());

    QString m_localizationsPath;
};

} // namespace zuno::packaging
