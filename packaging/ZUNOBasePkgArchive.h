#pragma once
// The pipeline that bundle and flat packages share. A build runs seven hooks with fixed
// progress ranges; an extraction installs the package into a temporary disk image (with
// its install scripts switched off) and copies what was installed into contentRootPath(),
// then keeps the package's resources. The package kinds override the hooks; the shared
// tool runs (ditto, mkbom, the scripts' copy, the install) are here.
//
// Every file operation runs through mgr(), an administrator file manager, under the user
// name and password that the host sets on it; so do the privileged tools. Synchronous on the
// calling thread, as every archive (see ZUNOArchive).
//
// Build:   0-10 "Creating package..." buildFileStructure, 10-20 "Building PKG metadata..."
//          buildPackageMetadata, 20-30 "Creating Archive..." buildCompressedArchive (success
//          empties the error), 30-55 "Creating Bill of Materials..." buildBillOfMaterials,
//          55-80 "Copying Localizations..." buildLocalizations, 80-90 "Copying scripts..."
//          buildScripts, then buildFinalize unreported; the first failure stops the run.
//          Always 100 "Completing package creation..." and the end callback.
// Extract: 0 "Creating temporary disk image...", the image's own reports, 0 "Mounting
//          temporary disk image...", 30 "Installing package to temporary disk image...",
//          50 "Creating source from disk image...", 85 "Cleaning up source...", the image's
//          unmount, 75 "Preserving package resources..." extractMetadataFiles; always 100
//          "Completing package extraction..." and the end callback.

#include "core/ZUNOAdminFileManager.h"
#include "packaging/ZUNOArchive.h"

#include <memory>

namespace zuno::packaging {

class ZUNODmgArchive;

class ZUNOBasePkgArchive : public ZUNOArchive {
public:
    explicit ZUNOBasePkgArchive(const QString &archiveFile = QString());

    // The archive for an existing package: a bundle package for a folder, a flat package
    // for anything else; nullptr when nothing is at path.
    static std::unique_ptr<ZUNOBasePkgArchive> archiveForPkgFile(const QString &path);

    bool build() override;
    bool extract() override;

    // --- Hooks of the package kinds; the base versions do nothing and succeed -----------
    virtual bool buildFileStructure();
    virtual bool buildPackageMetadata();
    virtual bool buildCompressedArchive();
    virtual bool buildBillOfMaterials();
    virtual bool buildLocalizations();
    virtual bool buildScripts();
    virtual bool buildFinalize();
    virtual bool extractMetadataFiles();
    // The package to install for the extraction. The base (a bundle package) switches the
    // install scripts of archiveFile()'s "Contents/Resources" off and answers archiveFile().
    virtual QString disableInstallScripts();
    // Switches them on again; true when all of them could be.
    virtual bool reenableInstallScripts();

    // --- Tool runs the kinds share ------------------------------------------------------
    // "ditto -xz <archive> <folder>" as the user; success when it ran without error.
    bool extractWithDitto(const QString &archive, const QString &folder);
    // "ditto -cz <folder> <archive>" as root; success when it ran without error and left a
    // non-empty archive (a privileged run cannot tell its exit status).
    bool createDittoArchive(const QString &archive, const QString &folder);
    // "mkbom <folder> <bom>" as root; success as for createDittoArchive().
    bool createBomFile(const QString &bom, const QString &folder);
    // Copies folder's "pre*", "post*" and "*Check" items into scriptsPath(); a pattern that
    // matches nothing counts as copied.
    bool extractScriptsFrom(const QString &folder);
    // Copies folder's "*.lproj" items into destination, made when missing; none to copy
    // counts as copied.
    bool copyLocalizationFolders(const QString &folder, const QString &destination);

    // --- Steps of the pipelines ---------------------------------------------------------
    // Kilobytes for the temporary image: ((size of archiveFile() in bytes >> 10) + 1) × 8.
    quint64 calculateEstimatedDecompressedSize() const;
    bool mountInstallDmg(ZUNODmgArchive &image);
    // Creates the empty image "ZUNO Temp Archive" of that size and mounts it.
    bool mountInstallDmg(ZUNODmgArchive &image, quint64 kilobytes);
    // "installer -pkg <package> -target <volume> -verboseR" as root.
    bool installPackageToDmg(ZUNODmgArchive &image);
    // Copies the image volume's contents into contentRootPath().
    bool copySourceFilesFromDmg(ZUNODmgArchive &image);
    bool extractPayload();
    bool extractMetadata();
    // Build steps 1-2, 3-4 and 5-6.
    bool buildPackageStructure();
    bool buildArchive();
    bool buildResources();
    // Renames archiveFile()/Contents/Resources/<name> to "<name>.disabled" and back; a
    // missing script is no failure.
    bool disableScript(const QString &name);
    bool enableScript(const QString &name);

    core::ZUNOAdminFileManager &mgr() { return m_mgr; }
    QString infoPlistPath() const { return m_infoPlistPath; }
    void setInfoPlistPath(const QString &path) { m_infoPlistPath = path; }
    QString scriptsPath() const { return m_scriptsPath; }
    void setScriptsPath(const QString &path) { m_scriptsPath = path; }

private:
    // One try of the extraction's install: mount, install, copy.
    bool installAttempt(ZUNODmgArchive &image, quint64 kilobytes);
    // After a failed install or copy: the image file goes, the image is unmounted.
    void discardImage(ZUNODmgArchive &image);
    // The end of a privileged ditto or mkbom run: a failure unless it ran without error
    // and product is a non-empty file; the error (the run's, or one naming product) into
    // lastError().
    bool producedFile(const QString &product, const QString &output, const ZUNOError &runError);
    // Sets the failure's description and logs line.
    void fail(const QString &description, const QString &line);

    core::ZUNOAdminFileManager m_mgr;
    QString m_infoPlistPath;
    QString m_scriptsPath;
};

} // namespace zuno::packaging
