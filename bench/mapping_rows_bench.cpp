// The import preview's mapping list: rebuilding its 80 rows over 100 preview rows (the
// samples, distinct values and flags of each column, then the widgets, laid out), and the
// target picker filtering its entries as a query is typed. A rebuild should stay within
// one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "offscreen_app.h"
#include "presentation/screens/import/mapping_row.h"

namespace mapping_rows_bench {
namespace {

namespace rules = vp::mapping_rules;

// The cases that create widgets call this first, because Qt needs a QApplication before any
// QWidget exists.
QApplication& app() { return vp::bench::offscreenApp("mapping_rows_bench"); }

// Handling one event can post others, such as a layout request and then a paint, so the queue is
// turned several times.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  // Deferred deletes posted outside a running event loop are not delivered by processEvents, so
  // they are flushed here for every receiver.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The two lists are held twice: plain for the direct search, shared for the row data. The shared
// ones are copies, so a later change to the plain ones would not reach them.
struct Sheet {
  std::vector<vp::db::TemplateColumn> columns;
  std::vector<vp::db::FieldRegistryData> registry;
  std::shared_ptr<const std::vector<vp::db::TemplateColumn>> sharedColumns;
  std::shared_ptr<const std::vector<vp::db::FieldRegistryData>> sharedRegistry;
  std::vector<vp::ColumnMapping> mappings;
  std::vector<std::vector<std::string>> rows;
};

// 80 file columns of every kind: template text and dropdown columns, booleans, dates to
// split, new columns, skipped ones.
Sheet makeSheet() {
  Sheet s;
  for (int i = 0; i < 40; ++i) {
    vp::db::TemplateColumn c;
    c.id = "col_" + std::to_string(i);
    c.displayName = "Column " + std::to_string(i);
    c.dataType = i % 4 == 0 ? "dropdown" : i % 4 == 1 ? "boolean" : i % 4 == 2 ? "date" : "text";
    if (c.dataType == "dropdown") c.dropdownOptions = vp::Json::array({"Long", "Short", "Flat"});
    // Date columns are 2, 6, 10, 14 and so on: 2 and 10 become entry dates, 6 and 14 exit dates.
    if (c.dataType == "date") c.semanticType = i % 8 == 2 ? "ENTRY_DATE" : "EXIT_DATE";
    s.columns.push_back(c);
  }
  for (int i = 0; i < 140; ++i) {
    vp::db::FieldRegistryData r;
    r.semanticType = i == 7 ? "ENTRY_DATETIME" : i == 9 ? "EXIT_DATETIME" : "FIELD_" + std::to_string(i);
    // The test for 10 comes first, so entry 30, divisible by both 10 and 3, is computed and gets
    // no options.
    r.dataType = i % 10 == 0 ? "computed" : i % 3 == 0 ? "dropdown" : "number";
    r.defaultDisplayName = "Registry field " + std::to_string(i);
    if (r.dataType == "dropdown") r.defaultDropdownOptions = R"(["Win","Loss","BE"])";
    s.registry.push_back(r);
  }
  for (int i = 0; i < 80; ++i) {
    vp::ColumnMapping m;
    m.sourceIndex = i;
    m.sourceHeader = "File header " + std::to_string(i);
    // Of every five file columns, the last is auto-created, the fourth keeps no target, and the
    // first three map to the template.
    if (i % 5 == 4) {
      m.isAutoCreate = true;
      m.targetSemanticType = "FIELD_" + std::to_string(i);
      m.dataType = i % 2 ? "dropdown" : "text";
    } else if (i % 5 != 3) {
      // The 80 file columns wrap around 40 template columns, so a mapped target is used twice:
      // file columns 2 and 42 both point to col_2.
      const auto& c = s.columns[size_t(i % 40)];
      m.targetColumnId = c.id;
      m.targetSemanticType = c.semanticType;
      m.dataType = c.dataType;
    }
    s.mappings.push_back(m);
  }
  static const char* sides[] = {"BUY", "SELL", "Long", "short"};
  for (int r = 0; r < 100; ++r) {
    std::vector<std::string> row;
    for (int i = 0; i < 80; ++i) {
      switch (i % 4) {
        case 0: row.push_back(sides[(r + i) % 4]); break;
        case 1: row.push_back(r % 2 ? "Yes" : "No"); break;
        // The offsets keep day (10 to 27) and minute (10 to 59) at two digits without padding. Row
        // 20 gives 2024-01-12 09:30:00.
        case 2: row.push_back("2024-01-" + std::to_string(10 + r % 18) + " 09:" + std::to_string(10 + r % 50) + ":00"); break;
        default: row.push_back("note " + std::to_string(r % 30)); break;
      }
    }
    s.rows.push_back(std::move(row));
  }
  // Copied only now, when both lists are complete.
  s.sharedColumns = std::make_shared<const std::vector<vp::db::TemplateColumn>>(s.columns);
  s.sharedRegistry = std::make_shared<const std::vector<vp::db::FieldRegistryData>>(s.registry);
  return s;
}

// Samples and distinct values come from the mapping's own file column, while the time check is
// given the whole mapping list, so `m` must belong to `s`.
vp::MappingRowData rowData(const Sheet& s, const vp::ColumnMapping& m) {
  vp::MappingRowData d;
  d.mapping = m;
  d.templateColumns = s.sharedColumns;
  d.registry = s.sharedRegistry;
  d.samples = rules::columnSamples(s.rows, m.sourceIndex);
  d.distinctValues = rules::columnDistinctValues(s.rows, m.sourceIndex, m.dataType);
  d.timeMappedElsewhere = rules::timeMappedElsewhere(m, s.mappings);
  return d;
}

// Prepares the row data without widgets, which separates that share of the cost from the full
// rebuild below.
void BM_RowInputs(benchmark::State& state) {
  const Sheet s = makeSheet();
  for (auto _ : state) {
    for (const auto& m : s.mappings) {
      auto d = rowData(s, m);
      benchmark::DoNotOptimize(d);
    }
  }
}
BENCHMARK(BM_RowInputs)->Unit(benchmark::kMillisecond);

void BM_RebuildRows(benchmark::State& state) {
  app();
  const Sheet s = makeSheet();
  // The rows sit in a scrolling list, as in the preview dialog; a rebuild replaces them.
  QWidget window;
  window.resize(1100, 800);
  auto* column = new QVBoxLayout(&window);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  column->addWidget(scroll);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  // The stretch stays last, since each row is inserted at its own index in front of it.
  rows->addStretch();
  scroll->setWidget(list);
  window.show();
  settle();
  std::vector<vp::MappingRow*> current;
  for (auto _ : state) {
    // Deleting a row also takes it out of the list's layout, so the indexes start from 0 again.
    // The first pass has nothing to delete and only builds.
    for (auto* row : current) delete row;
    current.clear();
    for (size_t i = 0; i < s.mappings.size(); ++i) {
      auto* row = new vp::MappingRow(rowData(s, s.mappings[i]), {}, list);
      rows->insertWidget(int(i), row);
      current.push_back(row);
    }
    // Inside the timed loop, so layout and painting count towards the rebuild.
    settle();
  }
}
BENCHMARK(BM_RebuildRows)->Unit(benchmark::kMillisecond);

void BM_PickerEntries(benchmark::State& state) {
  const Sheet s = makeSheet();
  // One iteration runs all seven queries, from the empty one to "zzz", which occurs in none of the
  // generated names.
  static const char* queries[] = {"", "f", "fi", "fie", "field_1", "registry field 13", "zzz"};
  for (auto _ : state)
    for (const char* q : queries) benchmark::DoNotOptimize(rules::tradePickerEntries(q, s.columns, s.registry));
}
BENCHMARK(BM_PickerEntries)->Unit(benchmark::kMicrosecond);

void BM_TypeInPicker(benchmark::State& state) {
  app();
  const Sheet s = makeSheet();
  QWidget window;
  window.resize(1100, 800);
  auto* column = new QVBoxLayout(&window);
  auto* row = new vp::MappingRow(rowData(s, s.mappings[1]), {});
  column->addWidget(row);
  column->addStretch();
  window.show();
  settle();
  auto* box = row->targetBox();
  // The press reports the left button as held, the release below reports none, as Qt does for a
  // real click.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(box, &press);
  QApplication::sendEvent(box, &release);
  settle();
  // Without an open picker there is no search field to type into, so the case ends before using
  // the pointer.
  if (!row->picker()) {
    state.SkipWithError("the picker did not open");
    return;
  }
  QLineEdit* field = row->picker()->searchField();
  const QString typed = QStringLiteral("field 1");
  for (auto _ : state) {
    for (QChar c : typed) {
      // The line edit inserts the event's text, so the key code can stay 0.
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &key);
    }
    // Seven characters typed and seven backspaces leave the field empty, so every iteration starts
    // from the same state.
    for (int i = 0; i < typed.size(); ++i) {
      QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(field, &back);
    }
    settle();
  }
}
BENCHMARK(BM_TypeInPicker)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mapping_rows_bench
