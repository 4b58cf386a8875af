#include "support/ZUNOPassword.h"

#include <array>
#include <stdlib.h>

namespace zuno::support::ZUNOPassword {

QString securePassword()
{
    std::array<QString, 4> pools = {
        QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
        QStringLiteral("BCDEFGHIJKLMNOPQRSTUVWXYZ"),
        QStringLiteral("1234567890"),
        QStringLiteral("~@#&*()<>,.=;?|\\+"),
    };
    QString password;
    while (password.size() <= 19) {
        for (QString &pool : pools) {
            // arc4random_uniform draws without modulo bias.
            const auto at = qsizetype(arc4random_uniform(uint32_t(pool.size())));
            password += pool.at(at);
            pool.remove(at, 1);
        }
    }
    return password;
}

QStringList characterArray(const QString &self)
{
    QStringList characters;
    characters.reserve(self.size());
    for (const QChar c : self)
        characters << QString(c);
    return characters;
}

} // namespace zuno::support::ZUNOPassword
