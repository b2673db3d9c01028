/*
 * Writes a compound document holding one stream, computing the whole sector layout up front from
 * the stream's size. The file is written in one pass: header, stream sectors, one directory
 * sector, then the allocation table (FAT) and any DIFAT sectors. Layout fixes where each part
 * starts. header, directory and tables each build their sector bytes from that layout, so the
 * numbers they write agree with the order write() emits. fileSize uses the same layout, so it
 * matches what write() produces.
 */
#include "CompoundFile.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace CompoundFile {
namespace {

constexpr qint64 SectorSize = 512;
// 128 four-byte sector numbers fill one 512-byte sector.
constexpr quint32 IdsPerSector = SectorSize / 4;
constexpr quint32 HeaderDifatIds = 109;
// Streams are padded up to this size, so none falls below the mini-stream limit.
constexpr qint64 MiniStreamCutoff = 4096;
constexpr int DirEntrySize = 128;

constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;

void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

quint32 ceilDiv(qint64 a, qint64 b) {
    return quint32((a + b - 1) / b);
}

// Where everything goes: the stream's sectors first, then one directory sector, the allocation table (FAT)
// and, when the table needs more than the header's 109 sector numbers, the sectors listing the rest (DIFAT).
struct Layout {
    // The stream size after padding to at least the mini-stream cutoff; the directory records this
    // size, not the original one.
    qint64 streamSize = 0; // padded
    quint32 streamSectors = 0;
    quint32 dirSector = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    quint32 firstFat() const { return dirSector + 1; }
    quint32 firstDifat() const { return firstFat() + fatSectors; }
    quint32 total() const { return firstDifat() + difatSectors; }

    // For a 100-byte stream: streamSize 4096, sectors 0 to 7 for the stream, 8 for the directory.
    // The first pass gives fat 1, the second confirms it (total 10), and the loop stops.
    explicit Layout(qint64 size) {
        streamSize = std::max(size, MiniStreamCutoff);
        streamSectors = ceilDiv(streamSize, SectorSize);
        dirSector = streamSectors;
        // The table's own sectors are in the table: grow it until it covers itself.
        for (;;) {
            const quint32 fat = ceilDiv(total(), IdsPerSector);
            // Beyond the header's 109 FAT numbers, each DIFAT sector holds 127 more; fat 110 needs
            // one DIFAT sector.
            const quint32 difat = fat > HeaderDifatIds ? ceilDiv(fat - HeaderDifatIds, IdsPerSector - 1) : 0;
            if (fat == fatSectors && difat == difatSectors)
                break;
            fatSectors = fat;
            difatSectors = difat;
        }
    }
};

QByteArray header(const Layout& l) {
    QByteArray h(SectorSize, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), h.begin());
    put16(h, 24, 0x003E); // minor version
    put16(h, 26, 0x0003); // major version: 512-byte sectors
    put16(h, 28, 0xFFFE); // little-endian
    put16(h, 30, 9);      // sector size 2^9
    put16(h, 32, 6);      // mini sector size 2^6
    put32(h, 44, l.fatSectors);
    put32(h, 48, l.dirSector);
    put32(h, 56, quint32(MiniStreamCutoff));
    put32(h, 60, EndOfChain); // no mini FAT
    put32(h, 64, 0);
    // The first DIFAT sector, or end-of-chain when the header's 109 slots are enough.
    put32(h, 68, l.difatSectors ? l.firstDifat() : EndOfChain);
    put32(h, 72, l.difatSectors);
    for (quint32 i = 0; i < HeaderDifatIds; ++i)
        put32(h, 76 + 4 * i, i < l.fatSectors ? l.firstFat() + i : FreeSector);
    return h;
}

QByteArray directory(const Layout& l, const QString& streamName) {
    QByteArray d(SectorSize, '\0');
    auto entry = [&d](int index, const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        const qsizetype at = qsizetype(index) * DirEntrySize;
        for (qsizetype i = 0; i < name.size() && i < 31; ++i)
            put16(d, at + 2 * i, name[i].unicode());
        // The name length is in bytes and includes the terminating null: "Workbook" gives (8 + 1)
        // * 2 = 18.
        put16(d, at + 64, quint16((std::min<qsizetype>(name.size(), 31) + 1) * 2));
        d[at + 66] = char(type);
        d[at + 67] = 1; // black: a tree of one node
        put32(d, at + 68, NoStream);
        put32(d, at + 72, NoStream);
        put32(d, at + 76, child);
        put32(d, at + 116, start);
        put32(d, at + 120, size);
    };
    // The root's only child is entry 1; it has no stream of its own because there is no mini
    // stream.
    entry(0, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    // The stream starts at sector 0, since the stream sectors come right after the header.
    entry(1, streamName, 2, NoStream, 0, quint32(l.streamSize));
    // A 512-byte sector holds four 128-byte entries; the two unused ones still get empty sibling
    // and child links.
    for (int unused = 2; unused < 4; ++unused) {
        const qsizetype at = qsizetype(unused) * DirEntrySize;
        put32(d, at + 68, NoStream);
        put32(d, at + 72, NoStream);
        put32(d, at + 76, NoStream);
    }
    return d;
}

QByteArray tables(const Layout& l) {
    std::vector<quint32> fat(size_t(l.fatSectors) * IdsPerSector, FreeSector);
    for (quint32 s = 0; s < l.streamSectors; ++s)
        fat[s] = s + 1 < l.streamSectors ? s + 1 : EndOfChain;
    fat[l.dirSector] = EndOfChain;
    for (quint32 i = 0; i < l.fatSectors; ++i)
        fat[l.firstFat() + i] = FatSector;
    for (quint32 i = 0; i < l.difatSectors; ++i)
        fat[l.firstDifat() + i] = DifatSector;

    // The FAT entries fill exactly the first fatSectors sectors of out; the DIFAT sectors follow
    // them.
    QByteArray out(qsizetype(l.fatSectors + l.difatSectors) * SectorSize, '\0');
    for (size_t i = 0; i < fat.size(); ++i)
        put32(out, qsizetype(i) * 4, fat[i]);
    // Each DIFAT sector: 127 FAT sector numbers, then the number of the next DIFAT sector.
    qsizetype at = qsizetype(l.fatSectors) * SectorSize;
    // The header already lists FAT sectors 0 to 108, so the DIFAT continues from the 110th.
    quint32 next = HeaderDifatIds;
    for (quint32 d = 0; d < l.difatSectors; ++d) {
        for (quint32 i = 0; i < IdsPerSector - 1; ++i, ++next)
            put32(out, at + 4 * i, next < l.fatSectors ? l.firstFat() + next : FreeSector);
        // The last word links to the next DIFAT sector, or ends the chain.
        put32(out, at + SectorSize - 4, d + 1 < l.difatSectors ? l.firstDifat() + d + 1 : EndOfChain);
        at += SectorSize;
    }
    return out;
}

} // namespace

qint64 fileSize(qint64 streamSize) {
    // The 1 is the header sector, which Layout does not count; a 100-byte stream gives 512 * 11 =
    // 5632 bytes.
    return SectorSize * (1 + qint64(Layout(streamSize).total()));
}

bool write(QIODevice& out, const QString& streamName, const QByteArray& stream) {
    const Layout l(stream.size());
    // Fills the stream out to whole sectors: 100 bytes get 3996 zeros, making 4096.
    const QByteArray padding(l.streamSectors * SectorSize - stream.size(), '\0');
    const QByteArray parts[] = {header(l), stream, padding, directory(l, streamName), tables(l)};
    for (const QByteArray& part : parts) {
        // A short write stops at once; parts already written stay on the device.
        if (out.write(part) != part.size())
            return false;
    }
    return true;
}

} // namespace CompoundFile
