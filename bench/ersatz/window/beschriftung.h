// For the bare comparison program only: the main window's captions as plain labels, so that
// the window's description builds without any of the module's code.
#pragma once

#include <QLabel>

namespace ostra {
class Beschriftung : public QLabel {
public:
    using QLabel::QLabel;
};
} // namespace ostra
