// A label of the main window that shows plain text on one line: a caption, a value, a status
// bar panel.
//
// QLabel lays its text out three times for every new text or look (for its size hint, for
// the height of one line and for its least width), and each time shapes the whole text anew;
// for one line of plain text the three come out the same. This label lays the text out once
// and answers both hints from it, for as long as the text and everything its size depends on
// (font, frame, indent, margin, alignment, least size) stay the same. A label that wraps, shows
// a picture, rich or selectable text, or no text yet is measured by QLabel as ever.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>

namespace ostra {

class Beschriftung : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the size depends on, and the size measured for it.
    struct Messung {
        QString text;
        QFont schrift;
        int einzug = 0;
        int rand = 0;
        int rahmen = 0;
        Qt::Alignment ausrichtung;
        QMargins innen;
        QSize mindest;
        QSize groesse;
        bool operator==(const Messung& andere) const {
            return text == andere.text && schrift == andere.schrift && einzug == andere.einzug &&
                   rand == andere.rand && rahmen == andere.rahmen && ausrichtung == andere.ausrichtung &&
                   innen == andere.innen && mindest == andere.mindest;
        }
    };
    bool einzeilig() const;
    QSize einmalGemessen() const;

    mutable Messung messung_; // its size invalid until the first measurement
};

} // namespace ostra
