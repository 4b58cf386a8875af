#include "server/ZDMBase.h"

#include "core/ZUNORemoveInvalidXmlData.h"
#include "core/ZUNOXmlLoader.h"
#include "platform/Trace.h"

#include <QStringDecoder>

namespace zuno::server {

ZDMBase::ZDMBase(const core::ZUNOXmlNode *) {}

ZDMBase::~ZDMBase() = default;

std::shared_ptr<core::ZUNOXmlNode> ZDMBase::loadXml(const QString &xml)
{
    // A loader per document: records may be built on several threads at once.
    return core::ZUNOXmlLoader().loadXmlString(xml);
}

std::shared_ptr<core::ZUNOXmlNode> ZDMBase::loadXmlData(const QByteArray &data)
{
    if (std::shared_ptr<core::ZUNOXmlNode> root = core::ZUNOXmlLoader().loadXmlData(data))
        return root;
    ZUNO_TRACE_ERROR(QStringLiteral("An exception was thrown while parsing the data from the VRQ.  "
                                    "Removing invalid XML data and reparsing."));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    // Bytes that are not UTF-8 get no second parse.
    if (decoder.hasError())
        return nullptr;
    return core::ZUNOXmlLoader().loadXmlData(
        core::ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(text).toUtf8());
}

std::shared_ptr<core::ZUNOXmlNode> ZDMBase::loadContentsOfURL(const QUrl &url)
{
    return core::ZUNOXmlLoader().loadXmlAtURL(url);
}

std::shared_ptr<ZDMBase> ZDMBase::copy() const
{
    std::shared_ptr<ZDMBase> record = newRecord();
    copyFieldsTo(*record);
    return record;
}

bool ZDMBase::isEqual(const ZDMBase &other) const
{
    return this == &other;
}

std::shared_ptr<ZDMBase> ZDMBase::newRecord() const
{
    return std::make_shared<ZDMBase>();
}

void ZDMBase::copyFieldsTo(ZDMBase &copy) const
{
    copy.m_objectId = m_objectId;
    copy.m_name = m_name;
}

} // namespace zuno::server
