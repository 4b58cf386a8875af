#pragma once
// The outline's selection, owned by its tree controller: a selection model whose changes made
// by the user (a click, a key) are first put to a veto, row by row. The outline controller
// answers the veto (its detail view may refuse to give up its edits); its own changes go
// through unasked inside an Unasked scope. Main thread only.

#include <QItemSelectionModel>
#include <functional>

namespace zuno::packaging {

class ZUNOOutlineSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    // Whether the row at index may become selected.
    using ShouldSelect = std::function<bool(const QModelIndex &index)>;

    explicit ZUNOOutlineSelectionModel(QAbstractItemModel *model, QObject *parent = nullptr);

    ShouldSelect shouldSelect() const { return m_shouldSelect; }
    void setShouldSelect(ShouldSelect shouldSelect) { m_shouldSelect = std::move(shouldSelect); }

    // While one lives, changes pass without asking the veto.
    class Unasked {
    public:
        explicit Unasked(ZUNOOutlineSelectionModel &model) : m_model(model) { ++m_model.m_unasked; }
        ~Unasked() { --m_model.m_unasked; }
        Unasked(const Unasked &) = delete;
        Unasked &operator=(const Unasked &) = delete;

    private:
        ZUNOOutlineSelectionModel &m_model;
    };

    // A change that would add rows asks the veto for each, in row order; the first refusal
    // drops the whole change and puts the current index back on the selected row. A change
    // that only removes rows is not asked.
    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

    // The row reached from the top by these row numbers; invalid when one is missing.
    static QModelIndex rowAtPath(const QAbstractItemModel *model, const QList<int> &path);

    // How many changes were refused so far; a view that makes two changes for one key press
    // drops the second after a refusal of the first.
    int refusals() const { return m_refusals; }

private:
    // The rows the change would add, in the order they are shown.
    QModelIndexList rowsAdded(const QItemSelection &selection,
                              QItemSelectionModel::SelectionFlags command) const;

    ShouldSelect m_shouldSelect;
    int m_unasked = 0;
    int m_refusals = 0;
};

} // namespace zuno::packaging
