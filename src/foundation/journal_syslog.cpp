#include "foundation/journal_syslog.h"

#include <syslog.h>

namespace ostra {

int syslogPrioritaet(Journalstufe stufe) {
    switch (stufe) {
    case Journalstufe::Warnung:
        return LOG_WARNING;
    case Journalstufe::Hinweis:
        return LOG_NOTICE;
    case Journalstufe::Info:
        return LOG_INFO;
    }
    return LOG_NOTICE;
}

SyslogJournal::SyslogJournal() {
    // The identity must live as long as the connection: a literal does.
    openlog("ostra-empfang", LOG_PID, LOG_USER);
}

SyslogJournal::~SyslogJournal() {
    closelog();
}

void SyslogJournal::eintragen(const QString& zeile, Journalstufe stufe) {
    // One line each: a reason with a line break must not split the entry.
    QString eine = zeile;
    eine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    syslog(syslogPrioritaet(stufe), "%s", eine.toUtf8().constData());
}

} // namespace ostra
