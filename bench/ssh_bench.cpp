// Bytes per second (wall clock) of a remote command's output (8 MiB of text) read through
// ZUNOSsh::runRemoteCommand with a counting delegate and one registered token, against plain
// libssh reading the same command with blocking 64 KiB reads on the same logged-in session.
// Goal: at least 0.5 of the baseline; the ratio is printed after the run. The server is the
// test kit's sshd, which needs root: without it the program says so and runs nothing.

#include "bench/RateReporter.h"
#include "core/ZUNOSsh.h"
#include "testing/SshServer.h"
#include "testing/TempRoot.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libssh/libssh.h>
#include <unistd.h>
#include <vector>

namespace {

using zuno::core::ZUNOSsh;
using zuno::core::ZUNOSshStream;

const char *const kCommand = "yes 0123456789abcdef | head -c 8388608";
constexpr qint64 kOutputBytes = 8388608;

class Counter : public zuno::core::ZUNOSshDelegate {
public:
    void sshReceivedStdout(ZUNOSsh &, const QString &text) override { characters += text.size(); }
    void sshReceivedStderr(ZUNOSsh &, const QString &text) override { characters += text.size(); }
    void sshReceivedToken(ZUNOSsh &, const QString &, ZUNOSshStream) override { ++tokens; }

    qint64 characters = 0;
    int tokens = 0;
};

ZUNOSsh *g_ssh = nullptr;

void BM_PlainLibssh(benchmark::State &state)
{
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        ssh_channel channel = ssh_channel_new(g_ssh->session());
        if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
            ssh_channel_request_exec(channel, kCommand) != SSH_OK) {
            state.SkipWithError("the command did not start");
            break;
        }
        qint64 total = 0;
        for (int read; (read = ssh_channel_read(channel, buffer.data(), uint32_t(buffer.size()), 0)) > 0;)
            total += read;
        ssh_channel_close(channel);
        ssh_channel_free(channel);
        if (total != kOutputBytes) {
            state.SkipWithError("the output was cut short");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kOutputBytes);
}

void BM_ZUNOSsh(benchmark::State &state)
{
    Counter counter;
    g_ssh->setDelegate(&counter);
    g_ssh->setTokens({QStringLiteral("SudoPassword:0123456789abcdef")});
    for (auto _ : state) {
        if (g_ssh->runRemoteCommand(QString::fromLatin1(kCommand)).size() != kOutputBytes) {
            state.SkipWithError("the output was cut short");
            break;
        }
    }
    g_ssh->setDelegate(nullptr);
    state.SetBytesProcessed(state.iterations() * kOutputBytes);
}

BENCHMARK(BM_PlainLibssh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZUNOSsh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (::geteuid() != 0) {
        std::printf("ssh_bench: skipped, the test server (sshd) needs root\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    qunsetenv("SSH_AUTH_SOCK");
    zuno::testing::ScopedTempRoot root;
    zuno::testing::SshServer server;
    QString reason;
    if (!server.start({}, &reason)) {
        std::fprintf(stderr, "ssh_bench: %s\n", qPrintable(reason));
        return 1;
    }
    ZUNOSsh ssh;
    ssh.setPortForTesting(server.port());
    zuno::ZUNOError error;
    if (!ssh.loginWithHost(QStringLiteral("127.0.0.1"), server.userName(), server.password(), &error)) {
        std::fprintf(stderr, "ssh_bench: %s\n", qPrintable(error.localizedDescription()));
        return 1;
    }
    g_ssh = &ssh;
    zuno::bench::RateReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("ssh command output, ZUNOSsh / plain libssh bytes per second", "BM_ZUNOSsh",
                        "BM_PlainLibssh", "0.5");
    return 0;
}
