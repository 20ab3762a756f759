/*
 * Builds the telnet bytes the client sends and runs the server's bytes through a state machine,
 * one byte at a time. anfang() has to come first, because it marks the requests whose answers
 * pruefenObFertig() waits for. lesen() may then be fed in arbitrary pieces, since the parser's
 * position, the pending verb and the collected subnegotiation survive between calls. Verbs update
 * the two option tables and add replies to the result, while finished subnegotiations are stored;
 * either can end the negotiation through scheitern().
 */
#include "port/netz_aushandlung.h"

namespace ostra::rfc2217 {

namespace {

// The options the module agrees to, on its own side and on the server's.
bool unsRecht(uint8_t option) {
    return option == BINARY || option == SGA || option == COM_PORT_OPTION;
}

// COM-PORT-OPTION is missing here on purpose of the roles: the client offers it, so a server's own
// WILL for it is answered with DONT.
bool ihnenRecht(uint8_t option) {
    return option == BINARY || option == SGA;
}

void verbAnhaengen(QByteArray& ziel, uint8_t verb, uint8_t option) {
    ziel.append(static_cast<char>(IAC));
    ziel.append(static_cast<char>(verb));
    ziel.append(static_cast<char>(option));
}

uint8_t paritaetsWert(DCB::Paritaet p) {
    switch (p) {
    case DCB::Paritaet::Keine:
        return 1;
    case DCB::Paritaet::Ungerade:
        return 2;
    case DCB::Paritaet::Gerade:
        return 3;
    case DCB::Paritaet::Mark:
        return 4;
    case DCB::Paritaet::Space:
        return 5;
    }
    return 1;
}

// The wire value is a code and not a count: two stop bits go out as 2, one and a half as 3.
uint8_t stoppWert(DCB::Stopp s) {
    switch (s) {
    case DCB::Stopp::Eins:
        return 1;
    case DCB::Stopp::Zwei:
        return 2;
    case DCB::Stopp::EinsHalb:
        return 3;
    }
    return 1;
}

QByteArray einByte(uint8_t wert) {
    return QByteArray(1, static_cast<char>(wert));
}

} // namespace

QByteArray maskiert(QByteArrayView daten, bool binaer) {
    QByteArray aus;
    aus.reserve(daten.size() + 8);
    for (qsizetype i = 0; i < daten.size(); ++i) {
        const char c = daten[i];
        aus.append(c);
        // With `binaer` false, the bytes 41 FF 0D become 41 FF FF 0D 00. A CR at the end of the
        // block gets its NUL too, because the next byte is not known here, so a CR LF pair has to
        // be passed in one call.
        if (static_cast<uint8_t>(c) == IAC)
            aus.append(c);
        else if (!binaer && c == '\r' && (i + 1 == daten.size() || daten[i + 1] != '\n'))
            aus.append('\0');
    }
    return aus;
}

QByteArray befehl(Befehl befehl, QByteArrayView wert) {
    QByteArray aus;
    aus.append(static_cast<char>(IAC));
    aus.append(static_cast<char>(SB));
    aus.append(static_cast<char>(COM_PORT_OPTION));
    aus.append(static_cast<char>(befehl));
    // Only the value is escaped; the IAC bytes of the frame must stay single to be read as
    // commands. The binary default keeps a value byte of 13 from gaining a NUL.
    aus.append(maskiert(wert));
    aus.append(static_cast<char>(IAC));
    aus.append(static_cast<char>(SE));
    return aus;
}

QByteArray leitungEinstellen(const DCB& dcb) {
    QByteArray aus;
    if (dcb.BaudRate != 0) {
        const uint32_t b = dcb.BaudRate;
        // The rate goes out as four bytes, highest first: 9600 is 0x2580 and becomes 00 00 25 80.
        const char rate[4] = {static_cast<char>(b >> 24), static_cast<char>(b >> 16),
                              static_cast<char>(b >> 8), static_cast<char>(b)};
        aus += befehl(Befehl::Baudrate, QByteArrayView(rate, 4));
        aus += befehl(Befehl::Datenbits, einByte(dcb.ByteSize));
        aus += befehl(Befehl::Paritaet, einByte(paritaetsWert(dcb.Parity)));
        aus += befehl(Befehl::Stoppbits, einByte(stoppWert(dcb.StopBits)));
    }
    aus += befehl(Befehl::Steuerung,
                  einByte(dcb.fOutX ? steuerung::AusgangXonXoff : steuerung::AusgangOhneFluss));
    aus += befehl(Befehl::Steuerung,
                  einByte(dcb.fInX ? steuerung::EingangXonXoff : steuerung::EingangOhneFluss));
    return aus;
}

QByteArray dtr(bool an) {
    return befehl(Befehl::Steuerung, einByte(an ? steuerung::DtrAn : steuerung::DtrAus));
}

QByteArray nop() {
    return QByteArray("\xff\xf1", 2);
}

QByteArray Aushandlung::anfang() {
    QByteArray aus;
    // With these marked as requested, the server's DO or WILL is taken as the answer and draws no
    // further reply from verb().
    uns_[COM_PORT_OPTION] = Zustand::Angefragt;
    uns_[BINARY] = Zustand::Angefragt;
    ihnen_[BINARY] = Zustand::Angefragt;
    verbAnhaengen(aus, WILL, COM_PORT_OPTION);
    verbAnhaengen(aus, WILL, BINARY);
    verbAnhaengen(aus, DO, BINARY);
    return aus;
}

void Aushandlung::scheitern(Stand stand, const QString& grund) {
    // The first failure keeps its reason. A negotiation that is already Fertig can still be turned
    // into a failure here.
    if (stand_ == Stand::Abgelehnt || stand_ == Stand::Fehler)
        return;
    stand_ = stand;
    fehler_ = grund;
}

void Aushandlung::pruefenObFertig() {
    if (stand_ != Stand::Laeuft)
        return;
    // A refused BINARY is Aus and counts as answered; only COM-PORT-OPTION has to be accepted.
    if (uns_[COM_PORT_OPTION] == Zustand::An && uns_[BINARY] != Zustand::Angefragt &&
        ihnen_[BINARY] != Zustand::Angefragt)
        stand_ = Stand::Fertig;
}

// In each case the reply is chosen from the option's old state, so the table is updated after it.
// A DO for BINARY is answered with WILL when the state is Aus, but only recorded when it is
// Angefragt or An.
void Aushandlung::verb(uint8_t verb, uint8_t option, QByteArray& antwort) {
    switch (verb) {
    case DO:
        // The server asks us to use an option.
        if (!unsRecht(option))
            verbAnhaengen(antwort, WONT, option);
        else if (uns_[option] == Zustand::Aus)
            verbAnhaengen(antwort, WILL, option);
        if (unsRecht(option))
            uns_[option] = Zustand::An;
        break;
    case DONT:
        if (uns_[option] == Zustand::An)
            verbAnhaengen(antwort, WONT, option);
        // This has to run before the state is cleared below: a DONT counts as a refusal only if
        // the option was requested or on.
        if (option == COM_PORT_OPTION && uns_[option] != Zustand::Aus)
            scheitern(Stand::Abgelehnt, QStringLiteral("Server lehnt RFC 2217 (COM-PORT-OPTION) ab"));
        uns_[option] = Zustand::Aus;
        break;
    case WILL:
        // The server offers to use an option on its side.
        if (!ihnenRecht(option))
            verbAnhaengen(antwort, DONT, option);
        else if (ihnen_[option] == Zustand::Aus)
            verbAnhaengen(antwort, DO, option);
        if (ihnenRecht(option))
            ihnen_[option] = Zustand::An;
        break;
    case WONT:
        // A WONT that answers our own DO finds the state Angefragt and gets no reply. Losing
        // BINARY this way is no failure.
        if (ihnen_[option] == Zustand::An)
            verbAnhaengen(antwort, DONT, option);
        ihnen_[option] = Zustand::Aus;
        break;
    default:
        break;
    }
    pruefenObFertig();
}

void Aushandlung::unterEnde() {
    // The first collected byte is the option, the rest its content: 44 101 0 0 37 128 is stored as
    // option 44 with five bytes. An empty subnegotiation, or one after the eighth stored, is
    // dropped without a fault.
    if (unterZuLang_)
        scheitern(Stand::Fehler,
                  QStringLiteral("Unterverhandlung des Servers länger als %1 Byte").arg(UnterGrenze));
    else if (!unterInhalt_.isEmpty() && unter_.size() < BehalteneUnterverhandlungen)
        unter_.push_back({static_cast<uint8_t>(unterInhalt_[0]), unterInhalt_.mid(1)});
    unterInhalt_.clear();
    unterZuLang_ = false;
}

Aushandlung::Gelesen Aushandlung::lesen(QByteArrayView bytes) {
    Gelesen g;
    // Only Fehler stops the parser; after Abgelehnt, verbs are still read and answered.
    if (stand_ == Stand::Fehler)
        return g;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The count runs across calls: byte 65536 is still taken, and the one after it is the
        // fault.
        if (gelesen_ >= LesenGrenze) {
            scheitern(Stand::Fehler,
                      QStringLiteral("mehr als %1 Byte ohne Ende der Aushandlung").arg(LesenGrenze));
            break;
        }
        ++gelesen_;
        const auto b = static_cast<uint8_t>(bytes[i]);
        switch (lage_) {
        case Lage::Daten:
            if (b == IAC) {
                lage_ = Lage::NachIac;
            } else {
                g.daten.append(static_cast<char>(b));
                ++datenBytes_;
            }
            break;
        case Lage::NachIac:
            if (b == IAC) {
                g.daten.append(static_cast<char>(b));
                ++datenBytes_;
                lage_ = Lage::Daten;
            } else if (b >= WILL && b <= DONT) {
                verb_ = b;
                lage_ = Lage::Verb;
            } else if (b == SB) {
                unterInhalt_.clear();
                unterZuLang_ = false;
                lage_ = Lage::Unter;
            } else {
                // NOP, GA, a data mark, an SE without SB ...: nothing the module acts on.
                lage_ = Lage::Daten;
            }
            break;
        case Lage::Verb:
            // The byte after a verb is taken as the option whatever its value, so 255 does not
            // start a new command here.
            verb(verb_, b, g.antwort);
            lage_ = Lage::Daten;
            break;
        case Lage::Unter:
            if (b == IAC) {
                lage_ = Lage::UnterIac;
            } else if (unterInhalt_.size() < UnterGrenze) {
                unterInhalt_.append(static_cast<char>(b));
            } else {
                // Excess bytes are dropped and only flagged; the fault is raised when the
                // subnegotiation ends. The option byte counts towards the limit.
                unterZuLang_ = true;
            }
            break;
        case Lage::UnterIac:
            if (b == IAC) {
                if (unterInhalt_.size() < UnterGrenze)
                    unterInhalt_.append(static_cast<char>(b));
                else
                    unterZuLang_ = true;
                lage_ = Lage::Unter;
            } else if (b == SE) {
                unterEnde();
                lage_ = Lage::Daten;
            } else {
                // A command inside a subnegotiation ends it; the command counts as one after
                // IAC.
                unterEnde();
                lage_ = Lage::NachIac;
                // The byte is stepped back and read again as the one after IAC, and uncounted so
                // that it is counted once. In IAC SB 44 IAC DO 0, the DO first closes the
                // subnegotiation and is then handled as a verb for option 0.
                --i;
                --gelesen_;
            }
            break;
        }
        // The break inside the switch leaves only the switch, so a fault raised there ends the
        // loop here. Replies and data gathered so far are still returned.
        if (stand_ == Stand::Fehler)
            break;
    }
    return g;
}

} // namespace ostra::rfc2217
