#pragma once
// A sheet's statistics rows (of one trade context when given) as a stream that follows a
// commit by reading again only the trades it wrote, and puts their rows in place in the
// list it holds (a row that joins, or whose entry date moves, where the read's order puts
// it). A commit it cannot follow so (a DELETE the change log cannot name, many trades at
// once) reads the whole list again, as the first read does
// (on a worker when the first read was, or once the sheet has grown large, the held rows
// kept meanwhile); when the new list
// differs from the held one in a few trades only, that is passed on as a change of those.
//
// Rows come newest entry date first (equal dates by trade id), as the statistics DAO
// reads them. Commits on other threads are read there and applied on the thread that made
// the stream, in commit order, so the rows always end as stored: the last of several quick edits wins and none is lost.
// A commit that fails (rolls back) changes nothing, so neither does the list.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/trade_stats.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_selection.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

using TradeStatsRows = std::vector<db::TradeStatsDataData>;

// A domain list made on a worker with the filter it was made under.
struct PreparedDomain {
  TextSet hidden;
  std::optional<std::string> currency;
  std::shared_ptr<std::vector<TradeStats>> list;
};

class TradeStatsStream : public StreamNotifier<TradeStatsRows> {
 public:
  // Starts following at once. With `readOnWorker` the first read runs on a worker once
  // the event loop turns, and the stream stays loading until it is in.
  static std::shared_ptr<TradeStatsStream> follow(std::shared_ptr<db::AppDatabase> db, std::string sheetId,
                                                  std::optional<std::string> context, bool readOnWorker);
  ~TradeStatsStream() override;

  // Unique in the run: a stream made where another one was freed is not taken for it.
  uint64_t id() const { return _id; }
  // A whole list is being read on a worker (the first, or one read again).
  bool readingWhole() const;
  // Rows read for a commit wait to be applied (a turn of the event loop after the commit):
  // what is made from the rows now is made again shortly.
  bool updatesQueued() const;
  // Moves on with every emission, whole or in place.
  uint64_t revision() const { return _revision; }
  // Whole lists taken since it started, the first included.
  uint64_t wholeReads() const { return _wholeReads; }
  // The trades whose rows were replaced or dropped in place since `revision` (sorted,
  // unique; empty when nothing changed); nullopt when the whole list was replaced since,
  // or the record of changes no longer reaches back: then take the whole list.
  std::optional<std::vector<std::string>> changedSince(uint64_t revision) const;

  // The domain list's filter (hidden trades, the one currency): a whole list read on a
  // worker from now on is made into the domain list there too, with that filter, so that
  // the application's thread need not sort and convert every row once it is in.
  void setDomainFilter(const TextSet& hidden, const std::optional<std::string>& currency);
  // The domain list made with the whole list of `revision` under that very filter (once:
  // the caller owns it then), or null.
  std::shared_ptr<std::vector<TradeStats>> takeDomainList(uint64_t revision, const TextSet& hidden,
                                                          const std::optional<std::string>& currency);
  // Domain lists taken so since it started.
  uint64_t domainListsTaken() const { return _domainListsTaken; }

  struct Follow;  // what the watch's runs share with the stream
  struct Update;

 private:
  void _apply(Update update);
  void _applyUpdate(Update update);
  // Puts the changed rows in place: replaced, dropped, joined or moved.
  bool _applyInPlace(const std::vector<std::string>& tradeIds, TradeStatsRows& rows);
  void _replaceAll(TradeStatsRows rows, std::shared_ptr<const PreparedDomain> prepared = nullptr);
  // Reads everything again: on a worker when the stream reads its first list there, with
  // the held rows kept meanwhile and the commits in between read once it is in.
  void _readAllAgain();
  void _readAllNow();
  // On the owner's thread: a worker's whole read (none when it failed: read again here)
  // becomes the stream's rows.
  static void _takeWholeRead(const std::shared_ptr<Follow>& f, const std::weak_ptr<TradeStatsStream>& weak,
                             std::optional<TradeStatsRows>& rows, uint64_t sequence,
                             std::shared_ptr<const PreparedDomain> prepared = nullptr);

  std::function<void()> _run;  // reads what the latest commits wrote
  std::weak_ptr<TradeStatsStream> _self;

  static uint64_t _nextId();
  const uint64_t _id = _nextId();
  std::shared_ptr<Follow> _follow;
  uint64_t _revision = 0;
  uint64_t _wholeAt = 0;  // the revision of the last whole replacement
  uint64_t _wholeReads = 0;
  struct Change {
    uint64_t revision;
    std::vector<std::string> tradeIds;
  };
  std::deque<Change> _changes;  // the latest in-place emissions, oldest first
  // The held rows' trade ids hashed, in the rows' order: finding a commit's trades reads
  // these 8 bytes a row instead of each row's id (a cache miss each). Made by the first
  // change in place after a whole list, then kept in step with the rows; empty meanwhile.
  std::vector<uint64_t> _heldIdHashes;
  std::shared_ptr<const PreparedDomain> _prepared;  // made with the whole list of _preparedAt
  uint64_t _preparedAt = 0;
  uint64_t _domainListsTaken = 0;
};

}  // namespace vp::state
