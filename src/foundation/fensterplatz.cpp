/*
 * Keeps the asked position as soon as one non-empty screen lets the title bar be reached. Until
 * then the same loop remembers the screen nearest to the title bar. If none qualifies, the whole
 * frame is clamped into that nearest screen, each axis on its own.
 */
#include "foundation/fensterplatz.h"

#include <algorithm>
#include <limits>

namespace ostra {

namespace {

bool Erreichbar(const QRect& titel, const QRect& schirm) {
    if (titel.top() < schirm.top() || titel.bottom() > schirm.bottom())
        return false;
    // QRect::right() is the last pixel inside, hence the + 1: a title from 100 to 299 on a screen
    // ending at 149 overlaps by 50, less than kGriff.
    const int ueberlappung =
        std::min(titel.right(), schirm.right()) - std::max(titel.left(), schirm.left()) + 1;
    return ueberlappung >= std::min(kGriff, titel.width());
}

// How far apart two rectangles are: 0 when they touch or overlap.
long long Abstand(const QRect& a, const QRect& b) {
    const long long dx = std::max(
        {0LL, static_cast<long long>(b.left()) - a.right(), static_cast<long long>(a.left()) - b.right()});
    const long long dy = std::max(
        {0LL, static_cast<long long>(b.top()) - a.bottom(), static_cast<long long>(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

int Einpassen(int wert, int anfang, int platz, int laenge) {
    // std::clamp needs an upper bound not below the lower one; with max, a frame of 1200 on 1000
    // pixels simply starts at `anfang`.
    const int letzter = anfang + std::max(0, platz - laenge);
    return std::clamp(wert, anfang, letzter);
}

} // namespace

QPoint Fensterplatz(const QRect& rahmen, const QList<QRect>& bildschirme, int titelHoehe) {
    const QRect titel(rahmen.topLeft(), QSize(std::max(1, rahmen.width()), std::max(1, titelHoehe)));
    const QRect* naechster = nullptr;
    long long kleinster = std::numeric_limits<long long>::max();
    for (const QRect& schirm : bildschirme) {
        if (schirm.isEmpty())
            continue;
        if (Erreichbar(titel, schirm))
            return rahmen.topLeft();
        const long long abstand = Abstand(titel, schirm);
        if (abstand < kleinster) {
            kleinster = abstand;
            naechster = &schirm;
        }
    }
    if (!naechster)
        return rahmen.topLeft();
    return {Einpassen(rahmen.x(), naechster->x(), naechster->width(), rahmen.width()),
            Einpassen(rahmen.y(), naechster->y(), naechster->height(), rahmen.height())};
}

} // namespace ostra
