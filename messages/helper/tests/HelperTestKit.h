#pragma once
// What the helper's widget tests share: a sink that records every result, and the options
// of a run stored as the program's start stores them.

#include "messages/helper/HelperStart.h"
#include "messages/helper/ResultSink.h"
#include "testing/TempRoot.h"

#include <QList>
#include <QPair>
#include <memory>

namespace zuno::helper::testkit {

class RecordingSink : public ResultSink {
public:
    RecordingSink() { ResultSink::install(this); }
    ~RecordingSink() override { ResultSink::install(nullptr); }
    void finish(const QString &printed, int status) override { results.append({printed, status}); }

    QList<QPair<QString, int>> results;
};

// A temporary root and a recording sink for each test; run() settles the options of a
// command line (the program's name is added) as a start that opens a window does.
class HelperWindowTest : public zuno::testing::TempRootTest {
protected:
    HelperDefaults &run(const QStringList &arguments)
    {
        const QStringList commandLine = QStringList{QStringLiteral("zunoHelper")} + arguments;
        m_defaults = std::make_unique<HelperDefaults>(commandLine);
        decideStart(
            commandLine, *m_defaults, OSVersion{10, 10}, [] { return true; }, true);
        return *m_defaults;
    }
    QList<QPair<QString, int>> results() const { return m_sink.results; }

    RecordingSink m_sink;
    std::unique_ptr<HelperDefaults> m_defaults;
};

} // namespace zuno::helper::testkit
