#include "messages/helper/TextAlignment.h"

#include <QLabel>
#include <QStringList>

namespace zuno::helper {

int alignmentValue(const QString &name)
{
    static const QStringList names = {QStringLiteral("left"), QStringLiteral("right"),
                                      QStringLiteral("center"), QStringLiteral("justified"),
                                      QStringLiteral("natural")};
    return int(names.indexOf(name));
}

void applyAlignment(QLabel *label, const QString &option)
{
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter,
                                               Qt::AlignJustify, Qt::AlignLeading};
    const int value = alignmentValue(option);
    if (value < 0)
        return;
    label->setAlignment(alignments[value] | (label->alignment() & Qt::AlignVertical_Mask));
}

} // namespace zuno::helper
