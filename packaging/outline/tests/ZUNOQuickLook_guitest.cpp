/*
 * Checks how a quick look object drives the shared preview panel, from the choice of previewer to
 * the responder chain, the keys and the kind of content shown. The fixture writes sample files and
 * an OS version into a temporary root; the tests create quick look objects on them and read the
 * outcome, mostly from the panel. That panel is shared, so what one test leaves open would reach
 * the next, and the teardown closes it. The first two tests also expect that no panel exists yet.
 */
#include "packaging/outline/ZUNOPreviewPanel.h"
#include "packaging/outline/ZUNOQuickLook.h"
#include "packaging/outline/tests/OutlineTestKit.h"
#include "platform/ToolMap.h"
#include "testing/FakeTool.h"
#include "testing/TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zuno::packaging;

namespace {

// A widget that keeps the keys it is sent.
class KeyTarget : public QWidget {
public:
    QList<int> keys;

protected:
    // QWidget's own handler, which would ignore the event, is not called, so the key stays
    // accepted.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// A responder that was in the window's chain before the preview.
class EarlierResponder : public ZUNOPreviewPanelController {
public:
    bool acceptsPreviewPanelControl(ZUNOPreviewPanel &) override { return false; }
    void beginPreviewPanelControl(ZUNOPreviewPanel &) override {}
    void endPreviewPanelControl(ZUNOPreviewPanel &) override {}
};

// Preview files in a temporary root whose sw_vers reports version.
class QuickLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version test expects the panel for 10.10.5, so a test that sets no other version
        // works on the panel.
        setOsVersion("10.10.5");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        png = root.makePath("files/small.png");
        ASSERT_TRUE(image.save(png));
        text = root.writeFile("files/notes.txt", "first line\nsecond line\n");
        folder = root.makePath("files/folder");
        QDir().mkpath(folder);
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end.
        unknown = root.writeFile("files/blob.zzq", QByteArray("\x00\x01\x02\xff", 4));
        window.show();
    }
    void TearDown() override
    {
        // Asked first, so that tests without a panel do not call for one here.
        if (ZUNOPreviewPanel::sharedPreviewPanelExists())
            ZUNOPreviewPanel::sharedPreviewPanel()->close();
    }
    void setOsVersion(const QByteArray &version) { outlinetest::writeOsVersion(root, version); }
    static ZUNOPreviewPanel *panel() { return ZUNOPreviewPanel::sharedPreviewPanel(); }

    zuno::testing::ScopedTempRoot root;
    QString png, text, folder, unknown;
    QWidget window;
};

TEST_F(QuickLookTest, UpdateDisplayBeforeThePanelExistsDoesNothing)
{
    ASSERT_FALSE(ZUNOPreviewPanel::sharedPreviewPanelExists());
    const auto quickLook = ZUNOQuickLook::create({png});
    ASSERT_TRUE(quickLook->useAPI());
    quickLook->updateDisplay();
    EXPECT_FALSE(ZUNOPreviewPanel::sharedPreviewPanelExists());
}

TEST_F(QuickLookTest, TheOsVersionChoosesThePanelOrTheCommandLinePreviewer)
{
    struct Case {
        QByteArray version;
        bool useAPI;
    };
    // Compared as text, 10.10.5 would sort before 10.6 and miss the panel; the parts have to count
    // as numbers. 10.6 is the lowest version here that gets the panel.
    for (const Case &each : {Case{"10.10.5", true}, Case{"10.6", true}, Case{"10.5.8", false}}) {
        SCOPED_TRACE(each.version.toStdString());
        setOsVersion(each.version);
        EXPECT_EQ(ZUNOQuickLook::create()->useAPI(), each.useAPI);
    }

    const zuno::testing::FakeTool qlmanage(root.makePath("tools"), "qlmanage");
    qlmanage.setReadsStdin(false);
    zuno::platform::overrideTool("/usr/bin/qlmanage", qlmanage.path());
    // The loop's last case left 10.5.8 in the root, so this object runs the tool.
    const auto quickLook = ZUNOQuickLook::create({png, text});
    quickLook->showQuickLook(&window);
    zuno::platform::overrideTool("/usr/bin/qlmanage", QString());
    EXPECT_EQ(qlmanage.recordedArguments(), (QStringList{"-p", png, text}));
    EXPECT_FALSE(ZUNOPreviewPanel::sharedPreviewPanelExists());
}

TEST_F(QuickLookTest, TheSamePathsKeepTheirItems)
{
    const auto quickLook = ZUNOQuickLook::create({png, text});
    const auto items = quickLook->previewItems();
    quickLook->setFilePaths({png, text});
    // Items compare as pointers, so equal lists mean that the same item objects were kept, not
    // equal ones made anew.
    EXPECT_EQ(quickLook->previewItems(), items);
    quickLook->setFilePaths({text});
    ASSERT_EQ(quickLook->previewItems().size(), 1);
    EXPECT_EQ(quickLook->previewItems().first()->previewItemURL(), QUrl::fromLocalFile(text));
}

TEST_F(QuickLookTest, TheChainIsEnteredOnceAndRestoredWhenThePanelCloses)
{
    const auto earlier = std::make_shared<EarlierResponder>();
    ZUNOResponderChain::setNextResponder(&window, earlier);
    std::weak_ptr<ZUNOQuickLook> alive;
    {
        const auto quickLook = ZUNOQuickLook::quickLookFile(png, &window);
        alive = quickLook;
        // Shown a second time: entering the chain again would make the object its own next
        // responder and lose the earlier one.
        quickLook->showQuickLook(&window);
        EXPECT_EQ(ZUNOResponderChain::nextResponder(&window), quickLook);
        EXPECT_EQ(quickLook->nextResponder(), earlier) << "entered once: it does not follow itself";
        EXPECT_TRUE(quickLook->showing());
        EXPECT_EQ(panel()->itemCount(), 1);
        EXPECT_EQ(panel()->positionText(), "1 of 1");
    }
    ASSERT_FALSE(alive.expired()) << "the panel keeps its controller";
    panel()->close();
    // The block's pointer is gone, so the panel held the last reference and has to let go of it
    // within close().
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(ZUNOResponderChain::nextResponder(&window), earlier);
}

TEST_F(QuickLookTest, AChainChangedMeanwhileIsLeftAsItIsAndTraced)
{
    const auto quickLook = ZUNOQuickLook::quickLookFiles({png, text}, &window);
    const auto other = std::make_shared<EarlierResponder>();
    // Now the window leads to another responder, and taking the quick look out by restoring its
    // own successor would drop that one.
    ZUNOResponderChain::setNextResponder(&window, other);
    ::testing::internal::CaptureStderr();
    panel()->close();
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("Did not remove QuickLook delegate from responder chain"), std::string::npos)
        << trace;
    EXPECT_EQ(ZUNOResponderChain::nextResponder(&window), other);
    EXPECT_FALSE(quickLook->showing());
}

TEST_F(QuickLookTest, KeysInThePanelReachTheKeyTarget)
{
    KeyTarget target;
    const auto quickLook = ZUNOQuickLook::quickLookFiles({png, text}, &window, &target);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(panel(), &down);
    EXPECT_EQ(target.keys, QList<int>{Qt::Key_Down});
    EXPECT_TRUE(panel()->isVisible());

    // Without a key target the panel handles its keys: Escape closes it.
    const auto plain = ZUNOQuickLook::create({text});
    // Ends the first session, so that the next show starts without its key target.
    panel()->close();
    plain->show(&window, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel(), &escape);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(plain->showing());
}

TEST_F(QuickLookTest, ThePanelShowsImagesTextAndTheRest)
{
    const auto quickLook = ZUNOQuickLook::quickLookFiles({png, text, folder, unknown}, &window);
    const QStringList kinds{"image", "text", "other", "other"};
    for (int i = 0; i < kinds.size(); ++i) {
        panel()->setCurrentPreviewItemIndex(i);
        EXPECT_EQ(panel()->shownKind(), kinds[i]) << i;
        // Positions count from one: index 0 reads 1 of 4.
        EXPECT_EQ(panel()->positionText(), QStringLiteral("%1 of 4").arg(i + 1));
    }
}

} // namespace
