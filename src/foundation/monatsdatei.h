// The name of the current monthly file, "2000-07.geb": built at start-up and again each time
// the port opens, so that the name follows the calendar while the program runs.
#pragma once

#include <QDate>
#include <QString>

namespace ostra {

inline QString MonatsDateiName(const QDate& heute) {
    return (QString::number(heute.year()) + u'-' +
            QStringLiteral("%1").arg(heute.month(), 2, 10, QChar(u'0')) + QStringLiteral(".geb"))
        .trimmed();
}

} // namespace ostra
