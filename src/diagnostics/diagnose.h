// Diagnostics: the debug log, the report of a trapped failure, the filter lists, and the
// module's trapped forms of the ground floor's settings and text procedures.
//
// Everything here knows the module (kontext/modul.h) and shows through its view; nothing
// here knows a window.
#pragma once

#include "diagnostics/fehler.h"
#include "kontext/modul.h"

#include <QString>

namespace ostra {

// A line "dd.mm.yyyy hh:mm:ss  text" in the debug window (when there is one) and in
// kunde/empfang/debug.geb.
void DebugLog(Modul& m, const QString& text);
// A notice for the person at the debug window (its log viewer could not open the log): one
// line of its list, with the date and time as a log line has them, and not in the log file.
void DebugHinweis(Modul& m, const QString& text);
// The box of a trapped failure, and with Debug on the same text in the log.
void Fehlermeldung(Modul& m, const QString& kontext, const Fehler& fehler);
// What the start kept for after the link's open: its notices on the message line
// (m.l.StartHinweise), then the reports kept while m.l.MeldungenSammeln was set, each as
// Fehlermeldung shows it; collecting ends.
void GesammelteMeldungenZeigen(Modul& m);
// The debug log of this run begins (with Debug on, at the end of the start): the file of the
// last run goes, unless another module on the same settings folder is writing it now (then
// this run's lines follow a line that says so); the start's notices are its first lines.
void DebugLogBeginnen(Modul& m);
// Mode 1: loads the filter lists into the view's list and counts them in panel 2.
void DatenInOut(Modul& m, double modus, double zahl, const QString& text1, const QString& text2);

// A line for the system's journal (without a journal service: standard error, which the
// desktop session's journal or the user unit's keeps under the program's name). For what
// must outlive the window: the link's history, a setting or a log line that could not be
// written, told at the exit.
void JournalZeile(Modul& m, const QString& text, Journalstufe stufe = Journalstufe::Hinweis);

// The ground floor's procedures over the module's services and paths, each with its trap:
// a failure is reported under the procedure's name and gives "". A write (mode 2) leaves in
// m.l.Schreibfehler why it did not go through, or clears it; a read (mode 1) leaves in
// m.l.Lesefehler why it found a file it could not read, or clears it.
QString INI_ReadWrite(Modul& m, double modus, const QString& sektion, const QString& schluessel,
                      const QString& wert, const QString& datei);
QString TextLaenge(Modul& m, double modus, double breite, const QString& text);

} // namespace ostra
