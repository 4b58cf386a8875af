// The qlmanage stand-in's main in the process: the panel shows every path given after "-p"
// until it is closed; any other use is the usage.
#include "packaging/outline/ZUNOPreviewPanel.h"
#include "standins/QuickLookTool.h"
#include "testing/TempRoot.h"

#include <QTimer>
#include <gtest/gtest.h>

using zuno::packaging::ZUNOPreviewPanel;

namespace {

TEST(QuickLookTool, ShowsItsFilesUntilThePanelCloses)
{
    const zuno::testing::ScopedTempRoot root;
    const QString text = root.writeFile("files/notes.txt", "first line\n");
    QString printed, usage;
    QTextStream out(&printed), err(&usage);
    int shown = -1;
    QTimer::singleShot(0, [&] {
        shown = ZUNOPreviewPanel::sharedPreviewPanel()->itemCount();
        ZUNOPreviewPanel::sharedPreviewPanel()->close();
    });
    EXPECT_EQ(zuno::standins::quickLookToolMain({"-p", text, "-x"}, out, err), 0)
        << "every argument after -p is a path";
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(printed.count('\n'), 2);
    EXPECT_TRUE(usage.isEmpty());

    EXPECT_EQ(zuno::standins::quickLookToolMain({"-z", text}, out, err), 1);
    EXPECT_TRUE(usage.startsWith("Usage: qlmanage -p")) << usage.toStdString();
    ZUNOPreviewPanel::sharedPreviewPanel()->close();
}

} // namespace
