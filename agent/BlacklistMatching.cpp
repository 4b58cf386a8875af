#include "agent/BlacklistMatching.h"

#include "platform/ShellPattern.h"

namespace zuno::agent::BlacklistMatching {

namespace {

const QString AppSuffix = QStringLiteral(".app");

bool hasAppExtension(const QString &component)
{
    return component.size() > AppSuffix.size() && component.endsWith(AppSuffix);
}

QString withoutAppExtension(const QString &component)
{
    return component.left(component.size() - AppSuffix.size());
}

QByteArray lowered(const QString &text)
{
    return text.toLower().toUtf8();
}

bool looseMatch(const PreparedPattern &pattern, const QByteArray &loweredCandidate)
{
    return !pattern.neverMatches && platform::shellPatternMatches(pattern.loweredBytes, loweredCandidate);
}

bool candidateMatches(const PreparedPattern &pattern, const QString &candidate,
                      const QByteArray &loweredCandidate)
{
    return pattern.exact ? candidate == pattern.pattern : looseMatch(pattern, loweredCandidate);
}

bool leadingComponentsMatch(const PreparedPattern &pattern, const PreparedPath &path)
{
    if (pattern.slashComponents > path.components.size())
        return false;
    const qsizetype last = pattern.slashComponents - 1;
    if (pattern.exact)
        return QStringView(path.path).left(path.componentEnds.at(last)) == pattern.pattern;
    return looseMatch(pattern, path.loweredPath.left(path.loweredEnds.at(last)));
}

bool appOrLastComponentMatches(const PreparedPattern &pattern, const PreparedPath &path)
{
    for (qsizetype i = 0; i < path.appComponents.size(); ++i) {
        if (pattern.exact ? path.components.at(path.appComponents.at(i)) == pattern.pattern
                          : looseMatch(pattern, path.loweredAppStems.at(i)))
            return true;
    }
    const qsizetype last = path.components.size() - 1;
    return last >= 0 && candidateMatches(pattern, path.components.at(last), path.loweredComponents.at(last));
}

bool anyComponentMatches(const PreparedPattern &pattern, const PreparedPath &path)
{
    for (qsizetype i = 0; i < path.components.size(); ++i) {
        if (candidateMatches(pattern, path.components.at(i), path.loweredComponents.at(i)))
            return true;
    }
    return false;
}

} // namespace

PreparedPattern preparePattern(const QString &pattern, bool exact)
{
    static const QList<QByteArray> neverMatching = {"*", "*.app", "*.app*", "**.app*", "**"};
    PreparedPattern prepared;
    prepared.pattern = pattern;
    prepared.exact = exact;
    if (pattern.contains(QLatin1Char('/')))
        prepared.slashComponents = int(pattern.split(QLatin1Char('/')).size());
    prepared.containsApp = pattern.contains(AppSuffix);
    prepared.loweredBytes = lowered(pattern).replace("?", "[?]");
    prepared.neverMatches = neverMatching.contains(prepared.loweredBytes);
    return prepared;
}

PreparedPath preparePath(const QString &path)
{
    PreparedPath prepared;
    prepared.path = path;
    prepared.components = path.split(QLatin1Char('/'));
    qsizetype end = -1;
    for (qsizetype i = 0; i < prepared.components.size(); ++i) {
        const QString &component = prepared.components.at(i);
        const QByteArray loweredComponent = lowered(component);
        prepared.loweredComponents.append(loweredComponent);
        end += 1 + component.size();
        prepared.componentEnds.append(end);
        if (i > 0)
            prepared.loweredPath += '/';
        prepared.loweredPath += loweredComponent;
        prepared.loweredEnds.append(prepared.loweredPath.size());
        if (!hasAppExtension(component))
            continue;
        prepared.appComponents.append(int(i));
        prepared.loweredAppStems.append(lowered(withoutAppExtension(component)));
    }
    return prepared;
}

bool matches(const PreparedPattern &pattern, const PreparedPath &path)
{
    if (pattern.slashComponents > 0)
        return leadingComponentsMatch(pattern, path);
    if (!pattern.containsApp)
        return appOrLastComponentMatches(pattern, path);
    return anyComponentMatches(pattern, path);
}

bool blacklistProcessMatches(const QString &pattern, const QString &path, bool requireExactMatch)
{
    return matches(preparePattern(pattern, requireExactMatch), preparePath(path));
}

bool processMatches(const QString &pattern, const QString &candidate, bool requireExactMatch)
{
    return candidateMatches(preparePattern(pattern, requireExactMatch), candidate, lowered(candidate));
}

QString deletePath(const QString &path)
{
    const QStringList components = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (components.at(i).endsWith(AppSuffix))
            return components.mid(0, i + 1).join(QLatin1Char('/'));
    }
    return path;
}

} // namespace zuno::agent::BlacklistMatching
