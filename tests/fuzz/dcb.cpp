// BuildCommDCBA against a second reading of the definition, on bytes with the standard
// library instead of on QString.
//
// - A text it rejects leaves the block exactly as it was.
// - A text it takes gives exactly the fields of that reading, flow control off.
// - The settings it took, written back as "baud,p,d,s", read the same again.
//
// Input: the definition as Windows-1252 bytes.
#include "foundation/ansi.h"
#include "port/port.h"
#include "teile.h"

#include <optional>
#include <string>
#include <vector>

using namespace ostra;

namespace {

// Strips blanks only, not tabs; a text of nothing but blanks becomes empty, and blanks inside
// stay.
std::string ohneLeer(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Returns nullopt as soon as a field does not fit, so a block comes back only when all four are
// valid. The flow control flags are not set here; the caller checks them on its own.
std::optional<DCB> lesen(const std::string& text) {
    std::vector<std::string> felder;
    // A comma at the end still yields an empty last field, so 96,n,8,1, has five fields and is
    // refused below.
    for (size_t anfang = 0;;) {
        const size_t komma = text.find(',', anfang);
        felder.push_back(
            ohneLeer(text.substr(anfang, komma == std::string::npos ? std::string::npos : komma - anfang)));
        if (komma == std::string::npos)
            break;
        anfang = komma + 1;
    }
    if (felder.size() != 4)
        return std::nullopt;
    DCB d;
    const std::string& baud = felder[0];
    // Letting only digits through refuses signs and points, and keeps std::stoull from throwing on
    // a text without a number.
    if (baud.empty() || baud.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Leading zeros do not count: 0096 becomes 96 and then 9600, while 000 becomes 0 and is
    // refused.
    const size_t erste = baud.find_first_not_of('0');
    const std::string ziffern = erste == std::string::npos ? "0" : baud.substr(erste);
    // The length is tested first: ten digits always fit into 64 bits, whereas a longer text could
    // make std::stoull throw. The largest rate taken is 4294967295.
    if (ziffern.size() > 10 || std::stoull(ziffern) > 0xFFFFFFFFull || ziffern == "0")
        return std::nullopt;
    const unsigned long long b = std::stoull(ziffern);
    const std::string kurz[] = {"11", "30", "60", "12", "24", "48", "96", "19"};
    const unsigned long lang[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200};
    d.BaudRate = static_cast<uint32_t>(b);
    // The two tables run in parallel and the whole number must match: 96 becomes 9600, but 960
    // stays 960.
    for (int i = 0; i < 8; ++i)
        if (ziffern == kurz[i])
            d.BaudRate = static_cast<uint32_t>(lang[i]);

    const std::string& p = felder[1];
    if (p == "n" || p == "N")
        d.Parity = DCB::Paritaet::Keine;
    else if (p == "e" || p == "E")
        d.Parity = DCB::Paritaet::Gerade;
    else if (p == "o" || p == "O")
        d.Parity = DCB::Paritaet::Ungerade;
    else if (p == "m" || p == "M")
        d.Parity = DCB::Paritaet::Mark;
    else if (p == "s" || p == "S")
        d.Parity = DCB::Paritaet::Space;
    else
        return std::nullopt;

    // Compares the whole field, so 08 and 78 are refused and not judged by one digit.
    if (felder[2] == "5" || felder[2] == "6" || felder[2] == "7" || felder[2] == "8")
        d.ByteSize = static_cast<uint8_t>(felder[2][0] - '0');
    else
        return std::nullopt;

    if (felder[3] == "1")
        d.StopBits = DCB::Stopp::Eins;
    else if (felder[3] == "1.5")
        d.StopBits = DCB::Stopp::EinsHalb;
    else if (felder[3] == "2")
        d.StopBits = DCB::Stopp::Zwei;
    else
        return std::nullopt;
    return d;
}

char paritaetsBuchstabe(DCB::Paritaet p) {
    switch (p) {
    case DCB::Paritaet::Keine:
        return 'n';
    case DCB::Paritaet::Gerade:
        return 'e';
    case DCB::Paritaet::Ungerade:
        return 'o';
    case DCB::Paritaet::Mark:
        return 'm';
    case DCB::Paritaet::Space:
        return 's';
    }
    // Reached only by a value outside the enumeration; ? is no parity letter, so reading such a
    // text again would fail.
    return '?';
}

QString alsText(const DCB& d) {
    // Indexed by the enumeration's value, so this order must match that of DCB::Stopp.
    const char* stopp[] = {"1", "1.5", "2"};
    return QStringLiteral("%1,%2,%3,%4")
        .arg(d.BaudRate)
        .arg(QLatin1Char(paritaetsBuchstabe(d.Parity)))
        .arg(d.ByteSize)
        .arg(QLatin1String(stopp[static_cast<int>(d.StopBits)]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray roh(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    const QString text = ausAnsi(roh);

    // Unusual settings with both flow flags on: a rejected text that touches one of these fields
    // shows up, and an accepted one has to switch the flags off itself.
    DCB vorher;
    vorher.BaudRate = 4711;
    vorher.ByteSize = 6;
    vorher.Parity = DCB::Paritaet::Mark;
    vorher.StopBits = DCB::Stopp::Zwei;
    vorher.fOutX = true;
    vorher.fInX = true;
    DCB dcb = vorher;
    const bool genommen = BuildCommDCBA(text, dcb);

    // Only ASCII bytes can form an accepted definition, so reading the bytes is enough.
    const std::optional<DCB> soll = lesen(roh.toStdString());
    // Both readings must agree on whether the text is valid before their fields can be compared,
    // since soll is empty for a rejected one.
    FUZZ_PRUEFEN(genommen == soll.has_value(),
                 fuzz::sichtbar(roh) + (genommen ? QStringLiteral(" taken") : QStringLiteral(" rejected")));
    if (!genommen) {
        FUZZ_PRUEFEN(dcb == vorher, fuzz::sichtbar(roh));
        return 0;
    }
    FUZZ_PRUEFEN(dcb.BaudRate == soll->BaudRate && dcb.ByteSize == soll->ByteSize &&
                     dcb.Parity == soll->Parity && dcb.StopBits == soll->StopBits && !dcb.fOutX && !dcb.fInX,
                 fuzz::sichtbar(roh) + QStringLiteral(" -> ") + alsText(dcb) + QStringLiteral(", expected ") +
                     alsText(*soll));
    // Starts from a default block while dcb started from vorher, so a differing setting left over
    // from vorher would break the equality. The rate is written in full, and no full rate is
    // itself a short form: 96 was read as 9600, is written as 9600 and stays 9600.
    DCB nochmal;
    FUZZ_PRUEFEN(BuildCommDCBA(alsText(dcb), nochmal) && nochmal == dcb, alsText(dcb));
    return 0;
}
