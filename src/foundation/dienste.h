// The platform services the module's logic talks to.
//
// Every service the procedures need from the outside world (clock, dialogs, serial
// device, files, outside viewers, text measure, screen) sits behind one of these small
// interfaces. The real implementations live in their own files (*_linux.cpp, *_qt.cpp);
// tests hand in doubles from tests/support. Nothing here includes Qt widget headers or
// termios.
#pragma once

#include "foundation/pfad.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ostra {

// Today's date, the time of day, and waits. Waits are in milliseconds.
class IUhr {
public:
    virtual ~IUhr() = default;
    virtual QDate heute() = 0;
    virtual QTime jetzt() = 0;
    virtual void warten(int millisekunden) = 0;
};

// One timer that calls back once, and the monotonic time it counts in. The link's own
// retries and waits run on it, so that tests step them with a test clock. Setting it again
// replaces a pending call; the call runs from the event loop, never inside stellen().
class IWecker {
public:
    virtual ~IWecker() = default;
    virtual void stellen(int millisekunden, std::function<void()> aufgabe) = 0;
    virtual void abstellen() = 0;
    virtual bool gestellt() const = 0;
    // Milliseconds on a clock that only moves forward (not the time of day).
    virtual int64_t monotonMs() = 0;
};

// How much a journal line weighs, as `journalctl -p` filters: a loss or a failure is a
// warning, a Reset or a sign-off a notice, an open an information.
enum class Journalstufe { Warnung, Hinweis, Info };

// The system journal: one line per event of the link, kept across runs, also without the
// debug log. The real one writes through syslog under the program's name.
class IJournal {
public:
    virtual ~IJournal() = default;
    virtual void eintragen(const QString& zeile, Journalstufe stufe) = 0;
};

// Message box answers as the system knows them.
inline constexpr int AntwortOk = 1;
inline constexpr int AntwortJa = 6;
inline constexpr int AntwortNein = 7;

// Message box, beep and the toolkit's pending events.
class IOberflaeche {
public:
    virtual ~IOberflaeche() = default;
    // Shows a modal box. `text` breaks lines at CR; `stil` is the message-box style value
    // (0x10 OK with stop icon, 0x30 OK with exclamation, 0x114 Yes/No with stop icon and No
    // as the default). Returns the answer value (AntwortOk, AntwortJa, AntwortNein).
    virtual int meldung(const QString& titel, const QString& text, int stil) = 0;
    virtual void piep() = 0;
    virtual void ereignisseVerarbeiten() = 0;
};

// File access that the tests need to steer. Paths are bytes (foundation/pfad.h).
class IDateisystem {
public:
    virtual ~IDateisystem() = default;
    virtual bool existiert(const Pfad& pfad) = 0;
    virtual bool verzeichnisExistiert(const Pfad& pfad) = 0;
    virtual bool loeschen(const Pfad& pfad) = 0;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<QByteArray> lesen(const Pfad& pfad) = 0;
    // The same for a file of at most `hoechstens` bytes: a larger one counts as unreadable, and
    // is not read past the bound.
    virtual std::optional<QByteArray> lesenHoechstens(const Pfad& pfad, qint64 hoechstens) {
        auto inhalt = lesen(pfad);
        if (inhalt && hoechstens >= 0 && inhalt->size() > hoechstens)
            return std::nullopt;
        return inhalt;
    }
    // Reads the files at `pfade` one after another, in that order, each as lesenHoechstens
    // reads it (opened, read whole and closed before the next one is opened), and hands each
    // content to `nimm` with its index before the next file is opened. Ends at the first file
    // that cannot be read and gives its index; gives pfade.size() when every file was read.
    // What `nimm` raises ends it as well. A service may make the memory for all of them ready
    // at once; what it reads is the same.
    using Nehmen = std::function<void(size_t index, QByteArray inhalt)>;
    virtual size_t lesenNacheinander(const std::vector<Pfad>& pfade, qint64 hoechstens, const Nehmen& nimm) {
        for (size_t i = 0; i < pfade.size(); ++i) {
            auto inhalt = lesenHoechstens(pfade[i], hoechstens);
            if (!inhalt)
                return i;
            nimm(i, std::move(*inhalt));
        }
        return pfade.size();
    }
    // Why the file at `pfad` would not be read (by lesenHoechstens with this bound), for a
    // person: a link or a name it does not trust, no plain file, too large, the system's text;
    // empty when it would be read. Whatever else hands a file on (to a viewer, say) asks this.
    virtual QString leseHindernis(const Pfad& pfad, qint64 hoechstens = -1) {
        if (lesenHoechstens(pfad, hoechstens))
            return {};
        return existiert(pfad) ? QStringLiteral("nicht lesbar") : QStringLiteral("nicht vorhanden");
    }
    // Replaces the file as a whole: the old content stays whole when this fails.
    virtual bool ersetzen(const Pfad& pfad, const QByteArray& inhalt) = 0;

    enum class Aenderung {
        Geschrieben,  // the new content stands in the file
        Unveraendert, // the file held it already and was not touched
        Unlesbar,     // the file is there but was not read (see letzterFehler): left as it is
        Gescheitert,  // the write did not go through (see letzterFehler): the old content stays
    };
    // Read, change, write: hands `neu` the file's content (at most `hoechstens` bytes; nothing
    // when there is no file) and stores what it returns. Another module's change of the same
    // file waits for this one (and this one for it, a short while), so neither is lost; a
    // content that is already there is not written again.
    using Neuer = std::function<QByteArray(const std::optional<QByteArray>& alt)>;
    virtual Aenderung aendern(const Pfad& pfad, qint64 hoechstens, const Neuer& neu) {
        const std::optional<QByteArray> alt = lesenHoechstens(pfad, hoechstens);
        if (!alt && existiert(pfad))
            return Aenderung::Unlesbar;
        const QByteArray inhalt = neu(alt);
        if (alt && *alt == inhalt)
            return Aenderung::Unveraendert;
        return ersetzen(pfad, inhalt) ? Aenderung::Geschrieben : Aenderung::Gescheitert;
    }
    // Opens for appending (creating the file), writes, closes.
    virtual bool anhaengen(const Pfad& pfad, const QByteArray& inhalt) = 0;

    // Why the last ersetzen, aendern or anhaengen failed, for a person ("<path>: <reason>");
    // empty after one that worked.
    virtual QString letzterFehler() { return {}; }

    // Marks the folder as in use by this module for the rest of the run, where other modules
    // (of other users too) see it; it keeps none of them out. Tells whether another module's
    // mark was there already.
    virtual bool ordnerBelegen(const Pfad& ordner) {
        (void)ordner;
        return false;
    }

    // `relativ` below `basis` as a Windows installation names it: each component is the
    // entry of exactly that name when there is one, else one that differs only in case; from
    // the first component that has neither on, the lower-case name (what a new file or
    // folder is to be called). Returns `basis` + "/" + the components found; a closing "/"
    // of `relativ` stays.
    virtual Pfad finden(const Pfad& basis, QByteArrayView relativ) { return basis / relativ; }
    // For each of `namen` (names of entries of the folder `ordner`, no "/" in them): the path
    // finden gives, where that names a file that existiert; none where there is no such file.
    // A service may look through the folder once for all of them.
    virtual std::vector<std::optional<Pfad>> dateienFinden(const Pfad& ordner,
                                                           const std::vector<QByteArray>& namen) {
        std::vector<std::optional<Pfad>> gefunden;
        for (const QByteArray& name : namen) {
            const Pfad pfad = finden(ordner, name);
            gefunden.push_back(existiert(pfad) ? std::optional<Pfad>(pfad) : std::nullopt);
        }
        return gefunden;
    }
};

// Outside viewers: the help file at a keyword, a text file in the desktop's editor. When
// nothing opens the file (no launcher installed, no program for its type), `absage` is
// called with the reason for a person: at once, or once the launcher has given up.
class IAnzeiger {
public:
    using Absage = std::function<void(const QString& grund)>;
    virtual ~IAnzeiger() = default;
    // Whether the desktop has a program for files of the type of `datei` (by its name).
    virtual bool programmFuer(const Pfad& datei) = 0;
    virtual void hilfeOeffnen(const Pfad& datei, const QString& stichwort, Absage absage) = 0;
    virtual void editorOeffnen(const Pfad& datei, Absage absage) = 0;
};

// Width of a text as drawn in the main window, in pixels.
class ITextBreite {
public:
    virtual ~ITextBreite() = default;
    virtual double breite(const QString& text) = 0;
};

// The program directory and the screen.
class IUmgebung {
public:
    virtual ~IUmgebung() = default;
    // Directory of the running program file, without a closing "/".
    virtual Pfad programmVerzeichnis() = 0;
    // Width of the primary screen in pixels.
    virtual int bildschirmBreite() = 0;
    // Twips per pixel (1440 / logical DPI), horizontally and vertically.
    virtual double twipsProPixelX() = 0;
    virtual double twipsProPixelY() = 0;
};

} // namespace ostra
