// The research store at journal size:
// - filling an "All time" study from 50,000 statistics rows, against the same 50,000
//   entries inserted by one raw prepared statement in one transaction (target: within 2x);
// - the answer counts and the entry list of a study of 2,000 entries with 40 answers each
//   (targets: under 30 ms and under 15 ms);
// - the entry watch's re-run after one entry update, in a file of 100 such studies
//   (target: under 15 ms; it rests on the entries-by-study index).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "research_trades_journal.h"
#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "domain/utils/json.h"

namespace research_store_bench {
namespace {

using namespace vp::db;

// Times fills, reads and a watch of research entries over two databases, each built in a temporary
// folder the first time a case asks for it. The two fill cases share the database behind journal()
// and each empties the study before it leaves, so neither finds the other's rows. The other three
// share the one behind studies(); the only one that writes changes an answer, never the number of
// entries or the set of keys. Each case can therefore run alone or in a different order. Each pass
// checks its result and a failed check ends the loop.
constexpr int kTrades = 50000;
constexpr int kEntries = 2000;
constexpr int kAnswers = 40;
constexpr int kStudies = 100;

// The 15-digit base keeps the ids equally long: 11 letters and digits plus 15 digits make 26
// characters for each column.
std::string columnId(int i) { return "01HZXCOLUMN" + std::to_string(100000000000000 + i); }

// Answers of the kinds a study holds: options, numbers, flags and multi-select lists.
vp::Json answers(int entry) {
  vp::Json data = vp::Json::object();
  for (int c = 0; c < kAnswers; ++c) {
    // v stays within 0 to 4 and depends on entry and column, so answers repeat across entries and
    // can be counted. Entry 1 gets v = 2 in column 0, "Option 2", and v = 3 in column 2, which
    // stores false.
    const int v = (entry * 7 + c * 3) % 5;
    switch (c % 4) {
      case 0: data[columnId(c)] = "Option " + std::to_string(v); break;
      case 1: data[columnId(c)] = v * 1.5; break;
      case 2: data[columnId(c)] = v % 2 == 0; break;
      default: data[columnId(c)] = vp::Json::array({"Tag " + std::to_string(v), "Tag " + std::to_string(v + 1)});
    }
  }
  return data;
}

std::string templateSql() { return vp::bench::researchTemplateSql(); }

std::string newStudy(ResearchDao& dao, const std::string& name) {
  NewStudy s;
  s.userId = "u1";
  s.name = name;
  s.templateId = "tpl";
  s.source = "trades";
  return dao.createStudy(s);
}

// 50,000 trades with statistics rows, one study to fill.
struct Journal {
  // Declared before db, so it is built first and destroyed last; the database's folder callback
  // reads it through this.
  vp::bench::TempFolder folder{"research_fill_bench"};
  std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>([this] { return folder.path(); });
  std::string study;

  Journal() {
    vp::bench::writeResearchTrades(db->connection(), kTrades);
    study = newStudy(db->researchDao(), "Fill");
  }
};

// The static is built on the first call, so a run that filters out both fill cases never writes
// the 50,000 trades.
Journal& journal() {
  static Journal j;
  return j;
}

void clearEntries(Connection& c, const std::string& study) {
  c.run("DELETE FROM research_entries WHERE study_id = ?", study);
}

void BM_PopulateAllTime(benchmark::State& state) {
  Journal& j = journal();
  const vp::Json filter = {{"period", "All time"}};
  for (auto _ : state) {
    const size_t written = j.db->researchDao().populateFromTrades(filter, j.study, "u1");
    // The delete is kept out of the measured time. It has to happen on each pass, so that the next
    // fill starts from an empty study.
    state.PauseTiming();
    clearEntries(j.db->connection(), j.study);
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, written == kTrades, "not every trade became an entry")) break;
  }
}
BENCHMARK(BM_PopulateAllTime)->Unit(benchmark::kMillisecond);

// The same rows, made before the timed part, through one raw statement on its own connection.
void BM_PopulateRawInsert(benchmark::State& state) {
  Journal& j = journal();
  const vp::Json filter = {{"period", "All time"}};
  // The DAO makes the rows once, so the raw statement later writes the same ids, values and
  // answers as the fill it is compared with.
  j.db->researchDao().populateFromTrades(filter, j.study, "u1");
  const auto rows = j.db->researchDao().getEntriesForStudy(j.study);
  // The loop inserts these same ids again, so the originals have to go first.
  clearEntries(j.db->connection(), j.study);
  std::vector<std::string> data;
  // The JSON text is made here, outside the timed loop; data[i] belongs to rows[i].
  for (const auto& r : rows) data.push_back(vp::toCompactJson(r.data));
  // Returns before the raw connection is opened, so there is nothing to close on this path.
  if (!vp::bench::haveItems(state, "rows", static_cast<double>(rows.size()))) return;
  sqlite3* raw = nullptr;
  sqlite3_open_v2(j.db->filePath().string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_busy_timeout(raw, 5000);
  // These settings belong to the connection, so a newly opened one needs its own. A negative
  // cache_size counts KiB: 65,536 KiB is 64 MiB.
  sqlite3_exec(raw, "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536; PRAGMA temp_store = MEMORY", nullptr,
               nullptr, nullptr);
  auto text = [](sqlite3_stmt* st, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so v need not outlive the call.
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  };
  for (auto _ : state) {
    bool failed = false;
    // IMMEDIATE takes the write lock at the start, not at the first insert. All rows then share
    // one commit.
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT INTO research_entries (id, study_id, user_id, trade_id, entry_date, ticker, session, "
                       "data, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      text(st, 1, r.id);
      text(st, 2, r.studyId);
      text(st, 3, r.userId);
      // The trade id, entry date, ticker, session and sort order are dereferenced unchecked, so
      // each row read above must have them set.
      text(st, 4, *r.tradeId);
      sqlite3_bind_int64(st, 5, *r.entryDate);
      text(st, 6, *r.ticker);
      text(st, 7, *r.session);
      text(st, 8, data[i]);
      sqlite3_bind_int64(st, 9, *r.sortOrder);
      sqlite3_bind_int64(st, 10, r.createdAt);
      sqlite3_bind_int64(st, 11, r.updatedAt);
      // A failed row is only remembered; the loop goes on, and the pass is judged after the
      // commit. The reset below makes the statement ready for the next bindings.
      if (sqlite3_step(st) != SQLITE_DONE) failed = true;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_exec(raw, "DELETE FROM research_entries", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    if (!vp::bench::requireDone(state, !failed, "an insert failed")) break;
  }
  sqlite3_close(raw);
}
BENCHMARK(BM_PopulateRawInsert)->Unit(benchmark::kMillisecond);

// 100 studies of 2,000 entries; the first holds 40 answers an entry, the rest one.
struct Studies {
  vp::bench::TempFolder folder{"research_studies_bench"};
  std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>([this] { return folder.path(); });
  std::string study;
  std::string someEntry;

  Studies() {
    Connection& c = db->connection();
    c.execute(templateSql());
    ResearchDao& dao = db->researchDao();
    // One transaction covers the 2,000 measured entries and the 99 * 2,000 = 198,000 others, which
    // saves a commit for each row.
    c.transaction([&] {
      study = newStudy(dao, "Measured");
      // someEntry is overwritten on each turn and ends as the id of the last entry, the one the
      // watch case updates.
      for (int i = 0; i < kEntries; ++i) someEntry = dao.createEntry(answers(i), study, "u1", int64_t{1700000000} + i);
      for (int s = 1; s < kStudies; ++s) {
        const std::string other = newStudy(dao, "Other " + std::to_string(s));
        for (int i = 0; i < kEntries; ++i) {
          // Plain SQL with a one-key answer keeps the filler rows cheap. The study id in front of
          // the number keeps entry ids apart between studies.
          c.run("INSERT INTO research_entries (id, study_id, user_id, data, sort_order, created_at, updated_at) "
                "VALUES (?, ?, 'u1', '{\"q\":\"x\"}', ?, 0, 0)",
                other + "-" + std::to_string(i), other, int64_t{i});
        }
      }
    });
  }
};

Studies& studies() {
  static Studies s;
  return s;
}

void BM_StudyStatistics(benchmark::State& state) {
  Studies& s = studies();
  for (auto _ : state) {
    const auto stats = s.db->researchDao().getStudyStatistics(s.study);
    // All 2,000 entries answer the same 40 columns, so the statistics must hold exactly 40 keys.
    if (!vp::bench::requireDone(state, stats.keys.size() == kAnswers, "keys missing")) break;
  }
}
BENCHMARK(BM_StudyStatistics)->Unit(benchmark::kMillisecond);

void BM_EntriesForStudy(benchmark::State& state) {
  Studies& s = studies();
  for (auto _ : state) {
    const auto entries = s.db->researchDao().getEntriesForStudy(s.study);
    if (!vp::bench::requireDone(state, entries.size() == kEntries, "entries missing")) break;
  }
}
BENCHMARK(BM_EntriesForStudy)->Unit(benchmark::kMillisecond);

// One entry's answer changes; the timed part is the write and the watch's re-read.
void BM_WatchEntriesAfterUpdate(benchmark::State& state) {
  Studies& s = studies();
  ResearchDao& dao = s.db->researchDao();
  size_t delivered = 0;
  auto watch = dao.watchEntries(s.study, [&](const std::vector<ResearchEntry>& rows) { delivered = rows.size(); });
  vp::Json data = answers(0);
  int n = 0;
  for (auto _ : state) {
    // Cleared before the write and compared right after it with no event loop turned between, so
    // the check passes only if the callback runs inside updateEntry.
    delivered = 0;
    // The counter moves on before the modulo: the stored option runs 1, 2, 3, 4, 0 and so on, so
    // two passes in a row never write the same answer.
    data[columnId(0)] = "Option " + std::to_string(++n % 5);
    EntryChanges change;
    change.data = data;
    dao.updateEntry(s.someEntry, change);
    if (!vp::bench::requireDone(state, delivered == kEntries, "the watch did not re-run")) break;
  }
  // Stopped while delivered, which the callback writes by reference, is still in scope.
  watch->stop();
}
BENCHMARK(BM_WatchEntriesAfterUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace research_store_bench
