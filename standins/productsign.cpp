// Stand-in for the system's productsign: signs a flat package with an identity of the
// user's login keychain (IdentityStore.h). "[--timestamp=none] --sign <name> <in> <out>"
// copies every entry of the xar archive <in> unchanged into <out> and fills the signature
// slot with an RSA PKCS#1 v1.5 signature over the SHA-1 digest of the compressed table of
// contents, the identity's chain beside it. No timestamp service exists here, so
// "--timestamp=none" changes nothing. Errors: "productsign: error: ..." and status 1; the
// input is never written.

#include "packaging/format/XarReader.h"
#include "packaging/format/XarWriter.h"
#include "platform/IdentityStore.h"
#include "platform/PathMap.h"
#include "standins/StandInMessages.h"

#include <QFileInfo>
#include <cstdio>
#include <optional>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform;
using namespace zuno::platform::standin;

namespace {

const char *const kUsage =
    "productsign [--timestamp=none] --sign <identity name> <input package> <output package>";
const QString Keychain = QStringLiteral("~/Library/Keychains/login.keychain");

struct Request {
    QString name;
    QString input;
    QString output;
};

std::optional<Request> parse(QStringList args)
{
    if (!args.isEmpty() && args.first() == QLatin1String("--timestamp=none"))
        args.removeFirst();
    if (args.size() != 4 || args[0] != QLatin1String("--sign"))
        return std::nullopt;
    return Request{args[1], args[2], args[3]};
}

int error(const QString &text)
{
    std::fprintf(stderr, "productsign: error: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// The identity whose common name is name, else the only one whose common name holds it.
std::optional<SigningIdentity> findIdentity(const QList<SigningIdentity> &identities, const QString &name)
{
    QList<SigningIdentity> containing;
    for (const SigningIdentity &identity : identities) {
        if (identity.commonName() == name)
            return identity;
        if (identity.commonName().contains(name))
            containing.append(identity);
    }
    if (containing.size() == 1)
        return containing.first();
    return std::nullopt;
}

bool copyEntries(XarWriter &writer, XarHandle parent, const XarReader &reader, const QList<XarEntry> &entries,
                 ZUNOError *failure)
{
    for (const XarEntry &entry : entries) {
        const XarHandle copy = writer.addCopy(parent, reader, entry, failure);
        if (!copy || !copyEntries(writer, copy, reader, entry.children, failure))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const auto request = parse(arguments(argc, argv));
    if (!request)
        return usage(kUsage);
    const QString keychain = mapPath(Keychain);
    IdentityStore store(keychain);
    QString reason;
    std::optional<SigningIdentity> identity;
    if (store.open(&reason))
        identity = findIdentity(store.identities(), request->name);
    if (!identity || identity->rsaSize() == 0)
        return error(
            QStringLiteral("Could not find appropriate signing identity for \"%1\".").arg(request->name));
    if (QFileInfo(request->input).canonicalFilePath() == QFileInfo(request->output).absoluteFilePath())
        return error(QStringLiteral("The output package must not be the input package."));

    XarReader reader;
    ZUNOError failure;
    if (!reader.open(request->input, &failure))
        return error(
            QStringLiteral("Could not read %1: %2").arg(request->input, failure.localizedDescription()));
    std::printf("productsign: signing product with identity \"%s\" from keychain %s\n",
                identity->commonName().toLocal8Bit().constData(), keychain.toLocal8Bit().constData());
    XarWriter writer;
    if (!writer.open(request->output, &failure) ||
        !copyEntries(writer, XarHandle(), reader, reader.entries(), &failure))
        return error(failure.localizedDescription());
    const SigningIdentity signer = *identity;
    writer.setSignature(QStringLiteral("RSA"), signer.rsaSize(), signer.chain(),
                        [signer](const QByteArray &digest) { return signer.signSha1Digest(digest); });
    if (!writer.close(&failure))
        return error(
            QStringLiteral("Could not write %1: %2").arg(request->output, failure.localizedDescription()));
    std::printf("productsign: Wrote signed product archive to %s\n",
                request->output.toLocal8Bit().constData());
    return 0;
}
