// A label that shows a value: the serial parameters, the monthly file, a status bar panel.
//
// - The text is plain text, whatever it holds (window/klartext.h).
// - The text is kept whole. It shows whole while it fits the label's limit (the window
//   sets that limit, so that the window never grows beyond its screen); a longer text is
//   cut at its end with "…". The label's least width is that of the text it shows, and
//   never less than its own least width (a status bar panel's width), so a text that fits
//   is never clipped.
// - A value named by its caption (accessibleName, from the window description) gives
//   screen readers the value as its description, without the leading ": ", so a reader
//   hears "Parameter, COM1 mit 9600,n,8,1".
// - setText and text hide QLabel's: every write through a Wertanzeige pointer
//   (ui.frm1_Text2 ...) goes through here, and text() is the value as it was set;
//   gezeigt() is what the label shows.
#pragma once

#include "window/beschriftung.h"

#include <climits>

namespace ostra {

class Wertanzeige : public Beschriftung {
    Q_OBJECT
    Q_PROPERTY(int mindestbreite READ mindestbreite WRITE setMindestbreite)
public:
    explicit Wertanzeige(QWidget* eltern = nullptr);
    explicit Wertanzeige(const QString& text, QWidget* eltern = nullptr);

    void setText(const QString& text);
    QString text() const { return volltext_; }
    const QString& volltext() const { return volltext_; }
    QString gezeigt() const { return QLabel::text(); }
    // Whether the text shows shortened.
    bool gekuerzt() const { return QLabel::text() != volltext_; }

    // At least the width of the text, and of mindestbreite.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The least width in pixels, whatever the text.
    int mindestbreite() const { return mindest_; }
    void setMindestbreite(int pixel);
    // The widest the text may be drawn, in pixels (INT_MAX: no limit).
    void setGrenze(int pixel);
    int grenze() const { return grenze_; }
    // The width the whole text takes as drawn.
    int volleBreite() const;
    // Measures anew after a change the label does not hear of (a new frame).
    void neuMessen() { anzeigen(); }

    // The text as a screen reader hears it after the caption: without the leading ": ".
    static QString Wert(const QString& text);

    // Text that may be selected (a path to copy) becomes so when the pointer first comes over
    // the label: a selectable label lays its text out as a document, at several times the cost
    // of a line, and there is nothing to select before the pointer is there.
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);
    Qt::TextInteractionFlags textInteractionFlags() const { return wahl_; }

protected:
    void enterEvent(QEnterEvent* ereignis) override;
    // A new font (a style sheet applied at the first show) changes the widths.
    void changeEvent(QEvent* ereignis) override;

signals:
    // The text was changed by setText (not by a new limit).
    void inhaltGeaendert();

private:
    void anzeigen();

    QString volltext_;
    Qt::TextInteractionFlags wahl_ = Qt::LinksAccessibleByMouse; // QLabel's own at first
    int mindest_ = 0;
    int grenze_ = INT_MAX;
};

} // namespace ostra
