#include "window/frm2.h"

#include "startup/prozeduren.h"

namespace ostra {

Frm2::Frm2(Modul& m) : m_(m) {
    ui.setupUi(this);
    connect(ui.frm2_cmd1, &QPushButton::clicked, this, [this] { frm2_cmd1_Click(m_); });
}

} // namespace ostra
