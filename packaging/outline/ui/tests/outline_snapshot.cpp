// Shows the package-source outline over a temporary folder tree and saves a screenshot of it
// as a PNG: header rows, a group row, file icons (one with the link badge), an expanded
// subtree and a row in edit. Usage: outline_snapshot OUTPUT.png
#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/ui/ZUNOOutlineView.h"
#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace zuno::packaging;

namespace {

void makeFiles(const QString &base)
{
    for (const char *folder : {"Payload/Applications/Tool.app", "Payload/Library/Fonts", "Scripts"})
        QDir().mkpath(base + u'/' + QLatin1String(folder));
    for (const char *file : {"Payload/Library/Fonts/Sans.ttf", "Payload/README.txt", "Scripts/postinstall"}) {
        QFile each(base + u'/' + QLatin1String(file));
        // Opening for writing is enough to create an empty file; each closes when it goes out of
        // scope.
        each.open(QIODevice::WriteOnly);
    }
    // The first argument is the target and the second the link, so "Read Me" is the row that shows
    // the link badge.
    QFile::link(base + "/Payload/README.txt", base + "/Payload/Read Me");
}

OutlineNodePtr node(const QString &title, qint32 type, bool canSelect)
{
    OutlineNodePtr each = ZUNOOutlineNode::create();
    each->setTitle(title);
    each->setNodeType(type);
    each->setCanSelect(canSelect);
    return each;
}

} // namespace

// Returns 2 for a wrong argument count, 1 when no picture was saved and 0 on success.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: outline_snapshot OUTPUT.png\n";
        return 2;
    }
    // Declared before the nodes, the model and the view, so the folder is removed only after they
    // are destroyed.
    QTemporaryDir folder;
    // Every mapped path (the OS version's settings) lies in the temporary folder.
    qputenv("ZUNO_ROOT", folder.path().toUtf8());
    makeFiles(folder.path());

    const FolderItemPtr payload = ZUNOFolderItem::create(folder.path() + "/Payload");
    payload->setIsExpanded(true);
    const OutlineNodePtr sources = node("PACKAGE SOURCES", 2, false);
    sources->setIsExpanded(true);
    sources->addChild(payload);
    const OutlineNodePtr scripts = node("Scripts", 3, false);
    scripts->setIndentation(6);
    const OutlineNodePtr postinstall = node("postinstall", 3, true);
    postinstall->setIsEditable(true);
    const OutlineNodePtr root = node("", 3, true);
    for (const OutlineNodePtr &each : {sources, scripts, postinstall, node("RECEIPTS", 2, false)})
        root->addChild(each);

    ZUNOTreeController model;
    ZUNOOutlineView view;
    view.setModel(&model);
    view.setIndentAfterTopLevelOn10_7(true);
    ZUNOOutlineViewDelegate controller;
    controller.setTreeController(&model);
    controller.setOutlineView(&view);
    controller.setContent(root);
    // Works from the outside in, since Fonts is looked up below Library. A lookup that finds
    // nothing skips the expansion.
    if (const FolderItemPtr library = payload->findChildWithFileName("Library")) {
        view.expand(model.indexForNode(library));
        if (const FolderItemPtr fonts = library->findChildWithFileName("Fonts"))
            view.expand(model.indexForNode(fonts));
    }
    view.resize(320, 360);
    view.setWindowTitle("Package sources");
    view.show();
    // The rename acts on the selected node, so the selection comes first. Among the nodes made by
    // hand, postinstall is the one set editable.
    controller.selectNode(postinstall);
    controller.startRenameOfSelectedNode();

    // Stays 1 if the event loop ends before the timer fires, for instance when the window is
    // closed early.
    int status = 1;
    // The picture is taken from within the event loop, 300 ms after it was scheduled, so that the
    // window and the row in edit have had time to be laid out and painted.
    QTimer::singleShot(300, &app, [&] {
        status = view.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
