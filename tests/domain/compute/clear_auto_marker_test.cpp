/*
 * Checks, on small JSON texts, that clearing the computed mark of one column leaves the cells and
 * the other marks alone, and drops "_auto" once it is empty.
 */
#include <gtest/gtest.h>

#include "domain/compute/auto_compute_deps.h"
#include "domain/utils/json.h"

namespace vp {
namespace {

struct MarkerCase {
  const char* name;
  const char* cells;     // JSON before
  const char* expected;  // JSON after clearing column "c"
};

// Removal goes by the column's key and not by the mark's value, so a false mark goes too. Input of
// the wrong shape stays unchanged.
constexpr MarkerCase kCases[] = {
    {"other marks stay", R"({"c":"1.0","d":"2.0","_auto":{"c":true,"d":true}})",
     R"({"c":"1.0","d":"2.0","_auto":{"d":true}})"},
    {"last mark takes the key with it", R"({"c":"1.0","_auto":{"c":true}})", R"({"c":"1.0"})"},
    {"a false mark is removed as well", R"({"c":"1.0","_auto":{"c":false,"d":1}})", R"({"c":"1.0","_auto":{"d":1}})"},
    {"column not marked", R"({"c":"1.0","_auto":{"d":true}})", R"({"c":"1.0","_auto":{"d":true}})"},
    {"no auto map", R"({"c":"1.0"})", R"({"c":"1.0"})"},
    {"auto value not a map", R"({"c":"1.0","_auto":"c"})", R"({"c":"1.0","_auto":"c"})"},
    {"cells not a map", R"([1,2])", R"([1,2])"},
};

TEST(ClearAutoComputedMarker, RemovesOnlyTheEditedColumnsMark) {
  for (const MarkerCase& tc : kCases) {
    // The cells are changed in place, so each case parses its own copy.
    Json cells = Json::parse(tc.cells);
    clearAutoComputedMarker(cells, "c");
    EXPECT_EQ(toCompactJson(cells), toCompactJson(Json::parse(tc.expected))) << tc.name;
  }
  Json cells = Json::parse(R"({"c":"1.0","_auto":{"c":true}})");
  clearAutoComputedMarker(cells, "c");
  // Once the mark is gone, a recompute treats the cell as typed by the user and keeps it.
  EXPECT_FALSE(wasAutoComputed(cells, "c"));
}

}  // namespace
}  // namespace vp
