#include "catalog/app/OvaneQuitDecision.h"

namespace ovane {

OvaneQuitDecision::Answer OvaneQuitDecision::decide(bool rebootRequested)
{
    if (m_approved)
        return Answer::Quit;
    if (!rebootRequested) {
        if (m_inputs.restartRequired && m_inputs.restartRequired())
            return Answer::AskRestart;
        if (m_inputs.unfinishedItems && m_inputs.unfinishedItems() > 0)
            return Answer::AskAboutActiveItems;
    }
    m_approved = true;
    return Answer::Quit;
}

} // namespace ovane
