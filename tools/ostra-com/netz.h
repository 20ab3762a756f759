// What ostra-com says about a COM port on a server: whether a connection can be made now.
//
// A server takes one client; connecting to one that a module holds would throw the module off
// (where the server kicks the old user) or raise DTR on its line. So it is connected to only
// when no connection of this machine leads to it (/proc/net/tcp and tcp6, every user's), and
// then only as the module would (the telnet negotiation of RFC 2217), closed at once without
// a byte of data.
#pragma once

#include "port/netzziel.h"

#include <string>

namespace ostra::com {

inline constexpr int ErreichbarFrist = 3000; // ms for the lookup, the connect and the negotiation

// "erreichbar (RFC 2217)", "gehalten von PID 4711 (ostra-empfang)", or why no connection can
// be made ("127.0.0.1:2000: Connection refused").
std::string serverZustand(const Netzziel& ziel);

} // namespace ostra::com
