#pragma once
// GoogleTest printers for Qt's value types, so that a failed comparison shows text (and
// null versus empty) instead of raw bytes. Found by argument-dependent lookup: every test
// that includes this header gets them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

QT_BEGIN_NAMESPACE
void PrintTo(const QString &value, std::ostream *os);
void PrintTo(const QByteArray &value, std::ostream *os);
void PrintTo(const QStringList &value, std::ostream *os);
void PrintTo(const QVariant &value, std::ostream *os);
QT_END_NAMESPACE
