#include <gtest/gtest.h>

#include <optional>

#include "services/import/parsing/value_parser.h"

namespace vp {
namespace {

using import_parsing::isUnixTimestamp;
using import_parsing::parseUnix;

TEST(UnixTimestampTest, RangeUnitsAndTruncation) {
  static const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"946684800", 946684800000},             // 2000-01-01, the first second read
      {"946684799", std::nullopt},             // a second before
      {"946684800000", 946684800000},          // the same instant in milliseconds
      {"4102444799.9", 4102444799900},         // the last tenth of a second read
      {"4102444800", std::nullopt},            // 2100-01-01 is outside
      {"4102444799999.7", 4102444799999},
      {"4102444800000", std::nullopt},
      {"1.7e9", 1700000000000},
      {" 1700000000 ", 1700000000000},         // trimmed
      {"1700000000123.9", 1700000000123},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"-1700000000", std::nullopt},
      {"1e400", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"2024", std::nullopt},
      {"20240115", std::nullopt},              // a compact date, not seconds
      {"", std::nullopt},
      {"17e8x", std::nullopt},
      {"2024-01-15 09:30:00", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUnix(c.text), c.ms) << c.text;
    EXPECT_EQ(isUnixTimestamp(c.text), c.ms.has_value()) << c.text;
  }
}

TEST(UnixTimestampTest, CellReadersShareTheReader) {
  // The boundaries hold for the date and time readers of mapped cells too.
  EXPECT_EQ(import_parsing::parseDate("946684800"), "2000-01-01");
  EXPECT_EQ(import_parsing::parseTime("946684800"), "00:00:00");
  EXPECT_EQ(import_parsing::parseDate("946684799"), "946684799");
  EXPECT_EQ(import_parsing::parseDate("4102444800"), "4102444800");
}

}  // namespace
}  // namespace vp
