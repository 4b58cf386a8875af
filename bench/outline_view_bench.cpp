// Restoring the outline's remembered expansion after a reload against Qt's own expansion of
// every row. A tree of about 5,000 plain nodes (50 headers, each with 9 folders of 10 files,
// every header and folder marked expanded) is shown offscreen in a ZUNOOutlineView through its
// controller. BM_Baseline resets the model and expands every row with QTreeView::expandAll();
// BM_Restore reloads through the controller (the reset and the walk over the marked nodes).
// Both end with the view's layout. Goal: the restore within 2 times the baseline; the ratio
// printed after the run is the best of interleaved runs in processor time.
#include "CpuRatio.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/ui/ZUNOOutlineView.h"
#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zuno::packaging;

namespace {

constexpr int kHeaders = 50;
constexpr int kFolders = 9;
constexpr int kFiles = 10;

OutlineNodePtr titled(const QString &title)
{
    OutlineNodePtr node = ZUNOOutlineNode::create();
    node->setTitle(title);
    return node;
}

struct Outline {
    Outline()
    {
        root = ZUNOOutlineNode::create();
        for (int h = 0; h < kHeaders; ++h) {
            const OutlineNodePtr header = titled(QStringLiteral("Header %1").arg(h));
            header->setNodeType(2);
            headers << header;
            for (int f = 0; f < kFolders; ++f) {
                const OutlineNodePtr folder = titled(QStringLiteral("Folder %1").arg(f));
                folder->setIsExpanded(true);
                for (int file = 0; file < kFiles; ++file)
                    folder->addChild(titled(QStringLiteral("File %1").arg(file)));
                header->addChild(folder);
            }
            root->addChild(header);
        }
        view.setModel(&model);
        controller.setTreeController(&model);
        controller.setOutlineView(&view);
        view.resize(400, 600);
        view.show();
    }

    // The headers' marks decide whether a reload walks the tree.
    void markHeaders(bool expanded)
    {
        for (const OutlineNodePtr &header : std::as_const(headers))
            header->setIsExpanded(expanded);
    }

    int shownRows()
    {
        int rows = 0;
        for (QModelIndex index = model.index(0, 0); index.isValid(); index = view.indexBelow(index))
            ++rows;
        return rows;
    }

    OutlineNodePtr root;
    OutlineNodeList headers;
    ZUNOTreeController model;
    ZUNOOutlineView view;
    ZUNOOutlineViewDelegate controller;
};

// main()'s, inside the application's lifetime.
Outline *g_outline = nullptr;

Outline &outline()
{
    return *g_outline;
}

void baselinePass()
{
    Outline &shown = outline();
    shown.markHeaders(false);
    shown.model.setContent(shown.root);
    shown.view.expandAll();
    shown.view.doItemsLayout();
}

void restorePass()
{
    Outline &shown = outline();
    shown.markHeaders(true);
    shown.controller.setContent(shown.root);
    shown.view.doItemsLayout();
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        baselinePass();
}

void BM_Restore(benchmark::State &state)
{
    for (auto _ : state)
        restorePass();
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Outline shown;
    g_outline = &shown;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    constexpr int kRows = kHeaders * (1 + kFolders * (1 + kFiles));
    restorePass();
    if (outline().shownRows() != kRows) {
        std::fprintf(stderr, "the restore showed %d rows, not %d\n", outline().shownRows(), kRows);
        return 1;
    }
    std::printf("restore/expandAll = %.2f (goal <= 2.0)\n",
                zuno::bench::bestCpuRatio(restorePass, baselinePass));
    return 0;
}
