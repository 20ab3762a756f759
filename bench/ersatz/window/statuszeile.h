// For the bare comparison program only: the main window's status box as a plain frame and
// its status line and message line as plain labels, so that the window's description builds
// without any of the module's code.
#pragma once

#include "window/wertanzeige.h"

#include <QFrame>

namespace ostra {
class Statusfeld : public QFrame {
public:
    using QFrame::QFrame;
};
class Statuszeile : public Wertanzeige {
public:
    using Wertanzeige::Wertanzeige;
};
class Meldungszeile : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace ostra
