// Where a window's frame may stand so that a person can still reach its title bar.
//
// A stored position can lie where no screen is today: negative, beyond the screen's edge,
// on a second monitor that is not attached. The title bar is reachable when its whole height
// lies on one screen and a grip of it (kGriff pixels, or the whole width of a narrower
// window) lies on that screen too. A frame that is not reachable is pulled onto the nearest
// screen, as far as it fits there, and moved no further than that.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace ostra {

inline constexpr int kGriff = 64; // pixels of title bar that a mouse needs to take hold of

// `rahmen`: the frame as it would stand (position and size, pixels); `bildschirme`: the
// screens' usable areas; `titelHoehe`: the height of the title bar (at least 1 is taken).
// Returns the frame's top left corner to use; without screens, the one asked for.
QPoint Fensterplatz(const QRect& rahmen, const QList<QRect>& bildschirme, int titelHoehe);

} // namespace ostra
