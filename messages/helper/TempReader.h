#pragma once
// A progress bar fed by a file that another process rewrites: every 2 seconds the file's
// leading number is read, and a rise over the previous reading advances the bar by the
// difference; a fall only becomes the new base. Reading stops at 100 or more. Readings come
// from the process's clock on the bar's thread.

#include <QObject>
#include <QPointer>
#include <QString>

class QProgressBar;

namespace zuno::helper {

class TempReader : public QObject {
    Q_OBJECT
public:
    // Sets the bar's range to 0..100 (not owned). type only switches the bar on.
    TempReader(QProgressBar *bar, const QString &file, const QString &type, QObject *parent = nullptr);

    // Reads now and every 2 seconds until a reading of 100 or more.
    void startProgressBar();

    // The leading integer of the file read as ASCII text; 0 when it is missing, unreadable or
    // not a regular file (a FIFO is never waited on).
    static int parseFile(const QString &path);

    // How far the bar has been advanced (it shows at most 100).
    double value() const { return m_value; }

private:
    void read();
    void incrementFrom(int previous, int reading);

    QPointer<QProgressBar> m_bar;
    QString m_file;
    int m_previous = 0;
    double m_value = 0;
};

} // namespace zuno::helper
