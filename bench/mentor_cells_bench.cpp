// The mentor's table of a mentee: the cell values of one screenful (40 rows x 30 columns)
// of a 20,000-trade sheet, and the values a filter popup offers for one column of 20,000
// trades. Targets: under 2 ms and under 20 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"

namespace vp::bench::mentor_cells_bench {
namespace {

constexpr int kTrades = 20'000;
constexpr int kColumns = 30;
constexpr int kScreenRows = 40;

// Pads 0 to 9 with a zero, so 7 gives "07"; from 10 up the number is left as it is.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// columns[c] and types[c] describe the same column. The type is kept apart as a string so that the
// timed loop can pass it on without a JSON lookup.
struct Sheet {
  std::vector<Json> columns;
  std::vector<std::string> types;
  std::vector<Json> trades;
};

// Built on the first call and shared by both benchmarks, so it must stay unchanged. Each benchmark
// calls it ahead of its timed loop, which keeps the building out of the figures.
const Sheet& sheet() {
  static const Sheet s = [] {
    Sheet out;
    // Fifteen kinds over 30 columns, so each appears twice. The order matters: the popup benchmark
    // picks c5 as its multi-select and c10 as its free text by position.
    const std::pair<const char*, const char*> kinds[] = {
        {"datetime", nullptr}, {"dropdown", nullptr},         {"number", "PNL_NET"},  {"number", "NET_RISK_RESULT"},
        {"number", "ENTRY_PRICE"}, {"multiselect", nullptr},  {"boolean", nullptr},   {"longtext", nullptr},
        {"date", nullptr},     {"time", nullptr},             {"text", nullptr},      {"computed", nullptr},
        {"autocomplete", nullptr}, {"number", "QUANTITY"},    {"number", "PNL_GROSS"},
    };
    for (int c = 0; c < kColumns; ++c) {
      const auto& [type, semantic] = kinds[c % std::size(kinds)];
      Json col = {{"id", "c" + std::to_string(c)}, {"display_name", "Column " + std::to_string(c)}, {"data_type", type}};
      if (semantic) col["semantic_type"] = semantic;
      if (std::string(type) == "dropdown" || std::string(type) == "multiselect")
        col["dropdown_options"] = {"Long", "Short", "FOMO", "Calm", "Revenge"};
      // Only c1 has an option colour. c16 is the same kind of dropdown without one, so a screenful
      // holds both cases.
      if (c == 1) col["dropdown_option_colors"] = {{"Long", "#6FA8DC"}};
      out.columns.push_back(col);
      out.types.push_back(type);
    }
    out.trades.reserve(kTrades);
    for (int i = 0; i < kTrades; ++i) {
      Json data = Json::object();
      const std::string day = "2026-" + two(1 + i % 12) + "-" + two(1 + i % 28);
      // Numbers run from -125 to 124.875 in steps of 0.125: i = 0 gives -1000 / 8 = -125 and i = 1
      // gives -963 / 8 = -120.375. "text" and "computed" have no branch of their own and take the
      // final else, which repeats after 500 notes.
      for (int c = 0; c < kColumns; ++c) {
        const std::string& type = out.types[size_t(c)];
        const std::string id = "c" + std::to_string(c);
        if (type == "datetime") data[id] = day + "T" + two(9 + i % 7) + ":" + two(i % 60) + ":00Z";
        else if (type == "date") data[id] = day;
        else if (type == "time") data[id] = two(9 + i % 7) + ":" + two(i % 60);
        else if (type == "number") data[id] = ((i * 37) % 2000 - 1000) / 8.0;
        else if (type == "boolean") data[id] = i % 2 == 0;
        else if (type == "dropdown" || type == "autocomplete") data[id] = i % 3 ? "Long" : "Short";
        else if (type == "multiselect") data[id] = i % 2 ? R"(["FOMO","Calm"])" : "Revenge, Calm";
        else if (type == "longtext") data[id] = "Waited for the retest of the morning high, entry " + std::to_string(i);
        else data[id] = "note " + std::to_string(i % 500);
      }
      out.trades.push_back({{"id", "t" + std::to_string(i)}, {"data", std::move(data)}});
    }
    return out;
  }();
  return s;
}

void BM_MentorScreenfulOfCells(benchmark::State& st) {
  const Sheet& s = sheet();
  if (!haveItems(st, "trades", double(s.trades.size()))) return;
  const DateTimeFormatter formatter;
  // Starts halfway down the sheet, so rows 10,000 to 10,039 are built in each pass.
  const int first = kTrades / 2;
  for (auto _ : st) {
    for (int r = first; r < first + kScreenRows; ++r) {
      const Json& data = s.trades[size_t(r)]["data"];
      for (int c = 0; c < kColumns; ++c) {
        const Json& column = s.columns[size_t(c)];
        // The row is const, where operator[] may not be used for a missing key. find lets an
        // absent value reach the builder as a null pointer; in this sheet each column has a value
        // in each row.
        const auto it = data.find(column["id"].get_ref<const std::string&>());
        auto cell = buildMentorCell(it == data.end() ? nullptr : &*it, s.types[size_t(c)], column, formatter);
        benchmark::DoNotOptimize(cell);
      }
    }
  }
  st.counters["cells"] = kScreenRows * kColumns;
}
BENCHMARK(BM_MentorScreenfulOfCells)->Unit(benchmark::kMillisecond);

void BM_MentorUniqueValuesOfAColumn(benchmark::State& st) {
  const Sheet& s = sheet();
  if (!haveItems(st, "trades", double(s.trades.size()))) return;
  // Column 5 is a multi-select held as JSON texts and comma lists; 10 is free text.
  const std::string id = st.range(0) == 0 ? "c5" : "c10";
  // c5 alternates between two cell texts, one a JSON array and one a comma list, while c10 holds
  // 500 different notes, each 40 times. The first case is about splitting texts, the second about
  // many distinct values.
  for (auto _ : st) {
    auto values = mentorUniqueValues(s.trades, id);
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_MentorUniqueValuesOfAColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vp::bench::mentor_cells_bench
