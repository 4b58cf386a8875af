#include "packaging/PuppetStringDelegate.h"

#include "packaging/PS_ASR.h"
#include "packaging/PS_PKG.h"

namespace zuno::packaging {

PuppetStringDelegate::PuppetStringDelegate()
{
    m_readers.push_back(std::make_unique<PS_ASR>());
    m_readers.push_back(std::make_unique<PS_PKG>());
}

qint32 PuppetStringDelegate::getPercentFromString(const QString &text) const
{
    if (text.isNull())
        return -1;
    for (const auto &reader : m_readers) {
        const qint32 percent = reader->getPercentFromString(text);
        if (percent >= 0)
            return percent;
    }
    return -1;
}

} // namespace zuno::packaging
