#include "server/ZDMDockItem.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMDockItem::fields()
{
    using R = ZDMDockItem;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"path", &R::m_path),
                      field(u"type", &R::m_type), field(u"contents", &R::m_contents), field(&R::m_action));
}

ZDMDockItem::ZDMDockItem(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMDockItem::inflate(const core::ZUNOXmlNode *node)
{
    readFields(node, *this, fields());
    // Set with or without an element.
    m_action = QStringLiteral("Add To Beginning");
}

void ZDMDockItem::readElement(core::ZUNOXmlElementReader &element)
{
    // The action is set at the construction.
    readElementFields(element, *this, fields());
}

ZDM_DEFINE_COPY(ZDMDockItem, ZDMBase)

QString ZDMDockItem::description() const
{
    return QStringLiteral("Dock Item ID: %1, Name: %2, Action %3")
        .arg(QString::number(m_objectId), described(m_name), described(m_action));
}

bool ZDMDockItem::isEqual(const ZDMBase &other) const
{
    const auto *item = dynamic_cast<const ZDMDockItem *>(&other);
    return item && equalTexts(m_name, item->m_name) && equalTexts(m_action, item->m_action);
}

core::ZUNOStringHelpers::ComparisonResult ZDMDockItem::caseInsensitiveCompare(const ZDMDockItem &other) const
{
    return compareCaseInsensitive(m_name, other.m_name);
}

} // namespace zuno::server
