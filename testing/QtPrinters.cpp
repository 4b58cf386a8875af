/*
 * Writes Qt values as readable text for GoogleTest, telling null from empty for strings and byte
 * arrays.
 */
#include "testing/QtPrinters.h"

#include <QDebug>

QT_BEGIN_NAMESPACE

void PrintTo(const QString &value, std::ostream *os)
{
    if (value.isNull())
        *os << "(null QString)";
    else
        *os << '"' << value.toStdString() << '"';
}

void PrintTo(const QByteArray &value, std::ostream *os)
{
    // Bytes other than letters, digits, -._~ and the listed characters become %XX, the quote and
    // percent sign too; the size counts the raw bytes, so an "a" and a newline print as "a%0A", 2
    // bytes.
    if (value.isNull())
        *os << "(null QByteArray)";
    else
        *os << "QByteArray(\"" << value.toPercentEncoding(" !#$&'()*+,/:;=?@[]{}<>|~^`\\").toStdString()
            << "\", " << value.size() << " bytes)";
}

void PrintTo(const QStringList &value, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(value[i], os);
    }
    *os << '}';
}

void PrintTo(const QVariant &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

QT_END_NAMESPACE
