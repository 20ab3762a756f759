// Qt's own texts (standard buttons, context menus, file dialogs) in German, as the module's
// own texts are, whatever language the desktop is set to.
#pragma once

namespace ostra {

// Installs Qt's German translation (qtbase_de from Qt's translations directory) into the
// running application, once; a second call finds it installed. Returns whether Qt's German
// texts are in place. Without them (the translations package missing) Qt speaks English and
// the module runs on.
bool QtTexteDeutsch();

} // namespace ostra
