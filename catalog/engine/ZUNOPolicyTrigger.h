#pragma once
// The catalog item of a policy or a patch policy: asks the daemon to run it, turns the run's
// output lines into status texts and step progress, notes a requested restart and ends with
// the run's outcome.

#include "catalog/engine/OVDeployableObject.h"

#include <QString>

#include <optional>

namespace ovane {

class ZUNOPolicyTrigger : public OVDeployableObject {
public:
    // From a catalog link ("...product=12&entity=patchpolicy&kesmar=yes").
    static std::shared_ptr<ZUNOPolicyTrigger> fromUrl(const QString &link);
    // A policy by id.
    static std::shared_ptr<ZUNOPolicyTrigger> withID(qint64 id);

    bool isPatch() const;
    int numberOfSteps() const { return m_numberOfSteps; }
    QString policyOutputData() const;
    // The runner's operation queue, handed over when the item joins; kept, not used.
    std::shared_ptr<void> operationQueue() const;
    void setOperationQueue(std::shared_ptr<void> queue);

    void run() override;
    void complete() override;
    QString parseErrorMessage() override;
    double percentComplete() override;
    // Whether a policy's output shows a failure; logs the output when it does.
    bool checkForError(const QString &output) const;

    // One output line (also called by the response handler for each line of a chunk).
    void notifyReceivedLine(const QString &line);

protected:
    void started(const QVariantMap &response) override;
    void outputData(const QVariantMap &response) override;
    void finished() override;
    void handleError(const zuno::ZUNOError &error) override;
    void handlePolicyError(const zuno::ZUNOError &error) override;
    std::optional<qint64> runningProcessId() const override;

private:
    ZUNOPolicyTrigger() = default;
    void processOutputSteps(const QString &line);
    void cleanup();
    // Why a failed run failed: its last line of output, else the error the agent gave.
    QString failureText() const;

    std::atomic<int> m_numberOfSteps{-1};
    std::atomic<bool> m_policyDidError{false};
    std::atomic<qint64> m_processId{0}; // of the run this item was told about; 0 before
    mutable std::mutex m_outputMutex;
    std::optional<QString> m_policyOutputData;
    std::shared_ptr<void> m_operationQueue;
};

} // namespace ovane
