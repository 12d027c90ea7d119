// Workbooks: decoding a generated 100,000-row workbook and a 50 MB one (time, and the
// peak memory the decode adds, as "peak_MB"); refusing workbooks of a few MB that would
// inflate to gigabytes (time and peak memory until the refusal); reading and pairing
// 100,000 ATAS execution rows and 100,000 CQG order rows; importing them into an empty
// sheet and into one of 20,000 trades. The imports use 20,000 rows; VP_BENCH_FULL=1
// imports 100,000.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/importers/atas_xlsx_importer.h"
#include "services/import/importers/cqg_desktop_xlsx_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/xlsx/xlsx_reader.h"
#include "services/import/xlsx/xlsx_error.h"
#include "services/import/xlsx/zip_archive.h"
#include "statement_bench_support.h"
#include "../tests/services/import/xlsx/raw_zip.h"

namespace xlsx_import_bench {
namespace {

constexpr double kBaseSerial = 45356.395833333336;  // 2024-03-05 09:30

// ---- a workbook as the platforms write one: shared strings, a date-time style ----

struct Serial {
  double value;
};
using Cell = std::variant<std::monostate, std::string, double, Serial>;

class WorkbookBuilder {
 public:
  void sheet(std::string name) {
    _sheets.push_back({std::move(name), {}, 0});
    _sheets.back().xml.reserve(64 << 20);
  }
  void row(const std::vector<Cell>& cells) {
    Sheet& s = _sheets.back();
    const std::string r = std::to_string(++s.rows);
    s.xml += "<row r=\"" + r + "\">";
    char buf[64];
    for (size_t c = 0; c < cells.size(); ++c) {
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + r;
      if (const auto* text = std::get_if<std::string>(&cells[c])) {
        s.xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(shared(*text)) + "</v></c>";
      } else if (const auto* number = std::get_if<double>(&cells[c])) {
        std::snprintf(buf, sizeof buf, "%.15g", *number);
        s.xml += "<c r=\"" + ref + "\"><v>" + buf + "</v></c>";
      } else if (const auto* serial = std::get_if<Serial>(&cells[c])) {
        std::snprintf(buf, sizeof buf, "%.17g", serial->value);
        s.xml += "<c r=\"" + ref + "\" s=\"1\"><v>" + buf + "</v></c>";
      }
    }
    s.xml += "</row>";
  }
  // `compress` false: the sheets are stored, so the file is as large as its XML.
  std::string finish(bool compress = true) {
    vp::ZipWriter w;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/></Types>";
    w.addFile("[Content_Types].xml", types);
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < _sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      workbook += "<sheet name=\"" + _sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n + "\" Type=\"x/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    workbook += "</sheets></workbook>";
    rels += "<Relationship Id=\"rS\" Type=\"x/styles\" Target=\"styles.xml\"/>"
            "<Relationship Id=\"rT\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    w.addFile("xl/workbook.xml", workbook);
    w.addFile("xl/_rels/workbook.xml.rels", rels);
    w.addFile("xl/styles.xml",
              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\">"
              "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts><cellXfs count=\"2\">"
              "<xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    std::string sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const std::string& s : _strings) sst += "<si><t>" + s + "</t></si>";
    sst += "</sst>";
    w.addFile("xl/sharedStrings.xml", std::move(sst));
    for (size_t i = 0; i < _sheets.size(); ++i) {
      std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                        _sheets[i].xml + "</sheetData></worksheet>";
      w.addFile("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(xml), compress);
    }
    return w.finish();
  }

 private:
  size_t shared(const std::string& s) {
    auto [it, added] = _index.try_emplace(s, _strings.size());
    if (added) _strings.push_back(s);
    return it->second;
  }
  struct Sheet {
    std::string name, xml;
    int rows;
  };
  std::vector<Sheet> _sheets;
  std::vector<std::string> _strings;
  std::map<std::string, size_t> _index;
};

// Buy then sell of one contract over 20 symbols; every two rows close a round trip.
std::string atasWorkbook(int rows) {
  WorkbookBuilder b;
  b.sheet("Statistics");
  b.row({std::string("Statistics")});
  b.sheet("Executions");
  b.row({std::string("Account"), std::string("Instrument"), std::string("Time"), std::string("Direction"),
         std::string("Price"), std::string("Volume"), std::string("Commission"), std::string("Exchange ID")});
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const double at = kBaseSerial + trip / 1440.0 + (i % 2) * 30 / 86400.0;
    b.row({std::string("SIM-1"), "P" + std::to_string(trip % 20) + "M24@CME", Serial{at},
           std::string(i % 2 ? "Sell" : "Buy"), 4500 + (i % 97) * 0.25, 1.0, 0.62, "X" + std::to_string(i)});
  }
  return b.finish();
}

std::string cqgTime(int seconds) {
  const int h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, s, h < 12 ? "AM" : "PM");
  return buf;
}

std::string cqgWorkbook(int rows) {
  WorkbookBuilder b;
  b.sheet("Orders");
  b.row({std::string("Orders Filled")});
  b.row({std::string("Account: 1234567")});
  b.row({});
  b.row({std::string("Account"), std::string("Status"), std::string("B/S"), std::string("Qty"), std::string("Symbol"),
         std::string("Avg Fill P"), std::string("Fill T"), std::string("Trade Date"), std::string("Ticket #"),
         std::string("Fee")});
  // A trip every 30 s, closed 20 s after it opened, so each position goes flat before its
  // symbol's next trip (pairing by position ends a trade only when flat); 1,200 trips a
  // session day, over days 1-28 of the months from March on.
  for (int i = 0; i < rows; ++i) {
    const int trip = i / 2;
    const int seconds = 8 * 3600 + (trip % 1200) * 30 + (i % 2) * 20;
    const int session = trip / 1200;
    const std::string date = std::to_string(3 + session / 28) + "/" + std::to_string(1 + session % 28) + "/24";
    b.row({std::string("1234567"), std::string("Filled"), std::string(i % 2 ? "SELL" : "BUY"), 1.0,
           "EP" + std::string(1, static_cast<char>('A' + trip % 20)) + "Z24", 5000 + (i % 97) * 0.25, cqgTime(seconds),
           date, std::to_string(100000 + i), -1.25});
  }
  return b.finish();
}

// Numbers and texts, 100,000 rows of ten cells.
std::string plainWorkbook(int rows, bool compress) {
  WorkbookBuilder b;
  b.sheet("Data");
  for (int i = 0; i < rows; ++i) {
    b.row({"Row " + std::to_string(i), static_cast<double>(i), i * 0.25, Serial{kBaseSerial + i / 1440.0},
           std::string(i % 2 ? "Buy" : "Sell"), 5000 + (i % 97) * 0.25, static_cast<double>(i % 7),
           "ID-" + std::to_string(i * 7919), 1.5, std::string("Filled")});
  }
  return b.finish(compress);
}

// ---- peak memory of one call -----------------------------------------------------

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

// Runs `f` and reports the resident memory it added at its peak, in MB.
template <class F>
double peakMbOf(F&& f) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak to the current size
  const long before = statusKb("VmRSS");
  f();
  return (statusKb("VmHWM") - before) / 1024.0;
}

void decodeBench(benchmark::State& state, const std::string& bytes) {
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peakMbOf([&] { benchmark::DoNotOptimize(vp::decodeXlsx(bytes)); }));
  }
  state.counters["file_MB"] = bytes.size() / 1048576.0;
  state.counters["peak_MB"] = peak;
}

void BM_XlsxDecode100kRows(benchmark::State& state) {
  static const std::string bytes = plainWorkbook(100'000, true);
  decodeBench(state, bytes);
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_XlsxDecode100kRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_XlsxDecode50MbWorkbook(benchmark::State& state) {
  static const std::string bytes = plainWorkbook(170'000, false);
  decodeBench(state, bytes);
}
BENCHMARK(BM_XlsxDecode50MbWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- workbooks refused for their size ----------------------------------------------

// A sheet of `head`, `unit` (64 KiB) repeated to about 1 GiB, and `tail`.
// With `lying`, the sheet's headers say it holds 100 bytes, so only the count of what
// inflates can stop it; otherwise the headers' honest size refuses it unread.
std::string gibibyteSheet(const std::string& head, const std::string& unit, const std::string& tail,
                          bool sharedString = false, bool lying = true) {
  using namespace vp::xlsx_tests;
  auto parts = workbookFrame(1, sharedString);
  if (sharedString)
    parts.push_back(deflatedEntry("xl/sharedStrings.xml", "<sst><si><t>" + std::string(900'000, 'S') + "</t></si></sst>"));
  parts.push_back(repeatedEntry("xl/worksheets/sheet1.xml", kRawSheetHead + head, unit, (1u << 30) / unit.size(),
                                tail + kRawSheetTail));
  if (lying) parts.back().size = 100;
  return rawZip(parts);
}

void refusalBench(benchmark::State& state, const std::string& bytes) {
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peakMbOf([&] {
                      try {
                        vp::decodeXlsx(bytes);
                        state.SkipWithError("read through");
                      } catch (const vp::XlsxLimitError&) {
                      }
                    }));
  }
  state.counters["file_MB"] = bytes.size() / 1048576.0;
  state.counters["peak_MB"] = peak;
}

// One text cell of 1 GiB: refused at the length of one cell.
void BM_XlsxRefuseGibibyteCell(benchmark::State& state) {
  static const std::string bytes = gibibyteSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                                                 std::string(64 * 1024, 'A'), "</t></is></c></row>");
  refusalBench(state, bytes);
}
BENCHMARK(BM_XlsxRefuseGibibyteCell)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string markupUnit() {
  std::string unit;
  while (unit.size() < 64 * 1024) unit += "<x/>";
  return unit;
}

// 1 GiB of elements a row may hold and the reader passes over, under honest headers:
// refused by the sheet's declared size.
void BM_XlsxRefuseGibibyteOfMarkup(benchmark::State& state) {
  static const std::string bytes = gibibyteSheet("<row r=\"1\">", markupUnit(), "</row>", false, false);
  refusalBench(state, bytes);
}
BENCHMARK(BM_XlsxRefuseGibibyteOfMarkup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same under headers that lie: refused when the sheet has inflated past 256 MB, the
// longest way to a refusal (about 45 s, so only with VP_BENCH_FULL).
void BM_XlsxRefuseGibibyteOfMarkupLyingHeaders(benchmark::State& state) {
  static const std::string bytes = gibibyteSheet("<row r=\"1\">", markupUnit(), "</row>");
  refusalBench(state, bytes);
}
[[maybe_unused]] const bool kLyingMarkupRegistered =
    std::getenv("VP_BENCH_FULL") &&
    benchmark::RegisterBenchmark("BM_XlsxRefuseGibibyteOfMarkupLyingHeaders", BM_XlsxRefuseGibibyteOfMarkupLyingHeaders)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

// One shared string of 900,000 characters named by a million cells: refused when the
// cells' copies pass 256 MB.
void BM_XlsxRefuseSharedStringCopies(benchmark::State& state) {
  std::string unit;
  while (unit.size() < 64 * 1024) unit += "<c t=\"s\"><v>0</v></c>";
  static const std::string bytes = gibibyteSheet("<row r=\"1\">", unit, "</row>", true);
  refusalBench(state, bytes);
}
BENCHMARK(BM_XlsxRefuseSharedStringCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the importers ---------------------------------------------------------------

int importRows() { return std::getenv("VP_BENCH_FULL") ? 100'000 : 20'000; }

void BM_AtasReadAndPair(benchmark::State& state) {
  static const std::string bytes = atasWorkbook(100'000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vp::pairExecutionsFifo(vp::AtasXlsxImporter::extractExecutions(vp::decodeXlsx(bytes))));
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_AtasReadAndPair)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CqgReadAndPair(benchmark::State& state) {
  static const std::string bytes = cqgWorkbook(100'000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp::pairExecutionsByPosition(
        vp::CqgDesktopXlsxImporter::extractExecutions(vp::decodeXlsx(bytes), "America/Chicago")));
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_CqgReadAndPair)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AtasImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, atasWorkbook(rows), rows / 2, [](vp::db::AppDatabase& db, const std::string& b) {
    return vp::AtasXlsxImporter(db).run(b, {}, "s", "u");
  });
}
BENCHMARK(BM_AtasImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CqgImport(benchmark::State& state) {
  const int rows = importRows();
  statement_bench::importInto(state, cqgWorkbook(rows), rows / 2, [](vp::db::AppDatabase& db, const std::string& b) {
    return vp::CqgDesktopXlsxImporter(db).run(b, {}, "s", "America/Chicago", "u");
  });
}
BENCHMARK(BM_CqgImport)->Arg(0)->Arg(20'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace xlsx_import_bench
