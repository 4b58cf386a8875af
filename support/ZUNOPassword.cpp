#include "support/ZUNOPassword.h"

#include <QRandomGenerator>

#include <array>
#include <random>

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
            // The system's random source, drawn without modulo bias.
            std::uniform_int_distribution<qsizetype> draw(0, pool.size() - 1);
            const qsizetype at = draw(*QRandomGenerator::system());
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
