// Paths are bytes.
//
// Linux hands out file names as byte strings in no particular encoding: a folder copied from
// an old Windows disk may be named in Latin-1 ("Gr\xe4fe"). So a path is a Pfad, which holds
// the bytes as the system gave them, from /proc/self/exe to every system call, and is never
// turned into text and back. It becomes text one way only, to be shown (labels, tool tips,
// debug lines, messages): anzeige() decodes what is valid UTF-8 as UTF-8 and every other byte
// as Windows-1252, as the INI files are read. Nothing reads that text back as a path.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace ostra {

class Pfad {
public:
    Pfad() = default;
    explicit Pfad(QByteArray bytes) : bytes_(std::move(bytes)) {}
    explicit Pfad(const char* bytes) : bytes_(bytes) {}

    const QByteArray& bytes() const { return bytes_; }
    // For a system call: the bytes, NUL-terminated.
    const char* c_str() const { return bytes_.constData(); }
    bool leer() const { return bytes_.isEmpty(); }

    // The text to show; never to be used as a path again.
    QString anzeige() const;

    // `relativ` below this path, with exactly one "/" between them ("/" / "dev" is "/dev",
    // "kunde/" / "ini" is "kunde/ini"); an empty path gives `relativ` as it is.
    Pfad operator/(QByteArrayView relativ) const;
    // The bytes of `mehr` appended as they are.
    Pfad operator+(QByteArrayView mehr) const;
    // Without closing "/" ("/" itself stays).
    Pfad ohneSchraegstrich() const;
    // The folder that holds the last component ("/dev/pts/3" -> "/dev/pts", "/x" -> "/", "x"
    // -> empty), and that component.
    Pfad ordner() const;
    QByteArray name() const;
    bool absolut() const { return bytes_.startsWith('/'); }

    friend bool operator==(const Pfad& a, const Pfad& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const Pfad& a, const Pfad& b) { return a.bytes_ != b.bytes_; }
    friend bool operator<(const Pfad& a, const Pfad& b) { return a.bytes_ < b.bytes_; }

private:
    QByteArray bytes_;
};

// The text to show for bytes that name a file (a link's target as readlink gives it): valid
// UTF-8 as UTF-8, every other byte as Windows-1252. The one way a path becomes text.
QString pfadAnzeige(QByteArrayView bytes);

// Two names the same but for case, as Windows compares file names (the valid UTF-8 sequences
// compared with Unicode simple case folding; every other byte compares as it is).
bool gleicherNameOhneFall(QByteArrayView a, QByteArrayView b);

// The name a new file gets: the lower-case form of `name`; bytes that are no valid UTF-8
// stay as they are.
QByteArray kleinerName(QByteArrayView name);

// The directory of the running program file, without a closing "/", read from
// /proc/self/exe as bytes; empty when that cannot be read.
Pfad programmVerzeichnisLesen();

} // namespace ostra
