// The mode-command definition "baud,parity,data,stop" as the old DOS MODE command wrote it.
//
// All four fields are required: a definition with a field left out ("9600,n,8") is
// rejected rather than completed with a guessed default, so that a damaged setting leaves
// the line as it was instead of configuring something nobody wrote down. Blanks may stand
// around every field; inside a field they may not.
#include "port/port.h"

#include "foundation/posix.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace ostra {
namespace {

std::optional<uint32_t> baudLesen(const QString& feld) {
    if (feld.isEmpty())
        return std::nullopt;
    uint64_t wert = 0;
    for (const QChar z : feld) {
        if (z < u'0' || z > u'9')
            return std::nullopt;
        wert = wert * 10 + static_cast<uint64_t>(z.unicode() - u'0');
        if (wert > UINT32_MAX)
            return std::nullopt;
    }
    // The two-digit abbreviations of the MODE command.
    switch (wert) {
    case 11:
    case 30:
    case 60:
        return static_cast<uint32_t>(wert * 10);
    case 12:
    case 24:
    case 48:
    case 96:
        return static_cast<uint32_t>(wert * 100);
    case 19:
        return 19200u;
    case 0:
        return std::nullopt; // a rate of 0 would hang the line up
    default:
        return static_cast<uint32_t>(wert);
    }
}

std::optional<DCB::Paritaet> paritaetLesen(const QString& feld) {
    if (feld.size() != 1)
        return std::nullopt;
    switch (feld.at(0).toLower().unicode()) {
    case u'n':
        return DCB::Paritaet::Keine;
    case u'e':
        return DCB::Paritaet::Gerade;
    case u'o':
        return DCB::Paritaet::Ungerade;
    case u'm':
        return DCB::Paritaet::Mark;
    case u's':
        return DCB::Paritaet::Space;
    default:
        return std::nullopt;
    }
}

std::optional<uint8_t> datenbitsLesen(const QString& feld) {
    if (feld.size() != 1 || feld.at(0) < u'5' || feld.at(0) > u'8')
        return std::nullopt;
    return static_cast<uint8_t>(feld.at(0).unicode() - u'0');
}

std::optional<DCB::Stopp> stoppbitsLesen(const QString& feld) {
    if (feld == QLatin1String("1"))
        return DCB::Stopp::Eins;
    if (feld == QLatin1String("1.5"))
        return DCB::Stopp::EinsHalb;
    if (feld == QLatin1String("2"))
        return DCB::Stopp::Zwei;
    return std::nullopt;
}

// Only the space counts as a blank; QString::trimmed() would also take tabs and line breaks.
QString ohneBlanks(const QString& feld) {
    qsizetype anfang = 0;
    qsizetype ende = feld.size();
    while (anfang < ende && feld.at(anfang) == u' ')
        ++anfang;
    while (ende > anfang && feld.at(ende - 1) == u' ')
        --ende;
    return feld.mid(anfang, ende - anfang);
}

} // namespace

bool BuildCommDCBA(const QString& definition, DCB& dcb) {
    QStringList felder = definition.split(u',');
    if (felder.size() != 4)
        return false;
    for (QString& feld : felder)
        feld = ohneBlanks(feld);
    const auto baud = baudLesen(felder[0]);
    const auto paritaet = paritaetLesen(felder[1]);
    const auto daten = datenbitsLesen(felder[2]);
    const auto stopp = stoppbitsLesen(felder[3]);
    if (!baud || !paritaet || !daten || !stopp)
        return false;
    dcb.BaudRate = *baud;
    dcb.Parity = *paritaet;
    dcb.ByteSize = *daten;
    dcb.StopBits = *stopp;
    dcb.fOutX = false;
    dcb.fInX = false;
    return true;
}

PortErgebnis PortErgebnis::UnbekannterHandle() {
    return Fehlschlag(EBADF, systemText(EBADF));
}

} // namespace ostra
