#include "core/ZUNOSsh.h"

#include "core/ZUNOErrors.h"
#include "platform/HostNames.h"
#include "platform/Localized.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "platform/Trace.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h> // the flags that sftp_open() takes
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <utility>

namespace zuno::core {

namespace {

// What one read takes at most: a burst of output costs a few calls, not one per byte.
constexpr int kReadPieceSize = 16 * 1024;
// How long a read waits for output when nothing is waiting.
constexpr int kOutputWaitMs = 100;
constexpr int kUploadBlockSize = 1024;
constexpr int kDirectoryMode = 0755;
constexpr int kUploadMode = 0774;

const QString kPasswordLoginFailed =
    QStringLiteral("SSH failed to authenticate user '%@' via password: (%s)");

// format with each "%@" or "%s" replaced in turn by the next argument; a text put in is never
// read as a placeholder itself.
QString fillPlaceholders(const QString &format, const QStringList &arguments)
{
    QString text;
    qsizetype from = 0;
    qsizetype at = 0;
    for (const QString &argument : arguments) {
        while ((at = format.indexOf(QLatin1Char('%'), at)) >= 0 && at + 1 < format.size() &&
               format.at(at + 1) != QLatin1Char('@') && format.at(at + 1) != QLatin1Char('s'))
            ++at;
        if (at < 0 || at + 1 >= format.size())
            break;
        text += QStringView(format).mid(from, at - from);
        text += argument;
        at += 2;
        from = at;
    }
    text += QStringView(format).mid(from);
    return text;
}

// Stores the error when the caller asked for one; false in any case.
bool failed(ZUNOError *error, qint64 code, const QString &message)
{
    ZUNOErrors::buildError(error, code, ZUNOCoreSshObjectKey, message);
    return false;
}

// "<folder>/.<name>.<random>.<suffix>": a name beside remotePath, in its folder so that a
// rename moves the file in one step, that no other upload takes.
QString hiddenNameBeside(const QString &remotePath, const QString &suffix)
{
    const qsizetype slash = remotePath.lastIndexOf(QLatin1Char('/'));
    return remotePath.left(slash + 1) + QLatin1Char('.') + remotePath.mid(slash + 1) + QLatin1Char('.') +
           QString::number(QRandomGenerator::system()->generate64(), 36) + QLatin1Char('.') + suffix;
}

void appendUint32(QByteArray &bytes, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
}

void appendSftpString(QByteArray &bytes, const QByteArray &text)
{
    appendUint32(bytes, quint32(text.size()));
    bytes.append(text);
}

bool readFromChannel(ssh_channel channel, QByteArray &bytes, qsizetype size)
{
    bytes.resize(size);
    for (qsizetype done = 0; done < size;) {
        const int got = ssh_channel_read(channel, bytes.data() + done, uint32_t(size - done), 0);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Renames from over to with the server's posix-rename@openssh.com extension: rename(2), which
// replaces to in one step (a version 3 rename refuses an existing target). libssh 0.10 has no
// call for it, so the request goes out as the protocol writes it, on the session's channel,
// while no other request waits there for its answer, and its status is read back the same way.
// true when the server answered SSH_FX_OK; else false with the server's message, or with an
// empty one when no answer came.
bool posixRename(sftp_session sftp, const QByteArray &from, const QByteArray &to, QString *reason)
{
    const quint32 id = ++sftp->id_counter;
    QByteArray request(1, char(SSH_FXP_EXTENDED));
    appendUint32(request, id);
    appendSftpString(request, QByteArrayLiteral("posix-rename@openssh.com"));
    appendSftpString(request, from);
    appendSftpString(request, to);
    QByteArray packet;
    appendUint32(packet, quint32(request.size()));
    packet += request;
    QByteArray length;
    QByteArray answer;
    reason->clear();
    // A status is its type, id and code, then a message and its language.
    constexpr quint32 kLongestStatus = 64 * 1024;
    if (ssh_channel_write(sftp->channel, packet.constData(), uint32_t(packet.size())) != packet.size() ||
        !readFromChannel(sftp->channel, length, 4))
        return false;
    const quint32 size = qFromBigEndian<quint32>(length.constData());
    if (size < 9 || size > kLongestStatus || !readFromChannel(sftp->channel, answer, size) ||
        quint8(answer.at(0)) != SSH_FXP_STATUS || qFromBigEndian<quint32>(answer.constData() + 1) != id)
        return false;
    const quint32 status = qFromBigEndian<quint32>(answer.constData() + 5);
    if (status == SSH_FX_OK)
        return true;
    const quint32 messageSize = size >= 13 ? qFromBigEndian<quint32>(answer.constData() + 9) : 0;
    const bool told = messageSize > 0 && messageSize <= size - 13;
    *reason = told ? QString::fromUtf8(answer.constData() + 13, messageSize)
                   : QStringLiteral("status %1").arg(status);
    return false;
}

QString streamName(ZUNOSshStream stream)
{
    return stream == ZUNOSshStream::Stdout ? QStringLiteral("STDOUT") : QStringLiteral("STDERR");
}

// The longest text that must be kept between reads to find a token split across them.
qsizetype windowSize(const QStringList &tokens, const QString &shellExitToken)
{
    qsizetype longest = shellExitToken.size();
    for (const QString &token : tokens)
        longest = std::max(longest, token.size());
    return std::max<qsizetype>(longest - 1, 0);
}

// Whether token occurs in text so that it ends after the first `from` characters.
bool occursEndingAfter(const QString &text, const QString &token, qsizetype from)
{
    if (token.isEmpty())
        return false;
    return text.indexOf(token, std::max<qsizetype>(from - token.size() + 1, 0)) >= 0;
}

} // namespace

ZUNOSsh::ZUNOSsh() = default;

ZUNOSsh::~ZUNOSsh()
{
    logout();
}

QString ZUNOSsh::libraryVersion()
{
    return QStringLiteral("libssh-%1.%2.%3")
        .arg(LIBSSH_VERSION_MAJOR)
        .arg(LIBSSH_VERSION_MINOR)
        .arg(LIBSSH_VERSION_MICRO);
}

ssh_session ZUNOSsh::session()
{
    if (m_session)
        return m_session;
    m_session = ssh_new();
    if (!m_session)
        return nullptr;
    const int verbosity = SSH_LOG_NOLOG;
    ssh_options_set(m_session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    // Only the options set here apply: no ssh_config file of the user or the system.
    const bool processConfig = false;
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    const QByteArray sshFolder = QFile::encodeName(platform::mapPath(QStringLiteral("~/.ssh")));
    ssh_options_set(m_session, SSH_OPTIONS_SSH_DIR, sshFolder.constData());
    if (m_timeout != 0)
        setTimeout(m_timeout);
    return m_session;
}

void ZUNOSsh::setTimeout(int seconds)
{
    m_timeout = seconds;
    const long value = seconds;
    if (ssh_session s = session())
        ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &value);
}

bool ZUNOSsh::buildSshError(ZUNOError *error, int code, const QString &format, const QString &subject) const
{
    const QString libraryError = m_session ? QString::fromUtf8(ssh_get_error(m_session)) : QString();
    return failed(error, code, fillPlaceholders(format, {subject, libraryError}));
}

// Login ---------------------------------------------------------------------------------

QString ZUNOSsh::hostAddress() const
{
    if (m_host.isEmpty())
        return QString();
    return platform::firstAddress(m_host);
}

bool ZUNOSsh::connectToHostWithError(ZUNOError *error)
{
    ssh_session s = session();
    if (!s)
        return buildSshError(error, 1000, QStringLiteral("SSH failed to create session with host '%@' (%s)"),
                             m_host);
    const QString address = hostAddress();
    if (address.isNull())
        return buildSshError(error, 1000,
                             QStringLiteral("SSH failed to resolve host name for host '%@' (%s)"), m_host);
    // Protocol 1 is broken and the library has none: asking for it fails rather than
    // quietly speaking protocol 2.
    if (m_onlySshV1)
        return failed(error, 1000,
                      fillPlaceholders(QStringLiteral("SSH failed to start up session with host '%@' (%s)"),
                                       {m_host, QStringLiteral("SSH protocol 1 is not supported")}));
    ssh_options_set(s, SSH_OPTIONS_HOST, address.toUtf8().constData());
    ssh_options_set(s, SSH_OPTIONS_PORT, &m_port);
    if (ssh_connect(s) != SSH_OK)
        return buildSshError(error, 1000,
                             QStringLiteral("SSH failed to start up session with host '%@' (%s)"), m_host);
    return true;
}

namespace {

// libssh reads and writes the known hosts under the session's host option.
ssh_known_hosts_e knownHostKeyUnder(ssh_session s, const QString &host)
{
    ssh_options_set(s, SSH_OPTIONS_HOST, host.toUtf8().constData());
    return ssh_session_is_known_server(s);
}

bool recordHostKeyUnder(ssh_session s, const QString &host)
{
    ssh_options_set(s, SSH_OPTIONS_HOST, host.toUtf8().constData());
    return ssh_session_update_known_hosts(s) == SSH_OK;
}

bool isNewHostKey(ssh_known_hosts_e state)
{
    return state == SSH_KNOWN_HOSTS_UNKNOWN || state == SSH_KNOWN_HOSTS_NOT_FOUND;
}

} // namespace

bool ZUNOSsh::checkKnownHosts(const QString &host, ZUNOError *error)
{
    ssh_session s = session();
    // The key is checked under the name the caller gave and under the address connected to
    // (the session's host until now), as ssh's CheckHostIP does: a key pinned for the name
    // holds whatever address the name has today, and a pin of the address is not ignored
    // for a name seen first.
    char *connected = nullptr;
    ssh_options_get(s, SSH_OPTIONS_HOST, &connected);
    const QString address = QString::fromUtf8(connected);
    ssh_string_free_char(connected);
    const QString name = host.isEmpty() ? address : host;
    const ssh_known_hosts_e byName = knownHostKeyUnder(s, name);
    const ssh_known_hosts_e byAddress = name == address ? byName : knownHostKeyUnder(s, address);
    auto recordBoth = [&] {
        return recordHostKeyUnder(s, name) && (name == address || recordHostKeyUnder(s, address));
    };
    // A key new for the name but not the one pinned for its address is as suspect as a changed one.
    ssh_known_hosts_e state = byName;
    if (isNewHostKey(byName) && !isNewHostKey(byAddress) && byAddress != SSH_KNOWN_HOSTS_OK)
        state = byAddress;
    switch (state) {
    case SSH_KNOWN_HOSTS_OK:
        // The name vouches for the key; an address seen first is recorded beside it.
        if (!isNewHostKey(byAddress) || recordHostKeyUnder(s, address))
            return true;
        return buildSshError(error, 1001,
                             QStringLiteral("SSH failed to add new host name for server '%@' (%s)"), m_host);
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        if (recordBoth())
            return true;
        return buildSshError(error, 1001,
                             QStringLiteral("SSH failed to add new host name for server '%@' (%s)"), m_host);
    case SSH_KNOWN_HOSTS_CHANGED:
        if (m_overwriteChangedHostKey && recordBoth())
            return true;
        return buildSshError(
            error, 1001, QStringLiteral("Host key for server changed; possible security problem: '%@' (%s)"),
            m_host);
    case SSH_KNOWN_HOSTS_OTHER:
        // Only a key of another type is known: as suspect as a changed key.
        if (m_overwriteChangedHostKey && recordBoth())
            return true;
        return buildSshError(
            error, 1001,
            QStringLiteral("The host key for this server was not found but another type of key "
                           "exists; possible security problem: '%@' (%s)"),
            m_host);
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    return buildSshError(
        error, 1001,
        QStringLiteral("SSH encountered fatal error while looking up host key for server: '%@' (%s)"),
        m_host);
}

bool ZUNOSsh::loginWithHost(const QString &host, const QString &username, const QString &password,
                            ZUNOError *error)
{
    m_host = host;
    m_username = username;
    setPassword(password);
    if (!connectToHostWithError(error))
        return false;
    if (!checkKnownHosts(host, error)) {
        logout();
        return false;
    }
    ssh_options_set(m_session, SSH_OPTIONS_USER, username.toUtf8().constData());
    if (!authenticate(error))
        return false;
    m_loggedIn = true;
    return true;
}

bool ZUNOSsh::authenticate(ZUNOError *error)
{
    // The server names its login methods in its answer to a first attempt without any.
    if (ssh_userauth_none(m_session, nullptr) == SSH_AUTH_SUCCESS)
        return true;
    const platform::SecretBytes secret = m_password.withAppended('\0');
    if (!m_password.isEmpty() && acceptsPasswords()) {
        if (ssh_userauth_password(m_session, nullptr, secret.data()) == SSH_AUTH_SUCCESS)
            return true;
        return buildSshError(error, 1001, platform::localized(kPasswordLoginFailed), m_username);
    }
    if (!m_password.isEmpty() && acceptsKeyboardInteractive()) {
        // Every prompt of every round gets the password; PAM may send rounds without any.
        int result = ssh_userauth_kbdint(m_session, nullptr, nullptr);
        while (result == SSH_AUTH_INFO) {
            const int prompts = ssh_userauth_kbdint_getnprompts(m_session);
            for (int i = 0; i < prompts; ++i)
                ssh_userauth_kbdint_setanswer(m_session, unsigned(i), secret.data());
            result = ssh_userauth_kbdint(m_session, nullptr, nullptr);
        }
        if (result == SSH_AUTH_SUCCESS)
            return true;
        return buildSshError(error, 1001, kPasswordLoginFailed, m_username);
    }
    if (ssh_userauth_publickey_auto(m_session, nullptr, nullptr) == SSH_AUTH_SUCCESS)
        return true;
    return buildSshError(
        error, 1001, QStringLiteral("SSH failed to authenticate user '%@' via public key: (%s)"), m_username);
}

void ZUNOSsh::logout()
{
    m_loggedIn = false;
    m_password.wipe();
    if (m_sftpSession) {
        sftp_free(m_sftpSession);
        m_sftpSession = nullptr;
    }
    // Freeing the session frees its channels too.
    m_commandChannel = nullptr;
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
}

bool ZUNOSsh::acceptsAuthMethod(int mask)
{
    ssh_session s = session();
    return s && (ssh_userauth_list(s, nullptr) & mask) != 0;
}

bool ZUNOSsh::acceptsPasswords()
{
    return m_onlySshV1 || acceptsAuthMethod(SSH_AUTH_METHOD_PASSWORD);
}

bool ZUNOSsh::acceptsKeyboardInteractive()
{
    return acceptsAuthMethod(SSH_AUTH_METHOD_INTERACTIVE);
}

bool ZUNOSsh::acceptsPublicKey()
{
    return acceptsAuthMethod(SSH_AUTH_METHOD_PUBLICKEY);
}

// Commands ------------------------------------------------------------------------------

QString ZUNOSsh::runRemoteCommand(const QString &command, ZUNOError *error)
{
    return runRemoteCommand(command, false, false, error);
}

QString ZUNOSsh::runRemoteShell(const QString &command, ZUNOError *error)
{
    return runRemoteCommand(command, true, false, error);
}

QString ZUNOSsh::runRemoteTerminal(const QString &command, ZUNOError *error)
{
    return runRemoteCommand(command, true, true, error);
}

QString ZUNOSsh::runRemoteCommand(const QString &command, bool shell, bool pseudoTerminal, ZUNOError *error)
{
    if (m_commandChannel) {
        buildSshError(
            error, 1002,
            QStringLiteral("SSH attempted to execute a remote command when a command is already running "
                           "on remote host (threaded remote commands not yet supported): '%@' (%s)"),
            m_host);
        return QString();
    }
    m_output.clear();
    for (StreamState &state : m_streams) {
        state.decoder.reset();
        state.window.clear();
    }
    m_readFailed = false;
    if (executeCommand(command, shell, pseudoTerminal, error)) {
        while (m_commandChannel) {
            deliver(ZUNOSshStream::Stdout, readFromChannelStdErr(false));
            deliver(ZUNOSshStream::Stderr, readFromChannelStdErr(true));
            if (m_readFailed || channelEnded())
                break;
        }
        // A character left unfinished at the end is shown byte by byte rather than lost.
        deliver(ZUNOSshStream::Stdout, m_streams[0].decoder.finish());
        deliver(ZUNOSshStream::Stderr, m_streams[1].decoder.finish());
        exitRemoteShell();
    }
    closeChannel();
    // Said over any other failure: the caller must not take the text for the whole output.
    if (m_output.isCut())
        ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey, m_output.cutMessage(command));
    QString output = std::exchange(m_output.text(), QString());
    return output.isNull() ? QStringLiteral("") : output;
}

void ZUNOSsh::deliver(ZUNOSshStream stream, const QString &text)
{
    if (text.isEmpty())
        return;
    m_output.append(text);
    if (!m_delegate)
        return;
    if (stream == ZUNOSshStream::Stdout)
        m_delegate->sshReceivedStdout(*this, text);
    else
        m_delegate->sshReceivedStderr(*this, text);
}

bool ZUNOSsh::channelEnded() const
{
    return !m_commandChannel || ssh_channel_is_closed(m_commandChannel) ||
           ssh_channel_is_eof(m_commandChannel);
}

void ZUNOSsh::closeChannel()
{
    m_inCommandShell = false;
    m_inCommandTerminal = false;
    if (!m_commandChannel)
        return;
    ssh_channel_close(m_commandChannel);
    ssh_channel_free(m_commandChannel);
    m_commandChannel = nullptr;
}

bool ZUNOSsh::openSshChannelWithError(ZUNOError *error)
{
    if (m_commandChannel)
        return true;
    ssh_session s = session();
    ssh_channel channel = s ? ssh_channel_new(s) : nullptr;
    if (!channel)
        return buildSshError(error, 1002,
                             QStringLiteral("SSH failed to create new channel to remote host: '%@' (%s)"),
                             m_host);
    if (ssh_channel_open_session(channel) != SSH_OK) {
        ssh_channel_free(channel);
        return buildSshError(error, 1002,
                             QStringLiteral("SSH failed to open channel to remote host: '%@' (%s)"), m_host);
    }
    m_commandChannel = channel;
    return true;
}

bool ZUNOSsh::executeCommand(const QString &command, bool shell, bool pseudoTerminal, ZUNOError *error)
{
    m_inCommandShell = shell;
    m_inCommandTerminal = shell && pseudoTerminal;
    if (!openSshChannelWithError(error))
        return false;
    if (!shell) {
        if (ssh_channel_request_exec(m_commandChannel, command.toUtf8().constData()) == SSH_OK)
            return true;
        return buildSshError(error, 1002,
                             QStringLiteral("SSH failed to execute remote command on remote host: '%@' (%s)"),
                             m_host);
    }
    if (pseudoTerminal && ssh_channel_request_pty(m_commandChannel) != SSH_OK)
        return buildSshError(error, 1002, QStringLiteral("SSH failed to get pty from remote host: '%@' (%s)"),
                             m_host);
    if (ssh_channel_request_shell(m_commandChannel) != SSH_OK)
        return buildSshError(error, 1002,
                             QStringLiteral("SSH failed to get shell from remote host: '%@' (%s)"), m_host);
    return writeStdin(command + QLatin1Char('\n'), error);
}

QString ZUNOSsh::readFromChannelStdErr(bool stderrStream)
{
    const ZUNOSshStream stream = stderrStream ? ZUNOSshStream::Stderr : ZUNOSshStream::Stdout;
    StreamState &state = m_streams[stderrStream ? 1 : 0];
    QString text;
    QByteArray piece(kReadPieceSize, Qt::Uninitialized);
    bool readAny = false;
    while (m_commandChannel) {
        const int count =
            ssh_channel_read_nonblocking(m_commandChannel, piece.data(), kReadPieceSize, stderrStream);
        if (count == SSH_ERROR) {
            ZUNO_TRACE_ERROR(
                QStringLiteral("%1 read error on host %2: %3")
                    .arg(streamName(stream), m_host, QString::fromUtf8(ssh_get_error(m_session))));
            m_readFailed = true;
            break;
        }
        if (count <= 0) {
            // Nothing now (or the stream's end): wait for more only when this call found none.
            if (count == 0 && !readAny)
                waitForOutput();
            break;
        }
        readAny = true;
        text += decodePiece(state, QByteArray::fromRawData(piece.constData(), count));
        if (channelEnded())
            break;
    }
    if (!text.isEmpty())
        reportTokens(state, text, stream);
    return text;
}

QString ZUNOSsh::decodePiece(StreamState &state, const QByteArray &bytes)
{
    QByteArray withoutNuls = bytes;
    // NUL bytes carry no text; what follows them does.
    if (bytes.contains('\0'))
        withoutNuls.removeIf([](char byte) { return byte == '\0'; });
    const QString text = state.decoder.decode(withoutNuls);
    if (text.isEmpty() && !state.decoder.hasCarriedBytes())
        ZUNO_TRACE_ERROR(
            QStringLiteral("A %1 byte chunk of data could not be converted to a string").arg(bytes.size()));
    return text;
}

void ZUNOSsh::reportTokens(StreamState &state, const QString &text, ZUNOSshStream stream)
{
    // The window holds the end of the earlier text: a token counts when it ends in the new
    // text, so one split between reads is found and none is reported twice.
    const QString searched = state.window + text;
    const qsizetype earlier = state.window.size();
    state.window = searched.right(windowSize(m_tokens, m_shellExitToken));
    const QStringList tokens = m_tokens;
    for (const QString &token : tokens) {
        if (m_delegate && occursEndingAfter(searched, token, earlier))
            m_delegate->sshReceivedToken(*this, token, stream);
    }
    if (occursEndingAfter(searched, m_shellExitToken, earlier))
        exitRemoteShell();
}

void ZUNOSsh::waitForOutput()
{
    // Output on either stream, its end, or an error: nothing to wait for.
    if (ssh_channel_poll(m_commandChannel, 0) != 0 || ssh_channel_poll(m_commandChannel, 1) != 0)
        return;
    platform::waitForReadable(ssh_get_fd(m_session), kOutputWaitMs);
}

bool ZUNOSsh::writeStdin(const QString &text, ZUNOError *error)
{
    const QByteArray bytes = text.toUtf8();
    return writeStdinData(bytes.constData(), bytes.size(), error);
}

bool ZUNOSsh::writeStdinData(const char *bytes, qsizetype size, ZUNOError *error)
{
    const int written =
        m_commandChannel ? ssh_channel_write(m_commandChannel, bytes, uint32_t(size)) : SSH_ERROR;
    if (written == SSH_ERROR)
        return buildSshError(error, 1002, QStringLiteral("SSH failed to write to remote host: '%@' (%s)"),
                             m_host);
    if (written < size)
        ZUNO_TRACE_ERROR(
            QStringLiteral("SSH channel only wrote %1 bytes of %2-byte string").arg(written).arg(size));
    return true;
}

void ZUNOSsh::exitRemoteShell()
{
    if (m_inCommandTerminal) {
        writeStdin(QStringLiteral("\nexit\n"));
        m_inCommandTerminal = false;
    } else if (m_inCommandShell && m_commandChannel && !ssh_channel_is_eof(m_commandChannel)) {
        ssh_channel_send_eof(m_commandChannel);
        m_inCommandShell = false;
    }
}

void ZUNOSsh::sendEndOfInput()
{
    if (m_commandChannel)
        ssh_channel_send_eof(m_commandChannel);
}

// SFTP ----------------------------------------------------------------------------------

bool ZUNOSsh::connectSftpSessionWithError(ZUNOError *error)
{
    if (m_sftpSession)
        return true;
    ssh_session s = session();
    sftp_session sftp = s ? sftp_new(s) : nullptr;
    if (!sftp)
        return buildSshError(
            error, 1003, QStringLiteral("SSH failed to allocate SFTP session with host '%@' (%s)"), m_host);
    if (sftp_init(sftp) != SSH_OK) {
        sftp_free(sftp);
        return buildSshError(
            error, 1003, QStringLiteral("SSH failed to initialize SFTP session with host '%@' (%s)"), m_host);
    }
    m_sftpSession = sftp;
    return true;
}

bool ZUNOSsh::sftpFailure(ZUNOError *error, const QString &format, const QString &path) const
{
    return buildSshError(error, 1004, format, path);
}

bool ZUNOSsh::remoteFileExists(const QString &path, ZUNOError *error)
{
    if (!connectSftpSessionWithError(error))
        return false;
    sftp_attributes attributes = sftp_stat(m_sftpSession, path.toUtf8().constData());
    if (attributes) {
        sftp_attributes_free(attributes);
        return true;
    }
    if (sftp_get_error(m_sftpSession) == SSH_FX_NO_SUCH_FILE)
        return false;
    return sftpFailure(error, QStringLiteral("SFTP failed to access remote file '%@' (%s)"), path);
}

bool ZUNOSsh::createRemoteDirectory(const QString &path, ZUNOError *error)
{
    if (!connectSftpSessionWithError(error))
        return false;
    const QByteArray remotePath = path.toUtf8();
    if (sftp_mkdir(m_sftpSession, remotePath.constData(), kDirectoryMode) == 0)
        return true;
    // Version 3 of the protocol has no "already exists" answer: look at what is there.
    sftp_attributes attributes = sftp_stat(m_sftpSession, remotePath.constData());
    const bool isDirectory = attributes && attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    if (attributes)
        sftp_attributes_free(attributes);
    return isDirectory ||
           sftpFailure(error, QStringLiteral("SFTP failed to create remote directory '%@' (%s)"), path);
}

bool ZUNOSsh::deleteRemoteFile(const QString &path, ZUNOError *error)
{
    if (!connectSftpSessionWithError(error))
        return false;
    return sftp_unlink(m_sftpSession, path.toUtf8().constData()) == 0 ||
           sftpFailure(error, QStringLiteral("SFTP failed to delete remote file '%@' (%s)"), path);
}

bool ZUNOSsh::deleteRemoteDirectory(const QString &path, ZUNOError *error)
{
    if (!connectSftpSessionWithError(error))
        return false;
    return sftp_rmdir(m_sftpSession, path.toUtf8().constData()) == 0 ||
           sftpFailure(error, QStringLiteral("SFTP failed to delete remote directory '%@' (%s)"), path);
}

// The upload is written under a name of its own beside its target (its part) and renamed
// over the target only once the server has taken it whole: until then the target keeps what it
// held, and an upload cut short leaves it as it was.
bool ZUNOSsh::copyLocalFile(const QString &localPath, const QString &remotePath, ZUNOError *error)
{
    if (!connectSftpSessionWithError(error))
        return false;
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return failed(error, 1004,
                      QStringLiteral("SFTP Copy failed to open local file for reading: %1").arg(localPath));
    const QString part = hiddenNameBeside(remotePath, QStringLiteral("part"));
    sftp_file remote =
        sftp_open(m_sftpSession, part.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL, kUploadMode);
    if (!remote)
        return sftpFailure(error, QStringLiteral("SFTP Copy failed to open remote file for writing: %@ (%s)"),
                           remotePath);
    bool written = true;
    char block[kUploadBlockSize];
    qint64 count = 0;
    while (written && (count = local.read(block, sizeof block)) > 0) {
        for (qint64 done = 0; written && done < count;) {
            const ssize_t wrote = sftp_write(remote, block + done, size_t(count - done));
            written = wrote > 0;
            done += wrote;
        }
    }
    if (!written) {
        sftpFailure(error, QStringLiteral("SFTP failed while writing to remote file: %@ (%s)"), remotePath);
    } else if (count < 0) {
        // A local file that could not be read to its end was not copied whole.
        written = false;
        failed(error, 1004,
               QStringLiteral("SFTP Copy failed to read local file: %1 (%2)")
                   .arg(localPath, local.errorString()));
    }
    // The server's close answers whether its file system kept what it took, which one such as
    // NFS may say only then.
    if (sftp_close(remote) != SSH_NO_ERROR && written) {
        written = false;
        sftpFailure(error, QStringLiteral("SFTP failed while writing to remote file: %@ (%s)"), remotePath);
    }
    return (written && replaceRemoteFile(part, remotePath, error)) || uploadFailed(part, error);
}

bool ZUNOSsh::replaceRemoteFile(const QString &part, const QString &remotePath, ZUNOError *error)
{
    const QByteArray from = part.toUtf8();
    const QByteArray to = remotePath.toUtf8();
    const QString format = QStringLiteral("SFTP failed while writing to remote file: %@ (%s)");
    if (sftp_extension_supported(m_sftpSession, "posix-rename@openssh.com", "1")) {
        QString reason;
        if (posixRename(m_sftpSession, from, to, &reason))
            return true;
        return reason.isEmpty() ? sftpFailure(error, format, remotePath)
                                : failed(error, 1004, fillPlaceholders(format, {remotePath, reason}));
    }
    // Without the extension a rename refuses an existing target (version 3 of the protocol): the
    // earlier copy moves aside first, and comes back when the upload cannot take its place.
    if (sftp_rename(m_sftpSession, from.constData(), to.constData()) == 0)
        return true;
    const QByteArray aside = hiddenNameBeside(remotePath, QStringLiteral("old")).toUtf8();
    if (sftp_rename(m_sftpSession, to.constData(), aside.constData()) != 0)
        return sftpFailure(error, format, remotePath);
    if (sftp_rename(m_sftpSession, from.constData(), to.constData()) == 0) {
        sftp_unlink(m_sftpSession, aside.constData());
        return true;
    }
    sftpFailure(error, format, remotePath);
    sftp_rename(m_sftpSession, aside.constData(), to.constData());
    return false;
}

bool ZUNOSsh::uploadFailed(const QString &part, ZUNOError *error)
{
    // What the server took of an upload that failed goes. A connection that dropped takes the
    // removal with it: the error says where the part stays.
    if (sftp_unlink(m_sftpSession, part.toUtf8().constData()) == 0 || !error)
        return false;
    return failed(error, error->code(),
                  error->localizedDescription() +
                      QStringLiteral("; what was sent stays on the server as %1").arg(part));
}

bool ZUNOSsh::copyRemoteFile(const QString &, const QString &, ZUNOError *error)
{
    return failed(error, 0, QStringLiteral("SFTP copy remote file to local file is not yet implemented."));
}

} // namespace zuno::core
