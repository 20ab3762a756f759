// The server end of the network tests: a listening socket on a free port of 127.0.0.1, the
// greeting a ser2net server opens an RFC 2217 session with, the bytes the client answers it
// with, and a read of what arrives within a time.
#pragma once

#include "foundation/posix.h"
#include "port/netz_aushandlung.h"
#include "port/netzziel.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ostra::test {

// A listening socket on a free port of 127.0.0.1.
struct Lauscher {
    Deskriptor s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    uint16_t port = 0;
    Lauscher() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(s.fd(), 4), 0);
        socklen_t l = sizeof a;
        ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    Deskriptor annehmen(int ms = 5000) {
        pollfd p{s.fd(), POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return {};
        return Deskriptor(::accept4(s.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    }
    Netzziel ziel(Netzziel::Art art = Netzziel::Art::Rfc2217) const {
        Netzziel z;
        z.art = art;
        z.host = "127.0.0.1";
        z.port = port;
        return z;
    }
};

// How ser2net greets a client on an RFC 2217 port.
inline const QByteArray
    Gruss("\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01\xff\xfe\x01\xff\xfd\x00\xff\xfb\x00\xff\xfd\x2c", 21);
// What the client answers to that greeting, after its own opening.
inline const QByteArray Antwort =
    rfc2217::Aushandlung().anfang() + QByteArray("\xff\xfd\x03\xff\xfb\x03\xff\xfe\x01", 9);

// Reads what arrives within `ms`.
inline QByteArray lesen(int s, int ms) {
    using Uhr = std::chrono::steady_clock;
    QByteArray alles;
    const auto ende = Uhr::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int rest = int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count()));
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, rest) != 1)
            return alles;
        char puffer[65536];
        const ssize_t n = ::recv(s, puffer, sizeof puffer, 0);
        if (n <= 0)
            return alles;
        alles.append(puffer, n);
    }
}

} // namespace ostra::test
