/*
 * Loads Qt's German catalogue into a translator owned by the application object, and takes the
 * child with that object name as the sign that it is installed.
 */
#include "window/sprache_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ostra {

namespace {
const char* const kName = "ostra_qt_deutsch";
}

bool QtTexteDeutsch() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->findChild<QTranslator*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
        return true;
    auto* uebersetzung = new QTranslator(app);
    uebersetzung->setObjectName(QString::fromLatin1(kName));
    if (!uebersetzung->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(uebersetzung)) {
        // Deleting it also removes the named child, so a later call tries again.
        delete uebersetzung;
        return false;
    }
    return true;
}

} // namespace ostra
