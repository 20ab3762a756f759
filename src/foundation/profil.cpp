/*
 * Finds one key in the bytes of an INI file and either returns its value or builds new content
 * around it. Reading and writing share the same search, so a write changes the very line that a
 * read would find. The search cuts off one line at a time, classifies it on its own and reports
 * offsets into the caller's content. A read copies the bytes at those offsets; a write splices the
 * encoded value in there, or adds a line behind the last one that belongs to the section.
 */
#include "foundation/profil.h"

#include <algorithm>

namespace ostra {
namespace {

bool istLeer(char c) {
    return c == ' ' || c == '\t';
}

// Case folding as the 8-bit profile functions compare names: ASCII and the letters of
// Windows-1252 (Ä/ä, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ ...).
unsigned char klein(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // Upper and lower case lie 32 apart here. 0xD7 is the multiplication sign, which would
    // otherwise match the division sign 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return static_cast<unsigned char>(c + 16);
    if (c == 0x9F)
        return 0xFF;
    return c;
}

bool gleicherName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (klein(static_cast<unsigned char>(a[i])) != klein(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

QByteArrayView ohneRaender(QByteArrayView v) {
    qsizetype a = 0;
    qsizetype e = v.size();
    while (a < e && istLeer(v[a]))
        ++a;
    while (e > a && istLeer(v[e - 1]))
        --e;
    return v.sliced(a, e - a);
}

// The arguments were C strings: they end at their first NUL.
QByteArrayView bisNul(QByteArrayView v) {
    const qsizetype nul = v.indexOf('\0');
    return nul < 0 ? v : v.first(nul);
}

// Positions into the content: [anfang, ende) is the line's text, `naechste` the start of
// the following line. ende == naechste only for a last line without a break.
struct Zeile {
    qsizetype anfang = 0;
    qsizetype ende = 0;
    qsizetype naechste = 0;
};

// For a `pos` inside the content `naechste` lies beyond it, which is what lets the caller's loop
// end. CR LF counts as one break: "a\r\nb" from 0 gives {0, 1, 3}.
Zeile zeileAb(QByteArrayView t, qsizetype pos) {
    const char* d = t.data();
    const qsizetype n = t.size();
    qsizetype e = pos;
    while (e < n && d[e] != '\r' && d[e] != '\n')
        ++e;
    qsizetype weiter = e;
    if (weiter < n)
        weiter += (d[weiter] == '\r' && weiter + 1 < n && d[weiter + 1] == '\n') ? 2 : 1;
    return {pos, e, weiter};
}

enum class Art { Sonstige, Kopf, Schluessel };

struct Eintrag {
    Art art = Art::Sonstige;
    QByteArrayView name;
    qsizetype wertAnfang = 0; // the value's bytes, blanks around it excluded
    qsizetype wertEnde = 0;
};

Eintrag deuten(QByteArrayView t, const Zeile& z) {
    qsizetype a = z.anfang;
    const qsizetype e = z.ende;
    while (a < e && istLeer(t[a]))
        ++a;
    if (a == e)
        return {};
    const QByteArrayView zeile = t.sliced(a, e - a);
    // Text behind the "]" is ignored. A line with "[" but no "]" falls through and can still be a
    // key line: "[a=b" has the key "[a".
    if (zeile.front() == '[') {
        const qsizetype zu = zeile.indexOf(']');
        if (zu > 0)
            return {Art::Kopf, ohneRaender(zeile.sliced(1, zu - 1)), 0, 0};
    }
    if (zeile.front() == ';')
        return {};
    const qsizetype gleich = zeile.indexOf('=');
    if (gleich < 0)
        return {};
    // `gleich` counts from the first non-blank, so `a` turns it into a position in the whole
    // content: in " k = v " a is 1 and gleich 2, and the value is [5, 6). The first "=" divides,
    // so "a=b=c" has the value "b=c".
    qsizetype wa = a + gleich + 1;
    qsizetype we = e;
    while (wa < we && istLeer(t[wa]))
        ++wa;
    while (we > wa && istLeer(t[we - 1]))
        --we;
    return {Art::Schluessel, ohneRaender(zeile.first(gleich)), wa, we};
}

// `anker` means something only when `sektion` is set, the value's range only when `schluessel` is.
struct Fund {
    bool sektion = false;
    Zeile anker; // the header, or the last key line of the section seen so far
    bool schluessel = false;
    qsizetype wertAnfang = 0;
    qsizetype wertEnde = 0;
};

Fund suchen(QByteArrayView t, QByteArrayView sektion, QByteArrayView schluessel) {
    Fund f;
    for (qsizetype pos = 0; pos < t.size();) {
        const Zeile z = zeileAb(t, pos);
        pos = z.naechste;
        const Eintrag e = deuten(t, z);
        if (e.art == Art::Kopf) {
            if (f.sektion)
                break; // only the first matching section counts
            if (gleicherName(e.name, sektion)) {
                f.sektion = true;
                f.anker = z;
            }
        } else if (f.sektion && e.art == Art::Schluessel) {
            // Comments and blank lines do not move the anchor, so a new key lands ahead of those
            // that close the section.
            f.anker = z;
            if (gleicherName(e.name, schluessel)) {
                f.schluessel = true;
                f.wertAnfang = e.wertAnfang;
                f.wertEnde = e.wertEnde;
                break;
            }
        }
    }
    return f;
}

// The value as it has to stand in the file to read back unchanged.
QByteArray kodieren(QByteArrayView wert) {
    QByteArray w = bisNul(wert).toByteArray();
    // Comes before the test for blanks, since a break at the end turns into a blank that needs
    // quotes: "a\n" is stored as "a " within quotes.
    std::replace_if(
        w.begin(), w.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (w.isEmpty())
        return w;
    const char a = w.front();
    // Reading strips one pair, so a value that has its own gets a second one around it. A single
    // quote character on its own is no pair, here or in profilLesen.
    const bool inAnfuehrung = w.size() >= 2 && (a == '"' || a == '\'') && w.back() == a;
    if (istLeer(a) || istLeer(w.back()) || inAnfuehrung)
        return '"' + w + '"';
    return w;
}

} // namespace

QByteArray profilLesen(const std::optional<QByteArray>& inhalt, QByteArrayView sektion,
                       QByteArrayView schluessel, QByteArrayView vorgabe) {
    QByteArrayView wert;
    bool gefunden = false;
    if (inhalt) {
        const QByteArrayView t(*inhalt);
        const Fund f = suchen(t, ohneRaender(bisNul(sektion)), ohneRaender(bisNul(schluessel)));
        if (f.schluessel) {
            wert = t.sliced(f.wertAnfang, f.wertEnde - f.wertAnfang);
            // Blanks outside the quotes are already gone; those inside belong to the value and
            // stay.
            if (wert.size() >= 2 && (wert.front() == '"' || wert.front() == '\'') &&
                wert.back() == wert.front())
                wert = wert.sliced(1, wert.size() - 2);
            gefunden = true;
        }
    }
    // The default keeps its leading blanks and its quotes, unlike a value from the file.
    if (!gefunden) {
        wert = bisNul(vorgabe);
        while (!wert.isEmpty() && istLeer(wert.back()))
            wert.chop(1);
    }
    // Cut after the quotes are removed: done earlier, a NUL inside them would take the closing
    // quote away and leave the opening one in the value.
    wert = bisNul(wert);
    return wert.first(std::min(wert.size(), ProfilWertGrenze)).toByteArray();
}

QByteArray profilSchreiben(const std::optional<QByteArray>& alterInhalt, QByteArrayView sektion,
                           QByteArrayView schluessel, QByteArrayView wert) {
    const QByteArrayView sek = ohneRaender(bisNul(sektion));
    const QByteArrayView sch = ohneRaender(bisNul(schluessel));
    const QByteArray w = kodieren(wert);
    // A missing file is treated as empty content: storing "1" under "k" in "A" then gives
    // "[A]\r\nk=1\r\n".
    const QByteArrayView t = alterInhalt ? QByteArrayView(*alterInhalt) : QByteArrayView();
    const Fund f = suchen(t, sek, sch);

    QByteArray neu;
    neu.reserve(t.size() + sek.size() + sch.size() + w.size() + 8);
    // The replaced range includes the old value's quotes, while blanks around it and the line
    // break lie outside and stay.
    if (f.schluessel) {
        neu.append(t.first(f.wertAnfang));
        neu.append(w);
        neu.append(t.sliced(f.wertEnde));
    } else if (f.sektion) {
        const qsizetype hinter = f.anker.naechste;
        neu.append(t.first(hinter));
        // The anchor is the last line and has no break; without one the new key would run on in
        // the same line.
        if (f.anker.ende == hinter)
            neu.append("\r\n");
        neu.append(sch).append('=').append(w).append("\r\n");
        neu.append(t.sliced(hinter));
    } else {
        neu.append(t);
        if (!t.isEmpty() && t.back() != '\r' && t.back() != '\n')
            neu.append("\r\n");
        neu.append('[').append(sek).append("]\r\n");
        neu.append(sch).append('=').append(w).append("\r\n");
    }
    return neu;
}

} // namespace ostra
