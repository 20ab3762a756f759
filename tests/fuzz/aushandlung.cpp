// The telnet negotiation of a network port on whatever a server sends.
//
// - No input crashes the parser, and it holds its bounds: it takes at most its limit of
//   bytes, keeps a few subnegotiations of bounded length, and answers at most as many
//   bytes as it was sent (so no server can make two sides answer each other without end).
// - Every answer is a well-formed telnet command (IAC, WILL/WONT/DO/DONT, option), and the
//   module agrees to no option but BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION: never to
//   ECHO, which would send the telephone system's bytes back.
// - The input read in pieces (cut where its own bytes say) reads as the input in one go.
// - A fault is final.
// - Data the module sends, escaped, reads back as exactly those bytes.
//
// Input: the server's bytes.
#include "port/netz_aushandlung.h"
#include "teile.h"

using namespace ostra;
using namespace ostra::rfc2217;

namespace {

struct Lauf {
    QByteArray antwort;
    QByteArray daten;
    Aushandlung::Stand stand = Aushandlung::Stand::Laeuft;
    std::vector<Unterverhandlung> unter;
};

void pruefeAntwort(const QByteArray& antwort, const QByteArray& eingabe) {
    FUZZ_PRUEFEN(antwort.size() % 3 == 0, fuzz::sichtbar(eingabe));
    FUZZ_PRUEFEN(antwort.size() <= eingabe.size(),
                 fuzz::sichtbar(eingabe) + QStringLiteral(" answered ") + fuzz::sichtbar(antwort));
    for (qsizetype i = 0; i < antwort.size(); i += 3) {
        const auto iac = static_cast<uint8_t>(antwort[i]);
        const auto verb = static_cast<uint8_t>(antwort[i + 1]);
        const auto option = static_cast<uint8_t>(antwort[i + 2]);
        FUZZ_PRUEFEN(iac == IAC && verb >= WILL && verb <= DONT, fuzz::sichtbar(antwort));
        if (verb == WILL)
            FUZZ_PRUEFEN(option == BINARY || option == SGA || option == COM_PORT_OPTION,
                         fuzz::sichtbar(antwort));
        if (verb == DO)
            FUZZ_PRUEFEN(option == BINARY || option == SGA, fuzz::sichtbar(antwort));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray eingabe(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));

    Aushandlung ganz;
    ganz.anfang();
    const Aushandlung::Gelesen g = ganz.lesen(eingabe);
    pruefeAntwort(g.antwort, eingabe);
    FUZZ_PRUEFEN(ganz.gelesen() <= Aushandlung::LesenGrenze && ganz.gelesen() <= eingabe.size(),
                 fuzz::sichtbar(eingabe));
    FUZZ_PRUEFEN(ganz.datenBytes() == g.daten.size() && g.daten.size() <= ganz.gelesen(),
                 fuzz::sichtbar(eingabe));
    FUZZ_PRUEFEN(ganz.unterverhandlungen().size() <= size_t(Aushandlung::BehalteneUnterverhandlungen),
                 fuzz::sichtbar(eingabe));
    for (const Unterverhandlung& u : ganz.unterverhandlungen())
        FUZZ_PRUEFEN(u.inhalt.size() < Aushandlung::UnterGrenze, fuzz::sichtbar(eingabe));
    FUZZ_PRUEFEN((ganz.stand() == Aushandlung::Stand::Abgelehnt ||
                  ganz.stand() == Aushandlung::Stand::Fehler) == !ganz.fehler().isEmpty(),
                 fuzz::sichtbar(eingabe));

    // In pieces: each piece as long as its first byte says (1 to 16).
    Aushandlung stueck;
    stueck.anfang();
    Lauf s;
    for (qsizetype i = 0; i < eingabe.size();) {
        const qsizetype laenge =
            std::min<qsizetype>(1 + (static_cast<uint8_t>(eingabe[i]) % 16), eingabe.size() - i);
        const Aushandlung::Gelesen t = stueck.lesen(QByteArrayView(eingabe).sliced(i, laenge));
        s.antwort += t.antwort;
        s.daten += t.daten;
        i += laenge;
    }
    FUZZ_PRUEFEN(s.antwort == g.antwort && s.daten == g.daten && stueck.stand() == ganz.stand() &&
                     stueck.gelesen() == ganz.gelesen(),
                 fuzz::sichtbar(eingabe));
    FUZZ_PRUEFEN(stueck.unterverhandlungen().size() == ganz.unterverhandlungen().size(),
                 fuzz::sichtbar(eingabe));
    for (size_t i = 0; i < ganz.unterverhandlungen().size(); ++i)
        FUZZ_PRUEFEN(stueck.unterverhandlungen()[i].inhalt == ganz.unterverhandlungen()[i].inhalt &&
                         stueck.unterverhandlungen()[i].option == ganz.unterverhandlungen()[i].option,
                     fuzz::sichtbar(eingabe));

    // A fault is final: nothing after it is taken or answered.
    if (ganz.stand() == Aushandlung::Stand::Fehler) {
        const Aushandlung::Gelesen danach = ganz.lesen(QByteArray("\xff\xfd\x2c\xff\xfb\x03x", 7));
        FUZZ_PRUEFEN(danach.antwort.isEmpty() && danach.daten.isEmpty() &&
                         ganz.stand() == Aushandlung::Stand::Fehler,
                     fuzz::sichtbar(eingabe));
    }

    // The same bytes as the module's data: escaped, they read back unchanged.
    Aushandlung daten2;
    daten2.anfang();
    const QByteArray roh = eingabe.left(Aushandlung::LesenGrenze / 2);
    const Aushandlung::Gelesen zurueck = daten2.lesen(maskiert(roh));
    FUZZ_PRUEFEN(zurueck.daten == roh && zurueck.antwort.isEmpty(), fuzz::sichtbar(roh));
    return 0;
}
