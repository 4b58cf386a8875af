#include "server/ZDMBase.h"

#include "core/ZUNORemoveInvalidXmlData.h"
#include "core/ZUNOXmlLoader.h"
#include "platform/Trace.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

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
    std::shared_ptr<core::ZUNOXmlNode> root;
    loadXmlData(data, [&](const QByteArray &bytes) {
        root = core::ZUNOXmlLoader().loadXmlData(bytes);
        return root != nullptr;
    });
    return root;
}

bool ZDMBase::loadXmlData(const QByteArray &data, const std::function<bool(const QByteArray &)> &parse)
{
    if (parse(data))
        return true;
    ZUNO_TRACE_ERROR(QStringLiteral("An exception was thrown while parsing the data from the VRQ.  "
                                    "Removing invalid XML data and reparsing."));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    // Bytes that are not UTF-8 get no second parse.
    if (decoder.hasError())
        return false;
    return parse(core::ZUNORemoveInvalidXmlData::removeInvalidEncodedChars(text).toUtf8());
}

std::shared_ptr<core::ZUNOXmlNode> ZDMBase::loadContentsOfURL(const QUrl &url)
{
    return core::ZUNOXmlLoader().loadXmlAtURL(url);
}

std::shared_ptr<ZDMBase> ZDMBase::readXml(const QString &xml, RootReading readRoot)
{
    QXmlStreamReader reader(xml);
    return readDocument(reader, readRoot);
}

std::shared_ptr<ZDMBase> ZDMBase::readXmlData(const QByteArray &data, RootReading readRoot)
{
    std::shared_ptr<ZDMBase> record;
    loadXmlData(data, [&](const QByteArray &bytes) {
        QXmlStreamReader reader(bytes);
        record = readDocument(reader, readRoot);
        return record != nullptr;
    });
    return record;
}

std::shared_ptr<ZDMBase> ZDMBase::readContentsOfURL(const QUrl &url, RootReading readRoot)
{
    const std::optional<QByteArray> data = core::ZUNOXmlLoader().readDataAtURL(url);
    if (!data)
        return nullptr;
    QXmlStreamReader reader(*data);
    return readDocument(reader, readRoot);
}

std::shared_ptr<ZDMBase> ZDMBase::readDocument(QXmlStreamReader &reader, RootReading readRoot)
{
    core::ZUNOXmlElementReader root(reader);
    if (!root.readRootElement())
        return nullptr;
    std::shared_ptr<ZDMBase> record = readRoot(root);
    // What was read counts only once the whole document has proved well-formed.
    return root.readRestOfDocument() ? record : nullptr;
}

void ZDMBase::readElement(core::ZUNOXmlElementReader &element)
{
    element.skipElement();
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
