#pragma once
// The output of a command kept in memory for its caller, up to a bound: what comes past the
// bound is dropped, and the runner tells its caller that the text is not the whole output.
// Every runner of commands keeps what it returns through this (the core's tasks, their
// pipelines and remote commands, the client programs' runner), so that one figure bounds
// them all, whatever a command prints.

#include <QString>

namespace zuno::platform {

class KeptOutput {
public:
    // The bound unless a caller sets another: 64 Mi characters (UTF-16 units), 128 MiB.
    static constexpr qsizetype kDefaultLimit = qsizetype(64) << 20;
    // Any limit below 0: everything is kept, as far as memory goes.
    static constexpr qsizetype kUnlimited = -1;

    explicit KeptOutput(qsizetype limit = kDefaultLimit) : m_limit(limit) {}

    qsizetype limit() const { return m_limit; }
    void setLimit(qsizetype characters) { m_limit = characters; }
    // Appends what still fits in the bound, never half of a surrogate pair. The first text
    // that does not fit whole cuts the output: nothing is kept after it.
    void append(const QChar *chars, qsizetype size);
    // The same; a first text that fits is shared, not copied.
    void append(const QString &text);
    bool isCut() const { return m_cut; }
    // The text kept; a runner may trim it in place.
    QString &text() { return m_text; }
    const QString &text() const { return m_text; }
    // Forgets the text, its memory and the cut; the limit stays.
    void clear();
    // What a runner's error says once the output was cut.
    QString cutMessage(const QString &command) const;

private:
    QString m_text;
    qsizetype m_limit;
    bool m_cut = false;
};

} // namespace zuno::platform
