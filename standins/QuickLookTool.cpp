/*
 * Prints the given paths, then lends them to the shared preview panel and blocks in a local event
 * loop until the panel closes. The list lives on the stack, so the panel must let go of it before
 * the function returns.
 */
#include "standins/QuickLookTool.h"

#include "packaging/outline/ZUNOPreviewPanel.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>

namespace zuno::standins {

using packaging::ZUNOPreviewPanel;
using packaging::ZUNOPreviewPanelDataSource;

namespace {

// The panel's items for the tool's own run: the paths given.
class PathList : public ZUNOPreviewPanelDataSource {
public:
    explicit PathList(QStringList paths) : m_paths(std::move(paths)) {}
    int numberOfPreviewItems(ZUNOPreviewPanel &) override { return int(m_paths.size()); }
    QUrl previewItemUrlAt(ZUNOPreviewPanel &, int index) override
    {
        // Made absolute against the working directory, as a file URL needs a full path. An index
        // out of range gives an empty path instead of an assertion.
        return QUrl::fromLocalFile(QFileInfo(m_paths.value(index)).absoluteFilePath());
    }

private:
    QStringList m_paths;
};

} // namespace

int quickLookToolMain(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // value(0) is fine on an empty list, so no arguments at all also ends in the usage text.
    if (arguments.value(0) != QLatin1String("-p") || arguments.size() < 2) {
        err << "Usage: qlmanage -p <file>...\n";
        err.flush();
        return 1;
    }
    const QStringList paths = arguments.mid(1);
    for (const QString &path : paths)
        out << "Preview: " << path << '\n';
    // Flushed now, since the loop below may hold the function for as long as the panel is open.
    out.flush();

    ZUNOPreviewPanel *panel = ZUNOPreviewPanel::sharedPreviewPanel();
    PathList items(paths);
    panel->setDataSource(&items);
    panel->setDelegate(nullptr);
    panel->reloadData();
    panel->setCurrentPreviewItemIndex(0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Until the panel is closed (or gone with the application).
    QEventLoop loop;
    const QPointer<ZUNOPreviewPanel> watched(panel);
    QObject::connect(panel, &ZUNOPreviewPanel::closed, &loop, &QEventLoop::quit);
    // Waiting on a panel that is not visible could last forever, as no closing would come to end
    // the loop.
    if (panel->isVisible())
        loop.exec();
    // The panel may have been destroyed during the loop; the QPointer is null then.
    if (watched)
        watched->setDataSource(nullptr);
    return 0;
}

} // namespace zuno::standins
