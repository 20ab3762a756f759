/*
 * Turns the text of a link target into a server and back, by checks on the text alone.
 * netzzielLesen takes the scheme off, splits the rest into host and port, and has nameGut or
 * inet_pton judge the host and portLesen the port; the first check that fails ends it with
 * nullopt. anzeige and text build the way back, so that reading the text of a parsed target gives
 * an equal one.
 */
#include "port/netzziel.h"

#include <arpa/inet.h>

namespace ostra {

namespace {

bool beginntMit(QByteArrayView text, QByteArrayView anfang) {
    return text.size() >= anfang.size() &&
           text.first(anfang.size()).compare(anfang, Qt::CaseInsensitive) == 0;
}

bool nameGut(QByteArrayView host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    qsizetype label = 0;
    char vorher = '.';
    for (const char c : host) {
        const bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '.') {
            // label counts the characters since the last dot: zero here means a leading dot or two
            // in a row.
            if (label == 0 || vorher == '-')
                return false;
            label = 0;
        } else if (buchstabe || c == '-') {
            if (c == '-' && label == 0)
                return false;
            if (++label > 63)
                return false;
        } else {
            return false;
        }
        vorher = c;
    }
    // No dot closes the last label, so it is checked here: "host." and "host-" both fail.
    return label > 0 && vorher != '-';
}

std::optional<uint16_t> portLesen(QByteArrayView text) {
    // At most five digits keep wert at 99999 or below, so the sum cannot overflow before the range
    // check.
    if (text.isEmpty() || text.size() > 5 || text[0] == '0')
        return std::nullopt;
    uint32_t wert = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        wert = wert * 10 + static_cast<uint32_t>(c - '0');
    }
    if (wert < 1 || wert > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(wert);
}

} // namespace

QString Netzziel::anzeige() const {
    const QString h = QString::fromLatin1(host);
    return (ipv6 ? u'[' + h + u']' : h) + u':' + QString::number(port);
}

QByteArray Netzziel::text() const {
    return (art == Art::Rfc2217 ? QByteArray("rfc2217://") : QByteArray("tcp://")) + anzeige().toLatin1();
}

bool siehtNachNetzzielAus(QByteArrayView ziel) {
    const qsizetype trenner = ziel.indexOf("://");
    if (trenner <= 0)
        return false;
    for (const char c : ziel.first(trenner))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::optional<Netzziel> netzzielLesen(QByteArrayView ziel) {
    Netzziel n;
    QByteArrayView rest;
    if (beginntMit(ziel, "rfc2217://")) {
        n.art = Netzziel::Art::Rfc2217;
        rest = ziel.sliced(10);
    } else if (beginntMit(ziel, "tcp://")) {
        n.art = Netzziel::Art::Tcp;
        rest = ziel.sliced(6);
    } else {
        return std::nullopt;
    }
    QByteArrayView host;
    QByteArrayView port;
    if (rest.startsWith('[')) {
        const qsizetype zu = rest.indexOf(']');
        // In "[::1]:4000" zu is 4: the host is the 3 characters from 1, the port starts at 6. The
        // size is tested before the character after the bracket is read.
        if (zu < 0 || zu + 1 >= rest.size() || rest[zu + 1] != ':')
            return std::nullopt;
        host = rest.sliced(1, zu - 1);
        port = rest.sliced(zu + 2);
        // inet_pton takes no zone ("%eth0") and no blanks; 45 characters are the longest form.
        unsigned char adresse[16];
        if (host.isEmpty() || host.size() > 45 ||
            inet_pton(AF_INET6, host.toByteArray().constData(), adresse) != 1)
            return std::nullopt;
        n.ipv6 = true;
    } else {
        // An IPv6 address without brackets, "::1:4000", leaves "::1" as host, which nameGut
        // refuses for its colons.
        const qsizetype doppelpunkt = rest.lastIndexOf(':');
        if (doppelpunkt < 0)
            return std::nullopt;
        host = rest.first(doppelpunkt);
        port = rest.sliced(doppelpunkt + 1);
        if (!nameGut(host))
            return std::nullopt;
    }
    const auto p = portLesen(port);
    if (!p)
        return std::nullopt;
    n.host = host.toByteArray();
    n.port = *p;
    return n;
}

} // namespace ostra
