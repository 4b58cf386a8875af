// The libxml2 node layer: any document parses or fails, and an XPath query on it answers
// nodes whose names and string values can be read.
#include "fuzz/FuzzInput.h"
#include "platform/XmlNode.h"

using namespace zuno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString xpath = fuzz::textFrom(input, 64);
    const std::string document = input.ConsumeRemainingBytesAsString();
    ZUNOError error;
    const platform::XmlNode root =
        platform::XmlNode::documentFromData(QByteArray(document.data(), qsizetype(document.size())), &error);
    fuzz::require(!root.isNull() || !error.localizedDescription().isEmpty(), "a refused document says why");
    if (root.isNull())
        return 0;
    for (const QString &query : {xpath, QStringLiteral("//*"), QStringLiteral("//@*")}) {
        for (const platform::XmlNode &node : root.nodesForXPath(query)) {
            node.name();
            // No value is longer than the document: nothing is expanded.
            fuzz::require(node.stringValue().size() <= qsizetype(document.size()), "no value grows");
            node.namespaceUriForPrefix(QStringLiteral("ns2"));
        }
    }
    return 0;
}
