#include "server/ZDMScript.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMScript::fields()
{
    using R = ZDMScript;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"filename", &R::m_filename), field(u"info", &R::m_info),
                      field(u"notes", &R::m_notes), field(u"groupid", &R::m_groupID),
                      field(u"priority", &R::m_priority), field(u"stage", &R::m_stage),
                      field(u"requirements", &R::m_osRequirements), field(&R::m_parameters));
}

ZDMScript::ZDMScript(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMScript::inflate(const core::ZUNOXmlNode *node)
{
    if (!node)
        return;
    readFields(node, *this, fields());
    // The first "parameters" element only: "parameters/*" would take the children of all.
    const core::ZUNOXmlNode *parameters = node->firstNodeAtPath(u"parameters");
    m_parameters = parameters ? readTexts(*parameters, u"*") : std::make_shared<QStringList>();
}

void ZDMScript::readElement(core::ZUNOXmlElementReader &element)
{
    m_parameters = std::make_shared<QStringList>();
    bool parametersRead = false;
    readElementFields(element, *this, fields(), [&](core::ZUNOXmlElementReader &child) {
        return readFirstChildNamed(
            child, u"parameters", parametersRead,
            [&](core::ZUNOXmlElementReader &parameters) { m_parameters = readTexts(parameters, u"*"); });
    });
}

ZDM_DEFINE_COPY(ZDMScript, ZDMBase)

core::ZUNOStringHelpers::ComparisonResult ZDMScript::caseInsensitiveCompare(const ZDMScript &other) const
{
    return compareCaseInsensitive(m_name, other.m_name);
}

} // namespace zuno::server
