/*
 * Drives a real host window over packages built in a temporary folder, mostly by clicking its
 * buttons. A test writes the section list and the bundles first, then calls loadPackage() and
 * start(), since the files must be in place when the package is read. The recording pane is
 * steered through Qt properties of its view: the tests read the calls it received there and set
 * its replies there, so they need no type from the plug-in's library.
 */
#include "platform/PropertyList.h"
#include "plugins/installer_pane/host/InstallerHostWindow.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::installer;

namespace {

// A package folder in a temporary root whose Plugins/ holds bundles of the recording pane.
class InstallerHostTest : public ::testing::Test {
protected:
    QString plugins() const { return root.path() + "/Package/Plugins"; }

    // The order of the names is the order of the pages. This also makes the Plugins folder.
    void writeSections(const QStringList &order) const
    {
        QDir().mkpath(plugins());
        platform::writePropertyList(plugins() + "/InstallerSections.plist",
                                    QVariantMap{{"SectionOrder", QVariant(order)}});
    }

    // principalClass goes into the Info.plist as given, so a test can make it differ from the
    // class that the library reports.
    void addBundle(const QString &name, const QString &principalClass, const QString &library) const
    {
        const QString bundle = plugins() + "/" + name + ".bundle";
        QDir().mkpath(bundle);
        // The link keeps the library's file name, because CFBundleExecutable below names it by
        // that.
        QFile::link(library, bundle + "/" + QFileInfo(library).fileName());
        platform::writePropertyList(bundle + "/Info.plist",
                                    QVariantMap{{"NSPrincipalClass", principalClass},
                                                {"CFBundleExecutable", QFileInfo(library).fileName()}});
    }

    // The calls received so far, oldest first, each with its direction as a number:
    // "shouldExitPane 1" asks about going back.
    static QStringList calls(InstallerPane *pane)
    {
        return pane->contentView()->property("calls").toStringList();
    }

    // A member of the fixture, so each test gets its own root, and it outlives the window made in
    // the test body.
    zuno::testing::ScopedTempRoot root;
};

} // namespace

TEST_F(InstallerHostTest, ContinueAndGoBackAskThePaneAndObeyIt)
{
    // Both bundles link the same library, so one plug-in must make two panes that record their
    // calls separately.
    writeSections({"Introduction", "First.bundle", "Second.bundle", "Summary"});
    addBundle("First", "RecordingPane", ZUNO_RECORDING_PANE);
    addBundle("Second", "RecordingPane", ZUNO_RECORDING_PANE);
    InstallerHostWindow window;
    ASSERT_TRUE(window.loadPackage(root.path() + "/Package")) << window.messages().join("\n").toStdString();
    EXPECT_EQ(window.sectionTitles(), QStringList({"Introduction", "First", "Second", "Summary"}));
    window.start();
    EXPECT_FALSE(window.backButton()->isEnabled());
    InstallerPane *first = window.paneAt(1);
    InstallerPane *second = window.paneAt(2);
    ASSERT_TRUE(first && second);

    QTest::mouseClick(window.continueButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 1);
    EXPECT_EQ(calls(first), QStringList{"didEnterPane 0"});
    EXPECT_TRUE(window.isCurrentPane(*first));
    EXPECT_FALSE(window.isCurrentPane(*second));

    // The property is the pane's reply to shouldExitPane() in that direction.
    first->contentView()->setProperty("forward", false);
    QTest::mouseClick(window.continueButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 1) << "the pane said no";
    first->contentView()->setProperty("forward", true);
    QTest::mouseClick(window.continueButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 2);
    // The refused and the granted question are both recorded, and the refusal does not enter the
    // pane a second time.
    EXPECT_EQ(calls(first), QStringList({"didEnterPane 0", "shouldExitPane 0", "shouldExitPane 0"}));

    second->contentView()->setProperty("backward", false);
    QTest::mouseClick(window.backButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 2) << "the pane said no";
    second->contentView()->setProperty("backward", true);
    QTest::mouseClick(window.backButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 1);
    EXPECT_EQ(calls(second), QStringList({"didEnterPane 0", "shouldExitPane 1", "shouldExitPane 1"}));
    // Going back enters the earlier pane anew, now with 1 for backward.
    EXPECT_EQ(calls(first).last(), "didEnterPane 1");
}

TEST_F(InstallerHostTest, APaneDisablesContinueAndMovesOnByItself)
{
    writeSections({"Introduction", "First.bundle", "Summary"});
    addBundle("First", "RecordingPane", ZUNO_RECORDING_PANE);
    InstallerHostWindow window;
    ASSERT_TRUE(window.loadPackage(root.path() + "/Package"));
    window.start();
    window.goForward();
    InstallerPane *pane = window.paneAt(1);
    ASSERT_TRUE(pane);
    // findChild() goes by object name and gives nullptr without a match, so the names must be
    // those the recording pane sets.
    QTest::mouseClick(pane->contentView()->findChild<QPushButton *>("disableNext"), Qt::LeftButton);
    EXPECT_FALSE(window.continueButton()->isEnabled());
    QTest::mouseClick(window.continueButton(), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 1);

    QTest::mouseClick(pane->contentView()->findChild<QPushButton *>("gotoNext"), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 2);
    // There is no shouldExitPane entry: gotoNextPane() skips the question that Continue asks.
    EXPECT_EQ(calls(pane), QStringList{"didEnterPane 0"}) << "moved on without asking";
    EXPECT_FALSE(window.continueButton()->isEnabled()) << "the summary is the last page";

    // A pane that is not shown asks for nothing.
    QTest::mouseClick(pane->contentView()->findChild<QPushButton *>("gotoNext"), Qt::LeftButton);
    EXPECT_EQ(window.currentIndex(), 2);
}

TEST_F(InstallerHostTest, ABundleOfAnotherClassIsRefused)
{
    writeSections({"Introduction", "Other.bundle", "Summary"});
    // The library makes RecordingPane, so the two names differ and loadPane() refuses before it
    // makes a pane.
    addBundle("Other", "OtherPane", ZUNO_RECORDING_PANE);
    InstallerHostWindow window;
    EXPECT_FALSE(window.loadPackage(root.path() + "/Package"));
    // A refused bundle does not stop the loading: "Summary" after it is still added and takes
    // index 1.
    EXPECT_EQ(window.sectionTitles(), QStringList({"Introduction", "Summary"}));
    ASSERT_EQ(window.messages().size(), 1);
    EXPECT_TRUE(window.messages().first().contains("OtherPane")) << window.messages().first().toStdString();
}

// The real bundle loads and names its title; it is never entered, which would prepare the
// client tool in the real bin folder.
TEST_F(InstallerHostTest, TheEnrollmentBundleLoads)
{
    writeSections({"Introduction", "JoinixVrqAuthentication.bundle", "Summary"});
    // The whole bundle folder is linked. writeSections() has to come first, because QFile::link()
    // makes no folders.
    QFile::link(ZUNO_PANE_BUNDLE, plugins() + "/JoinixVrqAuthentication.bundle");
    InstallerHostWindow window;
    ASSERT_TRUE(window.loadPackage(root.path() + "/Package")) << window.messages().join("\n").toStdString();
    // The list shows "Enrollment" and not the bundle's file name, so the title comes from the
    // pane.
    EXPECT_EQ(window.sectionTitles(), QStringList({"Introduction", "Enrollment", "Summary"}));
    ASSERT_NE(window.paneAt(1), nullptr);
}
