// Runs one command through SystemWrapper's console run, so that a test can read what it
// prints. Usage: system_wrapper_driver <command> <status text> <result file>; the result file
// gets the error code, a line feed and the returned text.
#include "agent/SystemWrapper.h"

#include <QFile>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 64;
    zuno::ZUNOError error;
    const QString text = zuno::agent::SystemWrapper().executeSystemCommandInShell(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), &error);
    QFile result(QString::fromLocal8Bit(argv[3]));
    if (!result.open(QIODevice::WriteOnly))
        return 65;
    result.write(QByteArray::number(error.code()) + '\n' + text.toUtf8());
    return 0;
}
