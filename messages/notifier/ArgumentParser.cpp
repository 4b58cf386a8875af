#include "messages/notifier/ArgumentParser.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace notivo {

namespace {

const QStringList kValueKeys = {QStringLiteral("message"),  QStringLiteral("title"),
                                QStringLiteral("subtitle"), QStringLiteral("deliverydelay"),
                                QStringLiteral("entityid"), QStringLiteral("entitytype"),
                                QStringLiteral("messageid")};
const QString kEncoded = QStringLiteral("encoded");
const QString kOvaneAlertSwitch = QStringLiteral("ovanealert");

bool isOption(const QString &argument, const QString &key)
{
    return argument.toLower() == QLatin1Char('-') + key;
}

bool hasSwitch(const QStringList &arguments, const QString &key)
{
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [&](const QString &argument) { return isOption(argument, key); });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent-decoding: every "%" starts two hexadecimal digits and the bytes form valid
// UTF-8; anything else does not decode at all.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%') {
            decoded += bytes.at(i);
            continue;
        }
        const int high = i + 1 < bytes.size() ? hexValue(bytes.at(i + 1)) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes.at(i + 2)) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString result = decoder(decoded);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

void setValue(QVariantMap &options, const QString &key, const QString &value, bool encoded)
{
    const std::optional<QString> text = encoded ? percentDecoded(value) : value;
    if (text)
        options.insert(key, *text);
    else
        options.remove(key);
}

} // namespace

QVariantMap ArgumentParser::parse(const QStringList &arguments)
{
    QVariantMap options;
    const bool encoded = hasSwitch(arguments, kEncoded);
    if (encoded)
        options.insert(kEncoded, true);
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const auto key = std::find_if(kValueKeys.cbegin(), kValueKeys.cend(),
                                      [&](const QString &key) { return isOption(arguments.at(i), key); });
        if (key != kValueKeys.cend())
            setValue(options, *key, arguments.at(i + 1), encoded);
    }
    if (hasSwitch(arguments, kOvaneAlertSwitch))
        options.insert(kOvaneAlertSwitch, true);
    return options;
}

} // namespace notivo
