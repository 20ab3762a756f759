// For the bare comparison program only: the main window's value labels as plain labels, so
// that the window's description builds without any of the module's code.
#pragma once

#include <QLabel>

namespace ostra {
class Wertanzeige : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace ostra
