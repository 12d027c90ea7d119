/*
 * Decodes the bytes of a workbook into sheets of rows of typed cells. The relationships and the
 * sheet list are read first, then the shared strings and styles in full, because the cells of the
 * worksheets read last refer to both by index. Each part is inflated in chunks and pulled through
 * PartXml, which bounds nesting and text length as it goes. One CellsAllowance is passed through
 * the whole decoding and adds up the memory of what is kept. Broken structure throws XlsxError, a
 * passed limit or exhausted memory XlsxLimitError; a partial workbook is never returned.
 */
#include "services/import/xlsx/xlsx_reader.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/zip_archive.h"

namespace vp {

namespace {

constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
constexpr int64_t kXlsxReaderDayMs = 86'400'000;
// Days from 1970-01-01 back to the serial-date epochs.
constexpr int64_t kEpoch1900Days = -25569;  // 1899-12-30
// The two epochs lie 1462 days apart: 2023-01-01 is serial 44927 in the 1900 system and 43465 in
// the 1904 one, and both come to day 19358 after 1970-01-01.
constexpr int64_t kEpoch1904Days = -24107;  // 1904-01-01
// No character, however escaped, takes more bytes than this; a longer run without
// markup holds more than one cell may.
constexpr uint64_t kMaxBytesPerChar = 10;
// A workbook's parts nest a dozen elements deep at most.
constexpr int kMaxDepth = 256;

std::string cellLimitText(const XlsxLimits& limits) {
  return formatNumberSeparated(0, static_cast<double>(limits.cellChars)) + " characters, the most one cell may hold";
}

// The memory one decoding has taken for what it keeps (cells, shared strings, sheet
// names), charged as it grows.
class CellsAllowance {
 public:
  explicit CellsAllowance(const XlsxLimits& limits) : _limits(limits) {}
  const XlsxLimits& limits() const { return _limits; }
  // The total only grows and is compared after the addition, so reaching the limit exactly is
  // still allowed. Callers charge the size of the object along with its text, as a great many
  // empty rows or one-letter cells take memory too.
  void charge(uint64_t bytes) {
    _used += bytes;
    if (_used > _limits.cellsBytes)
      throw XlsxLimitError("its cells take more than " + byteSizeText(_limits.cellsBytes) +
                           " once read, the most a workbook may hold");
  }
  void chargeText(const std::string& text) { charge(sizeof(std::string) + text.size()); }

 private:
  const XlsxLimits& _limits;
  uint64_t _used = 0;
};

// ---- UTF-8 checked chunk by chunk ------------------------------------------------

// Length of the valid prefix of `s`; a sequence cut by the end of `s` is left out of
// it (and is not an error) unless `last`. `bad` is set at the first malformed byte.
size_t validUtf8Prefix(std::string_view s, bool last, bool& bad) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  bad = false;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // The range of the second byte is narrowed for four lead bytes: after E0 and F0 it shuts out
    // overlong forms, after ED the surrogates, and after F4 code points above U+10FFFF. Later
    // bytes take the full 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      bad = true;
      return i;
    }
    for (size_t k = 1; k < len; ++k) {
      // The sequence runs past the chunk. With E2 82 at the end and AC still to come, the result
      // stops before E2, and feed() carries both bytes over to the next chunk.
      if (i + k >= n) {
        if (last) bad = true;
        return i;
      }
      const unsigned char b = p[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
        bad = true;
        return i;
      }
    }
    i += len;
  }
  return i;
}

// ---- XML fed from the inflating entry --------------------------------------------

class PartXml {
 public:
  PartXml(const ZipReader& zip, size_t index, std::string part, const XlsxLimits& limits)
      : _stream(zip.open(index)), _part(std::move(part)), _limits(limits) {}

  // Every token passes through here, also those taken by readText and skipElement, so `_depth`
  // holds for the whole part whichever function is reading.
  QXmlStreamReader::TokenType next() {
    for (;;) {
      const QXmlStreamReader::TokenType t = _xml.readNext();
      if (t == QXmlStreamReader::DTD) throw XlsxError(_part + " declares a DTD, which a workbook never does");
      // The XML reader keeps every open element: nesting is bounded as its runs are.
      if (t == QXmlStreamReader::StartElement && ++_depth > kMaxDepth)
        throw XlsxError(_part + " nests elements more than " + std::to_string(kMaxDepth) +
                        " deep, which a workbook never does");
      if (t == QXmlStreamReader::EndElement) --_depth;
      if (t != QXmlStreamReader::Invalid) return t;
      // Running out of input is an error the XML reader recovers from: once feed() has added more
      // data, readNext goes on where it stopped. When feed() has nothing left, the part really
      // ends too early and the error is reported.
      if (_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) continue;
      throw XlsxError(_part + " is not well-formed XML: " + _xml.errorString().toStdString());
    }
  }
  QXmlStreamReader& xml() { return _xml; }
  const std::string& part() const { return _part; }
  // A buffer for cell values, kept between cells so its memory is reused.
  QString& scratch() { return _scratch; }

  // Reads to the end of the element just started; its text (of every depth) appended.
  void readText(QString& out) {
    // The caller has already taken the start tag, hence depth 1. The matching end tag is consumed
    // here, so callers must not wait for it.
    int depth = 1;
    while (depth > 0) {
      switch (next()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
          out += _xml.text();
          // `out` may already hold earlier runs of the same string, so the limit covers the joined
          // text of a cell and not just this element. The length counts UTF-16 units.
          if (static_cast<size_t>(out.size()) > _limits.cellChars)
            throw XlsxLimitError(_part + " holds a cell longer than " + cellLimitText(_limits));
          break;
        case QXmlStreamReader::EntityReference:
          throw XlsxError(_part + " refers to an undeclared entity");
        case QXmlStreamReader::EndDocument: return;
        default: break;
      }
    }
  }
  void skipElement() {
    int depth = 1;
    while (depth > 0) {
      const auto t = next();
      if (t == QXmlStreamReader::StartElement) ++depth;
      else if (t == QXmlStreamReader::EndElement) --depth;
      else if (t == QXmlStreamReader::EndDocument) return;
    }
  }

 private:
  // Hands the XML reader the next stretch of input and returns false when there is none. A chunk
  // may add nothing, being too short to judge or holding only the start of a character, and then
  // the loop takes the next one.
  bool feed() {
    while (!_stream.atEnd()) {
      std::string_view chunk = _stream.next();
      const bool last = chunk.empty();
      std::string data = std::move(_carry);
      _carry.clear();
      data.append(chunk);
      // The byte-order mark test below needs the first bytes together, so a tiny first chunk waits
      // in `_carry` until four bytes are there or the input ends.
      if (_first && data.size() < 4 && !last) {
        _carry = std::move(data);
        continue;
      }
      if (_first) {
        _first = false;
        // UTF-16 parts (marked by their byte-order mark) are left to the XML reader.
        _checkUtf8 = !(data.size() >= 2 && ((static_cast<unsigned char>(data[0]) == 0xFF &&
                                              static_cast<unsigned char>(data[1]) == 0xFE) ||
                                             (static_cast<unsigned char>(data[0]) == 0xFE &&
                                              static_cast<unsigned char>(data[1]) == 0xFF)));
      }
      if (_checkUtf8) {
        bool bad = false;
        const size_t ok = validUtf8Prefix(data, last, bad);
        if (bad) throw XlsxError(_part + " holds malformed UTF-8");
        // The bytes after the valid prefix, at most three of a cut character, wait here and are
        // put in front of the next chunk.
        _carry.assign(data, ok, std::string::npos);
        data.resize(ok);
      }
      if (!data.empty()) {
        watchRuns(data);
        _xml.addData(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
        return true;
      }
      if (last) break;
    }
    return false;
  }

  // The XML reader holds a text run (or a tag) whole before it reports it, so a run
  // longer than any cell is refused before it is handed over.
  void watchRuns(std::string_view data) {
    // With a limit of 100 characters a run of up to 1000 bytes passes, and readText makes the
    // exact count later. `_sinceMarkup` lives on between calls, since a run can span chunks, and
    // starts again where the next tag opens.
    const uint64_t most = kMaxBytesPerChar * _limits.cellChars;
    size_t at = 0;
    for (;;) {
      const void* found = std::memchr(data.data() + at, '<', data.size() - at);
      const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - data.data()) : data.size();
      _sinceMarkup += end - at;
      if (_sinceMarkup > most) throw XlsxLimitError(_part + " holds a value longer than " + cellLimitText(_limits));
      if (!found) return;
      _sinceMarkup = 0;
      at = end + 1;
    }
  }

  ZipEntryStream _stream;
  std::string _part;
  const XlsxLimits& _limits;
  uint64_t _sinceMarkup = 0;
  int _depth = 0;
  QXmlStreamReader _xml;
  std::string _carry;
  bool _first = true;
  bool _checkUtf8 = true;
  QString _scratch;
};

std::string attr(const QXmlStreamReader& xml, QLatin1String name) {
  return xml.attributes().value(name).toString().toStdString();
}

// An attribute in any namespace by its local name ("r:id", "id" of the strict schema).
std::string namespacedAttr(const QXmlStreamReader& xml, QStringView localName) {
  for (const QXmlStreamAttribute& a : xml.attributes())
    if (a.name() == localName && !a.namespaceUri().isEmpty()) return a.value().toString().toStdString();
  return {};
}

// ---- package paths ---------------------------------------------------------------

// A relationship target against the folder of its source part: absolute targets
// ("/xl/worksheets/sheet1.xml") from the package root, relative ones with "." and ".."
// resolved. nullopt for a target that leaves the package or is an external address.
std::optional<std::string> resolveTarget(const std::string& baseFolder, const std::string& target) {
  if (target.empty() || target.find("://") != std::string::npos) return std::nullopt;
  // With the base "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
  // "../docs/a.xml" gives "docs/a.xml", while "../../a.xml" has no folder left to step out of and
  // is refused. The result never starts with a slash.
  std::string path = target[0] == '/' ? target.substr(1) : baseFolder + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  if (out.empty()) return std::nullopt;
  return out;
}

struct Relationship {
  std::string type, target;
};

// A package without this part gives an empty map, which only fails later, when a sheet has to be
// looked up in it. Of two relationships with one Id the later replaces the earlier.
std::map<std::string, Relationship> readRelationships(const ZipReader& zip, const std::string& relsPart,
                                                     CellsAllowance& allowance) {
  std::map<std::string, Relationship> out;
  const int64_t index = zip.find(relsPart);
  if (index < 0) return out;
  PartXml p(zip, static_cast<size_t>(index), relsPart, allowance.limits());
  for (;;) {
    const auto t = p.next();
    if (t == QXmlStreamReader::EndDocument) break;
    if (t == QXmlStreamReader::StartElement && p.xml().name() == u"Relationship") {
      // External targets are addresses outside the package. Leaving them out means that a sheet
      // naming one ends in the broken relationship error.
      if (attr(p.xml(), QLatin1String("TargetMode")) == "External") continue;
      Relationship& rel = out[attr(p.xml(), QLatin1String("Id"))];
      rel = {attr(p.xml(), QLatin1String("Type")), attr(p.xml(), QLatin1String("Target"))};
      allowance.charge(sizeof(Relationship) + rel.type.size() + rel.target.size());
    }
  }
  return out;
}

// ---- styles ----------------------------------------------------------------------

enum class NumberFormat : uint8_t { plain, date, dateTime, time };

NumberFormat builtInFormat(int id) {
  if (id >= 14 && id <= 17) return NumberFormat::date;
  if (id == 22) return NumberFormat::dateTime;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return NumberFormat::time;
  return NumberFormat::plain;
}

// What a custom code shows of a serial number: only its first section counts; quoted
// text, escaped characters and bracketed parts (colours, conditions, locales) are left
// out, elapsed-time brackets ([h], [mm], [ss]) kept.
NumberFormat classifyFormatCode(const std::string& code) {
  // "yyyy-mm-dd" sets year, month and day and is a date. "h:mm" sets hour and month, and the hour
  // turns the month into minutes, so it is a time. "yyyy-mm-dd hh:mm" is both, and "[Red]0.00"
  // sets nothing and stays plain.
  bool year = false, day = false, month = false, hour = false, second = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;
    if (c == '"') {
      const size_t end = code.find('"', i + 1);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    // A backslash shows the next character as it is, `_` leaves its width blank and `*` repeats
    // it, so in each case that character is no date letter.
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
      continue;
    }
    if (c == '[') {
      const size_t end = code.find(']', i + 1);
      if (end == std::string::npos) break;
      const std::string inner = code.substr(i + 1, end - i - 1);
      if (!inner.empty() && std::all_of(inner.begin(), inner.end(), [](char x) {
            return x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S';
          })) {
        const char k = static_cast<char>(inner[0] | 0x20);
        if (k == 'h') hour = true;
        if (k == 's' || k == 'm') second = true;
      }
      i = end;
      continue;
    }
    switch (c | 0x20) {
      case 'y': year = true; break;
      case 'd': day = true; break;
      case 'm': month = true; break;
      case 'h': hour = true; break;
      case 's': second = true; break;
      default: break;
    }
  }
  const bool time = hour || second;
  // Next to hours or seconds "m" is minutes.
  const bool date = year || day || (month && !time);
  if (date && time) return NumberFormat::dateTime;
  if (date) return NumberFormat::date;
  if (time) return NumberFormat::time;
  return NumberFormat::plain;
}

// The result is indexed by the `s` attribute of a cell, so it must hold one entry for each xf of
// cellXfs, in file order. Without a styles part it is empty and readNumber treats each style as
// plain.
std::vector<NumberFormat> readStyles(const ZipReader& zip, const std::string& part, CellsAllowance& allowance) {
  std::vector<NumberFormat> out;
  const int64_t index = zip.find(part);
  if (index < 0) return out;
  std::map<int, std::string> custom;
  std::vector<int> xfFormats;
  PartXml p(zip, static_cast<size_t>(index), part, allowance.limits());
  bool inCellXfs = false;
  for (;;) {
    const auto t = p.next();
    if (t == QXmlStreamReader::EndDocument) break;
    if (t == QXmlStreamReader::StartElement) {
      const QStringView name = p.xml().name();
      if (name == u"numFmt") {
        const auto id = parseInt(attr(p.xml(), QLatin1String("numFmtId")));
        if (id) {
          std::string& code = custom[static_cast<int>(*id)];
          code = attr(p.xml(), QLatin1String("formatCode"));
          allowance.chargeText(code);
        }
      } else if (name == u"cellXfs") {
        // Named cell styles have xf elements of their own in another list. Counting those too
        // would shift the indexes the cells use.
        inCellXfs = true;
      } else if (name == u"xf" && inCellXfs) {
        xfFormats.push_back(static_cast<int>(parseInt(attr(p.xml(), QLatin1String("numFmtId"))).value_or(0)));
        allowance.charge(sizeof(int) + sizeof(NumberFormat));
        p.skipElement();
      }
    } else if (t == QXmlStreamReader::EndElement && p.xml().name() == u"cellXfs") {
      inCellXfs = false;
    }
  }
  out.reserve(xfFormats.size());
  // Codes are looked up only now, once the whole part is read, so the order of formats and xf
  // elements does not matter. A code the file defines wins over the built-in meaning of its id.
  for (int id : xfFormats) {
    auto it = custom.find(id);
    // A custom id (164 up) that the styles do not define shows the plain number.
    out.push_back(it != custom.end() ? classifyFormatCode(it->second) : builtInFormat(id));
  }
  return out;
}

// ---- shared strings --------------------------------------------------------------

// The text of one <si> or <is>: its own <t>, or its runs' <t> joined; phonetic runs
// (<rPh>) are no part of the text.
std::string readStringItem(PartXml& p) {
  // For an si with two runs, "Net " and "price", `depth` goes from 1 to 2 at r and 3 at t, and
  // back to 2 because readText has consumed the end of t. After both runs the end of si brings it
  // to 0, and the text is "Net price".
  QString text;
  int depth = 1;
  bool inPhonetic = false;
  while (depth > 0) {
    const auto t = p.next();
    if (t == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView name = p.xml().name();
      if (name == u"rPh") {
        inPhonetic = true;
      } else if (name == u"t" && !inPhonetic) {
        p.readText(text);
        --depth;
      }
    } else if (t == QXmlStreamReader::EndElement) {
      --depth;
      if (p.xml().name() == u"rPh") inPhonetic = false;
    } else if (t == QXmlStreamReader::EndDocument) {
      break;
    }
  }
  return text.toStdString();
}

std::vector<std::string> readSharedStrings(const ZipReader& zip, const std::string& part, CellsAllowance& allowance) {
  std::vector<std::string> out;
  const int64_t index = zip.find(part);
  if (index < 0) return out;
  PartXml p(zip, static_cast<size_t>(index), part, allowance.limits());
  for (;;) {
    const auto t = p.next();
    if (t == QXmlStreamReader::EndDocument) break;
    if (t == QXmlStreamReader::StartElement && p.xml().name() == u"si") {
      // An empty string is stored as well: cells name these by position, so leaving one out would
      // move all that follow.
      out.push_back(readStringItem(p));
      allowance.chargeText(out.back());
    }
  }
  return out;
}

// ---- cells -----------------------------------------------------------------------

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Expects 0 up to but not including 86,400,000. For 45,296,007 the parts are 12, 34, 56 and 7,
// giving "12:34:56.007"; when the milliseconds are 0 the fraction is left out.
std::string timeOfDayText(int64_t msOfDay) {
  const int h = static_cast<int>(msOfDay / 3'600'000), m = static_cast<int>(msOfDay / 60'000 % 60),
            s = static_cast<int>(msOfDay / 1000 % 60), ms = static_cast<int>(msOfDay % 1000);
  std::string out = two(h) + ":" + two(m) + ":" + two(s);
  if (ms) out += "." + std::string(ms < 100 ? (ms < 10 ? "00" : "0") : "") + std::to_string(ms);
  return out;
}

// A number in a date or time format. Serial dates as the common readers take them:
// whole days from the epoch and the fraction rounded to milliseconds; in the 1900
// system the serials below 60 sit one day later (the phantom 29 February 1900); a value
// under one day in a date format is a time of day.
void applyDateFormat(XlsxCell& cell, double value, NumberFormat format, bool date1904) {
  // Out of range the cell is left untouched, and readNumber takes that as the sign to store the
  // plain number.
  if (!std::isfinite(value) || value < 0 || value >= 2958466.0) return;  // beyond 9999-12-31
  double days = std::floor(value);
  // 44927.5 splits into day 44927 and 43,200,000 ms. The rounding may reach a full day,
  // 86,400,000: the time branch below wraps that to 00:00:00, while a dated value moves on to the
  // next day.
  const int64_t ms = std::llround((value - days) * static_cast<double>(kXlsxReaderDayMs));
  // A fraction such as 0.25 has no day part and becomes "06:00:00" in a date format too. If it
  // rounds up to a full day it falls through and counts as day 1.
  if (format == NumberFormat::time || (value < 1 && ms < kXlsxReaderDayMs)) {
    cell.kind = XlsxCellKind::other;
    cell.text = timeOfDayText(ms % kXlsxReaderDayMs);
    return;
  }
  // Serial 1 thus becomes 1900-01-01 and 59 becomes 1900-02-28; from 61, which is 1900-03-01, the
  // epoch fits without the extra day.
  if (!date1904 && value > 0 && value < 60) days += 1;
  const int64_t wall = (static_cast<int64_t>(days) + (date1904 ? kEpoch1904Days : kEpoch1900Days)) * kXlsxReaderDayMs + ms;
  if (format == NumberFormat::date) {
    cell.kind = XlsxCellKind::date;
    // Cuts back to midnight. The remainder is brought into 0 to 86,399,999 first, because % gives
    // a negative one for moments before 1970 and subtracting that would move the date forward.
    cell.integer = wall - (((wall % kXlsxReaderDayMs) + kXlsxReaderDayMs) % kXlsxReaderDayMs);
  } else {
    cell.kind = XlsxCellKind::dateTime;
    cell.integer = wall;
  }
}

bool readDigits(std::string_view s, size_t& i, size_t count, int& out) {
  // Takes exactly `count` digits and moves `i` past them. On failure `i` and `out` are left
  // half-way, so the caller has to give up.
  out = 0;
  for (size_t k = 0; k < count; ++k, ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The ISO form of a date cell (t="d"): "YYYY-MM-DD" with an optional "THH:MM[:SS[.f]]"
// and a zone mark that is ignored.
bool readIsoDateCell(std::string_view s, XlsxCell& cell) {
  size_t i = 0;
  DateTimeFields f;
  // Each s[i++] both checks a separator and steps over it, after the length test beside it. The
  // cell is written only once everything has been checked, so after false the caller can still use
  // it for the raw text.
  if (!readDigits(s, i, 4, f.year) || i >= s.size() || s[i++] != '-' || !readDigits(s, i, 2, f.month) ||
      i >= s.size() || s[i++] != '-' || !readDigits(s, i, 2, f.day))
    return false;
  if (!isValidDate(f.year, f.month, f.day)) return false;
  if (i == s.size()) {
    cell.kind = XlsxCellKind::date;
    cell.integer = epochMsFromUtcFields(f);
    return true;
  }
  if (s[i] != 'T' && s[i] != ' ') return false;
  ++i;
  if (!readDigits(s, i, 2, f.hour) || i >= s.size() || s[i++] != ':' || !readDigits(s, i, 2, f.minute)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!readDigits(s, i, 2, f.second)) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      int ms = 0, digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits past the third are read but cut, not rounded: ".5" gives 500 and ".1239" gives
        // 123.
        if (digits < 3) ms = ms * 10 + (s[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return false;
      for (; digits < 3; ++digits) ms *= 10;
      f.millisecond = ms;
    }
  }
  if (f.hour > 23 || f.minute > 59 || f.second > 59) return false;
  cell.kind = XlsxCellKind::dateTime;
  cell.integer = epochMsFromUtcFields(f);
  return true;
}

// A <v> of a number cell: whole when written without point or exponent (and within
// 64 bits), else real; anything that is no number keeps its text.
void readNumber(XlsxCell& cell, QStringView original, const std::string& v, const std::vector<NumberFormat>& styles,
                int style, bool date1904) {
  // "12" stays a whole number, while "12.0" and "1e3" are real. Digits that parseInt refuses get a
  // second chance as a double.
  const bool plainDigits = v.find_first_of(".eE") == std::string::npos;
  std::optional<long long> whole = plainDigits ? parseInt(v) : std::nullopt;
  std::optional<double> value = whole ? std::optional<double>(static_cast<double>(*whole)) : parseDouble(v);
  if (!value || !std::isfinite(*value)) {
    cell.kind = XlsxCellKind::other;
    cell.text = original.trimmed().toString().toStdString();
    return;
  }
  const NumberFormat format =
      style >= 0 && static_cast<size_t>(style) < styles.size() ? styles[static_cast<size_t>(style)] : NumberFormat::plain;
  if (format != NumberFormat::plain) {
    applyDateFormat(cell, *value, format, date1904);
    // Still empty means that applyDateFormat declined: a -3 in a date format is then stored as the
    // whole number -3.
    if (cell.kind != XlsxCellKind::empty) return;
  }
  if (whole) {
    cell.kind = XlsxCellKind::whole;
    cell.integer = *whole;
  } else {
    cell.kind = XlsxCellKind::real;
    cell.real = *value;
  }
}

struct SheetContext {
  const std::vector<std::string>* sharedStrings;
  const std::vector<NumberFormat>* styles;
  bool date1904;
  CellsAllowance* allowance;
};

// The text of an attribute or value that is ASCII in every sound file (references,
// types, numbers), trimmed; other characters become '?' so that they fail to parse.
std::string asciiTrimmed(QStringView v) {
  v = v.trimmed();
  std::string out(static_cast<size_t>(v.size()), '?');
  for (qsizetype i = 0; i < v.size(); ++i) {
    const char16_t c = v[i].unicode();
    if (c < 0x80) out[static_cast<size_t>(i)] = static_cast<char>(c);
  }
  return out;
}

void readCell(PartXml& p, XlsxRow& row, int& nextColumn, const SheetContext& ctx) {
  const QXmlStreamAttributes attrs = p.xml().attributes();
  // Without a reference the cell follows the one before it in the row: after C5 comes column index
  // 3. With one, its column counts, while its row number is read but not used, as the row element
  // decides the row.
  int column = nextColumn, rowOfRef = 0;
  const QStringView ref = attrs.value(QLatin1String("r"));
  if (!ref.isEmpty()) {
    const std::string r = asciiTrimmed(ref);
    if (!parseCellReference(r, column, rowOfRef)) throw XlsxError(p.part() + " has a bad cell reference " + r);
  }
  if (column >= kMaxColumns) throw XlsxError(p.part() + " has a cell beyond column XFD");
  nextColumn = column + 1;
  const QStringView typeView = attrs.value(QLatin1String("t"));
  const std::string type = typeView.isEmpty() ? std::string() : asciiTrimmed(typeView);
  const QStringView styleView = attrs.value(QLatin1String("s"));
  const int style = styleView.isEmpty() ? 0 : static_cast<int>(parseInt(asciiTrimmed(styleView)).value_or(0));

  QString& value = p.scratch();
  value.resize(0);
  bool hasValue = false;
  std::optional<std::string> inlineText;
  // Each child is consumed with its end tag by the branch that handles it, so the first end tag
  // seen here closes the cell itself.
  for (;;) {
    const auto t = p.next();
    if (t == QXmlStreamReader::EndElement || t == QXmlStreamReader::EndDocument) break;
    if (t != QXmlStreamReader::StartElement) continue;
    const QStringView name = p.xml().name();
    if (name == u"v") {
      p.readText(value);
      hasValue = true;
    } else if (name == u"is") {
      inlineText = readStringItem(p);
    } else {
      p.skipElement();  // formulas and extensions: the cached value is what counts
    }
  }

  XlsxCell cell;
  cell.column = static_cast<uint16_t>(column);
  if (type == "inlineStr") {
    if (!inlineText) return;
    cell.kind = XlsxCellKind::text;
    cell.text = std::move(*inlineText);
  } else if (!hasValue || value.isEmpty()) {
    // A cell with a style but no value is not stored, so XlsxRow::at gives null for it.
    return;
  } else if (type == "s") {
    const auto index = parseInt(asciiTrimmed(value));
    if (!index || *index < 0 || static_cast<size_t>(*index) >= ctx.sharedStrings->size())
      throw XlsxError(p.part() + " refers to a missing shared string " + value.toStdString());
    cell.kind = XlsxCellKind::text;
    cell.text = (*ctx.sharedStrings)[static_cast<size_t>(*index)];
  } else if (type == "str") {
    cell.kind = XlsxCellKind::text;
    cell.text = value.toStdString();
  } else if (type == "b") {
    const std::string v = value.trimmed().toStdString();
    if (v == "1" || v == "true") {
      cell.kind = XlsxCellKind::boolean;
      cell.integer = 1;
    } else if (v == "0" || v == "false") {
      cell.kind = XlsxCellKind::boolean;
    } else {
      cell.kind = XlsxCellKind::other;
      cell.text = v;
    }
  } else if (type == "e") {
    cell.kind = XlsxCellKind::other;
    cell.text = value.toStdString();
  } else if (type == "d") {
    const std::string v = value.trimmed().toStdString();
    if (!readIsoDateCell(v, cell)) {
      cell.kind = XlsxCellKind::other;
      cell.text = v;
    }
  } else {
    readNumber(cell, value, asciiTrimmed(value), *ctx.styles, style, ctx.date1904);
  }
  // A shared string is copied into every cell that names it: each copy is charged.
  ctx.allowance->charge(sizeof(XlsxCell) + cell.text.size());
  row.put(std::move(cell));
}

void readWorksheet(const ZipReader& zip, size_t index, const std::string& part, const SheetContext& ctx,
                   XlsxSheet& sheet) {
  PartXml p(zip, index, part, ctx.allowance->limits());
  bool inData = false;
  for (;;) {
    const auto t = p.next();
    if (t == QXmlStreamReader::EndDocument) break;
    if (t == QXmlStreamReader::EndElement && p.xml().name() == u"sheetData") inData = false;
    if (t != QXmlStreamReader::StartElement) continue;
    const QStringView name = p.xml().name();
    if (name == u"sheetData") {
      inData = true;
      continue;
    }
    if (!inData || name != u"row") continue;
    // A row without a number follows the last one so far. Row numbers start at 1 and indexes at 0,
    // so number 5 is index 4, and on an empty sheet the rows 0 to 3 are created empty before it.
    size_t rowIndex = sheet.rows.size();
    const QXmlStreamAttributes rowAttrs = p.xml().attributes();
    const QStringView r = rowAttrs.value(QLatin1String("r"));
    if (!r.isEmpty()) {
      const auto n = parseInt(r.toString().toStdString());
      if (!n || *n < 1 || *n > kMaxRows) throw XlsxError(part + " has a bad row number " + r.toString().toStdString());
      rowIndex = static_cast<size_t>(*n - 1);
    }
    if (rowIndex >= static_cast<size_t>(kMaxRows)) throw XlsxError(part + " has a row beyond 1048576");
    if (sheet.rows.size() <= rowIndex) {
      // Charged before the resize, so that a lone row with a high number is refused before its
      // empty predecessors take memory.
      ctx.allowance->charge((rowIndex + 1 - sheet.rows.size()) * sizeof(XlsxRow));
      sheet.rows.resize(rowIndex + 1);
    }
    // A row number that occurs twice gives the same row again, and XlsxRow::put merges the cells.
    // The reference holds because `rows` is not resized until the next row element.
    XlsxRow& row = sheet.rows[rowIndex];
    int nextColumn = 0;
    for (;;) {
      const auto rt = p.next();
      if (rt == QXmlStreamReader::EndElement || rt == QXmlStreamReader::EndDocument) break;
      if (rt != QXmlStreamReader::StartElement) continue;
      if (p.xml().name() == u"c") {
        readCell(p, row, nextColumn, ctx);
      } else {
        p.skipElement();
      }
    }
  }
}

std::string folderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

std::string relsOf(const std::string& part) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
  const std::string folder = folderOf(part);
  return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool parseCellReference(std::string_view ref, int& column, int& row) {
  size_t i = 0;
  int col = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Letters are base 26 digits from 1 to 26: "AB12" gives 1 * 26 + 2 = 28, so column index 27,
    // and row 12, which stays counted from 1. The check inside the loop stops a long run of
    // letters before `col` could overflow.
    col = col * 26 + ((ref[i] | 0x20) - 'a' + 1);
    if (col > kMaxColumns) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  int64_t r = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    r = r * 10 + (ref[i] - '0');
    if (r > kMaxRows) return false;
  }
  if (r < 1) return false;
  column = col - 1;
  row = static_cast<int>(r);
  return true;
}

std::string XlsxCell::textForm() const {
  switch (kind) {
    case XlsxCellKind::empty: return "";
    case XlsxCellKind::text:
    case XlsxCellKind::other: return text;
    case XlsxCellKind::whole: return intText(integer);
    case XlsxCellKind::real: return doubleText(real);
    case XlsxCellKind::boolean: return integer ? "true" : "false";
    case XlsxCellKind::date: {
      const DateTimeFields f = fields();
      std::string y = std::to_string(f.year);
      while (y.size() < 4) y = "0" + y;
      return y + "-" + two(f.month) + "-" + two(f.day);
    }
    case XlsxCellKind::dateTime: {
      const DateTimeFields f = fields();
      std::string y = std::to_string(f.year);
      while (y.size() < 4) y = "0" + y;
      return y + "-" + two(f.month) + "-" + two(f.day) + "T" +
             timeOfDayText(((integer % kXlsxReaderDayMs) + kXlsxReaderDayMs) % kXlsxReaderDayMs);
    }
  }
  return "";
}

const XlsxCell* XlsxRow::at(int column) const {
  if (column < 0) return nullptr;
  const auto c = static_cast<size_t>(column);
  // In a row without gaps the cell of column n sits at position n and is found without a search. A
  // gap before it shifts the positions, and the binary search takes over, relying on the column
  // order that put keeps.
  if (c < _cells.size() && _cells[c].column == column) return &_cells[c];
  auto it = std::lower_bound(_cells.begin(), _cells.end(), column,
                             [](const XlsxCell& cell, int col) { return cell.column < col; });
  return it != _cells.end() && it->column == column ? &*it : nullptr;
}

void XlsxRow::put(XlsxCell cell) {
  // A cell to the right of all others is appended at once. One that comes out of order is inserted
  // at its place, and a second cell for the same column replaces the first.
  if (_cells.empty() || _cells.back().column < cell.column) {
    _cells.push_back(std::move(cell));
    return;
  }
  auto it = std::lower_bound(_cells.begin(), _cells.end(), cell.column,
                             [](const XlsxCell& c, int col) { return c.column < col; });
  if (it != _cells.end() && it->column == cell.column) {
    *it = std::move(cell);
  } else {
    _cells.insert(it, std::move(cell));
  }
}

const XlsxSheet* XlsxWorkbook::sheetNamed(std::string_view name) const {
  for (const auto& s : sheets)
    if (s.name == name) return &s;
  return nullptr;
}

namespace {

constexpr const char* kNoMemory = "there is not enough memory to read it";

XlsxWorkbook decodeWorkbook(std::string_view bytes, const XlsxLimits& limits) {
  const ZipReader zip(bytes, limits.zip);
  CellsAllowance allowance(limits);
  const std::string workbookPart = "xl/workbook.xml";
  const int64_t workbookIndex = zip.find(workbookPart);
  if (workbookIndex < 0) throw XlsxError("missing " + workbookPart);

  const auto rels = readRelationships(zip, relsOf(workbookPart), allowance);
  const std::string base = folderOf(workbookPart);
  auto partOfType = [&](std::string_view typeTail, const std::string& fallback) {
    // Types are matched by their tail because the URLs in front differ between the transitional
    // and strict schemas. The first match in Id order with a usable target wins, and `fallback`
    // serves when there is none.
    for (const auto& [id, rel] : rels)
      if (endsWith(rel.type, typeTail))
        if (auto path = resolveTarget(base, rel.target)) return *path;
    return fallback;
  };

  XlsxWorkbook book;
  struct SheetRef {
    std::string name, relId;
  };
  std::vector<SheetRef> refs;
  {
    PartXml p(zip, static_cast<size_t>(workbookIndex), workbookPart, limits);
    for (;;) {
      const auto t = p.next();
      if (t == QXmlStreamReader::EndDocument) break;
      if (t != QXmlStreamReader::StartElement) continue;
      const QStringView name = p.xml().name();
      if (name == u"workbookPr") {
        const std::string v = attr(p.xml(), QLatin1String("date1904"));
        book.date1904 = v == "1" || v == "true";
      } else if (name == u"sheet") {
        refs.push_back({attr(p.xml(), QLatin1String("name")), namespacedAttr(p.xml(), u"id")});
        allowance.charge(sizeof(SheetRef) + refs.back().name.size() + refs.back().relId.size());
      }
    }
  }

  const std::vector<std::string> shared =
      readSharedStrings(zip, partOfType("/sharedStrings", "xl/sharedStrings.xml"), allowance);
  const std::vector<NumberFormat> styles = readStyles(zip, partOfType("/styles", "xl/styles.xml"), allowance);
  // `date1904` is copied here, so the workbook part has to be read before this line, and the
  // pointers need `shared` and `styles` to stay alive until the last sheet is read.
  const SheetContext ctx{&shared, &styles, book.date1904, &allowance};

  book.sheets.reserve(refs.size());
  for (const SheetRef& ref : refs) {
    auto rel = rels.find(ref.relId);
    // A sheet that cannot be found fails the whole workbook, so an import does not go on with one
    // quietly left out.
    if (rel == rels.end())
      throw XlsxError("broken relationship: sheet \"" + ref.name + "\" names " +
                      (ref.relId.empty() ? std::string("no part") : ref.relId));
    const auto path = resolveTarget(base, rel->second.target);
    if (!path) throw XlsxError("broken relationship: sheet \"" + ref.name + "\" points outside the workbook");
    const int64_t index = zip.find(*path);
    if (index < 0) throw XlsxError("missing " + *path);
    XlsxSheet sheet;
    sheet.name = ref.name;
    readWorksheet(zip, static_cast<size_t>(index), *path, ctx, sheet);
    book.sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace

XlsxWorkbook decodeXlsx(std::string_view bytes, const XlsxLimits& limits) {
  try {
    // When the handler below runs, unwinding has already released what was decoded, which leaves
    // room to build the error.
    return decodeWorkbook(bytes, limits);
  } catch (const std::bad_alloc&) {
    throw XlsxLimitError(kNoMemory);
  }
}

bool checkWorkbook(const std::function<bool()>& check) {
  // The order of the handlers matters: XlsxLimitError and std::bad_alloc are both std::exception
  // too, and in the last handler a file refused for its size would pass for one of another kind.
  // Any other standard exception just means that the check says no.
  try {
    return check();
  } catch (const XlsxLimitError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw XlsxLimitError(kNoMemory);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vp
