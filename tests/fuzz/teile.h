// Shared by the fuzz targets: cutting one input into several arguments, and checks that
// end the run with a message libFuzzer keeps beside the crashing input.
//
// An input is a list of parts separated by the byte 0x1F (the ASCII unit separator); the
// last part takes the rest, separators included. So the kept seeds stay readable and can be
// written with printf, and every byte value can still reach the last part.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ostra::fuzz {

inline constexpr char Trenner = '\x1f';

// `anzahl` parts; missing ones are empty.
inline std::vector<QByteArray> teile(const uint8_t* daten, size_t groesse, int anzahl) {
    std::vector<QByteArray> ergebnis;
    QByteArrayView rest(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    for (int i = 0; i < anzahl; ++i) {
        const qsizetype schnitt = i + 1 < anzahl ? rest.indexOf(Trenner) : -1;
        if (schnitt < 0) {
            ergebnis.push_back(rest.toByteArray());
            rest = {};
        } else {
            ergebnis.push_back(rest.first(schnitt).toByteArray());
            rest = rest.sliced(schnitt + 1);
        }
    }
    return ergebnis;
}

// A number from the start of a part, "12.5" or "-3"; anything else gives `sonst`.
inline double zahlAus(const QByteArray& teil, double sonst) {
    bool gut = false;
    const double wert = teil.trimmed().toDouble(&gut);
    return gut ? wert : sonst;
}

[[noreturn]] inline void verletzt(const char* was, const QString& einzelheiten) {
    std::fprintf(stderr, "\n*** property violated: %s\n%s\n", was, qPrintable(einzelheiten));
    std::abort();
}

// The text with its control and non-ASCII characters as \\xNN / \\uNNNN, for messages.
inline QString sichtbar(const QString& text) {
    QString s;
    for (const QChar z : text) {
        if (z.unicode() >= 0x20 && z.unicode() < 0x7f)
            s += z;
        else
            s += QStringLiteral("\\u%1").arg(z.unicode(), 4, 16, QLatin1Char('0'));
    }
    return u'"' + s + u'"';
}

inline QString sichtbar(const QByteArray& bytes) {
    QString s;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f)
            s += QLatin1Char(c);
        else
            s += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return u'"' + s + u'"';
}

} // namespace ostra::fuzz

#define FUZZ_PRUEFEN(bedingung, einzelheiten)                                                                \
    do {                                                                                                     \
        if (!(bedingung))                                                                                    \
            ::ostra::fuzz::verletzt(#bedingung, (einzelheiten));                                             \
    } while (0)
