#pragma once
// Whether the catalog application may quit now. Every quit path asks it: the Quit item, the
// application's quit event, the session's end and the items' own requests. Once it answered
// quit, it answers quit ever after. Before that, unless a restart was already requested, an
// item that needs the computer restarted asks for the restart first, and unfinished items in
// the installer queue ask whether to quit with them.
//
// Threads: the main thread.

#include <functional>

namespace ovane {

class OvaneQuitDecision {
public:
    enum class Answer {
        Quit,               // approved: the caller cleans up and ends the application
        AskRestart,         // the restart question instead
        AskAboutActiveItems // the question about unfinished items instead
    };
    // What the decision reads when it is asked: whether an item asked for a restart, and the
    // number of unfinished items in the queue.
    struct Inputs {
        std::function<bool()> restartRequired;
        std::function<int()> unfinishedItems;
    };

    explicit OvaneQuitDecision(Inputs inputs) : m_inputs(std::move(inputs)) {}

    // rebootRequested: a restart was asked of the system already (its questions are past).
    Answer decide(bool rebootRequested);
    bool approved() const { return m_approved; }

private:
    Inputs m_inputs;
    bool m_approved = false;
};

} // namespace ovane
