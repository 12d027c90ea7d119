#pragma once
// The numbered upgrade steps of older database files and the helpers they share. Every
// step can run again on its own earlier result (an upgrade cut short resumes from the
// stored version at the next open), so additions and renames are guarded and the few
// steps that would undo later steps' work look for those steps' marks first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::db {

class Connection;

namespace upgrade {

struct StepContext {
  Connection& db;
  int from;                      // the stored version this upgrade started at
  int64_t now = 0;               // Unix seconds, taken when the step starts
  bool fullRebuild = false;      // a step asked for a statistics rebuild of every live trade
  bool binanceRebuild = false;   // step 59 asked for its Binance futures trades
};

struct UpgradeStep {
  int version;
  void (*run)(StepContext&);
  // Steps that switch foreign keys off cannot run inside a transaction.
  bool inTransaction = true;
};

// Every step, in execution order (33 after 37, 63 after 68, 90 after 92).
const std::vector<UpgradeStep>& upgradeSteps();
const std::vector<UpgradeStep>& earlyUpgradeSteps();  // 2 to 62
const std::vector<UpgradeStep>& lateUpgradeSteps();   // 66 to 118 and 63

// Called after each completed step with its version; a throw stops the upgrade there.
void setStepObserverForTesting(std::function<void(int version)> observer);
const std::function<void(int)>& stepObserver();

// Adds the column when missing; true when it was added now.
bool addColumnIfMissing(Connection& db, const std::string& table, const std::string& column,
                        const std::string& definition);
// Renames when the old column exists and the new one does not.
void renameColumnIfPresent(Connection& db, const std::string& table, const std::string& from,
                           const std::string& to);
// "DELETE FROM field_registry" and the 77 seed rows.
void reseedRegistry(Connection& db);
// INSERT OR IGNORE of one registry row.
void registryInsert(Connection& db, const std::string& type, const std::string& dataType,
                    int requiredForStats, int recommended, const std::string& name,
                    const std::string& category,
                    const std::optional<std::string>& options = std::nullopt);
// One outbox row for a template column (namespace "broker", user of the column's template).
void enqueueColumnChange(Connection& db, const std::string& columnId,
                         const std::string& operation, int64_t now);
// The first column of every row.
std::vector<std::string> queryTexts(Connection& db, const std::string& sql);
std::vector<std::string> queryTexts(Connection& db, const std::string& sql,
                                    const std::string& bind);
// Rewrites the exact member text "<column id>":"<from>" of every live trade's data to
// "<column id>":"<to>"; a changed trade gets updated_at = now.
void rewriteLiveCells(StepContext& c, const std::vector<std::string>& columnIds,
                      const std::vector<std::pair<std::string, std::string>>& pairs);
// JSON array text of the given strings.
std::string jsonArrayText(const std::vector<std::string>& values);

// The statistics row of one trade rebuilt on the upgrading connection (the database
// object is not usable until its open has finished).
void rebuildTradeStats(Connection& db, const std::string& tradeId);
void rebuildAllLiveTradeStats(Connection& db);
void rebuildBinanceFuturesTradeStats(Connection& db);

}  // namespace upgrade
}  // namespace vp::db
