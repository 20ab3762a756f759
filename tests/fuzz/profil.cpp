// The profile-file reader and writer on raw bytes.
//
// - No content, name or default crashes the reader or the writer, and a value read is at
//   most 254 bytes without a NUL.
// - A value written reads back the same, within what the format can hold: it ends at its
//   first NUL, CR and LF in it are stored as blanks, and it reads as its first 254 bytes.
//   That holds for every section name that can stand in a header (no "]", CR, LF) and
//   every key name that can start a key line (no "=", CR, LF; not starting with "[" or ";"),
//   both taken without blanks around them and cut at a NUL, as the reader takes them.
// - Writing one key changes the value of no other key: a second section and key read the
//   same before and after, unless they name the key written.
//
// Input: <section> 0x1F <key> 0x1F <value> 0x1F <other section> 0x1F <other key>
//        0x1F <old file content, absent when the input has no sixth part>
#include "foundation/profil.h"
#include "teile.h"

#include <optional>

using namespace ostra;

namespace {

QByteArray bisNul(const QByteArray& b) {
    const qsizetype nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

QByteArray ohneBlanks(QByteArray b) {
    while (!b.isEmpty() && (b.front() == ' ' || b.front() == '\t'))
        b.remove(0, 1);
    while (!b.isEmpty() && (b.back() == ' ' || b.back() == '\t'))
        b.chop(1);
    return b;
}

// The name as the reader compares it: cut at NUL, without blanks, letters folded as in
// Windows-1252.
QByteArray name(const QByteArray& roh) {
    QByteArray n = ohneBlanks(bisNul(roh));
    for (char& c : n) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
            b = static_cast<unsigned char>(b + 32);
        else if (b == 0x8A || b == 0x8C || b == 0x8E)
            b = static_cast<unsigned char>(b + 16);
        else if (b == 0x9F)
            b = 0xFF;
        c = static_cast<char>(b);
    }
    return n;
}

bool kopfTauglich(const QByteArray& sektion) {
    const QByteArray s = bisNul(sektion);
    return !s.contains(']') && !s.contains('\r') && !s.contains('\n');
}

bool schluesselTauglich(const QByteArray& schluessel) {
    const QByteArray k = ohneBlanks(bisNul(schluessel));
    return !k.contains('=') && !k.contains('\r') && !k.contains('\n') && !k.startsWith('[') &&
           !k.startsWith(';');
}

QByteArray wieGelesen(const QByteArray& wert) {
    QByteArray w = bisNul(wert);
    w.replace('\r', ' ').replace('\n', ' ');
    return w.left(ProfilWertGrenze);
}

void lesbar(const QByteArray& gelesen, const QString& fall) {
    FUZZ_PRUEFEN(gelesen.size() <= ProfilWertGrenze && !gelesen.contains('\0'), fall);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const auto t = fuzz::teile(daten, groesse, 6);
    const QByteArray &sektion = t[0], &schluessel = t[1], &wert = t[2], &andereSektion = t[3],
                     &andererSchluessel = t[4];
    const QByteArrayView roh(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    const bool mitDatei = roh.count(fuzz::Trenner) >= 5;
    const std::optional<QByteArray> alt = mitDatei ? std::optional<QByteArray>(t[5]) : std::nullopt;
    const QString fall = QStringLiteral("[%1] %2 = %3, file %4")
                             .arg(fuzz::sichtbar(sektion), fuzz::sichtbar(schluessel), fuzz::sichtbar(wert),
                                  alt ? fuzz::sichtbar(*alt) : QStringLiteral("none"));

    // Any content, any names: the reader must come back with a value it could have read.
    const QByteArray vorher = profilLesen(alt, andereSektion, andererSchluessel, wert);
    lesbar(vorher, fall);
    lesbar(profilLesen(alt, sektion, schluessel, QByteArray()), fall);

    const QByteArray neu = profilSchreiben(alt, sektion, schluessel, wert);
    if (!kopfTauglich(sektion) || !schluesselTauglich(schluessel))
        return 0;

    const QByteArray zurueck = profilLesen(neu, sektion, schluessel, QByteArrayLiteral("vorgabe"));
    FUZZ_PRUEFEN(zurueck == wieGelesen(wert), fall + QStringLiteral("\nread back ") +
                                                  fuzz::sichtbar(zurueck) + QStringLiteral("\nnew file ") +
                                                  fuzz::sichtbar(neu));

    const bool derselbe = name(andereSektion) == name(sektion) && name(andererSchluessel) == name(schluessel);
    if (!derselbe) {
        const QByteArray nachher = profilLesen(neu, andereSektion, andererSchluessel, wert);
        FUZZ_PRUEFEN(nachher == vorher,
                     fall + QStringLiteral("\nother key [%1] %2 was %3, now %4")
                                .arg(fuzz::sichtbar(andereSektion), fuzz::sichtbar(andererSchluessel),
                                     fuzz::sichtbar(vorher), fuzz::sichtbar(nachher)));
    }
    // A second write of the same value changes nothing.
    FUZZ_PRUEFEN(profilSchreiben(neu, sektion, schluessel, wert) == neu, fall);
    return 0;
}
