// Outside viewers through the desktop: the file goes to the program the desktop has for its
// type, through xdg-open (package xdg-utils), as one file: URL argument made from the path's
// bytes, and without a shell.
//
// xdg-open runs while it looks for a program, and under a plain X session as long as the
// program it started; its exit status says whether anything opened the file. So the
// launcher runs as a child of the module, with no pipes to it (a viewer that inherits them
// must not lose its output when the module ends), and its end is awaited in the event loop.
#pragma once

#include "foundation/dienste.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace ostra {

class QtAnzeiger : public IAnzeiger {
public:
    // `oeffner` opens a file with the desktop's program for it (xdg-open's exit codes),
    // `abfrage` names the desktop's default program for a MIME type (xdg-mime).
    explicit QtAnzeiger(QString oeffner = QStringLiteral("xdg-open"),
                        QString abfrage = QStringLiteral("xdg-mime"));
    ~QtAnzeiger() override;
    QtAnzeiger(const QtAnzeiger&) = delete;
    QtAnzeiger& operator=(const QtAnzeiger&) = delete;

    // Asks `abfrage query default <type>`; the type comes from the file's name.
    bool programmFuer(const Pfad& datei) override;
    // The desktop's viewers open a file at its start; the keyword has nowhere to go.
    void hilfeOeffnen(const Pfad& datei, const QString& stichwort, Absage absage) override;
    void editorOeffnen(const Pfad& datei, Absage absage) override;

    // The file: URL a path is handed over as, made from the path's bytes.
    static QUrl dateiUrl(const Pfad& datei);

    // Launchers started and not yet ended.
    qsizetype laufend() const;

    // The reason for a person when the launcher ended with `status` (xdg-open's codes).
    static QString Grund(int status);
    // The reason when the launcher could not be started at all.
    static QString KeinOeffner(const QString& oeffner);

private:
    void oeffnen(const Pfad& datei, Absage absage);

    QString oeffner_;
    QString abfrage_;
    QList<QPointer<QProcess>> prozesse_; // each launcher started, until it is deleted
};

} // namespace ostra
