#include "foundation/journal_syslog.h"

#include <syslog.h>

namespace ostra {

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
    int prioritaet = LOG_NOTICE;
    switch (stufe) {
    case Journalstufe::Warnung:
        prioritaet = LOG_WARNING;
        break;
    case Journalstufe::Hinweis:
        prioritaet = LOG_NOTICE;
        break;
    case Journalstufe::Info:
        prioritaet = LOG_INFO;
        break;
    }
    syslog(prioritaet, "%s", eine.toUtf8().constData());
}

} // namespace ostra
