/*
 * Matches opposite executions of the same symbol into round trips, in two independent ways that
 * share the quantity filter and the time-ordered pointer list. The FIFO way keeps a queue of open
 * lots per symbol and emits a trade for each match. The position way splits the executions into
 * symbol groups and follows a signed running position, whose return to or passage through zero
 * closes a cycle that buildPositionTrade sums up. The pointers and symbol views refer into the
 * caller's vector, so it must not change during a call; no state outlives one.
 */
#include "services/import/pairing/execution_pairer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vp {

namespace {

constexpr double kEpsilon = 1e-9;
constexpr double kPositionScale = 100'000'000.0;  // positions are kept to 8 decimals

// Both strategies divide by the quantity, so zero, NaN and infinity have to be stopped here.
bool usable(const Execution& e) { return std::isfinite(e.quantity) && e.quantity > 0; }

// Only `side` is folded to lower case, so `word` has to be given in lower case. The match covers
// the whole text: "B" or "buy " is not "buy".
bool sideIs(std::string_view side, std::string_view word) {
  if (side.size() != word.size()) return false;
  for (size_t i = 0; i < side.size(); ++i) {
    char c = side[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The executions by time; equal times keep their input order.
std::vector<const Execution*> inTimeOrder(const std::vector<Execution>& executions) {
  std::vector<const Execution*> order;
  order.reserve(executions.size());
  for (const Execution& e : executions) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const Execution* a, const Execution* b) { return a->time < b->time; });
  return order;
}

// The commission is stored as a magnitude, as in buildPositionTrade's total, so -1.5 and 1.5 count
// alike.
ImportedFill fillOf(const Execution& e) {
  return ImportedFill{e.externalId, e.time, e.side, e.price, std::fabs(e.quantity),
                      std::fabs(e.commission)};
}

// ---- FIFO ----

struct OpenLot {
  bool isLong = true;
  double remaining = 0.0;
  int64_t time = 0;
  double price = 0.0;
  std::optional<std::string> externalId;
  // Fixed when the lot opens, so that each partial close takes its share: 10 units with a
  // commission of 5 give 0.5, and closing 4 of them takes 2.
  double commissionPerUnit = 0.0;
  std::string side;
  bool positionalId = false;
};

std::string directionText(bool isLong) { return isLong ? "Long" : "Short"; }

// ---- position cycles ----

double weightedPrice(const std::vector<Execution>& legs) {
  double amount = 0.0;
  double quantity = 0.0;
  for (const Execution& e : legs) {
    amount += e.price * std::fabs(e.quantity);
    quantity += std::fabs(e.quantity);
  }
  // 2 units at 10 and 1 at 16 give 36 / 3 = 12.
  return quantity > 0 ? amount / quantity : 0.0;
}

// Expects both lists in time order, since the entry and exit times are taken from the front and
// the back.
std::optional<PairedTrade> buildPositionTrade(const std::vector<Execution>& entries,
                                              const std::vector<Execution>& exits,
                                              const std::string& direction) {
  if (entries.empty() || exits.empty()) return std::nullopt;
  PairedTrade t;
  t.symbol = entries.front().symbol;
  t.direction = direction;
  // Entries alone give the size; in a closed cycle the exits add up to the same quantity, within
  // rounding.
  for (const Execution& e : entries) t.quantity += std::fabs(e.quantity);
  t.avgEntryPrice = weightedPrice(entries);
  t.avgExitPrice = weightedPrice(exits);

  // The last of the entries sharing the earliest time, the last of the exits sharing
  // the latest one.
  const Execution* first = &entries.front();
  for (size_t i = 1; i < entries.size(); ++i) {
    if (!(first->time < entries[i].time)) first = &entries[i];
  }
  const Execution* last = &exits.front();
  for (size_t i = 1; i < exits.size(); ++i) {
    if (!(last->time > exits[i].time)) last = &exits[i];
  }
  t.firstEntryPrice = first->price;
  t.lastExitPrice = last->price;

  for (const Execution& e : entries) t.commission += std::fabs(e.commission);
  for (const Execution& e : exits) t.commission += std::fabs(e.commission);
  // Among entries sharing the earliest time this takes the first in file order, while
  // firstEntryPrice comes from the last of them.
  t.entryTime = entries.front().time;
  t.entryExternalId = entries.front().externalId;
  t.exitTime = exits.back().time;
  t.exitExternalId = exits.back().externalId;
  t.positionalIds = entries.front().positionalId || exits.back().positionalId;

  // Entries come before exits, so the fills are not in time order when the position was added to
  // after a partial exit.
  t.fills.reserve(entries.size() + exits.size());
  for (const Execution& e : entries) t.fills.push_back(fillOf(e));
  for (const Execution& e : exits) t.fills.push_back(fillOf(e));
  return t;
}

void processPositionFills(const std::vector<const Execution*>& group, std::vector<PairedTrade>& out) {
  double p = 0.0;
  std::string direction;
  std::vector<Execution> entries;
  std::vector<Execution> exits;

  for (const Execution* ep : group) {
    const Execution& e = *ep;
    if (!usable(e)) continue;
    const bool isBuy = sideIs(e.side, "buy");
    const double s = isBuy ? e.quantity : -e.quantity;
    // Rounding at each step lets the branches compare with zero exactly. Buys of 0.1 and 0.2
    // followed by a sell of 0.3 would otherwise leave about 5.6e-17, and the cycle would never
    // close.
    const double n = std::round((p + s) * kPositionScale) / kPositionScale;

    if (p == 0 && n != 0) {
      direction = n > 0 ? "Long" : "Short";
      entries.assign(1, e);
      exits.clear();
    } else if (p != 0 && n == 0) {
      // Added before the build, which reads the exit time and id from the last exit.
      exits.push_back(e);
      if (auto t = buildPositionTrade(entries, exits, direction)) out.push_back(std::move(*t));
      entries.clear();
      exits.clear();
      direction.clear();
    } else if ((p > 0 && s > 0) || (p < 0 && s < 0)) {
      entries.push_back(e);
    } else if ((p > 0 && n < 0) || (p < 0 && n > 0)) {
      // Through zero: only |p| units close this cycle; the rest, with the rest of the
      // commission, opens the next one. Keeping the execution whole here would close
      // more than was open.
      const double closing = std::fabs(p);
      Execution closePart = e;
      closePart.quantity = closing;
      // Long 3, then a sell of 5 with commission 10: 3 units close with 6 of it, and 2 units open
      // a short with the other 4.
      closePart.commission = e.commission * (closing / e.quantity);
      exits.push_back(std::move(closePart));
      if (auto t = buildPositionTrade(entries, exits, direction)) out.push_back(std::move(*t));

      // Changed only after the closing trade is built, since that trade still needs the old
      // direction.
      direction = n > 0 ? "Long" : "Short";
      Execution openPart = e;
      openPart.side = isBuy ? "Buy" : "Sell";
      openPart.quantity = std::fabs(n);
      // Taken as the remainder, so that the two parts add up to the execution's commission.
      openPart.commission = e.commission - e.commission * (closing / e.quantity);
      // The suffix keeps the opening part's id distinct from that of the closing part, which keeps
      // the original.
      if (e.externalId) openPart.externalId = *e.externalId + "_flip";
      entries.assign(1, std::move(openPart));
      exits.clear();
    } else {
      // Reduces the position, or leaves a flat position flat after rounding (the next
      // opening drops it).
      exits.push_back(e);
    }
    p = n;
  }
}

}  // namespace

std::vector<PairedTrade> pairExecutionsFifo(const std::vector<Execution>& executions) {
  std::vector<PairedTrade> out;
  if (executions.empty()) return out;
  std::unordered_map<std::string, std::deque<OpenLot>> lotsBySymbol;

  for (const Execution* ep : inTimeOrder(executions)) {
    const Execution& e = *ep;
    if (!usable(e)) continue;
    const bool isLong = !sideIs(e.side, "sell");
    const double c = e.commission / e.quantity;
    double r = e.quantity;
    std::deque<OpenLot>& queue = lotsBySymbol[e.symbol];

    // One execution can close several lots: a sell of 4 against long lots of 2 and 3 gives two
    // trades of 2 and leaves 1 in the second lot.
    while (r > kEpsilon && !queue.empty()) {
      OpenLot& lot = queue.front();
      // Checking the front is enough, because a lot is queued only when the queue is empty or
      // already faces the same way.
      if (lot.isLong == isLong) break;  // adds to the position
      const double m = r >= lot.remaining ? lot.remaining : r;

      PairedTrade t;
      t.symbol = e.symbol;
      t.direction = directionText(lot.isLong);
      t.quantity = m;
      t.entryTime = lot.time;
      t.exitTime = e.time;
      t.avgEntryPrice = t.firstEntryPrice = lot.price;
      t.avgExitPrice = t.lastExitPrice = e.price;
      t.commission = lot.commissionPerUnit * m + c * m;
      t.entryExternalId = lot.externalId;
      t.exitExternalId = e.externalId;
      t.positionalIds = lot.positionalId || e.positionalId;
      t.fills = {
          ImportedFill{lot.externalId, lot.time, lot.side, lot.price, m, lot.commissionPerUnit * m},
          ImportedFill{e.externalId, e.time, e.side, e.price, m, c * m},
      };
      out.push_back(std::move(t));

      lot.remaining -= m;
      // The pop destroys what `lot` refers to, so the trade is completed before it and only `m` is
      // used after it.
      if (lot.remaining <= kEpsilon) queue.pop_front();
      r -= m;
    }
    if (r > kEpsilon) {
      // What no opposite lot absorbed opens a new lot; after a close larger than the position,
      // this is where the direction turns.
      queue.push_back(OpenLot{isLong, r, e.time, e.price, e.externalId, c, e.side, e.positionalId});
    }
  }
  return out;
}

std::vector<PairedTrade> pairExecutionsByPosition(const std::vector<Execution>& executions) {
  std::vector<PairedTrade> out;
  if (executions.empty()) return out;

  // Groups in the order of each symbol's first appearance, each in time order.
  std::vector<std::vector<const Execution*>> groups;
  std::unordered_map<std::string_view, size_t> groupOf;
  for (const Execution* e : inTimeOrder(executions)) {
    // The size is read before the new group is added, so it is that group's index; the
    // emplace_back has to follow at once to keep the two in step.
    auto [it, added] = groupOf.try_emplace(e->symbol, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(e);
  }
  for (const auto& group : groups) processPositionFills(group, out);

  // Groups were processed one symbol after another, so their trades need merging by time. Equal
  // entry times keep the order of the groups.
  std::stable_sort(out.begin(), out.end(),
                   [](const PairedTrade& a, const PairedTrade& b) { return a.entryTime < b.entryTime; });
  return out;
}

}  // namespace vp
