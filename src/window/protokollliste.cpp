/*
 * Lays out, scrolls and paints the debug list's rows from one table of lower edges, unterkanten_,
 * which grows by measuring and is searched by bisection. An append travels from the view to the
 * model, whose endInsertRows calls back into rowsInserted; there the row is measured and the
 * scroll range widened before the view scrolls to it. Other changes schedule a full layout, so
 * until it has run the table and the model can differ in length, and the methods check against the
 * table. Edges are 64-bit and are narrowed to int only for Qt's rectangles and scroll bars.
 */
#include "window/protokollliste.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace ostra {

int Protokollmodell::rowCount(const QModelIndex& eltern) const {
    // The list is flat: a valid parent is an entry, and entries have no children.
    return eltern.isValid() ? 0 : static_cast<int>(speicher_.anzahl());
}

QVariant Protokollmodell::data(const QModelIndex& index, int rolle) const {
    if (rolle != Qt::DisplayRole || !index.isValid() || index.column() != 0)
        return {};
    return speicher_.text(index.row());
}

void Protokollmodell::anhaengen(const QString& text) {
    const int zeile = rowCount();
    if (zeile == INT_MAX) // an item model counts its rows in int
        return;
    // The view's rowsInserted runs inside endInsertRows, so the text has to be in the store by
    // then: measuring the row already asks data() for it.
    beginInsertRows(QModelIndex(), zeile, zeile);
    speicher_.anhaengen(text);
    endInsertRows();
}

Protokollliste::Protokollliste(QWidget* eltern)
    : QAbstractItemView(eltern), modell_(new Protokollmodell(this)) {
    setModel(modell_);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
}

void Protokollliste::anhaengen(const QString& text) {
    modell_->anhaengen(text);
    // The row has already been measured at this point, because the model's signal reaches
    // rowsInserted directly, within the call above.
    const QModelIndex neu = modell_->index(modell_->rowCount() - 1);
    // Scrolled before the selection moves: a scroll over rows already marked for repainting
    // would repaint the whole list instead of moving its picture.
    if (isVisible())
        scrollTo(neu);
    else
        nachholen_ = true;
    selectionModel()->setCurrentIndex(neu, QItemSelectionModel::ClearAndSelect);
}

int Protokollliste::count() const {
    return model()->rowCount(rootIndex());
}

int Protokollliste::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

QString Protokollliste::text(int zeile) const {
    return model()->index(zeile, 0, rootIndex()).data().toString();
}

// A row's upper edge is the lower edge of the row before it. With heights 10, 20 and 10 the table
// holds 10, 30, 40, so row 2 begins at 30. `zeile` may be at most the number of measured rows.
qint64 Protokollliste::oben(int zeile) const {
    return zeile <= 0 ? 0 : unterkanten_[static_cast<size_t>(zeile - 1)];
}

int Protokollliste::zeileBei(qint64 y) const {
    if (y < 0)
        return unterkanten_.empty() ? -1 : 0;
    // The first edge strictly greater than `y` belongs to the row sought, as a lower edge already
    // counts to the next row: with edges 10, 30, 40, y = 9 gives row 0, y = 10 row 1 and y = 40
    // gives -1.
    const auto es = std::upper_bound(unterkanten_.begin(), unterkanten_.end(), y);
    return es == unterkanten_.end() ? -1 : static_cast<int>(es - unterkanten_.begin());
}

// Appends to the table, continuing from the last edge, so `erste` must equal the number of rows
// measured so far. An empty range (`letzte` below `erste`) adds nothing.
void Protokollliste::zeilenMessen(int erste, int letzte) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    qint64 unten = hoehe();
    for (int zeile = erste; zeile <= letzte; ++zeile) {
        const QModelIndex index = model()->index(zeile, 0, rootIndex());
        const QSize groesse = itemDelegateForIndex(index)->sizeHint(option, index);
        // At least one pixel per row keeps the edges strictly rising; two equal edges would make a
        // row that zeileBei could never find.
        unten += std::max(1, groesse.height());
        unterkanten_.push_back(unten);
        breite_ = std::max(breite_, groesse.width());
    }
}

void Protokollliste::doItemsLayout() {
    unterkanten_.clear();
    breite_ = 0;
    zeilenMessen(0, model()->rowCount(rootIndex()) - 1);
    // Comes after the measuring: the base class calls updateGeometries, which takes the scroll
    // ranges from the new heights.
    QAbstractItemView::doItemsLayout();
}

void Protokollliste::rowsInserted(const QModelIndex& eltern, int erste, int letzte) {
    QAbstractItemView::rowsInserted(eltern, erste, letzte);
    if (eltern != rootIndex())
        return;
    // The comparison also catches a table that lags behind the model while a layout is pending;
    // measuring just the new rows would then assign edges to the wrong rows.
    if (erste != static_cast<int>(unterkanten_.size())) {
        scheduleDelayedItemsLayout(); // not at the end: every row below moves
        return;
    }
    zeilenMessen(erste, letzte);
    updateGeometries();
    const qint64 v = verticalOffset();
    // Rows above the new one keep their place, so repainting starts at its upper edge, and nothing
    // is repainted if that lies below the viewport.
    if (oben(erste) - v < viewport()->height())
        viewport()->update(0, static_cast<int>(std::max<qint64>(0, oben(erste) - v)), viewport()->width(),
                           viewport()->height());
}

void Protokollliste::rowsAboutToBeRemoved(const QModelIndex& eltern, int erste, int letzte) {
    QAbstractItemView::rowsAboutToBeRemoved(eltern, erste, letzte);
    // The rows are still in the model at this moment, so measuring has to wait for the delayed
    // layout.
    if (eltern == rootIndex())
        scheduleDelayedItemsLayout();
}

void Protokollliste::dataChanged(const QModelIndex& erste, const QModelIndex& letzte,
                                 const QList<int>& rollen) {
    QAbstractItemView::dataChanged(erste, letzte, rollen);
    scheduleDelayedItemsLayout(); // an entry's new text may need another height
}

QRect Protokollliste::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0 ||
        index.row() >= static_cast<int>(unterkanten_.size()))
        return {};
    const qint64 y = oben(index.row()) - verticalOffset();
    const qint64 h = unterkanten_[static_cast<size_t>(index.row())] - oben(index.row());
    const int breite = std::max(breite_, viewport()->width());
    // Position and height are each held to half the int range, so that their sum, the rectangle's
    // bottom, cannot overflow in a very long list.
    return QRect(-horizontalOffset(), static_cast<int>(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2)),
                 breite, static_cast<int>(std::min<qint64>(h, INT_MAX / 2)));
}

void Protokollliste::scrollTo(const QModelIndex& index, ScrollHint hinweis) {
    if (!index.isValid() || index.row() >= static_cast<int>(unterkanten_.size()))
        return;
    const qint64 anfang = oben(index.row());
    const qint64 ende = unterkanten_[static_cast<size_t>(index.row())];
    const qint64 sicht = viewport()->height();
    qint64 wert = verticalOffset();
    switch (hinweis) {
    case EnsureVisible:
        // A row taller than the viewport is aligned at its top. Otherwise the view moves as little
        // as possible: at offset 50 with a height of 100, a row from 140 to 160 gives 60.
        if (anfang < wert || ende - anfang > sicht)
            wert = anfang;
        else if (ende > wert + sicht)
            wert = ende - sicht;
        break;
    case PositionAtTop:
        wert = anfang;
        break;
    case PositionAtBottom:
        wert = ende - sicht;
        break;
    case PositionAtCenter:
        wert = anfang - (sicht - (ende - anfang)) / 2;
        break;
    }
    // The scroll bar cuts the value to its current range, so updateGeometries must have run for
    // new rows before a scroll can reach them.
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<qint64>(wert, 0, INT_MAX)));
}

QModelIndex Protokollliste::indexAt(const QPoint& punkt) const {
    if (punkt.x() + horizontalOffset() >= std::max(breite_, viewport()->width()))
        return {};
    const int zeile = zeileBei(qint64(punkt.y()) + verticalOffset());
    return zeile < 0 ? QModelIndex() : model()->index(zeile, 0, rootIndex());
}

QModelIndex Protokollliste::moveCursor(CursorAction aktion, Qt::KeyboardModifiers) {
    // Rows that are not in both the model and the table are no targets.
    const int anzahl = std::min(count(), static_cast<int>(unterkanten_.size()));
    if (anzahl == 0)
        return {};
    const int jetzt = currentRow();
    int ziel = jetzt;
    const qint64 seite = std::max(1, viewport()->height());
    switch (aktion) {
    case MoveUp:
    case MovePrevious:
        ziel = jetzt - 1;
        break;
    case MoveDown:
    case MoveNext:
        ziel = jetzt + 1;
        break;
    case MoveHome:
        ziel = 0;
        break;
    case MoveEnd:
        ziel = anzahl - 1;
        break;
    case MovePageUp:
        // The target is the row one viewport height above the current row's top, not a fixed
        // number of rows, since heights differ.
        ziel = jetzt < 0 ? 0 : std::max(0, zeileBei(std::max<qint64>(0, oben(jetzt) - seite)));
        break;
    case MovePageDown: {
        // With no current row the cursor goes to the first one; a point below the last row gives
        // -1 and so the last row.
        const int z = jetzt < 0 ? 0 : zeileBei(oben(jetzt) + seite);
        ziel = z < 0 ? anzahl - 1 : z;
        break;
    }
    case MoveLeft:
        // Left and right scroll sideways and leave the current row as it is.
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return currentIndex();
    case MoveRight:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return currentIndex();
    }
    // The clamp stops the cursor at both ends, and with no current row (-1) both up and down lead
    // to row 0.
    return model()->index(std::clamp(ziel, 0, anzahl - 1), 0, rootIndex());
}

int Protokollliste::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int Protokollliste::verticalOffset() const {
    return verticalScrollBar()->value();
}

void Protokollliste::setSelection(const QRect& rechteck, QItemSelectionModel::SelectionFlags wie) {
    const QRect r = rechteck.normalized();
    const qint64 v = verticalOffset();
    const int anzahl = static_cast<int>(unterkanten_.size());
    if (anzahl == 0 || r.bottom() + v < 0 || r.top() + v >= hoehe()) {
        // An empty selection still carries the flags, so a click beside the rows can clear what
        // was selected.
        selectionModel()->select(QItemSelection(), wie);
        return;
    }
    const int erste = std::max(0, zeileBei(r.top() + v));
    const int z = zeileBei(r.bottom() + v);
    const int letzte = z < 0 ? anzahl - 1 : z;
    selectionModel()->select(
        QItemSelection(model()->index(erste, 0, rootIndex()), model()->index(letzte, 0, rootIndex())), wie);
}

QRegion Protokollliste::visualRegionForSelection(const QItemSelection& auswahl) const {
    QRegion region;
    const QRect sichtbar = viewport()->rect();
    for (const QItemSelectionRange& bereich : auswahl) {
        if (bereich.parent() != rootIndex())
            continue;
        const QRect oberste = visualRect(model()->index(bereich.top(), 0, rootIndex()));
        const QRect unterste = visualRect(model()->index(bereich.bottom(), 0, rootIndex()));
        // Rows lie without gaps, so the first and last rectangle together span the whole range
        // without visiting the rows between.
        region += (oberste | unterste).intersected(sichtbar);
    }
    return region;
}

void Protokollliste::paintEvent(QPaintEvent* ereignis) {
    QPainter maler(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One option object serves all rows; each starts again from this state, or the selection and
    // focus of one row would carry over to the next.
    const QStyle::State grund = option.state;
    const QModelIndex aktuell = currentIndex();
    const bool fokus = (hasFocus() || viewport()->hasFocus()) && aktuell.isValid();
    const QRect bereich = ereignis->rect();
    const qint64 v = verticalOffset();
    const int anzahl = std::min(count(), static_cast<int>(unterkanten_.size()));
    // Bisection finds the first row to paint, and the loop ends below the exposed area, so the
    // cost follows the visible rows, not the length of the list.
    int zeile = zeileBei(v + bereich.top());
    if (zeile < 0)
        return;
    for (; zeile < anzahl && oben(zeile) - v <= bereich.bottom(); ++zeile) {
        const QModelIndex index = model()->index(zeile, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = grund;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (grund & QStyle::State_Enabled) {
            const bool an = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!an)
                option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(an ? QPalette::Normal : QPalette::Disabled);
        }
        if (fokus && index == aktuell)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&maler, option, index);
    }
}

void Protokollliste::showEvent(QShowEvent* ereignis) {
    QAbstractItemView::showEvent(ereignis);
    if (!nachholen_)
        return;
    nachholen_ = false;
    // A pending layout is carried out first and the ranges renewed, as scrollTo relies on current
    // edges and on a scroll bar that reaches the row.
    executeDelayedItemsLayout();
    updateGeometries();
    scrollTo(currentIndex());
}

void Protokollliste::updateGeometries() {
    const int hoch = viewport()->height();
    const int breit = viewport()->width();
    QScrollBar* senkrecht = verticalScrollBar();
    senkrecht->setSingleStep(unterkanten_.empty() ? fontMetrics().height()
                                                  : static_cast<int>(unterkanten_[0]));
    senkrecht->setPageStep(hoch);
    // The largest offset puts the last edge at the bottom of the viewport: 1000 pixels of rows in
    // a height of 300 give 0 to 700. A list that fits gives 0.
    senkrecht->setRange(0, static_cast<int>(std::clamp<qint64>(hoehe() - hoch, 0, INT_MAX)));
    QScrollBar* waagerecht = horizontalScrollBar();
    waagerecht->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    waagerecht->setPageStep(breit);
    waagerecht->setRange(0, std::max(0, breite_ - breit));
    QAbstractItemView::updateGeometries();
}

} // namespace ostra
