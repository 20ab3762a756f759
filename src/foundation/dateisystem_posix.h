// The real file access: POSIX calls on local paths.
#pragma once

#include "foundation/dienste.h"

namespace ostra {

class PosixDateisystem : public IDateisystem {
public:
    bool existiert(const QString& pfad) override;
    bool verzeichnisExistiert(const QString& pfad) override;
    bool loeschen(const QString& pfad) override;
    std::optional<QByteArray> lesen(const QString& pfad) override;
    // Writes a temporary file beside the old one, flushes it to disk and renames it over
    // the old file, keeping the old file's permissions: a crash or a full disk in the middle
    // leaves the old file whole.
    bool ersetzen(const QString& pfad, const QByteArray& inhalt) override;
    bool anhaengen(const QString& pfad, const QByteArray& inhalt) override;
};

} // namespace ostra
