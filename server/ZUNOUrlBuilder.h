#pragma once
// Builds the URLs of the server's legacy XML interface from a ZUNORequestInfo: the
// configuration document, the user and warranty lookups and the two inventory submission
// pages. The parameters travel in the query, percent-encoded in the builder's encoding.
//
// One builder makes one URL at a time: appendBasePath() starts it, addParameter() and the
// other steps grow it, finalizeURL() answers it and empties the builder. Starting a URL on a
// builder that holds an unfinished one is a programming error that stops the process.
//
// encodingType holds the text-encoding codes that hosts pass (UTF-8 at creation). No URL or
// query is ever logged; the trace for a value that cannot be encoded masks the password.

#include "server/ZUNORequestInfo.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace zuno::server {

class ZUNOUrlBuilder {
public:
    // The encoding codes hosts pass.
    static constexpr quint32 kUTF8Encoding = 0x08000100;
    static constexpr quint32 kISOLatin1Encoding = 0x0201;
    static constexpr quint32 kASCIIEncoding = 0x0600;
    static constexpr quint32 kWindowsLatin1Encoding = 0x0500;
    static constexpr quint32 kMacRomanEncoding = 0;

    quint32 encodingType() const { return m_encodingType; }
    void setEncodingType(quint32 encodingType) { m_encodingType = encodingType; }

    QUrl brenicUrl(const ZUNORequestInfo &info);
    QUrl lookupUserUrl(const ZUNORequestInfo &info);
    QUrl lookupWarrantyUrl(const ZUNORequestInfo &info);
    QUrl kesmarSubmitGUIReportPrimaryUrl(const ZUNORequestInfo &info);
    QUrl kesmarSubmitGUIReportSecondaryUrl(const ZUNORequestInfo &info);
    QUrl kesmarSubmitGUIReportUrl(const ZUNORequestInfo &info, const QString &page);

    // The steps the URLs are made of, also for hosts.
    void appendBasePath(const ZUNORequestInfo &info);
    void addCommonUrlPortion();
    void addParameter(const QString &key, const QString &value);
    void addParamsForPeripheral(const ZDMPeripheral &peripheral, int index, bool removed);
    QUrl finalizeURL();
    static QString buildBasePath(const ZUNORequestInfo &info);
    // value percent-encoded in the builder's encoding; "" (with an error trace) when the
    // encoding cannot represent it.
    QString encodeValue(const QString &value) const;

    // The text of the last URL finalizeURL() made, as built.
    QString lastUrlText() const { return m_lastUrlText; }

private:
    QString encodeValue(const QString &value, const QString &shownInTrace) const;
    void addFlag(const QString &key, bool value);
    void addDate(const QString &key, const QDateTime &date);
    // The base, one "/", page and the common keys of one of the lookups.
    void begin(const ZUNORequestInfo &info, const QString &page);
    void addCredentials(const ZUNORequestInfo &info);

    quint32 m_encodingType = kUTF8Encoding;
    QString m_urlString;
    QStringList m_parameters;
    std::optional<ZUNORequestInfo> m_requestInfo;
    QString m_lastUrlText;
};

} // namespace zuno::server
