/*
 * Parses a whole archive held in memory into plain structs. readZip starts from the fixed-size end
 * record, uses its offset to step through the central headers, and follows each one to its local
 * header and data, with le decoding every number. The first failed check stops the walk and sets
 * the error, while entries already read stay in the result. Checksums and entry counts are
 * recorded but not compared.
 */
#pragma once

// A small ZIP reader for the tests: it walks the end record, the central
// directory and each local header on its own, so the writer is not checked
// against itself.
#include <QByteArray>
#include <QList>
#include <QString>

struct ZipHeader {
  quint16 versionMadeBy = 0;  // central directory only
  quint16 versionNeeded = 0;
  quint16 flags = 0;
  quint16 method = 0;
  quint16 time = 0;
  quint16 date = 0;
  quint32 crc = 0;
  quint32 compressedSize = 0;
  quint32 size = 0;
  quint16 extraLength = 0;
  quint16 commentLength = 0;  // central directory only
  quint32 localOffset = 0;    // central directory only
  QByteArray name;
};

struct ZipEntry {
  ZipHeader central;
  ZipHeader local;
  // The bytes as stored, still compressed if the method says so.
  QByteArray data;
};

struct ZipArchive {
  QString error;  // empty when the archive could be walked
  QList<ZipEntry> entries;
  quint16 entriesOnDisk = 0;
  quint16 entriesTotal = 0;
  quint32 centralSize = 0;
  quint32 centralOffset = 0;
  quint16 commentLength = 0;
  qsizetype endOffset = 0;  // where the end record starts
};

inline quint32 le(const QByteArray& b, qsizetype at, int width) {
  quint32 v = 0;
  if (at < 0 || at + width > b.size()) return 0;  // reads past the end find nothing
  // Goes from the last byte down, as ZIP numbers are little-endian: 50 4B 05 06 gives 0x06054B50.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(b.at(at + i));
  return v;
}

inline ZipArchive readZip(const QByteArray& b) {
  ZipArchive z;
  auto fail = [&z](const char* why) {
    z.error = QString::fromLatin1(why);
    return z;
  };
  if (b.size() < 22) return fail("too short");
  // The record is looked for only in the last 22 bytes, so an archive with a trailing comment
  // fails the signature check.
  z.endOffset = b.size() - 22;
  if (le(b, z.endOffset, 4) != 0x06054B50) return fail("no end record at the end");
  z.entriesOnDisk = le(b, z.endOffset + 8, 2);
  z.entriesTotal = le(b, z.endOffset + 10, 2);
  z.centralSize = le(b, z.endOffset + 12, 4);
  z.centralOffset = le(b, z.endOffset + 16, 4);
  z.commentLength = le(b, z.endOffset + 20, 2);
  // Widened before adding, since a 32-bit sum could wrap round and match by chance.
  if (qsizetype(z.centralOffset) + z.centralSize != z.endOffset)
    return fail("central directory does not end at the end record");

  qsizetype at = z.centralOffset;
  while (at < z.endOffset) {
    // A header starting too near the end reads as 0 and fails here too.
    if (le(b, at, 4) != 0x02014B50) return fail("bad central header signature");
    ZipEntry e;
    ZipHeader& c = e.central;
    c.versionMadeBy = le(b, at + 4, 2);
    c.versionNeeded = le(b, at + 6, 2);
    c.flags = le(b, at + 8, 2);
    c.method = le(b, at + 10, 2);
    c.time = le(b, at + 12, 2);
    c.date = le(b, at + 14, 2);
    c.crc = le(b, at + 16, 4);
    c.compressedSize = le(b, at + 20, 4);
    c.size = le(b, at + 24, 4);
    const quint16 nameLength = le(b, at + 28, 2);
    c.extraLength = le(b, at + 30, 2);
    c.commentLength = le(b, at + 32, 2);
    c.localOffset = le(b, at + 42, 4);
    c.name = b.mid(at + 46, nameLength);
    // Moves on by at least 46 bytes, so the loop ends even on zero lengths; a 10-byte name alone
    // gives 56.
    at += 46 + nameLength + c.extraLength + c.commentLength;

    const qsizetype lo = c.localOffset;
    if (le(b, lo, 4) != 0x04034B50) return fail("bad local header signature");
    ZipHeader& l = e.local;
    l.versionNeeded = le(b, lo + 4, 2);
    l.flags = le(b, lo + 6, 2);
    l.method = le(b, lo + 8, 2);
    l.time = le(b, lo + 10, 2);
    l.date = le(b, lo + 12, 2);
    l.crc = le(b, lo + 14, 4);
    l.compressedSize = le(b, lo + 18, 4);
    l.size = le(b, lo + 22, 4);
    const quint16 localNameLength = le(b, lo + 26, 2);
    l.extraLength = le(b, lo + 28, 2);
    l.name = b.mid(lo + 30, localNameLength);
    // Placed and sized by the local header's own lengths, which may differ from the central ones;
    // mid cuts the result short at the end of the buffer.
    e.data = b.mid(lo + 30 + localNameLength + l.extraLength, l.compressedSize);
    z.entries.append(e);
  }
  if (at != z.endOffset) z.error = "central directory overruns";
  return z;
}
