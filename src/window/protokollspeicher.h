// The texts of the debug window's list, compactly: every entry as UTF-8 in large blocks,
// plus four bytes for where it ends. Entries are only ever added at the end, and adding
// one costs the same however many there are: a full block is never copied or moved, only
// a new one begun.
#pragma once

#include <QString>

#include <deque>
#include <memory>

namespace ostra {

class Protokollspeicher {
public:
    // Room in one block; an entry that is longer gets a block of its own.
    static constexpr qsizetype kBlockGroesse = 64 * 1024;

    void anhaengen(const QString& text);
    qsizetype anzahl() const { return static_cast<qsizetype>(enden_.size()); }
    // The entry `nummer` (from 0) as it was added; empty outside the range.
    QString text(qsizetype nummer) const;
    // Bytes held for the texts, the blocks' free room included.
    qsizetype belegt() const;

private:
    struct Block {
        std::unique_ptr<char[]> daten;
        qsizetype groesse = 0;
        qsizetype belegt = 0;
        qsizetype erster = 0; // number of its first entry
    };
    const Block& blockVon(qsizetype nummer) const;

    std::deque<Block> bloecke_;
    std::deque<quint32> enden_; // each entry's end within its block
};

} // namespace ostra
