#pragma once
// What the policy item reads from the client tool's output: the name a status line is about,
// step markers ("[STEP 3 of 5]"), the failure text of a run and whether output shows a failure.
// Pure text rules, free of the item's state, so the item and its row share them.

#include <QList>
#include <QString>

namespace ovane::policyoutput {

// The most progress segments a step marker can ask for; larger counts are clamped.
inline constexpr int kMaxSteps = 1000;

struct StepMarker {
    double step = 0.0;
    int count = 0; // within 0..kMaxSteps
};

// The text without its leading blanks and tabs (line breaks stay).
QString trimLeadingWhitespace(const QString &text);

// The name a line is about ("Installing Foo.pkg" -> "Foo.pkg"); itemName when no rule applies.
QString nameFromOutput(const QString &line, const QString &itemName);

// Every well-formed "[STEP n of m]" marker of the line, in order. A marker without "]" ends
// the search; one with fewer than four blank-separated parts or a step or count that is not
// a finite number is skipped.
QList<StepMarker> stepMarkers(const QString &line);

// Whether some line of output shows a failure. The run's own "Executing <kind>Policy" line
// ("Executing Policy ...", "Executing Patch Policy ...") never counts. Empty output counts.
bool showsFailure(const QString &output, bool isPatch);

} // namespace ovane::policyoutput
