#pragma once
// The base of every server record: a read-only record of the management server's XML, built
// from an element (or from nothing, text, bytes or a URL) and never written back. It holds the
// server's object id, the display name and a changed mark kept for the host.
//
// Construction: a record's defaults are its members' initial values (each class's, base
// first); each class's constructor then reads its own keys from the element, only when it is
// given one. So a record made without an element, from a document that does not parse or for
// a missing child element holds its defaults. The record copies what it reads: the element's
// tree may go once the constructor has returned.
//
// Reading as a stream: readElement() reads from the element a stream stands at what the
// constructor reads from its node, into a record made without an element (whose steps that set
// values without reading have run). A document of a class that says readWhileStreaming is read
// so: its records are filled as the elements come, with no tree of the whole document.
//
// Copying: copy() answers a new record of the receiver's own class, made as without an
// element, with objectId and name of the receiver and each class's fields copied after its
// base's by the class's rules; changed is never copied.
//
// A record class declares its fields with the macros of ZDMFields.h, ends its declaration with
// ZDM_RECORD_STEPS and lists its fields in its source (ZDMFieldTable.h).
//
// Records take no locks: build them on any thread; a record that one thread changes must not
// be read by another meanwhile.

#include "server/ZDMFields.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QXmlStreamReader;

namespace zuno::server {

// A record class whose documents are read while they stream (see above).
template <class T>
concept ZDMStreamedDocument = T::readWhileStreaming;

class ZDMBase {
public:
    // The designated constructor; ZDMBase itself reads nothing.
    explicit ZDMBase(const core::ZUNOXmlNode *node = nullptr);
    virtual ~ZDMBase();
    ZDMBase(const ZDMBase &) = delete;
    ZDMBase &operator=(const ZDMBase &) = delete;

    // A record of class T from a document's text (no clean-up retry; a text that does not
    // parse gives the defaults). The text's characters are parsed as they are.
    template <class T> static std::shared_ptr<T> initWithXmlString(const QString &xml)
    {
        if constexpr (ZDMStreamedDocument<T>)
            return documentRecord<T>(readXml(xml, &rootRecord<T>));
        else
            return std::make_shared<T>(loadXml(xml).get());
    }
    // A record of class T from a document's bytes, with the one clean-up retry of loadXmlData.
    template <class T> static std::shared_ptr<T> initWithXmlData(const QByteArray &data)
    {
        if constexpr (ZDMStreamedDocument<T>)
            return documentRecord<T>(readXmlData(data, &rootRecord<T>));
        else
            return std::make_shared<T>(loadXmlData(data).get());
    }
    // A record of class T from the document at a file, http or https URL (no retry); a URL
    // that cannot be read gives the defaults.
    template <class T> static std::shared_ptr<T> initWithContentsOfURL(const QUrl &url)
    {
        if constexpr (ZDMStreamedDocument<T>)
            return documentRecord<T>(readContentsOfURL(url, &rootRecord<T>));
        else
            return std::make_shared<T>(loadContentsOfURL(url).get());
    }
    // The record of class T that the element the reader stands at gives, which it reads to
    // its end: what the constructor makes of that element's node.
    template <class T> static std::shared_ptr<T> initWithElement(core::ZUNOXmlElementReader &element)
    {
        auto record = std::make_shared<T>();
        static_cast<ZDMBase &>(*record).readElement(element);
        return record;
    }

    // The root element of a document's text, or nullptr.
    static std::shared_ptr<core::ZUNOXmlNode> loadXml(const QString &xml);
    // The root element of a document's bytes, or nullptr. Bytes that do not parse are traced
    // once as an error; when they are UTF-8, the references of forbidden control characters
    // are removed and they are parsed once more.
    static std::shared_ptr<core::ZUNOXmlNode> loadXmlData(const QByteArray &data);
    // The root element of the document at the URL, or nullptr. A local file, or an http or
    // https fetch on a private event loop of the calling thread (60 seconds at most, server
    // certificates checked unless the process accepts any); it needs a QCoreApplication.
    static std::shared_ptr<core::ZUNOXmlNode> loadContentsOfURL(const QUrl &url);

    // One record of class T from each element at path below node, in document order; an empty
    // list when none match; none without a node. "configs/config" is the config children of
    // every configs child.
    template <class T> static ZDMRecordList<T> inflateNodes(const core::ZUNOXmlNode *node, QStringView path)
    {
        return ZDMFields::readRecords<T>(node, path);
    }
    // The same while the document streams: reads the element the reader stands at to its end.
    template <class T>
    static ZDMRecordList<T> inflateElements(core::ZUNOXmlElementReader &element, QStringView path)
    {
        return ZDMFields::readRecords<T>(element, path);
    }

    std::shared_ptr<ZDMBase> copy() const;

    // Identity, unless a class compares its fields.
    virtual bool isEqual(const ZDMBase &other) const;

    // The server's id of the object; -1 when not set.
    int objectId() const { return m_objectId; }
    void setObjectId(int objectId) { m_objectId = objectId; }
    // The display name; "" by default.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The host's mark for a record it has edited; never read or copied here.
    bool changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }

protected:
    // Reads the element that the reader stands at, to its end, as the class's construction
    // reads a node; ZDMBase reads nothing.
    virtual void readElement(core::ZUNOXmlElementReader &element);
    // A new record of the receiver's own class, made without an element.
    virtual std::shared_ptr<ZDMBase> newRecord() const;
    // Copies the receiver's fields into copy, a record of the receiver's class; a subclass
    // copies its base's first.
    virtual void copyFieldsTo(ZDMBase &copy) const;

    int m_objectId = -1;
    QString m_name = ZDMFields::emptyText();

private:
    // Reads the root element of a streamed document into a new record.
    using RootReading = std::shared_ptr<ZDMBase> (*)(core::ZUNOXmlElementReader &root);
    template <class T> static std::shared_ptr<ZDMBase> rootRecord(core::ZUNOXmlElementReader &root)
    {
        return initWithElement<T>(root);
    }
    // The record of a streamed document, or one with the defaults when it did not parse.
    template <class T> static std::shared_ptr<T> documentRecord(std::shared_ptr<ZDMBase> record)
    {
        return record ? std::static_pointer_cast<T>(std::move(record)) : std::make_shared<T>();
    }
    // The record that readRoot makes of the document, null when the document does not parse:
    // a text, bytes (with loadXmlData's retry) or what a URL gives (no retry).
    static std::shared_ptr<ZDMBase> readXml(const QString &xml, RootReading readRoot);
    static std::shared_ptr<ZDMBase> readXmlData(const QByteArray &data, RootReading readRoot);
    static std::shared_ptr<ZDMBase> readContentsOfURL(const QUrl &url, RootReading readRoot);
    static std::shared_ptr<ZDMBase> readDocument(QXmlStreamReader &reader, RootReading readRoot);
    // parse with the bytes, and once more with the clean-up when it fails; the retry is traced
    // under this name. True when a parse succeeded.
    static bool loadXmlData(const QByteArray &data, const std::function<bool(const QByteArray &)> &parse);

    bool m_changed = false;
};

// The steps every record class declares: inflate() reads the class's own keys from its
// element (nothing without one) and runs the steps that set values without reading, once, from
// the class's constructor; readElement() reads those keys from a stream instead; newRecord()
// and copyFieldsTo() serve copy(); fields() is the list of the class's fields.
#define ZDM_RECORD_STEPS                                                                                     \
protected:                                                                                                   \
    void inflate(const ::zuno::core::ZUNOXmlNode *node);                                                     \
    void readElement(::zuno::core::ZUNOXmlElementReader &element) override;                                  \
    std::shared_ptr<::zuno::server::ZDMBase> newRecord() const override;                                     \
    void copyFieldsTo(::zuno::server::ZDMBase &copy) const override;                                         \
                                                                                                             \
private:                                                                                                     \
    static auto fields();

// The copy of a record of a known class.
template <std::derived_from<ZDMBase> T> std::shared_ptr<T> copyOf(const T &record)
{
    return std::static_pointer_cast<T>(record.copy());
}

} // namespace zuno::server
