// Build tool: writes a picture's pixels, as Qt's PNG reader gives them, into a C++ source, so
// that the module shows its picture without decoding a PNG at its start (the decode took
// 2 million instructions before the port's ACK, and the PNG and zlib code pages with it).
//
//   ostra_bild_roh BILD.png AUSGABE.cpp NAME
//
// The source defines ostra::NAME (an ostra::RohBild, window/bilder.h) in 32-bit ARGB.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ostra_bild_roh BILD.png AUSGABE.cpp NAME\n");
        return 2;
    }
    QImageReader leser(QString::fromLocal8Bit(argv[1]), "png");
    leser.setAutoDetectImageFormat(false);
    const QImage bild = leser.read().convertToFormat(QImage::Format_ARGB32);
    if (bild.isNull()) {
        std::fprintf(stderr, "ostra_bild_roh: %s: %s\n", argv[1], qPrintable(leser.errorString()));
        return 1;
    }
    QByteArray text = "// Written by ostra_bild_roh from " + QByteArray(argv[1]) +
                      "; do not edit.\n"
                      "#include \"window/bilder.h\"\n\nnamespace ostra {\nnamespace {\n"
                      "alignas(4) const unsigned char kPunkte[] = {";
    const auto* punkte = bild.constBits();
    for (qsizetype i = 0; i < bild.sizeInBytes(); ++i)
        text += (i % 16 ? "" : "\n    ") + QByteArray::number(punkte[i]) + ",";
    text += "\n};\n} // namespace\n\nconst RohBild " + QByteArray(argv[3]) + "{kPunkte, " +
            QByteArray::number(bild.width()) + ", " + QByteArray::number(bild.height()) + ", " +
            QByteArray::number(bild.bytesPerLine()) + "};\n\n} // namespace ostra\n";
    QFile aus(QString::fromLocal8Bit(argv[2]));
    if (!aus.open(QIODevice::WriteOnly) || aus.write(text) != text.size()) {
        std::fprintf(stderr, "ostra_bild_roh: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
