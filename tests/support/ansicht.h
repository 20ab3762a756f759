// The view as the logic's tests see it: it records what the module showed, so a test reads
// the status line, a panel or a timer without a window.
#pragma once

#include "diagnostics/filterliste.h"
#include "kontext/ansicht.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace ostra::test {

class FakeAnsicht : public IAnsicht {
public:
    // The last link display: state, status line, reason (message line and tool tip).
    Verbindungszustand zustand = Verbindungszustand::Geschlossen;
    QString status;
    QString grund;
    QStringList statusVerlauf; // every status text, in order
    std::map<Anzeigefeld, QString> felder;
    std::map<int, QString> panels;
    std::map<Takt, bool> zeitgeber;
    bool ackFrei = false;
    bool endzeichenFrei = true;
    QStringList logZeilen;
    QStringList hinweise;       // every notice on the message line, in order
    QStringList parameterTipps; // every tool tip of the Parameter line, in order
    FilterListe filter;
    bool mitHauptfenster = true; // whether there is a main window (filter list, position)
    std::optional<QPoint> position = QPoint(0, 0);
    bool verschoben = true; // whether a person moved the main window since the start
    int hervorgeholt = 0;
    int trayEntfernt = 0;
    int trayGezeigt = 0;
    int boxenGeschlossen = 0;
    // When set, the link's display and the timers are noted in order ("Takt 2 aus", "Status
    // COM1 inaktiv!"), beside what the other doubles note there.
    QStringList* protokoll = nullptr;

    bool an(Takt t) const {
        const auto it = zeitgeber.find(t);
        return it != zeitgeber.end() && it->second;
    }
    QString feld(Anzeigefeld f) const {
        const auto it = felder.find(f);
        return it == felder.end() ? QString() : it->second;
    }
    QString panel(int n) const {
        const auto it = panels.find(n);
        return it == panels.end() ? QString() : it->second;
    }

    void verbindungZeigen(Verbindungszustand z, const QString& text, const QString& g) override {
        zustand = z;
        status = text;
        grund = g;
        statusVerlauf.append(text);
        if (protokoll != nullptr)
            protokoll->append(QStringLiteral("Status ") + text);
    }
    void hinweisZeigen(const QString& text) override { hinweise.append(text); }
    void feldSetzen(Anzeigefeld f, const QString& text) override { felder[f] = text; }
    void parameterTippSetzen(const QString& text) override { parameterTipps.append(text); }
    void panelSetzen(int n, const QString& text) override { panels[n] = text; }
    void zeitgeberSchalten(Takt t, bool ein) override {
        zeitgeber[t] = ein;
        if (protokoll != nullptr)
            protokoll->append(QStringLiteral("Takt %1 %2").arg(static_cast<int>(t)).arg(ein ? "an" : "aus"));
    }
    void ackKnopfFreigeben(bool ein) override { ackFrei = ein; }
    void endzeichenWahlFreigeben(bool ein) override { endzeichenFrei = ein; }
    void logZeile(const QString& zeile) override { logZeilen.append(zeile); }
    FilterListe* filterEintraege() override { return mitHauptfenster ? &filter : nullptr; }
    std::optional<QPoint> fensterPosition() const override {
        return mitHauptfenster ? position : std::nullopt;
    }
    bool fensterVerschoben() const override { return verschoben; }
    bool hauptfensterOffen() const override { return mitHauptfenster; }
    void hervorholen() override { ++hervorgeholt; }
    void trayEntfernen() override { ++trayEntfernt; }
    void trayZeigen() override { ++trayGezeigt; }
    void boxenSchliessen() override { ++boxenGeschlossen; }
};

} // namespace ostra::test
