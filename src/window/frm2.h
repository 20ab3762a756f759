// The debug window: the log list frm2_list1 and the button "Textanzeige..." (frm2_cmd1).
//
// Closing it only hides it: the log goes on filling its list for the rest of the run.
// Screen readers know it as a window with its title.
#pragma once

#include "kontext/modul.h"
#include "ui_frm2.h"

#include <QFont>
#include <QWidget>

namespace ostra {

class Frm2 : public QWidget {
    Q_OBJECT
public:
    explicit Frm2(Modul& m);
    Ui::frm2 ui;

    // The font `familie` at `punkte`, or the system's font of the same kind when the family
    // is not installed (fontconfig would otherwise hand out any face under the old name).
    static QFont SchriftOderErsatz(const QString& familie, double punkte, bool festeBreite);

    // A log line as its list entry shows it: the CR and CR LF breaks of a message (an
    // error report's lines) as line breaks, so the entry stands on several lines. For the
    // display only: the log file keeps the line's own bytes.
    static QString Anzeigetext(const QString& zeile);

private:
    Modul& m_;
};

} // namespace ostra
