// The one failure type of the module and the trap that the trapping procedures arm.
//
// A failure carries an error number and its text. Procedures that trap run their body
// through Versuch(): any failure in it (ours, or a standard exception, which is mapped to
// a number here) ends the body and comes back as the Fehler that the procedure reports.
#pragma once

#include <QString>

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

namespace ostra {

struct Fehler {
    int Nummer = 0;
    QString Text;
};

namespace fehlernummer {
inline constexpr int Ueberlauf = 6;
inline constexpr int Speicher = 7;
// The device opened but is not a serial line: its terminal settings cannot be read.
inline constexpr int PortEinrichtung = 15;
inline constexpr int Datei = 75;
inline constexpr int Intern = 51;
} // namespace fehlernummer

[[noreturn]] inline void ausloesen(int nummer, const QString& text) {
    throw Fehler{nummer, text};
}

// Runs `rumpf`; returns the failure that ended it, or nothing when it ran through.
template <class F> std::optional<Fehler> Versuch(F&& rumpf) noexcept {
    try {
        rumpf();
        return std::nullopt;
    } catch (const Fehler& f) {
        return f;
    } catch (const std::bad_alloc&) {
        return Fehler{fehlernummer::Speicher, QStringLiteral("Nicht genügend Speicher")};
    } catch (const std::out_of_range& e) {
        return Fehler{fehlernummer::Ueberlauf, QString::fromLocal8Bit(e.what())};
    } catch (const std::exception& e) {
        return Fehler{fehlernummer::Intern, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return Fehler{fehlernummer::Intern, QStringLiteral("Unbekannter Fehler")};
    }
}

// The error context "|" name "|" value "|".
inline QString Kontext(const QString& routine, const QString& wert) {
    return QStringLiteral("|") + routine + QStringLiteral("|") + wert + QStringLiteral("|");
}

} // namespace ostra
