// The debug window: the log list frm2_list1 and the button "Textanzeige..." (frm2_cmd1).
#pragma once

#include "startup/modul.h"
#include "ui_frm2.h"

#include <QWidget>

namespace ostra {

class Frm2 : public QWidget {
    Q_OBJECT
public:
    explicit Frm2(Modul& m);
    Ui::frm2 ui;

private:
    Modul& m_;
};

} // namespace ostra
