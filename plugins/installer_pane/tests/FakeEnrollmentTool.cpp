/*
 * Stands in for the client tool with a shell script steered by variables. setScenario() writes
 * them as assignments beside the script, and each run sources that file over its defaults, so a
 * test can change the scenario between runs. A hanging run notes its process id and then becomes
 * sleep through exec, which keeps the id, so the destructor can kill exactly that process.
 */
#include "plugins/installer_pane/tests/FakeEnrollmentTool.h"

#include <QFile>
#include <csignal>

namespace zuno::plugins::tests {

namespace {

// The verbs, after the fake's recording; "$self.stdin" collects the answers read.
const QByteArray kScript = R"SH(
check='The VRQ is available'; prompts=separate; outcome=computer_id; user=user; password=password; hang=
if [ -e "$self.scenario" ]; then . "$self.scenario"; fi
if [ -n "$hang" ] && [ "$1" = "$hang" ]; then echo $$ >> "$self.sleepers"; exec sleep 300; fi
answer() { IFS= read -r line || return 1; printf '%s\n' "$line" >> "$self.stdin"; }
case "$1" in
checkVRQConnection) printf '%s\n' "$check"; exit 0 ;;
enroll)
  got_user=; got_password=
  case "$prompts" in
  separate) printf 'VRQ Username: '; answer && got_user=$line
            printf 'VRQ Password: '; answer && got_password=$line ;;
  together) printf 'VRQ Username: VRQ Password: '; answer && got_user=$line; answer && got_password=$line ;;
  split) printf 'VRQ Use'; sleep 0.2; printf 'rname: '; answer && got_user=$line ;;
  esac
  case "$outcome" in
  computer_id) if [ "$got_user" = "$user" ] && [ "$got_password" = "$password" ]; then
                 echo '<computer_id>42</computer_id>'; else echo 'HTTP error 401'; fi ;;
  auth_required) echo 'Authentication required' ;;
  error401) echo 'Request failed: error 401' ;;
  permission) echo 'Permission Error: the account may not enroll' ;;
  computer_id+error401) echo '<computer_id>42</computer_id> but error 401' ;;
  computer_id+permission) echo '<computer_id>42</computer_id> with a Permission Error' ;;
  *) echo 'Something else happened' ;;
  esac
  exit 0 ;;
*) echo done; exit 0 ;;
esac
)SH";

// Single-quotes text so the shell takes it literally. An inner quote closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
QByteArray quoted(const QString &text)
{
    QByteArray value = text.toUtf8();
    value.replace('\'', "'\\''");
    return '\'' + value + '\'';
}

} // namespace

FakeEnrollmentTool::FakeEnrollmentTool(const QString &folder) : m_tool(folder, QStringLiteral("zuno"))
{
    m_tool.setReadsStdin(false);
    m_tool.setScript(kScript);
}

FakeEnrollmentTool::~FakeEnrollmentTool()
{
    // The file exists only if a run hung.
    QFile sleepers(path() + QStringLiteral(".sleepers"));
    if (!sleepers.open(QIODevice::ReadOnly))
        return;
    // Each is still asleep (five minutes, far beyond any test), so its id is still its own.
    for (const QByteArray &pid : sleepers.readAll().split('\n')) {
        // The piece after the last newline is empty and converts to 0; kill() with 0 would signal
        // the test's own process group.
        if (pid.toInt() > 0)
            ::kill(pid.toInt(), SIGKILL);
    }
}

void FakeEnrollmentTool::setScenario(const EnrollmentScenario &scenario) const
{
    QFile file(path() + QStringLiteral(".scenario"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Every variable is written, so nothing of an earlier scenario remains. An empty hang becomes
    // '', which the script takes as no hanging verb.
    file.write("check=" + quoted(scenario.check) + "\nprompts=" + quoted(scenario.prompts) +
               "\noutcome=" + quoted(scenario.outcome) + "\nuser=" + quoted(scenario.user) +
               "\npassword=" + quoted(scenario.password) + "\nhang=" + quoted(scenario.hang) + "\n");
}

bool FakeEnrollmentTool::hasSleeper() const
{
    // The id and its newline are written before sleep starts, so a final newline means a whole id.
    QFile sleepers(path() + QStringLiteral(".sleepers"));
    return sleepers.open(QIODevice::ReadOnly) && sleepers.readAll().endsWith('\n');
}

QStringList FakeEnrollmentTool::verbs() const
{
    QStringList verbs;
    // value(0) gives an empty verb for a run without arguments.
    for (const QStringList &run : recordedRuns())
        verbs << run.value(0);
    return verbs;
}

} // namespace zuno::plugins::tests
