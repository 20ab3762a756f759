// The system's 8-bit texts (settings files, filter files, the debug log, the serial line)
// are Windows-1252. Inside the module texts are QString; these two functions are the only
// crossings. They are inverse on all 256 byte values: the five bytes that Windows-1252
// leaves undefined map to the control characters of the same number, as Windows does.
#pragma once

#include <QByteArray>
#include <QString>

namespace ostra {

QString ausAnsi(const QByteArray& bytes);
// Characters outside Windows-1252 become "?".
QByteArray nachAnsi(const QString& text);

} // namespace ostra
