#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The container of a binary Excel file: a compound document (version 3, 512-byte sectors) holding one stream.
// A stream shorter than the 4,096-byte mini-stream cutoff is padded with zeros to that size, so it always lives
// in regular sectors and the file needs no mini stream; BIFF readers stop at the last EOF record anyway.
namespace CompoundFile {

// Writes the whole document to out; false when the device refused a write (its errorString tells why).
bool write(QIODevice& out, const QString& streamName, const QByteArray& stream);

// The size in bytes of the document write() makes of a stream of streamSize bytes.
qint64 fileSize(qint64 streamSize);

} // namespace CompoundFile
