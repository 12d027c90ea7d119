/*
 * Picks one encoding for the whole file and converts it to UTF-8. A UTF-16 byte-order mark is
 * tried first but must be backed by zero bytes in the first 64 bytes. Next comes strict UTF-8
 * validation, which has to precede the single-byte decoding because that step accepts any input
 * and would turn valid multi-byte characters into several wrong ones.
 */
#include "services/import/reading/import_file_decoder.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vp {

namespace {

// The length follows from the value: U+20AC takes three bytes, E2 82 AC. Callers pass no
// surrogates, which this does not check.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Strict UTF-8: no overlongs, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Fast path over ASCII, 32 and then eight bytes at a time.
#if defined(__SSE2__)
    while (i + 32 <= n) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      // A set top bit in any of the 32 bytes gives a nonzero mask; the loops below then find the
      // exact byte.
      if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
      i += 32;
    }
#endif
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // rejected as overlong.
    uint32_t min;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // input fails without reading past it.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string decodeUtf16(const unsigned char* p, size_t n, bool bigEndian) {
  std::string out;
  out.reserve(n / 2 + n / 8);
  size_t units = n / 2;  // an odd last byte is dropped
  auto unit = [&](size_t u) {
    uint32_t a = p[2 * u], b = p[2 * u + 1];
    return bigEndian ? (a << 8) | b : a | (b << 8);
  };
  for (size_t u = 0; u < units; ++u) {
    uint32_t cu = unit(u);
    if (cu >= 0xD800 && cu <= 0xDBFF && u + 1 < units) {
      uint32_t lo = unit(u + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra step of u
        // consumes the low half.
        appendUtf8(out, 0x10000 + ((cu - 0xD800) << 10) + (lo - 0xDC00));
        ++u;
        continue;
      }
    }
    // A lone surrogate has no UTF-8 form: it becomes the replacement character.
    if (cu >= 0xD800 && cu <= 0xDFFF) cu = 0xFFFD;
    appendUtf8(out, cu);
  }
  return out;
}

// Windows-1252 where it differs from Latin-1 (0x80-0x9F): "€", curly quotes, dashes.
// The five bytes it leaves undefined keep their Latin-1 meaning.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decodeSingleByte(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve(n + n / 4);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0xA0) {
      appendUtf8(out, kCp1252High[c - 0x80]);
    } else {
      // From 0xA0 up the byte is the code point and always takes two bytes: E9 becomes C3 A9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string decodeImportFile(std::string bytes) {
  if (bytes.empty()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    size_t sample = n < 64 ? n : 64;
    size_t zeros = 0;
    for (size_t i = 2; i < sample; ++i) zeros += p[i] == 0;
    // A full sample of 64 bytes needs 15 zeros among the 62 after the mark. A file of only the
    // mark needs none and decodes to an empty string. With too few zeros the file falls through,
    // and since FF is never valid in UTF-8 it is decoded as single bytes.
    if (zeros >= (sample - 2) / 4) return decodeUtf16(p + 2, n - 2, false);
  }
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    size_t sample = n < 64 ? n : 64;
    size_t zeros = 0;
    for (size_t i = 2; i < sample; ++i) zeros += p[i] == 0;
    if (zeros >= (sample - 2) / 4) return decodeUtf16(p + 2, n - 2, true);
  }
  if (isValidUtf8(p, n)) return bytes;
  return decodeSingleByte(p, n);
}

}  // namespace vp
