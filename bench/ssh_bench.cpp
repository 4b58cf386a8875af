// Bytes per second (wall clock) of a remote command's output (8 MiB of text) read through
// ZUNOSsh::runRemoteCommand with a counting delegate and one registered token, against plain
// libssh reading the same command with blocking 64 KiB reads on the same logged-in session.
// Goal: at least 0.5 of the baseline: the median of the ratios of 15 rounds, each one run of
// either kind back to back. The server is the
// test kit's sshd, which needs root: without it the program says so and runs nothing.

#include "bench/Rounds.h"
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

// The command read with plain libssh; false when it did not start or was cut short.
bool plainLibsshRun(std::vector<char> &buffer)
{
    ssh_channel channel = ssh_channel_new(g_ssh->session());
    if (!channel)
        return false;
    qint64 total = 0;
    if (ssh_channel_open_session(channel) == SSH_OK &&
        ssh_channel_request_exec(channel, kCommand) == SSH_OK) {
        for (int read; (read = ssh_channel_read(channel, buffer.data(), uint32_t(buffer.size()), 0)) > 0;)
            total += read;
        ssh_channel_close(channel);
    }
    ssh_channel_free(channel);
    return total == kOutputBytes;
}

double g_ratio = 0;

// Each iteration is one round: the command through ZUNOSsh and through plain libssh back to
// back on the same session, the order alternating; the ratio is the median of the rounds'.
void BM_ZUNOSshBesidePlain(benchmark::State &state)
{
    Counter counter;
    g_ssh->setDelegate(&counter);
    g_ssh->setTokens({QStringLiteral("SudoPassword:0123456789abcdef")});
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    const auto measured = [&] {
        ok = ok && g_ssh->runRemoteCommand(QString::fromLatin1(kCommand)).size() == kOutputBytes;
    };
    const auto plain = [&] { ok = ok && plainLibsshRun(buffer); };
    std::vector<zuno::bench::Round> rounds;
    for (auto _ : state) {
        rounds.push_back(zuno::bench::runRound(int(rounds.size()), measured, plain,
                                               [](auto &pass) { return zuno::bench::wallSecondsOf(pass); }));
        if (!ok) {
            state.SkipWithError("the output was cut short or the command did not start");
            break;
        }
    }
    g_ssh->setDelegate(nullptr);
    const zuno::bench::Rates rates = zuno::bench::medianRates(rounds, double(kOutputBytes));
    state.counters["zunossh_bytes_per_second"] = rates.measured;
    state.counters["plain_bytes_per_second"] = rates.baseline;
    // The rate's ratio is the time's ratio upside down.
    const double timeRatio = ok ? zuno::bench::medianTimeRatio(rounds) : 0;
    g_ratio = timeRatio > 0 ? 1 / timeRatio : 0;
}

constexpr int kRounds = 15;
BENCHMARK(BM_ZUNOSshBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ratio > 0)
        std::printf("ssh command output, ZUNOSsh / plain libssh bytes per second (goal >= 0.5) %.2f\n",
                    g_ratio);
    return 0;
}
