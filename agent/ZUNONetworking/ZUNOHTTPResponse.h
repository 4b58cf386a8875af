#pragma once
// The result of one run of a ZUNOHTTPRequest: what was sent and received, and the status.

#include <QByteArray>
#include <QtGlobal>

namespace zuno::agent {

class ZUNOHTTPResponse {
public:
    // Bytes of the target, counted from the start of the file (a resume offset included).
    quint64 bytesDownloaded() const { return m_bytesDownloaded; }
    void setBytesDownloaded(quint64 bytes) { m_bytesDownloaded = bytes; }
    // Length of the in-memory body sent; 0 for a file body or none.
    quint64 bytesUploaded() const { return m_bytesUploaded; }
    void setBytesUploaded(quint64 bytes) { m_bytesUploaded = bytes; }
    // HTTP status; 403 after a refused server certificate; 0 when no response came.
    qint64 responseCode() const { return m_responseCode; }
    void setResponseCode(qint64 code) { m_responseCode = code; }
    // The body when it went to memory; null when it went to a file.
    QByteArray responseData() const { return m_responseData; }
    void setResponseData(const QByteArray &data) { m_responseData = data; }
    quint64 totalBytes() const { return m_bytesUploaded + m_bytesDownloaded; }

private:
    quint64 m_bytesDownloaded = 0;
    quint64 m_bytesUploaded = 0;
    qint64 m_responseCode = 0;
    QByteArray m_responseData;
};

} // namespace zuno::agent
