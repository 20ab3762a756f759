// Message boxes, the beep and the event loop over Qt widgets.
#pragma once

#include "foundation/dienste.h"

#include <QMessageBox>

namespace ostra {

class QtOberflaeche : public IOberflaeche {
public:
    int meldung(const QString& titel, const QString& text, int stil) override;
    void piep() override;
    void ereignisseVerarbeiten() override;

    // The parts of a style value, for a box of one's own and for tests.
    struct Aufbau {
        QMessageBox::Icon symbol = QMessageBox::NoIcon;
        bool jaNein = false;        // Yes and No, else OK
        bool zweiteVorgabe = false; // the second button is the default
    };
    static Aufbau Zerlegen(int stil);
    // The text with its CR (or CR LF) breaks as line breaks.
    static QString Zeilen(const QString& text);
};

} // namespace ostra
