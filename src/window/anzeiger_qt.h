// Outside viewers through the desktop: the file goes to the program the desktop has for
// its type (xdg-open), as one argument and without a shell.
#pragma once

#include "foundation/dienste.h"

#include <QUrl>

namespace ostra {

class QtAnzeiger : public IAnzeiger {
public:
    // The desktop's viewers open a file at its start; the keyword has nowhere to go.
    void hilfeOeffnen(const QString& datei, const QString& stichwort) override;
    void editorOeffnen(const QString& datei) override;
    // The file: URL a path is handed over as, made from the path's bytes.
    static QUrl dateiUrl(const QString& datei);
};

} // namespace ostra
