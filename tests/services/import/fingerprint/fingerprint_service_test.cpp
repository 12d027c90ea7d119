/*
 * Pins the text that identifies a trade and the digest made from it. The strict form covers entry
 * and exit instants, ticker, direction, quantity, prices and gross; the loose form keeps only the
 * entry date, ticker, direction, quantity and entry price. Both are hashed with SHA-256 and cut to
 * 16 hex digits, which the tests compare with the output of the sha256sum tool. Stored
 * fingerprints match new ones only while these texts stay the same to the byte, so a change in
 * rounding, trimming or field order shows up here.
 */
#include "services/import/fingerprint/fingerprint_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// The digest as the command-line tool computes it, from the text written to a file.
std::string sha256sumOf(const std::string& text) {
  std::random_device rd;
  const auto path = std::filesystem::temp_directory_path() / ("vp_fp_" + std::to_string(rd()));
  {
    // Binary mode keeps the bytes as given, and the end of this block flushes the file before the
    // tool reads it.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  std::string digest;
  if (FILE* p = ::popen(("sha256sum '" + path.string() + "'").c_str(), "r")) {
    char buf[128] = {};
    // The tool prints 64 hex digits and then the file name, so only the digits are kept. If it
    // can't be run, the digest stays empty and the comparison fails.
    if (std::fgets(buf, sizeof buf, p)) digest.assign(buf, 64);
    ::pclose(p);
  }
  std::filesystem::remove(path);
  return digest;
}

// An offset in the text wins; UTC applies to a text without one. The result is dereferenced
// unchecked, so the text must be a valid date.
int64_t at(const char* iso) { return *parseIso8601Ms(iso, utcZone()); }

// Fields follow the argument order of strictText, which differs from the order in the text: there
// both instants come first, and quantity stands before the prices.
struct StrictCase {
  const char* name;
  const char* ticker;
  const char* direction;
  const char* entry;
  std::optional<double> entryPrice;
  const char* exit;  // nullptr: none
  std::optional<double> exitPrice, gross, quantity;
  const char* text;
};

// An absent value leaves its field empty but keeps the bar, so positions never shift. A ticker is
// trimmed at its ends while its inner space stays: " mes m4 " becomes "MES M4". An entry at 09:30
// with offset -05:00 is written as 14:30.
TEST(FingerprintServiceTest, StrictTextsAndDigests) {
  const StrictCase cases[] = {
      {"full trade, fraction of a second dropped", "ES", "Long", "2024-01-15T14:30:00.500Z", 187.5,
       "2024-01-15T15:00:00Z", 190, 125, 1,
       "2024-01-15T14:30:00|2024-01-15T15:00:00|ES|long|1.0000|187.5000|190.0000|125.0000"},
      {"open trade keeps empty fields and ends in a bar", "ES", "Long", "2024-01-15T14:30:00Z",
       187.5, nullptr, std::nullopt, std::nullopt, 1, "2024-01-15T14:30:00||ES|long|1.0000|187.5000||"},
      {"rounding to four decimals, zone converted to UTC", "NQ", "SHORT",
       "2024-03-07T09:30:00-05:00", -12.34567, "2024-03-07T10:00:00-05:00", 100, -0.00005, 2,
       "2024-03-07T14:30:00|2024-03-07T15:00:00|NQ|short|2.0000|-12.3457|100.0000|-0.0001"},
      {"ticker upper-cased and trimmed, direction trimmed", " mes m4 ", " Long ",
       "2024-01-15T14:30:00Z", std::nullopt, nullptr, std::nullopt, std::nullopt, std::nullopt,
       "2024-01-15T14:30:00||MES M4|long||||"},
  };
  for (const auto& c : cases) {
    const std::optional<int64_t> exit = c.exit ? std::optional<int64_t>(at(c.exit)) : std::nullopt;
    const std::string text = FingerprintService::strictText(c.ticker, c.direction, at(c.entry),
                                                            c.entryPrice, exit, c.exitPrice,
                                                            c.gross, c.quantity);
    EXPECT_EQ(text, c.text) << c.name;
    const std::string fp = FingerprintService::computeStrict(c.ticker, c.direction, at(c.entry),
                                                             c.entryPrice, exit, c.exitPrice,
                                                             c.gross, c.quantity);
    // The expected digest comes from the table's text, so it doesn't depend on the text the
    // service built.
    EXPECT_EQ(fp, sha256sumOf(c.text).substr(0, 16)) << c.name;
  }
}

// The four-place numbers of a fingerprint are the app's own fixed text, ties rounding up
// (an odd multiple of 1/32 is exactly half-way), large values, signs and zeros included.
TEST(FingerprintServiceTest, FourPlaceNumbersAsFixedText) {
  std::vector<double> values = {0.03125,  -0.03125, 1.03125, 2.96875,      -2.96875, 123456.78125, 0.5,
                                -0.00001, -0.0,     0.0,     1e14 + 0.5,   1e16,     -3.5e20,      1e22,
                                0.00005,  -0.00005, 99.99995, 1.0 / 3.0,   187.5,    0.1 + 0.2};
  // A fixed seed makes the generator give the same number sequence on every run, so a failure can
  // be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(rng() % 12) - 4);
    // Whole multiples of 1/32, many of them exact ties at four decimals, scaled by powers of ten
    // from -4 to 7.
    values.push_back((static_cast<double>(rng() % 2000001) - 1000000.0) / 32.0 * scale);
    // A random integer of up to 53 bits, the full precision of a double, divided by a power of two
    // up to 2^59 and given a random sign.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60)) *
                     (rng() % 2 ? 1 : -1));
  }
  for (const double x : values) {
    // Only the quantity is set, so the rest of the text is constant and entry 0 gives the start of
    // 1970.
    const std::string text = FingerprintService::strictText("ES", "long", 0, std::nullopt, std::nullopt,
                                                            std::nullopt, std::nullopt, x);
    EXPECT_EQ(text, "1970-01-01T00:00:00||ES|long|" + fixedText(x, 4) + "|||") << x;
  }
}

struct LooseCase {
  const char* name;
  const char* direction;
  std::optional<double> entryPrice, quantity;
  const char* ticker;
  const char* entry;
  const char* text;
};

// Unlike the strict form, an absent number is written as a bare 0, not as an empty field or
// 0.0000. The ticker loses everything but letters and digits, and the direction is lower-cased but
// keeps its leading space.
TEST(FingerprintServiceTest, LooseTextsAndDigests) {
  const LooseCase cases[] = {
      {"ticker reduced to letters and digits", "Long", 100, 1, "es 03-25", "2024-01-15T23:30:00Z",
       "2024-01-15|ES0325|long|1.0000|100.0000"},
      {"absent numbers are 0, direction not trimmed", " Long", std::nullopt, std::nullopt, "BRK.B",
       "2024-01-15T10:00:00Z", "2024-01-15|BRKB| long|0|0"},
  };
  for (const auto& c : cases) {
    const std::string text =
        FingerprintService::looseText(c.direction, c.entryPrice, c.quantity, c.ticker, at(c.entry));
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(FingerprintService::compute(c.direction, c.entryPrice, c.quantity, c.ticker, at(c.entry)),
              sha256sumOf(text).substr(0, 16))
        << c.name;
  }
}

// With entryTimeIsUtc false the date is taken in the local zone, so the same instant falls on the
// 15th there and on the 16th by default. The zone is reset at the end for the tests that follow.
TEST(FingerprintServiceTest, LooseDateOfALocalWallClock) {
  setLocalZoneForTesting(findZone("America/New_York").zone);
  const int64_t t = at("2024-01-16T02:00:00Z");  // 21:00 on the 15th in New York
  EXPECT_EQ(FingerprintService::looseText("long", 1, 1, "ES", t, /*entryTimeIsUtc=*/false),
            "2024-01-15|ES|long|1.0000|1.0000");
  EXPECT_EQ(FingerprintService::looseText("long", 1, 1, "ES", t), "2024-01-16|ES|long|1.0000|1.0000");
  setLocalZoneForTesting(nullptr);
}

// Quantities are compared after rounding to four places: 1.00001 becomes 1.0000 and equals 1,
// while 1.0001 stays different. The two forms part on spaces: the loose one ignores them in a
// ticker but not in a direction, and the strict one does the reverse at the ends of a direction.
TEST(FingerprintServiceTest, WhatCountsAsTheSameTrade) {
  const int64_t t = at("2024-01-15T14:30:00Z");
  auto strict = [&](const char* ticker, const char* dir, double qty, int64_t entry) {
    return FingerprintService::computeStrict(ticker, dir, entry, 100, std::nullopt, std::nullopt,
                                             std::nullopt, qty);
  };
  auto loose = [&](const char* ticker, const char* dir, double qty) {
    return FingerprintService::compute(dir, 100, qty, ticker, t);
  };
  EXPECT_EQ(strict("ES", "Long", 1, t), strict("ES", "Long", 1.00001, t));
  EXPECT_NE(strict("ES", "Long", 1, t), strict("ES", "Long", 1.0001, t));
  EXPECT_EQ(loose("ES", "Long", 1), loose("ES", "Long", 1.00001));
  EXPECT_NE(loose("ES", "Long", 1), loose("ES", "Long", 1.0001));

  EXPECT_EQ(strict("MESM4", "Long", 1, t), strict("mesm4", "Long", 1, t));
  EXPECT_EQ(loose("MESM4", "Long", 1), loose("mesm4", "Long", 1));
  EXPECT_EQ(loose("MES M4", "Long", 1), loose("MESM4", "Long", 1));
  EXPECT_NE(strict("MES M4", "Long", 1, t), strict("MESM4", "Long", 1, t));

  EXPECT_EQ(strict("ES", "Long", 1, t), strict("ES", "long", 1, t));
  EXPECT_EQ(strict("ES", " Long", 1, t), strict("ES", "Long", 1, t));
  EXPECT_NE(loose("ES", " Long", 1), loose("ES", "Long", 1));

  // 09:30 in New York read with its zone, and read as if it were UTC.
  const int64_t withZone = *parseIso8601Ms("2024-03-07T09:30:00", findZone("America/New_York").zone);
  const int64_t asUtc = *parseIso8601Ms("2024-03-07T09:30:00", utcZone());
  // The two readings are 14:30 and 09:30 UTC, so a wrong zone at import hides a duplicate.
  EXPECT_NE(strict("ES", "Long", 1, withZone), strict("ES", "Long", 1, asUtc));
}

TEST(FingerprintServiceTest, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Letters outside ASCII take several bytes each, and the hash must run over those bytes.
  EXPECT_EQ(sha256Hex("héllo|ü"), sha256sumOf("héllo|ü"));
}

// The instants of a fingerprint's text are printf's "%04d-%02d-%02dT%02d:%02d:%02d" of the
// UTC fields, for every year an instant can give: before year 1000, after 9999, and BC.
TEST(FingerprintServiceTest, InstantsOfAnyYearAreWrittenAsPrintfWouldWriteThem) {
  // The instant -1 must round down to the last second of 1969, not towards zero into 1970. The
  // width of four in %04d counts a minus sign and is only a minimum, so years after 9999 take more
  // digits.
  const int64_t instants[] = {0,
                              1709821800000,            // 2024-03-07 14:30
                              -1,                       // 1969-12-31 23:59:59.999
                              -62135596800000,          // 0001-01-01
                              -62135596800001,          // the second before it
                              -62198755200000,          // 0000-01-01 (1 BC)
                              -65000000000000,          // about 91 BC
                              253402300799000,          // 9999-12-31 23:59:59
                              253402300800000,          // 10000-01-01
                              8640000000000000,         // the last instant a script date holds
                              -8640000000000000};
  for (const int64_t ms : instants) {
    const DateTimeFields f = utcFields(ms);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", f.year, f.month, f.day);
    // The same instant serves as entry and exit, so both places in the text are checked.
    const std::string strict = FingerprintService::strictText("ES", "Long", ms, 1, ms, 2, 3, 1);
    EXPECT_EQ(strict, std::string(expected) + "|" + expected + "|ES|long|1.0000|1.0000|2.0000|3.0000") << ms;
    const std::string loose = FingerprintService::looseText("Long", 1, 1, "ES", ms, true);
    EXPECT_EQ(loose, std::string(date) + "|ES|long|1.0000|1.0000") << ms;
  }
}

}  // namespace
}  // namespace vp
