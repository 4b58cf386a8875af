#pragma once
// Notivo's command line as an options dictionary.

#include <QStringList>
#include <QVariantMap>

namespace notivo {

class ArgumentParser {
public:
    // Reads the whole list, the program's path included. Each "-key" (any case) followed by
    // another argument gives key that argument, whatever it is, and a later occurrence wins:
    // message, title, subtitle, deliverydelay, entityid, entitytype, messageid. "-encoded" and
    // "-ovanealert" anywhere set their key to true. With "-encoded" every value is
    // percent-encoded UTF-8; one that does not decode removes its key.
    static QVariantMap parse(const QStringList &arguments);
};

} // namespace notivo
