#pragma once
// One element of a document read by ZUNOXmlLoader: its name as written (a prefix stays part
// of it), its attributes, its own character data (trimmed, see ZUNOXmlLoader), its parent and
// its child elements in document order.
//
// Ownership: the nodes of one tree live together in the tree's store, which the shared
// pointer to its root keeps alive; children() and parent() are plain pointers into it, valid
// while some shared pointer to the root lives. Nodes are made in bulk this way because the
// server's documents have hundreds of thousands of them.
//
// The typed getters read a key as an attribute of this node or, when there is no attribute
// of that name, as a path below it (see nodesAtPath). They never fail: a missing key gives
// the default, and a present but empty element gives "" (so 0, false, or no date).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace zuno::core {

class ZUNOXmlNode {
public:
    // A new tree of one node with that name (null by default), no attributes, "" as text
    // and no children.
    static std::shared_ptr<ZUNOXmlNode> create(QStringView name = {});
    ~ZUNOXmlNode();
    ZUNOXmlNode(const ZUNOXmlNode &) = delete;
    ZUNOXmlNode &operator=(const ZUNOXmlNode &) = delete;

    // Names are kept once per tree; a null view gives a null name.
    QString name() const { return m_name ? *m_name : QString(); }
    void setName(QStringView name);

    // Attribute name -> value text.
    QVariantMap attributes() const;
    void setAttributes(const QVariantMap &attributes);
    // The attribute's value; null when the node has no attribute of that name.
    QString attribute(QStringView name) const;
    bool hasAttribute(QStringView name) const;
    // Adds an attribute after the others, as the loader reads them (no check for a duplicate).
    void appendAttribute(QStringView name, const QString &value);
    void reserveAttributes(qsizetype count);

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    void appendText(QStringView text) { m_text.append(text); }

    // The child elements in document order, walked along their sibling links:
    // for (ZUNOXmlNode *child : node->children()) ...
    class Children {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = ZUNOXmlNode *;
            using difference_type = std::ptrdiff_t;
            using pointer = ZUNOXmlNode *const *;
            using reference = ZUNOXmlNode *const &;

            iterator() = default;
            explicit iterator(ZUNOXmlNode *node) : m_node(node) {}
            ZUNOXmlNode *operator*() const { return m_node; }
            iterator &operator++()
            {
                m_node = m_node->m_nextSibling;
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator &other) const = default;

        private:
            ZUNOXmlNode *m_node = nullptr;
        };

        Children(ZUNOXmlNode *first, ZUNOXmlNode *last) : m_first(first), m_last(last) {}
        iterator begin() const { return iterator(m_first); }
        iterator end() const { return iterator(); }
        bool empty() const { return m_first == nullptr; }
        // Counted by walking the children.
        size_t size() const { return size_t(std::distance(begin(), end())); }
        ZUNOXmlNode *front() const { return m_first; }
        ZUNOXmlNode *back() const { return m_last; }

    private:
        ZUNOXmlNode *m_first;
        ZUNOXmlNode *m_last;
    };

    ZUNOXmlNode *parent() const { return m_parent; }
    Children children() const { return Children(m_firstChild, m_lastChild); }
    // Makes a new node of that name in this node's tree, appends it to the children and
    // answers it.
    ZUNOXmlNode *appendChild(QStringView name);

    // Paths are relative and cut at "/": each step keeps the children, of every node reached
    // so far, whose name equals the step ("*" keeps them all), in document order. An empty
    // step (a leading, trailing or doubled "/", or an empty path) matches nothing.
    QList<ZUNOXmlNode *> nodesAtPath(QStringView path) const;
    // Whether one step of a path keeps this node: "*" or its name.
    bool matchesStep(QStringView step) const;
    // The first of nodesAtPath, or nullptr.
    ZUNOXmlNode *firstNodeAtPath(QStringView path) const;

    // The attribute key, else the text of the first node at path key, else defaultValue.
    QString stringForAttribute(const QString &key, const QString &defaultValue) const;
    // The same with the default "".
    QString stringForAttribute(const QString &key) const;
    // The attribute as a one-element list, else the text of every node at path key.
    QStringList stringsForAttribute(const QString &key) const;
    // stringForAttribute with a null default.
    QString dataForAttribute(const QString &key) const;
    // The leading decimal integer (after white space, with a sign) of stringForAttribute
    // with the default written in decimal; 0 when the text starts with no number.
    int intForAttribute(const QString &key, int defaultValue = 0) const;
    // true when stringForAttribute (default "true" or "false") begins, after white space, a
    // sign and zeros, with Y, y, T, t or a digit 1-9.
    bool boolForAttribute(const QString &key, bool defaultValue = false) const;
    // defaultValue when there is neither the attribute nor a node at path key; else the text
    // read by ZUNONaturalLanguageDate (an invalid QDateTime when it reads no date).
    QDateTime dateForAttribute(const QString &key, const QDateTime &defaultValue = QDateTime()) const;

    // "<ZUNOXmlNode name {attributes}>".
    QString description() const;

private:
    class Store;
    friend class Store;
    using Attributes = std::vector<std::pair<QString, QString>>;

    ZUNOXmlNode(Store *store, QStringView name, ZUNOXmlNode *parent);
    const QString *findAttribute(QStringView name) const;
    Attributes &attributeList();

    // Kept as a list rather than a map: elements have few attributes, and most none, so the
    // list is only made for the first one.
    std::unique_ptr<Attributes> m_attributes;
    const QString *m_name;
    QString m_text;
    Store *m_store;
    ZUNOXmlNode *m_parent;
    // Links rather than a list of children: a tree of the server's size is made without an
    // allocation per family.
    ZUNOXmlNode *m_firstChild = nullptr;
    ZUNOXmlNode *m_lastChild = nullptr;
    ZUNOXmlNode *m_nextSibling = nullptr;
};

} // namespace zuno::core
