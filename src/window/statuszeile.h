// The link's status line (frm1_Text20). It colours itself by the state its text names, so
// that the state shows at a glance: the writers keep writing plain texts ("COM1 aktiv...",
// "COM1 Fehler...", "COM1 inaktiv!", "COM1 Reset..."), and the look follows.
//
// setText hides QLabel::setText: every writer goes through ui.frm1_Text20, whose type is
// this class. The colours themselves stand in the window's style sheet, keyed by the
// property "zustand" of the line and of the frame around it.
#pragma once

#include <QLabel>

namespace ostra {

class Statuszeile : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setText(const QString& text);

    // "aktiv", "fehler", "aus" (closed or resetting), or "" for any other text.
    static QString Zustand(const QString& text);
};

} // namespace ostra
