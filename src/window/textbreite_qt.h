// The width of a text as the main window draws it.
#pragma once

#include "foundation/dienste.h"

#include <QFont>
#include <QList>
#include <QString>

#include <utility>

namespace ostra {

// Measures in the main window's font, or in the application's font while there is no main
// window yet. The last widths measured are kept for as long as the font stays the same: a path
// is fitted to its label by measuring it shorter and shorter, and the same path once more for
// the next label, where every width but the last is known already.
class QtTextBreite : public ITextBreite {
public:
    double breite(const QString& text) override;

private:
    static constexpr qsizetype kBehalten = 16;
    QFont schrift_;
    QList<std::pair<QString, double>> gemessen_; // the newest last
};

} // namespace ostra
