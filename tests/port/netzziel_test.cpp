/*
 * Checks the reading of a network target from its text and the quick test whether a text is meant
 * as one. The two are separate questions: netzzielLesen() accepts the one exact form and yields
 * nothing otherwise, while siehtNachNetzzielAus() also says yes to malformed or unknown servers,
 * so that they are not taken for device paths. Both take plain bytes and need no network or
 * set-up.
 */
#include "port/netzziel.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

TEST(Netzziel, ReadsServersAndPortsInTheirOneForm) {
    struct Fall {
        const char* text;
        Netzziel::Art art;
        const char* host;
        uint16_t port;
        bool ipv6;
        const char* anzeige;
    };
    const Fall faelle[] = {
        {"rfc2217://127.0.0.1:2000", Netzziel::Art::Rfc2217, "127.0.0.1", 2000, false, "127.0.0.1:2000"},
        {"tcp://tk-anlage.example.org:4001", Netzziel::Art::Tcp, "tk-anlage.example.org", 4001, false,
         "tk-anlage.example.org:4001"},
        {"RFC2217://Moxa-5110:950", Netzziel::Art::Rfc2217, "Moxa-5110", 950, false, "Moxa-5110:950"},
        {"rfc2217://[::1]:1", Netzziel::Art::Rfc2217, "::1", 1, true, "[::1]:1"},
        {"tcp://[fe80::1:2]:65535", Netzziel::Art::Tcp, "fe80::1:2", 65535, true, "[fe80::1:2]:65535"},
        {"tcp://localhost:23", Netzziel::Art::Tcp, "localhost", 23, false, "localhost:23"},
    };
    for (const Fall& f : faelle) {
        const auto n = netzzielLesen(f.text);
        // Must stop the test on failure, as the lines below dereference n.
        ASSERT_TRUE(n) << f.text;
        EXPECT_EQ(n->art, f.art) << f.text;
        EXPECT_EQ(n->host, QByteArray(f.host)) << f.text;
        EXPECT_EQ(n->port, f.port) << f.text;
        EXPECT_EQ(n->ipv6, f.ipv6) << f.text;
        EXPECT_EQ(n->anzeige(), QString::fromLatin1(f.anzeige)) << f.text;
        // Text and target convert back and forth without loss, also where the scheme was written
        // in capitals.
        EXPECT_EQ(netzzielLesen(n->text()), n) << f.text;
        EXPECT_TRUE(siehtNachNetzzielAus(f.text)) << f.text;
    }
}

TEST(Netzziel, RefusesEverythingElse) {
    // Grouped by part: scheme, port, host name, then IPv6 in brackets. A port has no leading zero
    // and lies within 1 to 65535; an IPv6 address needs its brackets, and they take nothing else.
    const char* faelle[] = {
        "/dev/ttyUSB0",
        "rfc2217:/host:2000",
        "telnet://host:23",
        "rfc2217://host",
        "rfc2217://host:",
        "rfc2217://:2000",
        "rfc2217://host:0",
        "rfc2217://host:02000",
        "rfc2217://host:65536",
        "rfc2217://host:2000/",
        "rfc2217://host:2000 ",
        "rfc2217://ho st:2000",
        "rfc2217://host_name:2000",
        "rfc2217://-host:2000",
        "rfc2217://host-.example:2000",
        "rfc2217://host..example:2000",
        "rfc2217://.host:2000",
        "rfc2217://host.:2000",
        "rfc2217://user@host:2000",
        "rfc2217://::1:2000",
        "rfc2217://[::1]2000",
        "rfc2217://[::1]:",
        "rfc2217://[]:2000",
        "rfc2217://[fe80::1%eth0]:2000",
        "rfc2217://[127.0.0.1]:2000",
        "rfc2217://h\xc3\xb6st:2000",
        "tcp://host:20\n00",
    };
    for (const char* f : faelle)
        EXPECT_FALSE(netzzielLesen(f)) << f;
    // A part of a host name may have 63 characters: here it has 65, in the next line exactly 63.
    EXPECT_FALSE(netzzielLesen(QByteArray("tcp://a") + QByteArray(64, 'b') + ":1"));
    EXPECT_TRUE(netzzielLesen(QByteArray("tcp://a") + QByteArray(62, 'b') + ":1"));
    QByteArray lang = "tcp://";
    for (int i = 0; i < 64; ++i)
        lang += "abc.";
    // Each part is short, but 64 times four characters and the d make 257, too long for a whole
    // name.
    EXPECT_FALSE(netzzielLesen(lang + "d:1"));
    // The length is given so that the NUL inside counts: 14 bytes, not the ten before it.
    EXPECT_FALSE(netzzielLesen(QByteArray("tcp://host\0x:1", 14)));

    // A malformed server is still no device path.
    EXPECT_TRUE(siehtNachNetzzielAus("rfc2217://host"));
    EXPECT_TRUE(siehtNachNetzzielAus("telnet://host:23"));
    EXPECT_FALSE(siehtNachNetzzielAus("/dev/ttyUSB0"));
    // What stands before "://" must look like a scheme; a relative path or nothing at all does
    // not.
    EXPECT_FALSE(siehtNachNetzzielAus("../x://y"));
    EXPECT_FALSE(siehtNachNetzzielAus("://host:1"));
}

} // namespace
} // namespace ostra
