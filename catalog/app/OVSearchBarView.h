#pragma once
// The toolbar's search field: Return hands the text to the current plug-in's search hook,
// emptying the field (by deleting the text or with its clear button) calls the clear hook.
// "com.zunosoftware.mifs" gives it the keyboard focus. Main thread.

#include "catalog/app/OVToolbarItem.h"

class QLineEdit;

namespace ovane {

class OVSearchBarView : public OVToolbarItem {
    Q_OBJECT
public:
    static inline const QString ItemIdentifier = QStringLiteral("Search Toolbar Item Identifier");

    OVSearchBarView();
    ~OVSearchBarView() override;

    QLineEdit *searchField() const { return m_searchField; }
    void activateSearch();
    // Logs the search and hands text to the current plug-in.
    void searchText(const QString &text);
    void textFieldDidClear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_searchField;
};

} // namespace ovane
