#include "window/anzeiger_qt.h"

#include "foundation/pfad.h"

#include <QDeadlineTimer>
#include <QMimeDatabase>

#include <algorithm>
#include <utility>

namespace ostra {

namespace {
constexpr int kAbfrageMs = 3000;
// A desktop file's name is a line; an answer longer than this is none.
constexpr qint64 kAntwortGrenze = 4096;
} // namespace

QtAnzeiger::QtAnzeiger(QString oeffner, QString abfrage)
    : oeffner_(std::move(oeffner)), abfrage_(std::move(abfrage)) {}

// A launcher still running when the module ends keeps running (it may be the parent of the
// viewer, which must stay open): it is cut loose rather than killed, says nothing more, and
// goes with the program, which ends next.
QtAnzeiger::~QtAnzeiger() {
    for (const QPointer<QProcess>& prozess : std::as_const(prozesse_)) {
        if (!prozess)
            continue;
        QObject::disconnect(prozess, nullptr, nullptr, nullptr);
        if (prozess->state() == QProcess::NotRunning)
            delete prozess.data();
    }
}

// The URL is made from the path's bytes, percent-encoded: a folder named in Latin-1
// ("Gr\xe4fe") reaches the viewer as %E4 and xdg-open turns it back into that byte.
// QUrl::fromLocalFile would encode the text as UTF-8 and name a file that is not there.
QUrl QtAnzeiger::dateiUrl(const Pfad& datei) {
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + datei.bytes().toPercentEncoding("/"),
                             QUrl::StrictMode);
}

qsizetype QtAnzeiger::laufend() const {
    return std::count_if(prozesse_.begin(), prozesse_.end(),
                         [](const QPointer<QProcess>& p) { return p && p->state() != QProcess::NotRunning; });
}

QString QtAnzeiger::KeinOeffner(const QString& oeffner) {
    return QStringLiteral("kein Programm zum Öffnen von Dateien installiert (%1 aus dem Paket xdg-utils)")
        .arg(oeffner);
}

// xdg-open's exit codes: 1 a wrong call, 2 a file that is not there, 3 no program for the
// type (or a tool xdg-open needs is missing), 4 the program it started failed.
QString QtAnzeiger::Grund(int status) {
    switch (status) {
    case 0:
        return {};
    case 2:
        return QStringLiteral("die Datei gibt es nicht");
    case 3:
        return QStringLiteral("für diese Art von Datei ist kein Programm eingerichtet");
    case 4:
        return QStringLiteral("das Programm, das der Desktop dafür vorsieht, hat sie nicht geöffnet");
    default:
        return QStringLiteral("der Desktop konnte sie nicht öffnen");
    }
}

bool QtAnzeiger::programmFuer(const Pfad& datei) {
    // The type by the name's ending alone, which is ASCII ("kol_2.hlp"): the name is looked
    // at, not opened.
    const QString typ =
        QMimeDatabase().mimeTypeForFile(pfadAnzeige(datei.name()), QMimeDatabase::MatchExtension).name();
    // No xdg-mime, or one that does not answer in time: no program.
    QProcess frage;
    frage.setStandardInputFile(QProcess::nullDevice());
    frage.setStandardErrorFile(QProcess::nullDevice());
    frage.start(abfrage_, {QStringLiteral("query"), QStringLiteral("default"), typ});
    // The answer is taken as it comes, up to its bound: a program that writes without end is
    // stopped there, not buffered until the deadline.
    const QDeadlineTimer frist(kAbfrageMs);
    QByteArray antwort;
    bool zuLang = false;
    auto nehmen = [&] {
        antwort += frage.read(kAntwortGrenze + 1 - antwort.size());
        zuLang = antwort.size() > kAntwortGrenze;
    };
    while (!zuLang && frage.state() != QProcess::NotRunning && !frist.hasExpired()) {
        frage.waitForReadyRead(static_cast<int>(std::max<qint64>(1, frist.remainingTime())));
        nehmen();
    }
    if (!zuLang)
        nehmen();
    if (zuLang || frage.state() != QProcess::NotRunning) {
        frage.kill();
        frage.waitForFinished();
        return false;
    }
    return frage.exitStatus() == QProcess::NormalExit && frage.exitCode() == 0 &&
           !antwort.trimmed().isEmpty();
}

void QtAnzeiger::hilfeOeffnen(const Pfad& datei, const QString&, Absage absage) {
    oeffnen(datei, std::move(absage));
}

void QtAnzeiger::editorOeffnen(const Pfad& datei, Absage absage) {
    oeffnen(datei, std::move(absage));
}

void QtAnzeiger::oeffnen(const Pfad& datei, Absage absage) {
    prozesse_.removeAll(nullptr);
    auto* prozess = new QProcess();
    prozess->setProgram(oeffner_);
    prozess->setArguments({QString::fromLatin1(dateiUrl(datei).toEncoded())});
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardOutputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(
        prozess, &QProcess::finished, prozess, [prozess, absage](int status, QProcess::ExitStatus art) {
            const QString grund =
                art == QProcess::NormalExit ? Grund(status) : QStringLiteral("das Öffnen brach ab");
            if (!grund.isEmpty() && absage)
                absage(grund);
            prozess->deleteLater();
        });
    QObject::connect(prozess, &QProcess::errorOccurred, prozess,
                     [this, prozess, absage](QProcess::ProcessError fehler) {
                         if (fehler != QProcess::FailedToStart)
                             return;
                         if (absage)
                             absage(KeinOeffner(oeffner_));
                         prozess->deleteLater();
                     });
    prozesse_.append(prozess);
    prozess->start();
}

} // namespace ostra
