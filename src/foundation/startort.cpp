/*
 * Derives a fixed-length name from a program directory and tests whether a folder is one user's
 * alone. The folder is opened first and then judged through its descriptor, so owner and rights
 * are those of the folder handed out.
 */
#include "foundation/startort.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

namespace ostra::startort {

QByteArray name(const QByteArrayView programmVerzeichnis) {
    return Vorsilbe +
           QCryptographicHash::hash(programmVerzeichnis, QCryptographicHash::Sha256).toHex().left(32);
}

QString benutzer(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid);
    return QStringLiteral("Benutzer %1").arg(uid);
}

QString eigenerOrdner(const QByteArray& pfad, uid_t besitzer, Deskriptor& ordner) {
    if (!pfad.startsWith('/'))
        return QStringLiteral("kein absoluter Pfad");
    Deskriptor d(ohneUnterbrechung(
        [&] { return ::open(pfad.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!d) {
        // Saved at once, because lstat may overwrite errno. The lstat only words the reason; the
        // open has already failed.
        const int fehler = errno;
        struct stat l {};
        if (::lstat(pfad.constData(), &l) == 0 && S_ISLNK(l.st_mode))
            return QStringLiteral("ein symbolischer Verweis");
        return systemText(fehler);
    }
    struct stat st {};
    if (::fstat(d.fd(), &st) != 0)
        return systemText(errno);
    if (st.st_uid != besitzer)
        return QStringLiteral("gehört %1").arg(benutzer(st.st_uid));
    // One bit for group or others is enough to refuse: 0750 & 077 leaves 050, 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("auch für andere zugänglich (Rechte %1)")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    // Set only after every check, so a refusal leaves the caller's descriptor as it was.
    ordner = std::move(d);
    return {};
}

} // namespace ostra::startort
