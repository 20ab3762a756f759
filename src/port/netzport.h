// The port on a server (a serial device server speaking RFC 2217, or a plain TCP port), as
// the COM functions see it: the handle calls of IPort, and an open that never waits. The real
// one is port/netzport_linux.h; tests of the link use a double.
#pragma once

#include "port/netzziel.h"
#include "port/port.h"

#include <QString>

namespace ostra {

class INetzPort : public IPort {
public:
    // The connection to `ziel` as a handle, once it stands; EINPROGRESS while it is being
    // made; the reason of an attempt that failed (ENOENT/EAGAIN for the name, ECONNREFUSED,
    // ETIMEDOUT, EBUSY for a server that takes no other client, EPROTO for no RFC 2217).
    virtual PortErgebnis verbinden(const Netzziel& ziel, int& handle) = 0;
    // Drops an attempt that runs (a Reset starts afresh, the exit has nothing to sign off).
    virtual void abbrechen() = 0;
    // Readable once an attempt has ended; quittieren() reads it empty.
    virtual int meldeDeskriptor() const = 0;
    virtual void quittieren() = 0;
    // What the connection's set-up has to say, for the debug log and, for a plain TCP port,
    // the message line (once, after the first einstellen()); empty when nothing.
    virtual QString bericht(int handle) const = 0;
    virtual QString hinweis(int handle) const = 0;
};

} // namespace ostra
