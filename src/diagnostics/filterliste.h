// The entries of the subscriber filter lists, behind the hidden list frm1_List1.
//
// A site may load twenty files of many thousand lines each, and nothing but the count is
// ever looked at. So the model keeps each file's bytes as read and, per entry, where it
// stands in them; an entry becomes text only when a view asks for it.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ostra {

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

private:
    struct Stelle {
        uint32_t datei;
        uint32_t anfang;
        uint32_t laenge;
    };
    std::vector<QByteArray> dateien_;
    std::vector<Stelle> stellen_;
};

} // namespace ostra
