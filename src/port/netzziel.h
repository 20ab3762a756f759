// Where a network port leads: the target of a dosdevices/comN link that names a serial
// device server (rfc2217://HOST:PORT) or a plain TCP port (tcp://HOST:PORT).
//
// The form is strict, so that a link names either a device path or a server and never
// something in between: the scheme (in any case), "://", a host, ":", a port from 1 to
// 65535 in decimal without a leading zero, and nothing after it. The host is a name (letters,
// digits, "-" and ".", labels of 1 to 63 characters, 253 in all), which covers a dotted IPv4
// address, or an IPv6 address in brackets. Nothing here looks a name up or connects.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace ostra {

struct Netzziel {
    enum class Art : uint8_t { Rfc2217, Tcp };
    Art art = Art::Rfc2217;
    QByteArray host; // without the brackets of an IPv6 address
    uint16_t port = 0;
    bool ipv6 = false;

    // "HOST:PORT", "[::1]:PORT": how a person sees the server.
    QString anzeige() const;
    // The link target that names it ("rfc2217://HOST:PORT").
    QByteArray text() const;
    friend bool operator==(const Netzziel&, const Netzziel&) = default;
};

// The server a link target names, or nothing when `ziel` is no such target (a device path,
// a malformed server).
std::optional<Netzziel> netzzielLesen(QByteArrayView ziel);
// Whether a link target is meant as a server at all (it starts with a scheme and "://"),
// well formed or not: such a link is never a device path.
bool siehtNachNetzzielAus(QByteArrayView ziel);

} // namespace ostra
