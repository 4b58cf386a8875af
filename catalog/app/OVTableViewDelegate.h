#pragma once
// The sidebar table's rows and selection: one row per plug-in of the application's list
// (read from AppServices at each call), drawn by an ImageAndTextCell per row, the installer
// queue's row with the count badge. A selection makes the row's plug-in the current one and
// posts "com.zunosoftware.tccnn" with the row.
//
// Threads: made and used on the main thread. The count notifications may come from any
// thread; their selection, badge and reload steps are done on the main thread.

#include "platform/NotificationCenter.h"

#include <QObject>
#include <memory>
#include <vector>

class QAbstractListModel;

namespace ovane {

class ImageAndTextCell;
class OVPluginProtocol;
class OVTableView;
class ProgressButtonDelegate;

class OVTableViewDelegate : public QObject {
    Q_OBJECT
public:
    explicit OVTableViewDelegate(OVTableView *tableView);
    ~OVTableViewDelegate() override;

    OVTableView *tableView() const { return m_tableView; }
    int numberOfRows() const;
    // The row's cell, made when first asked for.
    ImageAndTextCell &cellForRow(int row);
    // Prepares a row's cell before it is drawn: the plug-in's image and texts, and on the
    // installer queue's row the badge with the current count.
    void willDisplayCell(ImageAndTextCell &cell, int row);
    void tableViewSelectionDidChange();
    // Reloads the rows, keeping the selected row while it exists.
    void reloadData();

    void pluginsChanged();
    void updateProgressButton(int count);
    void clearProgressButton();
    // Selects row 0 when there are rows and none is selected.
    void initSelection();

    int progressButtonNumber() const { return m_progressButtonNumber; }
    ProgressButtonDelegate &progressButtonDelegate() { return *m_progressButtonDelegate; }
    int lastSelectedRow() const { return m_lastSelectedRow; }
    int currentSelection() const { return m_currentSelection; }
    int selectedRow() const;
    void selectRow(int row);

private:
    OVTableView *m_tableView;
    QAbstractListModel *m_model;
    std::unique_ptr<ProgressButtonDelegate> m_progressButtonDelegate;
    std::vector<std::unique_ptr<ImageAndTextCell>> m_drawnCells;
    int m_progressButtonNumber = -1;
    int m_lastSelectedRow = -1;
    int m_currentSelection = 0;
    int m_rowCount = 0;
    // The plug-in of the last selection, to know whether it was the queue's pane.
    std::weak_ptr<OVPluginProtocol> m_selectedPlugin;
};

} // namespace ovane
