// For the bare comparison program only: the main window's status line as a plain label, so
// that the window's description builds without any of the module's code.
#pragma once

#include <QLabel>

namespace ostra {
class Statuszeile : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace ostra
