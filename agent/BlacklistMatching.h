#pragma once
// Whether a running program's path matches a restricted-software pattern, and which item a
// match removes. A pattern is prepared once per list load and a path once per process, so
// that a scan of every process against every entry does no repeated text work.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuno::agent::BlacklistMatching {

struct PreparedPattern {
    QString pattern;
    bool exact = false;
    int slashComponents = 0; // components of a pattern with "/", else 0
    bool containsApp = false;
    bool neverMatches = false; // a loose pattern that would match almost everything
    QByteArray loweredBytes;   // the loose form handed to the wildcard match
};

struct PreparedPath {
    QString path;
    QStringList components; // split at "/": an absolute path starts with ""
    QList<QByteArray> loweredComponents;
    // Where each component ends in path and in loweredPath (the lowered components joined by
    // "/"), so that a pattern with "/" takes its leading components without joining them.
    QList<qsizetype> componentEnds;
    QByteArray loweredPath;
    QList<qsizetype> loweredEnds;
    QList<int> appComponents;          // indexes of components whose extension is exactly "app"
    QList<QByteArray> loweredAppStems; // those components lowered, without ".app"
};

PreparedPattern preparePattern(const QString &pattern, bool exact);
PreparedPath preparePath(const QString &path);

// The candidates of the path for the pattern, each put to the pattern test.
bool matches(const PreparedPattern &pattern, const PreparedPath &path);

// The same on unprepared texts.
bool blacklistProcessMatches(const QString &pattern, const QString &path, bool requireExactMatch);
// The pattern test on one candidate: equality when exact, else a case-insensitive wildcard
// match in which "?" stands only for itself.
bool processMatches(const QString &pattern, const QString &candidate, bool requireExactMatch);

// The item a match removes: the path up to and including its first component ending in
// ".app", else the whole path.
QString deletePath(const QString &path);

} // namespace zuno::agent::BlacklistMatching
