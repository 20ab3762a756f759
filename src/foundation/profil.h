// Profile (INI) files as the customers' Windows installations have always written them.
//
// Both functions work on the raw bytes of a whole file (Windows-1252, never transcoded) and
// are pure: the caller reads the file, hands its content in (nothing when there is no file)
// and, for a write, stores the returned content. Each runs in one pass over the content, so
// bad files (NUL bytes, binary data, huge lines, thousands of sections) cost linear time.
//
// The format, as the profile functions of Windows read it:
// - A line ends at CR LF, at LF alone or at CR alone; the last line needs no break.
// - Blanks (space, tab) around a line, a name, the "=" and a value do not count.
// - "[name]" starts a section; the name runs to the first "]". Anything else in a section
//   that holds a "=" is a key line, unless it starts with ";" (a comment). Lines above the
//   first section header belong to no section and cannot be reached.
// - Section and key names match without regard to case (ASCII and the Windows-1252
//   letters). The first matching section is the only one searched, and its first matching
//   key wins.
// - One pair of equal quotes (" or ') around the whole value is removed.
// - A value reads as at most 254 bytes and ends at its first NUL, as the old 255-byte read
//   buffer did. Names, defaults and values handed in end at their first NUL as well, as the
//   C strings of the profile functions did.
// - A UTF-8 byte-order mark is just three bytes of the first line: a header right behind it
//   is not a header.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ostra {

// Longest value a read returns.
inline constexpr qsizetype ProfilWertGrenze = 254;

// The value of `schluessel` in `sektion`, or `vorgabe` (without its trailing blanks) when
// there is no file, no such section or no such key. A key with an empty value reads empty.
QByteArray profilLesen(const std::optional<QByteArray>& inhalt, QByteArrayView sektion,
                       QByteArrayView schluessel, QByteArrayView vorgabe);

// The content after storing `wert` under `schluessel` in `sektion`. An existing key keeps
// its line: only the bytes of the old value change, so comments, blank lines, unknown
// sections and keys and the key's own spelling stay byte for byte. A new key goes after the
// last key line of its section (or right after the header), a new section at the end of the
// file; new lines are "key=value" with CR LF. An empty value keeps the key with nothing
// behind the "=". A value that would not read back as written (blanks at its ends, or
// already enclosed in a pair of quotes) is stored in double quotes; CR and LF in a value
// become blanks so that a value can never start a line of its own.
QByteArray profilSchreiben(const std::optional<QByteArray>& alterInhalt, QByteArrayView sektion,
                           QByteArrayView schluessel, QByteArrayView wert);

} // namespace ostra
