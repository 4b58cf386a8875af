#include "messages/helper/TempReader.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/StringValues.h"

#include <QProgressBar>
#include <algorithm>
#include <cmath>

namespace zuno::helper {

namespace {
constexpr qint64 kReadIntervalMs = 2000;
// Enough for any leading number; the rest of a larger file is never looked at.
constexpr qint64 kReadLimit = 4096;
} // namespace

TempReader::TempReader(QProgressBar *bar, const QString &file, const QString &, QObject *parent)
    : QObject(parent), m_bar(bar), m_file(file)
{
    if (m_bar)
        m_bar->setRange(0, 100);
}

void TempReader::startProgressBar()
{
    read();
}

int TempReader::parseFile(const QString &path)
{
    // A FIFO or device in the file's place would block the window's thread for good.
    const std::optional<QByteArray> start = platform::readRegularFile(path, kReadLimit);
    return start ? platform::StringValues::intValue(QString::fromLatin1(*start)) : 0;
}

void TempReader::read()
{
    const int reading = parseFile(m_file);
    if (reading > m_previous)
        incrementFrom(m_previous, reading);
    m_previous = reading;
    if (reading >= 100)
        return;
    platform::Clock::instance().singleShot(kReadIntervalMs, this, [this] { read(); });
}

void TempReader::incrementFrom(int previous, int reading)
{
    m_value += double(reading) - double(previous);
    if (m_bar)
        m_bar->setValue(int(std::lround(std::min(m_value, 100.0))));
}

} // namespace zuno::helper
