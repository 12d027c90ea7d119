#include "data/database/helpers/trade_rows.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "data/database/copied_row.h"
#include "data/database/helpers/parallel_slices.h"
#include "domain/utils/log.h"

namespace vp::db {

namespace {
// Rows per batch: enough to outweigh handing a batch over, few enough that the other
// cores start early, that the last batch (read after the copying ends) is short, and that
// a batch's trades fit below the size the allocator maps afresh from the system.
constexpr size_t kRowsPerBatch = 128;
// Below this many rows a read runs on the calling thread alone.
constexpr size_t kMinRowsForWorkers = 1024;
// Rows per slice when the read trades are moved into their places.
constexpr size_t kRowsPerSlice = 1024;
}  // namespace

struct TradeRowReader::Batch {
  std::vector<CopiedRow> copies;  // the first `used` hold this batch's rows
  size_t used = 0;
  size_t first = 0;                  // the stored place of the batch's first row
  std::vector<Trade> trades;         // the readable rows, in stored order, unless read into _made
  std::vector<int64_t> created;      // of each row read into _made, its created_at
  std::vector<uint8_t> placed;       // 1 where a row was read into _made
  std::vector<std::string> skipped;  // a log line per unreadable row
};

TradeRowReader::TradeRowReader()
    : _pipeline(std::make_unique<BatchPipeline<Batch>>([this](Batch& b) {
        const bool direct = _expected != 0 && b.first + b.used <= _expected;
        if (direct) {
          std::unique_lock lock(_madeMutex);
          _madeReady.wait(lock, [this] { return _madeDone; });
          b.created.assign(b.used, 0);
          b.placed.assign(b.used, 0);
        } else {
          b.trades.reserve(b.used);
        }
        for (size_t i = 0; i < b.used; ++i) {
          const CopiedRow& copy = b.copies[i];
          try {
            if (direct) {
              Trade& place = _made[_expected - 1 - (b.first + i)];
              place = tradesTable().readRow(copy);
              b.created[i] = place.createdAt;
              b.placed[i] = 1;
            } else {
              b.trades.push_back(tradesTable().readRow(copy));
            }
          } catch (const InvalidDataError& e) {
            b.skipped.push_back("Skipped trade " + copy.columnText(0) + ": " + e.what());
          }
        }
        std::lock_guard lock(_spareMutex);
        _spare.push_back(std::move(b.copies));
      }, kMinRowsForWorkers / kRowsPerBatch)) {}

// The workers end before the batches they read go.
TradeRowReader::~TradeRowReader() {
  _pipeline.reset();
  if (_making.joinable()) _making.join();
}

void TradeRowReader::expect(size_t rows) {
  // Below a batch or two the rows are made faster than a thread is started.
  if (rows < 4 * kRowsPerBatch || _making.joinable() || _expected != 0) return;
  const auto make = [this, rows] {
    std::vector<Trade> made(rows);
    std::lock_guard lock(_madeMutex);
    _made = std::move(made);
    _madeDone = true;
  };
  try {
    _making = std::thread([this, make] {
      make();
      _madeReady.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: made here.
    make();
  }
  _expected = rows;
}

void TradeRowReader::copyAll(Statement& st, int first) {
  const auto& kinds = tradesTable().cellKinds();
  for (bool more = true; more;) {
    Batch& batch = _batches.emplace_back();
    batch.first = _copied;
    {
      std::lock_guard lock(_spareMutex);
      if (!_spare.empty()) {
        batch.copies = std::move(_spare.back());
        _spare.pop_back();
      }
    }
    while (batch.used < kRowsPerBatch && (more = st.step())) {
      if (batch.used == batch.copies.size()) batch.copies.emplace_back();
      batch.copies[batch.used++].copyFrom(st, first, kinds);
    }
    _copied += batch.used;
    if (batch.used == 0) {
      _batches.pop_back();
    } else {
      _pipeline->post(batch);
    }
  }
}

std::vector<Trade> TradeRowReader::finish(bool newestFirst) {
  _pipeline->finish();
  if (_making.joinable()) _making.join();
  for (const Batch& b : _batches)
    for (const auto& line : b.skipped) debugLog("Trades", line);
  // Every row read into the place the count gave it, and the stored order oldest first
  // (equal times, an import's, included): the list is newest first already, equal times
  // with the later stored first.
  bool inPlace = newestFirst && _expected != 0 && _copied == _expected;
  int64_t previous = 0;
  bool anyBefore = false;
  for (const Batch& b : _batches) {
    if (!inPlace) break;
    if (b.placed.size() != b.used) {
      inPlace = false;
      break;
    }
    for (size_t i = 0; i < b.used && inPlace; ++i) {
      inPlace = b.placed[i] && (!anyBefore || b.created[i] >= previous);
      previous = b.created[i];
      anyBefore = true;
    }
  }
  if (inPlace) {
    std::vector<Trade> rows = std::move(_made);
    _batches.clear();
    return rows;
  }
  // Otherwise the readable rows in stored order, wherever they were read to.
  std::vector<std::pair<int64_t, Trade*>> order;
  for (Batch& b : _batches) {
    if (b.placed.size() == b.used && b.used != 0) {
      for (size_t i = 0; i < b.used; ++i)
        if (b.placed[i]) order.emplace_back(b.created[i], &_made[_expected - 1 - (b.first + i)]);
    } else {
      for (Trade& t : b.trades) order.emplace_back(t.createdAt, &t);
    }
  }
  if (newestFirst) {
    // Rows are mostly stored as they were made, oldest first: then the list is the stored
    // order turned round. Else sorted, equal times keeping that turned order.
    std::reverse(order.begin(), order.end());
    const auto newer = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (!std::is_sorted(order.begin(), order.end(), newer)) std::stable_sort(order.begin(), order.end(), newer);
  }
  // Moved into their places and let go of on every core: a trade is large, and was last
  // touched by the thread that read it.
  std::vector<Trade> rows(order.size());
  forEachSlice(order.size(), kRowsPerSlice, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) rows[k] = std::move(*order[k].second);
  });
  forEachSlice(_batches.size(), kRowsPerSlice / kRowsPerBatch, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) std::vector<Trade>().swap(_batches[k].trades);
  });
  _batches.clear();
  std::vector<Trade>().swap(_made);
  return rows;
}

std::vector<Trade> readTradeRowsSkippingUnreadable(Statement& st, int first) {
  // The stored values are copied while the statement steps; parsing the cells, the
  // bulk of a read, runs on the other cores meanwhile, and the rows keep their order.
  TradeRowReader reader;
  reader.copyAll(st, first);
  return reader.finish(/*newestFirst=*/false);
}

}  // namespace vp::db
