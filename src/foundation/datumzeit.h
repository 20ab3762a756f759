// The date and the time of day as the module shows, logs and stamps them. One form for
// all: the debug log's lines, the time of the port's opening in the main window and the
// commands to the telephone system use the same two texts.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace ostra {

// "14.07.2026"
inline QString DatumText(const QDate& datum) {
    return datum.toString(QStringLiteral("dd.MM.yyyy"));
}

// "08:05:09", 24 hours.
inline QString ZeitText(const QTime& zeit) {
    return zeit.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace ostra
