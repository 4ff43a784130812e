/*
 * Builds a ZIP archive in memory from named byte blocks, stored without compression. zip() checks
 * the format's limits and adds up the sizes first, then in one pass appends each entry's header,
 * name and bytes to the output while collecting the matching directory record in a second buffer.
 * The directory and the closing record go last, because they hold offsets known only once the
 * entries are written. The CRC tables are the one thing kept here between calls.
 */
#include <array>
#include <stdexcept>

#include "export/xlsx/xlsx_parts.h"
#include "util/clock.h"

namespace xlsx {
namespace {

// Reflected CRC-32 polynomial of ISO 3309 / zlib. Eight tables, built once,
// take eight bytes a step ("slicing by 8"): a workbook of tens of thousands
// of rows is tens of megabytes, a byte a step took a fifth of its time.
using CrcTables = std::array<std::array<quint32, 256>, 8>;
// Built on the first call. C++ runs the initialisation of a local static once even with several
// threads, and the tables are only read afterwards.
const CrcTables& crcTables() {
  static const CrcTables tables = [] {
    CrcTables t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    // Row k holds the effect of byte i followed by k zero bytes. It looks up row 0 at arbitrary
    // indexes, so row 0 must be complete before this loop starts.
    for (quint32 i = 0; i < 256; ++i)
      for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  return tables;
}

// Low byte first whatever the machine's byte order: 0x0800 becomes 00 08. Higher bits are dropped
// without notice, so zip() checks its counts and lengths beforehand.
void put16(QByteArray& out, quint32 v) {
  const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
  out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
  out.append(b, 4);
}

constexpr quint32 kLocalSignature = 0x04034B50;
constexpr quint32 kCentralSignature = 0x02014B50;
constexpr quint32 kEndSignature = 0x06054B50;
constexpr quint16 kVersion = 20;
// Flag bit 11 declares the entry name to be UTF-8, which matches the toUtf8() in zip().
constexpr quint16 kUtf8Names = 0x0800;
// Fixed record sizes without the name. They must equal the bytes written in zip(), or the size
// check and the reserved space go wrong.
constexpr qsizetype kLocalHeader = 30;
constexpr qsizetype kCentralHeader = 46;
constexpr qsizetype kEndRecord = 22;

}  // namespace

quint32 crc32(const char* data, qsizetype size) {
  const CrcTables& t = crcTables();
  const auto* p = reinterpret_cast<const quint8*>(data);
  quint32 crc = 0xFFFFFFFFu;
  for (; size >= 8; size -= 8, p += 8) {
    // Joined by shifts, so neither alignment nor byte order matters. The table number is the count
    // of bytes still to follow in the block: seven after p[0], none after p[7].
    const quint32 low =
        crc ^ (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  // The last zero to seven bytes, one at a time. Empty input skips both loops and gives 0.
  for (; size > 0; --size, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return ~crc;
}

// Five bits of hour, six of minute, five of half seconds: 13:45:31 gives 26624 + 1440 + 15 =
// 28079, so an odd second is rounded down.
quint16 dosTime(const QTime& t) {
  return quint16(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
}

// Seven bits of year since 1980, four of month, five of day: 15 March 2024 gives 22528 + 96 + 15 =
// 22639. The year must lie in 1980 to 2107.
quint16 dosDate(const QDate& d) {
  return quint16((d.year() - 1980) * 512 + d.month() * 32 + d.day());
}

QByteArray zip(const QList<Part>& parts) {
  // The plain format has 16-bit counts and 32-bit sizes; an archive beyond
  // them would be silently corrupt, so refuse it instead.
  if (parts.size() > 0xFFFF) throw std::length_error("too many entries for a ZIP archive");

  // Read once, so that date and time belong together even at midnight and all entries share one
  // stamp.
  const QDateTime now = Clock::now();
  const quint16 time = dosTime(now.time());
  const quint16 date = dosDate(now.date());

  QList<QByteArray> names;
  names.reserve(parts.size());
  qsizetype localSize = 0;
  qsizetype centralSize = 0;
  for (const Part& p : parts) {
    names.append(p.name.toUtf8());
    if (names.last().size() > 0xFFFF) throw std::length_error("ZIP entry name too long");
    localSize += kLocalHeader + names.last().size() + p.data.size();
    centralSize += kCentralHeader + names.last().size();
  }
  // The sum bounds each single size and offset too, so the casts to quint32 below lose nothing.
  if (localSize + centralSize > qsizetype(0xFFFFFFFFu))
    throw std::length_error("ZIP archive above 4 GiB");

  QByteArray out;
  out.reserve(localSize + centralSize + kEndRecord);
  QByteArray central;
  central.reserve(centralSize);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QByteArray& name = names.at(i);
    const QByteArray& data = parts.at(i).data;
    const quint32 crc = crc32(data);
    // Taken before the header is appended: the directory record must point at the entry's first
    // header byte.
    const quint32 offset = quint32(out.size());

    put32(out, kLocalSignature);
    put16(out, kVersion);
    put16(out, kUtf8Names);
    put16(out, 0);  // stored
    put16(out, time);
    put16(out, date);
    put32(out, crc);
    // Compressed and uncompressed size, equal because the data is stored as it is.
    put32(out, quint32(data.size()));
    put32(out, quint32(data.size()));
    put16(out, quint32(name.size()));
    put16(out, 0);  // no extra field
    out.append(name);
    out.append(data);

    put32(central, kCentralSignature);
    put16(central, kVersion);  // made by
    put16(central, kVersion);  // needed to extract
    put16(central, kUtf8Names);
    put16(central, 0);
    put16(central, time);
    put16(central, date);
    put32(central, crc);
    put32(central, quint32(data.size()));
    put32(central, quint32(data.size()));
    put16(central, quint32(name.size()));
    put16(central, 0);  // extra field
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central.append(name);
  }

  // Has to be read before the directory is appended, as it marks where the directory starts.
  const quint32 centralOffset = quint32(out.size());
  out.append(central);
  put32(out, kEndSignature);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk, then entries in total; the same for a single-file archive.
  put16(out, quint32(parts.size()));
  put16(out, quint32(parts.size()));
  put32(out, quint32(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

}  // namespace xlsx
