#pragma once
// ZIP containers written byte by byte, for workbooks no sound writer makes: parts that
// inflate to far more than their size (a bomb of a few MB that inflates to a GiB) and
// headers whose declared sizes lie. The deflate streams come from zlib.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::xlsx_tests {

struct RawZipEntry {
  std::string name;
  std::string data;          // as stored: raw deflate, or the content itself
  bool deflated = true;
  uint32_t crc = 0;          // of the inflated content
  uint64_t size = 0;         // what the headers declare the inflated size to be
};

namespace raw_zip_detail {

inline void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Raw deflate (no zlib header) of `text` with the stream's state kept between calls.
class Deflater {
 public:
  Deflater() {
    if (deflateInit2(&_z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  }
  ~Deflater() { deflateEnd(&_z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Z_SYNC_FLUSH ends on a byte boundary with no final block: the output can be repeated.
  std::string add(const std::string& text, int flush) {
    std::string out;
    _z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    _z.avail_in = static_cast<uInt>(text.size());
    char buffer[1 << 16];
    do {
      _z.next_out = reinterpret_cast<Bytef*>(buffer);
      _z.avail_out = sizeof buffer;
      const int rc = deflate(&_z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      out.append(buffer, sizeof buffer - _z.avail_out);
    } while (_z.avail_out == 0 || _z.avail_in > 0);
    return out;
  }

 private:
  z_stream _z{};
};

inline uint32_t crcOf(const std::string& text, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

}  // namespace raw_zip_detail

inline RawZipEntry deflatedEntry(const std::string& name, const std::string& content) {
  raw_zip_detail::Deflater d;
  return {name, d.add(content, Z_FINISH), true, raw_zip_detail::crcOf(content), content.size()};
}

// `head`, then `unit` repeated `times` times (at least once), then `tail`, in a deflate
// stream that grows with `times` by about a thousandth of the unit's size. The unit
// must be at least 32 KB: the window then holds its own end before every repetition,
// so one compressed repetition stands for all.
inline RawZipEntry repeatedEntry(const std::string& name, const std::string& head, const std::string& unit,
                                 uint64_t times, const std::string& tail) {
  using namespace raw_zip_detail;
  if (unit.size() < 32 * 1024 || times == 0) throw std::invalid_argument("repeatedEntry");
  Deflater d;
  const std::string first = d.add(head + unit, Z_SYNC_FLUSH);
  const std::string block = d.add(unit, Z_SYNC_FLUSH);
  const std::string last = d.add(tail, Z_FINISH);
  RawZipEntry e;
  e.name = name;
  e.data.reserve(first.size() + block.size() * (times - 1) + last.size());
  e.data = first;
  for (uint64_t i = 1; i < times; ++i) e.data += block;
  e.data += last;
  const uint32_t unitCrc = crcOf(unit);
  const auto unitSize = static_cast<z_off_t>(unit.size());
  uint32_t crc = crcOf(unit, crcOf(head));
  for (uint64_t i = 1; i < times; ++i) crc = static_cast<uint32_t>(crc32_combine(crc, unitCrc, unitSize));
  e.crc = static_cast<uint32_t>(crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size())));
  e.size = head.size() + unit.size() * times + tail.size();
  return e;
}

// The container; sizes above 4 GiB are not written (the tests stay below).
inline std::string rawZip(const std::vector<RawZipEntry>& entries) {
  using namespace raw_zip_detail;
  std::string out, central;
  for (const RawZipEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint16_t method = e.deflated ? 8 : 0;
    auto common = [&](std::string& s) {
      put16(s, 20);      // version needed
      put16(s, 0x0800);  // UTF-8 names
      put16(s, method);
      put16(s, 0);       // time
      put16(s, 0x21);    // date: 1980-01-01
      put32(s, e.crc);
      put32(s, static_cast<uint32_t>(e.data.size()));
      put32(s, static_cast<uint32_t>(e.size));
      put16(s, static_cast<uint32_t>(e.name.size()));
      put16(s, 0);  // extra
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += e.data;

    put32(central, 0x02014b50);
    put16(central, 20);  // made by
    common(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

// The parts around the sheets of a workbook: content types, the workbook naming
// `sheets` sheets (xl/worksheets/sheet1.xml ...), its relationships, and shared strings
// when `sharedStrings` is set.
inline std::vector<RawZipEntry> workbookFrame(int sheets, bool sharedStrings = false) {
  std::string names, rels;
  for (int i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    names += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  if (sharedStrings)
    rels += "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/>";
  return {
      deflatedEntry("[Content_Types].xml",
                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "content-types\"/>"),
      deflatedEntry("xl/workbook.xml",
                    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                    "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                        names + "</sheets></workbook>"),
      deflatedEntry("xl/_rels/workbook.xml.rels",
                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\">" + rels + "</Relationships>"),
  };
}

inline const char* const kRawSheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
inline const char* const kRawSheetTail = "</sheetData></worksheet>";

}  // namespace vp::xlsx_tests
