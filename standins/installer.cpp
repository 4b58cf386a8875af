// Stand-in for the system's installer: "-pkg <package> -target <folder> [-verboseR |
// -verbose]" installs the payloads of a bundle or flat package below an existing folder.
// It never runs package code: no scripts, no Distribution scripts, no installation or
// volume checks; a product archive's Distribution is read for its title and the order of
// its components only.
//
// Started as root it opens the package first and then takes the identity of the target's
// owner, so that nothing lands as root in a folder that a user owns. Payloads are cpio or
// pax archives (gzip, bzip2, xz or pbzx), decoded as they are read and written through the
// format library's secure writer: no entry lands outside its folder, and a payload's files
// may take no more than the space free below the target.
//
// Output, on standard output: the package's name, the base path, progress lines
// "installer:%<percent>", then "installer: The install was successful." with status 0, or
// "installer: The install failed (<reason>)" with status 1.

#include "packaging/format/CpioPayload.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarReader.h"
#include "platform/PropertyList.h"
#include "standins/PackageDocuments.h"
#include "standins/Pbzx.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

namespace {

// One payload and the folder below the target that it goes into. open gives its bytes as a
// stream (null with the reason when it cannot).
struct Payload {
    QString name;
    QString location;
    std::function<PayloadSource(QString *reason)> open;
};

void say(const QString &line)
{
    std::printf("installer: %s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int installFailed(const QString &reason)
{
    say(QStringLiteral("The install failed (%1)").arg(reason));
    return 1;
}

// --- Reading the package -------------------------------------------------------------------

const XarEntry *childNamed(const QList<XarEntry> &entries, const QString &name)
{
    for (const XarEntry &entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

class Package {
public:
    // Opens what the install reads; the reads themselves may come after the rights are dropped.
    bool open(const QString &path, QString *reason)
    {
        m_title = QFileInfo(path).fileName();
        return QFileInfo(path).isDir() ? openBundle(path, reason) : openFlat(path, reason);
    }
    QString title() const { return m_title; }
    const QList<Payload> &payloads() const { return m_payloads; }

private:
    bool openBundle(const QString &path, QString *reason)
    {
        m_archive = std::make_unique<QFile>(path + QStringLiteral("/Contents/Archive.pax.gz"));
        if (!m_archive->open(QIODevice::ReadOnly)) {
            *reason = QStringLiteral("cannot read %1").arg(m_archive->fileName());
            return false;
        }
        QString location = QStringLiteral("/");
        const QVariantMap info =
            platform::readPropertyList(path + QStringLiteral("/Contents/Info.plist")).toMap();
        if (info.contains(QStringLiteral("IFPkgFlagDefaultLocation")))
            location = info.value(QStringLiteral("IFPkgFlagDefaultLocation")).toString();
        QFile *archive = m_archive.get();
        m_payloads << Payload{archive->fileName(), location, [archive](QString *) -> PayloadSource {
                                  return [archive](char *buffer, qint64 max, ZUNOError *error) {
                                      const qint64 got = archive->read(buffer, max);
                                      if (got < 0)
                                          formatError(error, PackageFormatFileError,
                                                      archive->fileName() + QStringLiteral(": ") +
                                                          archive->errorString());
                                      return got;
                                  };
                              }};
        return true;
    }

    bool openFlat(const QString &path, QString *reason)
    {
        ZUNOError error;
        if (!m_reader.open(path, &error) || !m_reader.verifyTocDigest(&error)) {
            *reason = error.localizedDescription();
            return false;
        }
        const QList<XarEntry> &top = m_reader.entries();
        if (childNamed(top, QStringLiteral("PackageInfo")) || childNamed(top, QStringLiteral("Payload")))
            return addComponent(QString(), top, reason);
        QStringList order;
        const XarEntry *distribution = childNamed(top, QStringLiteral("Distribution"));
        QByteArray text;
        if (distribution && (!description(*distribution, &text, reason) ||
                             !readDistribution(text, &m_titleFromDistribution, &order, reason)))
            return false;
        if (!m_titleFromDistribution.isEmpty())
            m_title = m_titleFromDistribution;
        for (const XarEntry &entry : top) {
            if (entry.name.endsWith(QLatin1String(".pkg")) && !order.contains(entry.name))
                order << entry.name;
        }
        bool found = false;
        for (const QString &name : std::as_const(order)) {
            const XarEntry *component = childNamed(top, name);
            if (!component || component->type != QLatin1String("directory"))
                continue;
            found = true;
            if (!addComponent(name, component->children, reason))
                return false;
        }
        if (!found)
            *reason = QStringLiteral("%1 holds no component package").arg(QFileInfo(path).fileName());
        return found;
    }

    bool addComponent(const QString &name, const QList<XarEntry> &entries, QString *reason)
    {
        const XarEntry *payload = childNamed(entries, QStringLiteral("Payload"));
        if (!payload)
            return true;
        // Without its PackageInfo a payload has no known place: refused, never skipped as if
        // it had been installed.
        const XarEntry *info = childNamed(entries, QStringLiteral("PackageInfo"));
        if (!info) {
            *reason = QStringLiteral("%1 has a Payload but no PackageInfo")
                          .arg(name.isEmpty() ? QStringLiteral("the package") : name);
            return false;
        }
        QByteArray text;
        QString location;
        if (!description(*info, &text, reason) || !installLocation(text, &location, reason) ||
            !checkPayload(*payload, reason))
            return false;
        if (location.isEmpty())
            location = QStringLiteral("/");
        const XarReader *reader = &m_reader;
        m_payloads << Payload{name.isEmpty() ? payload->name : name + QStringLiteral("/Payload"), location,
                              [reader, payload](QString *why) -> PayloadSource {
                                  ZUNOError error;
                                  std::shared_ptr<XarDataStream> stream =
                                      reader->dataStream(*payload, &error);
                                  if (!stream) {
                                      *why = error.localizedDescription();
                                      return {};
                                  }
                                  return [stream](char *buffer, qint64 max, ZUNOError *error) {
                                      return stream->read(buffer, max, error);
                                  };
                              }};
        return true;
    }

    // A Distribution or PackageInfo, read whole once its size and checksums are checked.
    bool description(const XarEntry &entry, QByteArray *text, QString *reason) const
    {
        if (entry.data && entry.data->size > kMaxDescriptionSize) {
            *reason = QStringLiteral("%1 is larger than %2 bytes").arg(entry.path).arg(kMaxDescriptionSize);
            return false;
        }
        ZUNOError error;
        if (m_reader.verifyEntry(entry, &error)) {
            *text = m_reader.data(entry, &error);
            if (error.isNull())
                return true;
        }
        *reason = error.localizedDescription();
        return false;
    }

    // A payload installs only with both its checksums, and only when they match: read once
    // here, before anything is written, and again as it is installed.
    bool checkPayload(const XarEntry &payload, QString *reason) const
    {
        if (!payload.data || payload.data->archivedChecksum.isEmpty() ||
            payload.data->extractedChecksum.isEmpty()) {
            *reason = QStringLiteral("%1 has no checksum").arg(payload.path);
            return false;
        }
        ZUNOError error;
        if (m_reader.verifyEntry(payload, &error))
            return true;
        *reason = error.localizedDescription();
        return false;
    }

    // Package descriptions are a few kilobytes; none is read whole beyond this.
    static constexpr quint64 kMaxDescriptionSize = 16 << 20;

    QString m_title;
    QString m_titleFromDistribution;
    std::unique_ptr<QFile> m_archive;
    XarReader m_reader;
    QList<Payload> m_payloads;
};

// --- The target ----------------------------------------------------------------------------

bool checkTarget(const QString &target, struct stat *status, QString *reason)
{
    if (::lstat(QFile::encodeName(target).constData(), status) != 0 || !S_ISDIR(status->st_mode)) {
        *reason = QStringLiteral("%1 is not a folder").arg(target);
        return false;
    }
    return true;
}

bool dropToOwner(const struct stat &target, QString *reason)
{
    if (::geteuid() != 0 || target.st_uid == 0)
        return true;
    const passwd *owner = ::getpwuid(target.st_uid);
    const gid_t group = owner ? owner->pw_gid : target.st_gid;
    if (::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(target.st_uid) == 0)
        return true;
    *reason = QStringLiteral("cannot take the identity of the target's owner");
    return false;
}

// Makes target + location one folder at a time; a component that is "..", a link or no
// folder fails, so the folder made always lies below the target.
bool makeFolderBelow(const QString &target, const QString &location, QString *folder, QString *reason)
{
    *folder = target;
    for (const QString &name : location.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("..") || name == QLatin1String(".")) {
            *reason = QStringLiteral("install location %1 leaves the target").arg(location);
            return false;
        }
        *folder += QLatin1Char('/') + name;
        struct stat status {};
        const QByteArray path = QFile::encodeName(*folder);
        if (::lstat(path.constData(), &status) == 0 ? !S_ISDIR(status.st_mode)
                                                    : ::mkdir(path.constData(), 0755) != 0) {
            *reason = QStringLiteral("cannot make the folder %1").arg(*folder);
            return false;
        }
    }
    return true;
}

// A stream's first bytes, read to tell its form, and then the whole stream again.
class PeekedSource {
public:
    PeekedSource(const PayloadSource &source, qsizetype size) : m_source(source)
    {
        char buffer[16];
        while (!m_failed && m_head.size() < size) {
            const qint64 got = m_source(buffer, qMin<qint64>(size - m_head.size(), sizeof buffer), &m_error);
            m_failed = got < 0;
            if (got <= 0)
                break;
            m_head.append(buffer, qsizetype(got));
        }
    }

    QByteArray head() const { return m_head; }

    qint64 read(char *buffer, qint64 max, ZUNOError *error)
    {
        if (m_failed) {
            setError(error, m_error);
            return -1;
        }
        if (m_at == m_head.size())
            return m_source(buffer, max, error);
        const qint64 given = qMin<qint64>(max, m_head.size() - m_at);
        memcpy(buffer, m_head.constData() + m_at, size_t(given));
        m_at += given;
        return given;
    }

private:
    const PayloadSource &m_source;
    QByteArray m_head;
    qsizetype m_at = 0;
    bool m_failed = false;
    ZUNOError m_error;
};

// What may still be written below folder: the bound on a package's files.
quint64 freeSpace(const QString &folder)
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return 0;
    return quint64(status.f_bavail) * quint64(status.f_frsize);
}

// Streams the payload into its folder: nothing of it is held whole, and its files may take at
// most the space that is free there.
bool install(const Payload &payload, const QString &target, QString *reason)
{
    QString folder;
    if (!makeFolderBelow(target, payload.location, &folder, reason))
        return false;
    const PayloadSource source = payload.open(reason);
    if (!source)
        return false;
    PeekedSource peeked(source, PbzxMagic.size());
    const PayloadSource whole = [&peeked](char *buffer, qint64 max, ZUNOError *error) {
        return peeked.read(buffer, max, error);
    };
    PbzxReader pbzx(whole);
    const PayloadSource decoded = [&pbzx](char *buffer, qint64 max, ZUNOError *error) {
        return pbzx.read(buffer, max, error);
    };
    ZUNOError error;
    if (CpioPayload::extractStream(peeked.head() == PbzxMagic ? decoded : whole, payload.name, folder,
                                   freeSpace(folder), &error))
        return true;
    *reason = error.localizedDescription();
    return false;
}

struct Options {
    QString package;
    QString target;
};

bool parse(const QStringList &args, Options *options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-verboseR") || arg == QLatin1String("-verbose"))
            continue;
        if (i + 1 >= args.size())
            return false;
        if (arg == QLatin1String("-pkg"))
            options->package = args[++i];
        else if (arg == QLatin1String("-target"))
            options->target = args[++i];
        else
            return false;
    }
    return !options->package.isEmpty() && !options->target.isEmpty();
}

void progress(double percent)
{
    std::printf("installer:%%%.6f\n", percent);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(arguments(argc, argv), &options))
        return installFailed(QStringLiteral("usage"));
    struct stat target {};
    Package package;
    QString reason;
    if (!checkTarget(options.target, &target, &reason) || !package.open(options.package, &reason) ||
        !dropToOwner(target, &reason))
        return installFailed(reason);
    say(QStringLiteral("Package name is %1").arg(package.title()));
    say(QStringLiteral("Installing at base path %1").arg(options.target));
    const QString base = QDir::cleanPath(options.target);
    const QList<Payload> &payloads = package.payloads();
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        progress(100.0 * double(i) / double(payloads.size()));
        if (!install(payloads[i], base, &reason))
            return installFailed(reason);
    }
    progress(100.0);
    say(QStringLiteral("The install was successful."));
    return 0;
}
