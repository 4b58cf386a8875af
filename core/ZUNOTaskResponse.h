#pragma once
// One response a task dispatcher waits for: a text (or the wildcard "[ANY]"), the stream it
// applies to and the handler to call when it shows up.

#include <QString>
#include <functional>

namespace zuno::core {

inline const QString ZUNOTaskResponseAny = QStringLiteral("[ANY]");

class ZUNOTaskResponse {
public:
    enum Stream : int { EitherStream = 0, StdoutStream = 1, StderrStream = 2 };
    // Called with the response and the text that came before the match.
    using Handler = std::function<void(ZUNOTaskResponse &response, const QString &textBefore)>;

    int responseId() const { return m_responseId; }
    void setResponseId(int responseId) { m_responseId = responseId; }
    QString responseString() const { return m_responseString; }
    void setResponseString(const QString &text) { m_responseString = text; }
    // 0 either stream, 1 stdout, 2 stderr; after a match, the stream that matched, which
    // binds a response for either stream to the first one it matched.
    int responseType() const { return m_responseType; }
    void setResponseType(int type) { m_responseType = type; }
    Handler handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    int m_responseId = 0;
    QString m_responseString;
    int m_responseType = EitherStream;
    Handler m_handler;
};

} // namespace zuno::core
