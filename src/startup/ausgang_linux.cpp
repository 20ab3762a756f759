#include "startup/ausgang_linux.h"

#include "kontext/leitung.h"

#include <cstdlib>
#include <unistd.h>

namespace ostra {

struct Ausgangswache::Zelle {
    Modul* m = nullptr;
    std::function<bool()> anzeigeVerloren;
};

namespace {

void amAusgang(int status, void* arg) {
    auto* zelle = static_cast<Ausgangswache::Zelle*>(arg);
    Modul* m = zelle->m;
    zelle->m = nullptr;
    if (m == nullptr) {
        delete zelle; // the module ended normally; nothing else refers to the cell
        return;
    }
    const bool anzeigeWeg = status != 0 && zelle->anzeigeVerloren && zelle->anzeigeVerloren();
    AmAusgangAbmelden(*m, anzeigeWeg ? QStringLiteral("Anzeige verloren")
                                     : QStringLiteral("Programm endet mit Status %1").arg(status));
    if (anzeigeWeg)
        ::_exit(0);
}

} // namespace

void AmAusgangAbmelden(Modul& m, const QString& warum) {
    // The windows may be beyond reach (a display that is gone): nothing may be drawn or asked.
    m.ansichtLoesen();
    m.l.MeldungenSammeln = true;
    if (m.leitung != nullptr)
        m.leitung->abmelden(warum);
}

Ausgangswache::Ausgangswache(Modul& m, std::function<bool()> anzeigeVerloren)
    : zelle_(new Zelle{&m, std::move(anzeigeVerloren)}) {
    if (::on_exit(amAusgang, zelle_) != 0) {
        delete zelle_;
        zelle_ = nullptr;
    }
}

Ausgangswache::~Ausgangswache() {
    if (zelle_)
        zelle_->m = nullptr;
}

} // namespace ostra
