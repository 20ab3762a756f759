// Paths are bytes.
//
// Linux hands out file names as byte strings in no particular encoding: a folder copied from
// an old Windows disk may be named in Latin-1 ("Gr\xe4fe"). The module keeps paths in QString,
// so every path crosses over here, both ways and without loss: valid UTF-8 is decoded as it
// stands, and each byte that is not part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC80 + byte (U+DC80 ... U+DCFF), which turns back into that byte. Python names the same
// scheme "surrogateescape"; names written by either side read back the same.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ostra {

// The text of a path given as bytes.
QString pfadText(QByteArrayView bytes);

// The bytes of a path given as text: the inverse of pfadText. A lone surrogate outside
// U+DC80 ... U+DCFF (which pfadText never makes) is written as U+FFFD.
QByteArray pfadBytes(QStringView text);

// Two names the same but for case, as Windows compares file names (the decoded texts
// compared with Unicode simple case folding; escaped bytes compare as they are).
bool gleicherNameOhneFall(QByteArrayView a, QByteArrayView b);

// The name a new file gets: the lower-case form of `name`, escaped bytes unchanged.
QByteArray kleinerName(QByteArrayView name);

// The directory of the running program file, without a closing "/", read from
// /proc/self/exe as bytes; empty when that cannot be read.
QString programmVerzeichnisLesen();

} // namespace ostra
