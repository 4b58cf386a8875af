/*
 * Pins how a blacklist pattern is matched against the path of a program, and which path is picked
 * for deletion. A pattern that is an absolute path is compared with the leading components of the
 * program's path; any other is compared with single names taken from it. Loose patterns ignore
 * letter case and exact ones respect it, but a name counts as a bundle only with a lower-case
 * ".app".
 */
#include "agent/BlacklistMatching.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>

namespace zuno::agent {
namespace {

struct MatchCase {
    const char *pattern; // as stored in the list, after wrapping
    bool exact;
    const char *path;
    bool expected;
};

TEST(BlacklistMatching, candidatesAndPatternTest)
{
    // "*Chess*" misses "/usr/games/chess/engine" because a plain directory in the middle is no
    // candidate; only "engine" is. "*Chess.app*" matches although the candidate has become
    // "Chess", so an ".app" at the end of a loose pattern must not be compared literally. In an
    // exact pattern the star is an ordinary character and matches only a file of that name. "İ"
    // can grow to two code points when lowered, so whole paths must not be cut by character
    // counts.
    const MatchCase cases[] = {
        // A loose name: ".app" components (extension removed) and the last component.
        {"*Chess*", false, "/home/u/Games/Chess.app", true},
        {"*Chess*", false, "/opt/Games/Chess.app/bin/run", true},
        {"*Chess*", false, "/opt/Games/bin/chess", true},
        {"*Chess*", false, "/usr/games/chess/engine", false},
        {"*Chess*", false, "/opt/Chess.APP/bin/run", false},
        {"*Chess.app*", false, "/media/disk/Chess.app/bin/run", true},
        {"*hess.a*", false, "/media/disk/Chess.app/bin/run", false}, // the stem lost ".app"
        // Exact names keep ".app" on the candidate.
        {"Chess", true, "/opt/Games/Chess.app/bin/Chess", true},
        {"Chess", true, "/home/u/Games/Chess.app", false},
        {"Chess", true, "/opt/bin/chess", false},
        {"Chess.app", true, "/home/u/Games/Chess.app", true},
        {"*", true, "/opt/bin/*", true},
        {"*", true, "/opt/bin/ls", false},
        // Absolute paths compare the leading components.
        {"*/opt/Chess.app*", false, "/opt/Chess.app/bin/run", true},
        {"*/opt/Chess.app*", false, "/opt/Chess.app", true},
        {"*/opt/Chess.app*", false, "/opt", false},
        {"/opt/Chess.app", true, "/opt/Chess.app/bin/run", true},
        {"/opt/Chess.app", true, "/opt/Other.app/bin/run", false},
        {"/opt/Chess.app", true, "/opt/chess.app/bin/run", false},
        // The leading components lowered one by one, whatever their lengths once lowered.
        {"/ÖL/İ/Spiel.app*", false, "/öl/İ/spiel.APP/bin/run", true},
        {"/ÖL/İ/Spiel.app*", false, "/öl/I/spiel.APP/bin/run", false},
        // Loose patterns that would match everything never match.
        {"*", false, "/opt/x.app/bin/y", false},
        {"**", false, "/opt/x.app/bin/y", false},
        {"*.app", false, "/opt/x.app/bin/y", false},
        {"*.APP", false, "/opt/x.app/bin/y", false},
        {"*.app*", false, "/opt/x.app/bin/y", false},
        {"**.app*", false, "/opt/x.app/bin/y", false},
        {"*x.app*", false, "/opt/x.app/bin/y", true},
        // "?" stands only for itself; brackets take whole characters; "\" quotes.
        {"*ch?ss*", false, "/usr/bin/chess", false},
        {"*ch?ss*", false, "/usr/bin/ch?ss", true},
        {"*[é]cole*", false, "/opt/école", true},
        {"*[é]cole*", false, "/opt/ecole", false},
        {"*ÉCOLE*", false, "/opt/école", true},
        {"*a\\*b*", false, "/bin/a*b", true},
        {"*a\\*b*", false, "/bin/axxb", false},
        {"*CHESS*", false, "", false},
    };
    for (const MatchCase &row : cases) {
        EXPECT_EQ(BlacklistMatching::blacklistProcessMatches(QString::fromUtf8(row.pattern),
                                                             QString::fromUtf8(row.path), row.exact),
                  row.expected)
            << row.pattern << (row.exact ? " (exact)" : " (loose)") << " on " << row.path;
    }
}

TEST(BlacklistMatching, deletePathStopsAtTheFirstBundle)
{
    // The path is cut after its first ".app" component, so the nested b.app goes with a.app.
    // Without such a component the whole path comes back, as for "/opt/Chess.APP/bin/run", and
    // only the program file itself is named.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/Games/Chess.app/bin/chess", "/opt/Games/Chess.app"},
        {"/opt/a.app/Contents/b.app/run", "/opt/a.app"},
        {"/home/u/Games/Chess.app", "/home/u/Games/Chess.app"},
        {"/home/u/bin/solitaire", "/home/u/bin/solitaire"},
        {"/opt/Chess.APP/bin/run", "/opt/Chess.APP/bin/run"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(BlacklistMatching::deletePath(path), expected) << path;
}

} // namespace
} // namespace zuno::agent
