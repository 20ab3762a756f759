// For the bare comparison program only: the main window's status line and message line as
// plain labels, so that the window's description builds without any of the module's code.
#pragma once

#include "window/wertanzeige.h"

namespace ostra {
class Statuszeile : public Wertanzeige {
public:
    using Wertanzeige::Wertanzeige;
};
class Meldungszeile : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace ostra
