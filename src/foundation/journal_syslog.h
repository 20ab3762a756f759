// The system journal through syslog(3): journald takes what syslog writes, and so does any
// other system logger. The lines stand under the program's name with its PID.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

// The syslog priority of a line's weight: LOG_WARNING, LOG_NOTICE, LOG_INFO, as
// `journalctl -p` filters them.
int syslogPrioritaet(Journalstufe stufe);

class SyslogJournal : public IJournal {
public:
    SyslogJournal();
    ~SyslogJournal() override;
    SyslogJournal(const SyslogJournal&) = delete;
    SyslogJournal& operator=(const SyslogJournal&) = delete;
    void eintragen(const QString& zeile, Journalstufe stufe) override;
};

} // namespace ostra
