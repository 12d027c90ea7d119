/*
 * Lets a test drive a broker's import handler and then look at what the handler asked of its
 * importer. The fixture overrides the importer factory in the state container, the factory makes
 * an importer for each request, and all of them write to one list of calls guarded by a mutex. A
 * test sets the factory's answers, calls start, waits for the end or for a widget, and then reads
 * the calls, dialogs, logs or database.
 */
#pragma once
// Stand-ins for the statement importers of the broker file imports, and a fixture with a
// real database, a window and helpers to run a handler to its end.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "../kit_test_support.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "presentation/screens/import/broker_file_import_handlers.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_duplicates_dialog.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {

// One recorded call. The zone, plans, sheet and user are filled in for "run"; for the other three
// they keep their defaults.
struct FakeCall {
  BrokerImporterKind kind = BrokerImporterKind::silexx;
  std::string what;  // "validate", "summary", "account", "run"
  std::string content;
  std::optional<std::string> zone;
  std::optional<TradovatePlan> tradovatePlan;
  std::optional<NinjaTraderPlan> ninjaTraderPlan;
  std::string sheetId;
  std::string userId;
};

// Records every call from any thread; answers as configured.
class FakeImporterFactory : public BrokerImporterFactory {
 public:
  // A kind in the set gets true from validate, so with the set left empty every file is refused.
  // These answers are read without the mutex: set them before the handler starts.
  std::set<BrokerImporterKind> valid;
  std::set<BrokerImporterKind> summary;
  std::optional<std::string> account;
  // Runs on the importer's thread after the progress reports. What it returns becomes the result
  // of the run, and what it throws leaves the run; when unset, the result is a default
  // ImportResult.
  std::function<ImportResult(const BrokerImporterRun&)> onRun;

  // Returns a copy made under the lock, so runs and asked can walk it while an import is still
  // recording. The mutex is not recursive: do not call this while holding it.
  std::vector<FakeCall> calls() {
    std::lock_guard lock(_mutex);
    return _calls;
  }
  std::vector<FakeCall> runs() {
    std::vector<FakeCall> out;
    for (auto& c : calls())
      if (c.what == "run") out.push_back(c);
    return out;
  }
  bool asked(BrokerImporterKind kind, const std::string& what) {
    for (auto& c : calls())
      if (c.kind == kind && c.what == what) return true;
    return false;
  }
  void record(FakeCall call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(std::move(call));
  }

  // Defined below FakeImporter, because make_unique needs the complete class.
  std::unique_ptr<BrokerImporter> make(BrokerImporterKind kind, db::AppDatabase&) override;

 private:
  std::mutex _mutex;
  std::vector<FakeCall> _calls;
};

class FakeImporter : public BrokerImporter {
 public:
  FakeImporter(FakeImporterFactory& f, BrokerImporterKind kind) : _f(f), _kind(kind) {}
  bool validate(std::string_view content) override {
    _f.record(call("validate", content));
    return _f.valid.count(_kind) > 0;
  }
  bool isSummaryRejectLayout(std::string_view content) override {
    _f.record(call("summary", content));
    return _f.summary.count(_kind) > 0;
  }
  std::optional<std::string> extractAccountId(std::string_view content) override {
    _f.record(call("account", content));
    return _f.account;
  }
  ImportResult run(const BrokerImporterRun& r) override {
    FakeCall c = call("run", r.content);
    c.zone = r.zone;
    c.tradovatePlan = r.tradovatePlan;
    c.ninjaTraderPlan = r.ninjaTraderPlan;
    c.sheetId = r.sheetId;
    c.userId = r.userId;
    // Recorded before any progress or onRun, so a run that throws still shows up in runs().
    _f.record(std::move(c));
    if (r.onProgress) {
      // The first report has a total of 0, then come 1, 2 and 3 of 3 with an empty label, so a
      // handler meets both a zero total and a missing text.
      r.onProgress(0, 0, "Parsing…");
      for (int i = 1; i <= 3; ++i) r.onProgress(i, 3, "");
    }
    if (_f.onRun) return _f.onRun(r);
    return {};
  }

 private:
  FakeCall call(const char* what, std::string_view content) const {
    FakeCall c;
    c.kind = _kind;
    c.what = what;
    // Copied, since the record has to outlive the view the handler passed in.
    c.content = std::string(content);
    return c;
  }
  // A plain reference: the factory must outlive the importers it makes. The fixture's shared
  // pointer holds it meanwhile.
  FakeImporterFactory& _f;
  BrokerImporterKind _kind;
};

inline std::unique_ptr<BrokerImporter> FakeImporterFactory::make(BrokerImporterKind kind, db::AppDatabase&) {
  return std::make_unique<FakeImporter>(*this, kind);
}

class BrokerImportFixture : public StateDbTest {
 protected:
  // useFakeImporters is read here, so a derived fixture has to change it before this runs. The
  // override is cast to the base pointer because that is the type the provider holds. The log sink
  // takes a lock, as lines may arrive from worker threads.
  void SetUp() override {
    StateDbTest::SetUp();
    fake = std::make_shared<FakeImporterFactory>();
    if (useFakeImporters)
      extraOverrides.push_back(state::brokerImporterFactoryProvider.overrideWithValue(
        std::shared_ptr<BrokerImporterFactory>(fake)));
    window = std::make_unique<QWidget>();
    window->resize(760, 640);
    window->setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    setDebugLogSinkForTesting([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it is removed first; then dialogs and window go while the
    // state they were built on still exists.
    setDebugLogSinkForTesting({});
    clearDialogs();
    window.reset();
    test::settle();
    StateDbTest::TearDown();
  }

  void clearDialogs() {
    if (!window) return;
    for (auto* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
  }

  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = root / name;
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // path is returned. Binary mode keeps line endings exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Starts the broker's handler; `waitDone` waits for its end.
  void start(const std::string& key, const std::string& path, const std::string& sheetId = "s1") {
    // Reset for each start, or waitDone would return at once on the end of an earlier import. If
    // no handler exists for the key it stays false and waitDone times out.
    done = false;
    auto handler = brokerFileImportHandlerFor(key);
    ASSERT_TRUE(handler) << key;
    handler(window.get(), c(), path, sheetId, [this] { done = true; });
  }
  bool waitDone(int ms = 10000) { return QTest::qWaitFor([this] { return done; }, ms); }
  // Waits for a widget of the type to show in the window.
  template <class W>
  W* waitFor(int ms = 10000) {
    // Stays null when the time runs out, so callers have to check before using the widget.
    W* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = window->findChild<W*>()) != nullptr; }, ms);
    return found;
  }

  // An empty string means that no error message is on screen.
  QString errorMessage() {
    auto* l = window->findChild<QLabel*>(QStringLiteral("vpErrorMessage"));
    return l ? l->text() : QString();
  }
  QList<QPair<QString, qlonglong>> resultRows() {
    QList<QPair<QString, qlonglong>> out;
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("vpResultRow")))
      out << qMakePair(row->property("rowLabel").toString(), row->property("rowValue").toLongLong());
    return out;
  }
  QString resultTotal() {
    auto* l = window->findChild<QLabel*>(QStringLiteral("vpResultTotal"));
    return l ? l->text() : QString();
  }
  // The title of the open alert (the first bold heading label).
  bool hasText(const QString& text) {
    for (auto* l : window->findChildren<QLabel*>())
      if (l->text() == text) return true;
    return false;
  }
  std::vector<std::string> logs() {
    std::lock_guard lock(logMutex);
    return logLines;
  }
  // Bound to sheet s1, the default sheet of start; an import into another sheet is out of reach of
  // this pair.
  void setImportSettings(const std::optional<std::string>& json) {
    conn().run("UPDATE sheets SET import_settings = ? WHERE id = 's1'", json);
  }
  std::optional<std::string> importSettings() {
    return conn().queryText("SELECT import_settings FROM sheets WHERE id = 's1'");
  }

  bool useFakeImporters = true;  // false: the real importers
  std::shared_ptr<FakeImporterFactory> fake;
  std::unique_ptr<QWidget> window;
  // Not guarded by a lock: it is written by the handler's end callback and read by the waiting
  // test, which must share a thread.
  bool done = false;
  std::mutex logMutex;
  std::vector<std::string> logLines;
};

}  // namespace vp::state_tests
