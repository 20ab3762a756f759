// Where a running module can be asked: the lock and the socket of its single start, for the
// module itself and for `ostra-com status`.
//
// The lock and the socket live in a folder that is the user's alone: $XDG_RUNTIME_DIR, else a
// 0700 folder "ostra-empfang-start" in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache). Their names are "ostra-empfang-" and a hash of the program directory's bytes,
// with ".lock" and ".sock". Without such a folder the socket is that name and "-<uid>" in
// the kernel's abstract namespace.
#pragma once

#include "foundation/posix.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace ostra::startort {

inline constexpr char Vorsilbe[] = "ostra-empfang-";
inline constexpr char OrdnerName[] = "ostra-empfang-start";
inline constexpr char SocketEndung[] = ".sock";

// "ostra-empfang-<32 hex digits>" for a program directory.
QByteArray name(const QByteArrayView programmVerzeichnis);

// Why `pfad` is not a folder of `besitzer`'s alone, for a person; empty when it is, and then
// `ordner` holds it: a real folder (no link), owned by them, with no access for group or
// others. Whatever is done in it from here on goes through the descriptor, so the name cannot
// be swapped after the look.
QString eigenerOrdner(const QByteArray& pfad, uid_t besitzer, Deskriptor& ordner);

// A user for a person: "anna (1000)", "Benutzer 47110".
QString benutzer(uid_t uid);

} // namespace ostra::startort
