// The debug window's list frm2_list1: an item view over a model of compactly stored texts
// that stays as quick at a million entries as at none.
//
// How it works:
// - Protokollmodell holds the entries (Protokollspeicher) and only ever adds at the end.
// - Protokollliste lays out one column of rows, one below the other. A row's height is
//   asked of the item delegate once, when the row comes; the view keeps each row's lower
//   edge, so adding a row, finding the row under a point and painting the visible ones never
//   walk the whole list. Only a change that can alter every row (font, style, delegate, a
//   new model) lays them all out again.
// - An entry may hold line breaks: the delegate's size for it decides its height, so a
//   delegate that shows more or fewer lines for an entry is taken as it is.
// - anhaengen adds the entry, makes it the current and only selected one and scrolls it
//   into view (at once, or when the window is shown again if it is hidden).
// - A delegate of its own (setItemDelegate) or a change of entries already shown
//   (dataChanged) lays every row out again once, as a new font does; a different display
//   text (a CR shown as a line break, say) is measured as each row comes.
// - Being a plain item view, it reaches assistive tools as Qt's table of one column (a
//   QListView would be a list); its name and description are set like any widget's.
#pragma once

#include "window/protokollspeicher.h"

#include <QAbstractItemView>
#include <QAbstractListModel>

#include <deque>

namespace ostra {

class Protokollmodell : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& eltern = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;
    void anhaengen(const QString& text);
    const Protokollspeicher& speicher() const { return speicher_; }

private:
    Protokollspeicher speicher_;
};

class Protokollliste : public QAbstractItemView {
    Q_OBJECT
public:
    explicit Protokollliste(QWidget* eltern = nullptr);

    // Adds an entry at the end, selects it and brings it into view.
    void anhaengen(const QString& text);
    int count() const;
    int currentRow() const;
    QString text(int zeile) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hinweis = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& punkt) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction aktion, Qt::KeyboardModifiers tasten) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rechteck, QItemSelectionModel::SelectionFlags wie) override;
    QRegion visualRegionForSelection(const QItemSelection& auswahl) const override;
    void paintEvent(QPaintEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& eltern, int erste, int letzte) override;
    void rowsAboutToBeRemoved(const QModelIndex& eltern, int erste, int letzte) override;
    void dataChanged(const QModelIndex& erste, const QModelIndex& letzte, const QList<int>& rollen) override;

private:
    void zeilenMessen(int erste, int letzte);
    qint64 oben(int zeile) const;
    // The row whose band holds `y` (content coordinates), or -1 below the last one.
    int zeileBei(qint64 y) const;
    qint64 hoehe() const { return unterkanten_.empty() ? 0 : unterkanten_.back(); }

    Protokollmodell* modell_;        // a child, so it outlives the view's own teardown
    std::deque<qint64> unterkanten_; // each row's lower edge, from the top of the list
    int breite_ = 0;                 // of the widest row
    bool nachholen_ = false;         // scroll to the current row when shown again
};

} // namespace ostra
