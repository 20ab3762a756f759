// The entries of the subscriber filter lists, behind the hidden list frm1_List1.
//
// A site may load twenty files of many thousand lines each, and nothing but the count is
// ever looked at. So the model keeps each file's bytes as read and how many entries they
// hold; where each entry begins in them (its end is the next CR or LF, which no entry holds)
// is found when a view first asks for an entry of that file, and an entry becomes text only
// when a view asks for it. The start pays for the bytes' memory and one pass that counts.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ostra {

class IDateisystem;
class Pfad;

class FilterListe : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Appends the entries of one file: of each line the text from its first "|" on. A line
    // without any "|" (an empty one too) holds no entry and is skipped. CR LF, LF and CR
    // alone end a line; a last line without an end counts like the others. A file of 4 GiB
    // or more is refused with a failure.
    void dateiAnhaengen(const QByteArray& inhalt, const QString& name = QString());
    // The bound of one file. A file past it is refused as an unreadable file is: by entries
    // here, by bytes before it is read (DatenInOut). Twenty files at the bound stay under
    // 1 GB of memory.
    struct Grenze {
        size_t eintraege = 2'000'000;
        qint64 bytes = qint64{32} << 20;
    };
    Grenze grenze;
    void leeren();

    int rowCount(const QModelIndex& eltern = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int rolle = Qt::DisplayRole) const override;

    QString eintrag(int zeile) const;
    QStringList eintraege() const;

    // Where the entries of `inhalt` begin: the offset of the first "|" of every line that
    // has one, in order. `verfahren` picks the scan (tests compare them): the widest the
    // processor has, 16 bytes at a time, or byte by byte.
    enum class Verfahren { Bestes, Sse2, Byteweise };
    static std::vector<uint32_t> anfaenge(const char* inhalt, size_t groesse,
                                          Verfahren verfahren = Verfahren::Bestes);
    // How many entries `inhalt` holds: as many as anfaenge() gives.
    static size_t zaehlen(const char* inhalt, size_t groesse, Verfahren verfahren = Verfahren::Bestes);

private:
    struct Datei {
        QByteArray bytes;
        int anzahl = 0; // of its entries
        int erste = 0;  // row of the file's first entry
        // Where its entries begin, once one of them was asked for.
        mutable std::vector<uint32_t> anfaenge;
    };
    std::vector<Datei> dateien_;
    int anzahl_ = 0;
};

// Reads kundenPfad + "firmen/filter01.dat" to "filter20.dat" into `liste`, skipping the
// numbers without a file. The numbers with a file are looked up first, then their files read
// in order by the file service's lesenNacheinander (which may make the memory for all of them
// ready at once); each is read whole and closed before its lines are looked at and before the
// next is opened. A file that exists but cannot be read, or is past the list's bound, raises a
// failure; what was read before it stays, and no file after it is opened.
void FilterDateienLaden(IDateisystem& dateien, const Pfad& kundenPfad, FilterListe& liste);

} // namespace ostra
