// Texts of the link, formed from ComDaten ("|1|9600|n,8,1|") each time they are needed.
#pragma once

#include <QString>

namespace ostra {

struct Verbindungstexte {
    QString portNummer;  // field 1: "1"
    QString definition;  // fields 2 and 3: "9600,n,8,1"
    QString geraet;      // "com1"
    QString bezeichnung; // "COM1", in status texts
    static Verbindungstexte aus(const QString& comDaten);
};

} // namespace ostra
