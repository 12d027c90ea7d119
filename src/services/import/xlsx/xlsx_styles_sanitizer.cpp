/*
 * Rewrites a workbook's container without the number formats that sit on one line. The styles part
 * is inflated, checked as UTF-8 and filtered; only when the filtered text differs is a new ZIP
 * built, with the other entries copied over in their old order. Failures end in the unchanged
 * input, except limit and allocation errors, which reach the caller.
 */
#include "services/import/xlsx/xlsx_styles_sanitizer.h"

#include <exception>
#include <new>

#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/zip_archive.h"

namespace vp {

namespace {

// A line break at `i`: the length of its bytes (LF, CR, U+2028, U+2029), else 0.
size_t lineBreakAt(std::string_view s, size_t i) {
  const char c = s[i];
  if (c == '\n' || c == '\r') return 1;
  // The bound on i + 2 keeps a sequence cut short by the end of the text from being read past it.
  if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
    return 3;
  return 0;
}

bool isUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    size_t len = 1;
    // The range of the second byte; the lead byte narrows it to refuse overlong forms, surrogates
    // and values above U+10FFFF. ED A0 80 (U+D800) fails because ED lowers hi to 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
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
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char b = p[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

std::string removeOneLineNumFmts(std::string_view s) {
  constexpr std::string_view kOpen = "<numFmts", kClose = "</numFmts>";
  std::string out;
  size_t copied = 0, from = 0;
  while ((from = s.find(kOpen, from)) != std::string_view::npos) {
    // [^>]* runs to the first '>' (line breaks included), then the shortest run
    // without a line break up to the closing tag.
    const size_t gt = s.find('>', from + kOpen.size());
    // No '>' follows, so no later start tag can be complete either.
    if (gt == std::string_view::npos) break;
    size_t end = std::string_view::npos;
    for (size_t i = gt + 1; i < s.size(); ++i) {
      if (s.compare(i, kClose.size(), kClose) == 0) {
        end = i + kClose.size();
        break;
      }
      if (lineBreakAt(s, i)) break;
    }
    if (end == std::string_view::npos) {
      // Only the search moves on; copied stays, so the skipped tag is still written out with the
      // text around it.
      ++from;
      continue;
    }
    out.append(s.substr(copied, from - copied));
    copied = from = end;
  }
  // A match ends past 0, so 0 here means nothing was cut.
  if (copied == 0) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

std::string sanitizeXlsxStyles(std::string_view bytes) {
  try {
    const ZipReader zip(bytes);
    const auto& entries = zip.entries();
    std::string repaired;
    size_t stylesIndex = entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].isDirectory || entries[i].name != "xl/styles.xml") continue;
      const std::string styles = zip.read(i);
      if (!isUtf8(styles)) return std::string(bytes);
      std::string changed = removeOneLineNumFmts(styles);
      if (changed != styles) {
        repaired = std::move(changed);
        stylesIndex = i;
      }
      break;
    }
    if (stylesIndex == entries.size()) return std::string(bytes);
    ZipWriter writer;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == stylesIndex) {
        writer.addFile(entries[i].name, std::move(repaired));
      } else {
        writer.copyEntry(zip, i);
      }
    }
    std::string out = writer.finish();
    return out.empty() ? std::string(bytes) : out;
  } catch (const XlsxLimitError&) {
    throw;  // reading the workbook would fail the same way
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::string(bytes);
  }
}

}  // namespace vp
