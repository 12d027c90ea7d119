#pragma once
// The sync panel's rules, free of widgets: the overall state and its label, the comparison
// rows and their colours, the tooltip of a row that differs, the notes and the relative
// times. The panel draws what these give.
#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "services/sync_health.h"
#include "state/providers/sync_provider.h"

namespace vp::sync_accordion {

// In this order.
enum class DotState { synced, syncing, pending, neverSynced, error, offline };

struct DotInputs {
  bool cloudSyncEnabled = false;
  state::SyncStatus status = state::SyncStatus::idle;
  bool online = true;  // no reading yet counts as online
};

// The first rule that holds.
DotState _resolveDot(const DotInputs& inputs, const SyncHealthState& health);
QString _dotLabel(DotState dot, int64_t pendingCount);
// The chip's first part: "Device-only" with cloud sync off, else the state's label.
QString _chipLabel(const DotInputs& inputs, const SyncHealthState& health);

// One row of the comparison table.
struct CompRow {
  QString label;
  int64_t local = 0;
  std::optional<int64_t> cloud;
  int64_t fromBroker = 0;        // Trades only
  int64_t sharedWithMentor = 0;  // Trades only
  bool operator==(const CompRow&) const = default;
};
// "Trades", "Templates", "Setups", "Images", "Stats", "Studies".
std::vector<CompRow> _comparisonRows(const SyncHealthState& health);
// An absent cloud count differs.
bool _anyCountDiffers(const SyncHealthState& health);

enum class RowStatus { none, check, info };
RowStatus _rowStatus(const CompRow& row);
// White when equal, grey when absent, else green with the mentor block or amber.
QColor _cloudCountColor(const CompRow& row, bool mentorSyncBlocked);
QString _cloudCountText(const CompRow& row);

// `journalStaysLocal`: the storage mode sends no journal rows ("general"), so local rows the
// cloud lacks never upload.
QString _desyncTooltip(int64_t local, std::optional<int64_t> cloud, bool mentorSyncBlocked, int64_t fromBroker = 0,
                       int64_t sharedWithMentor = 0, bool journalStaysLocal = false);

// The note under the table, when it shows.
struct PanelNote {
  QString text;
  QColor color;
};
std::optional<PanelNote> _differenceNote(const SyncHealthState& health, bool journalStaysLocal = false);

// Elapsed milliseconds since the moment, each unit truncated.
QString _relativeTime(int64_t elapsedMs);
QColor _relativeTimeColor(int64_t elapsedMs);

struct PanelValue {
  QString text;
  QColor color;
  bool operator==(const PanelValue&) const = default;
};
// "Last sync": the age, or "never"/"unknown" in amber.
PanelValue _lastSyncValue(const SyncHealthState& health, int64_t nowMs);
// "Last pull", shown only when the last pull held its cursor or did not complete.
std::optional<PanelValue> _pullValue(const SyncHealthState& health);
// "Queue": grey at 0, amber to 50, red from 51.
PanelValue _queueValue(int64_t pendingCount);
// "Images pending upload", when shown: amber to 5, red from 6.
bool _showImagesPending(const SyncHealthState& health);
PanelValue _imagesPendingValue(int64_t imagesNotUploaded);
// "NN% used" in the storage state's colour.
PanelValue _storageUsedValue(const SyncHealthState& health);
QString _storageTotalText(const SyncHealthState& health);

namespace palette {
inline const QColor amber{0xFB, 0xBF, 0x24};
inline const QColor lightRed{0xF8, 0x71, 0x71};
inline const QColor agreeGreen{0x3E, 0xCF, 0x8E};
inline const QColor accent{0x4D, 0x9C, 0x76};
inline const QColor grey{0x9E, 0x9E, 0xA3};
inline const QColor white{0xFF, 0xFF, 0xFF};
}  // namespace palette

}  // namespace vp::sync_accordion
