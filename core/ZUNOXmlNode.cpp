#include "core/ZUNOXmlNode.h"

#include "core/ZUNONaturalLanguageDate.h"
#include "core/ZUNOStringHelpers.h"

#include <cstddef>
#include <new>
#include <unordered_map>

namespace zuno::core {

namespace {

// The first node that the steps reach below node, searched depth first in document order,
// which is the first of the breadth-wise list that nodesAtPath builds.
ZUNOXmlNode *firstMatch(const ZUNOXmlNode &node, const QList<QStringView> &steps, qsizetype index)
{
    const QStringView step = steps.at(index);
    for (ZUNOXmlNode *child : node.children()) {
        if (!child->matchesStep(step))
            continue;
        if (index + 1 == steps.size())
            return child;
        if (ZUNOXmlNode *found = firstMatch(*child, steps, index + 1))
            return found;
    }
    return nullptr;
}

// The steps of a path; none when a step is empty, for such a path matches nothing.
QList<QStringView> stepsOf(QStringView path)
{
    QList<QStringView> steps = path.split(u'/');
    for (QStringView step : std::as_const(steps)) {
        if (step.isEmpty())
            return {};
    }
    return steps;
}

} // namespace

// The nodes of one tree, made in blocks. They are destroyed block by block, never through
// each other, so a deeply nested document cannot exhaust the stack.
class ZUNOXmlNode::Store {
public:
    Store() = default;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;
    ~Store()
    {
        for (const std::unique_ptr<Block> &block : m_blocks) {
            for (size_t i = 0; i < block->count; ++i)
                block->at(i)->~ZUNOXmlNode();
        }
    }

    ZUNOXmlNode *make(QStringView name, ZUNOXmlNode *parent)
    {
        if (m_blocks.empty() || m_blocks.back()->count == kBlockSize)
            m_blocks.emplace_back(new Block); // left uninitialised: nodes are built in place
        Block &block = *m_blocks.back();
        ZUNOXmlNode *node =
            new (block.bytes + block.count * sizeof(ZUNOXmlNode)) ZUNOXmlNode(this, name, parent);
        ++block.count;
        return node;
    }

    // One shared copy of each name of the tree; null for a null name.
    const QString *intern(QStringView name)
    {
        if (name.isNull())
            return nullptr;
        const auto found = m_names.find(name);
        if (found != m_names.end())
            return &found->second;
        QString copy = name.toString();
        const QStringView key(copy); // views the buffer that the moved string keeps
        return &m_names.emplace(key, std::move(copy)).first->second;
    }

private:
    struct ViewHash {
        size_t operator()(QStringView view) const { return qHash(view); }
    };
    static constexpr size_t kBlockSize = 512;
    struct Block {
        ZUNOXmlNode *at(size_t i)
        {
            return std::launder(reinterpret_cast<ZUNOXmlNode *>(bytes + i * sizeof(ZUNOXmlNode)));
        }
        alignas(ZUNOXmlNode) std::byte bytes[kBlockSize * sizeof(ZUNOXmlNode)];
        size_t count = 0;
    };
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::unordered_map<QStringView, QString, ViewHash> m_names;
};

std::shared_ptr<ZUNOXmlNode> ZUNOXmlNode::create(QStringView name)
{
    auto store = std::make_shared<Store>();
    ZUNOXmlNode *root = store->make(name, nullptr);
    // The root's pointer shares the store's ownership.
    return std::shared_ptr<ZUNOXmlNode>(std::move(store), root);
}

ZUNOXmlNode::ZUNOXmlNode(Store *store, QStringView name, ZUNOXmlNode *parent)
    : m_name(store->intern(name)), m_text(QStringLiteral("")), m_store(store), m_parent(parent)
{
}

void ZUNOXmlNode::setName(QStringView name)
{
    m_name = m_store->intern(name);
}

bool ZUNOXmlNode::matchesStep(QStringView step) const
{
    return step == u"*" || (m_name && *m_name == step);
}

ZUNOXmlNode::Attributes &ZUNOXmlNode::attributeList()
{
    if (!m_attributes)
        m_attributes = std::make_unique<Attributes>();
    return *m_attributes;
}

ZUNOXmlNode::~ZUNOXmlNode() = default;

QVariantMap ZUNOXmlNode::attributes() const
{
    QVariantMap map;
    if (m_attributes) {
        for (const auto &[name, value] : *m_attributes)
            map.insert(name, value);
    }
    return map;
}

void ZUNOXmlNode::setAttributes(const QVariantMap &attributes)
{
    m_attributes.reset();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        appendAttribute(it.key(), it.value().toString());
}

const QString *ZUNOXmlNode::findAttribute(QStringView name) const
{
    if (!m_attributes)
        return nullptr;
    for (const auto &[key, value] : *m_attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

QString ZUNOXmlNode::attribute(QStringView name) const
{
    const QString *value = findAttribute(name);
    return value ? *value : QString();
}

bool ZUNOXmlNode::hasAttribute(QStringView name) const
{
    return findAttribute(name) != nullptr;
}

void ZUNOXmlNode::appendAttribute(QStringView name, const QString &value)
{
    attributeList().emplace_back(*m_store->intern(name.isNull() ? QStringView(u"") : name), value);
}

void ZUNOXmlNode::reserveAttributes(qsizetype count)
{
    if (count > 0)
        attributeList().reserve(size_t(count));
}

ZUNOXmlNode *ZUNOXmlNode::appendChild(QStringView name)
{
    ZUNOXmlNode *child = m_store->make(name, this);
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    return child;
}

QList<ZUNOXmlNode *> ZUNOXmlNode::nodesAtPath(QStringView path) const
{
    const QList<QStringView> steps = stepsOf(path);
    if (steps.isEmpty())
        return {};
    QList<ZUNOXmlNode *> nodes{const_cast<ZUNOXmlNode *>(this)};
    for (QStringView step : steps) {
        QList<ZUNOXmlNode *> next;
        for (const ZUNOXmlNode *node : std::as_const(nodes)) {
            for (ZUNOXmlNode *child : node->children()) {
                if (child->matchesStep(step))
                    next.append(child);
            }
        }
        nodes = std::move(next);
    }
    return nodes;
}

ZUNOXmlNode *ZUNOXmlNode::firstNodeAtPath(QStringView path) const
{
    const QList<QStringView> steps = stepsOf(path);
    return steps.isEmpty() ? nullptr : firstMatch(*this, steps, 0);
}

QString ZUNOXmlNode::stringForAttribute(const QString &key, const QString &defaultValue) const
{
    if (const QString *value = findAttribute(key))
        return *value;
    const ZUNOXmlNode *node = firstNodeAtPath(key);
    return node ? node->m_text : defaultValue;
}

QString ZUNOXmlNode::stringForAttribute(const QString &key) const
{
    return stringForAttribute(key, QStringLiteral(""));
}

QStringList ZUNOXmlNode::stringsForAttribute(const QString &key) const
{
    if (const QString *value = findAttribute(key))
        return {*value};
    QStringList texts;
    for (const ZUNOXmlNode *node : nodesAtPath(key))
        texts.append(node->m_text);
    return texts;
}

QString ZUNOXmlNode::dataForAttribute(const QString &key) const
{
    return stringForAttribute(key, QString());
}

int ZUNOXmlNode::intForAttribute(const QString &key, int defaultValue) const
{
    return ZUNOStringHelpers::intValue(stringForAttribute(key, QString::number(defaultValue)));
}

bool ZUNOXmlNode::boolForAttribute(const QString &key, bool defaultValue) const
{
    return ZUNOStringHelpers::boolValue(
        stringForAttribute(key, defaultValue ? QStringLiteral("true") : QStringLiteral("false")));
}

QDateTime ZUNOXmlNode::dateForAttribute(const QString &key, const QDateTime &defaultValue) const
{
    const QString text = dataForAttribute(key);
    return text.isNull() ? defaultValue : ZUNONaturalLanguageDate::dateFromString(text);
}

QString ZUNOXmlNode::description() const
{
    QStringList pairs;
    if (m_attributes) {
        for (const auto &[name, value] : *m_attributes)
            pairs.append(name + QStringLiteral(" = ") + value);
    }
    return QStringLiteral("<ZUNOXmlNode %1 {%2}>").arg(name(), pairs.join(QStringLiteral("; ")));
}

} // namespace zuno::core
