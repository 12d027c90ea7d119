#include "presentation/widgets/sync_accordion/sync_accordion_rules.h"

#include <cmath>

namespace vp::sync_accordion {

DotState _resolveDot(const DotInputs& in, const SyncHealthState& h) {
  if (!in.cloudSyncEnabled) return DotState::offline;
  if (in.status == state::SyncStatus::syncing) return DotState::syncing;
  if (in.status == state::SyncStatus::error) return DotState::error;
  if (!in.online) return DotState::offline;
  if (h.pendingCount > 0) return DotState::pending;
  // An edit the server refused for good never reaches the cloud: not "All synced".
  if (h.refusedEntries > 0) return DotState::error;
  // All is in step only once a pull of this run went through: until then the cloud may
  // hold changes this device has not seen.
  if (h.lastPullCompleted == std::optional<bool>(false)) return DotState::error;
  if (!h.lastPullCompleted) return !h.lastSyncAt && !h.cloudTrades ? DotState::neverSynced : DotState::pending;
  if (h.cloudTrades) return _anyCountDiffers(h) ? DotState::pending : DotState::synced;
  if (!h.lastSyncAt) return DotState::neverSynced;
  return DotState::synced;
}

std::optional<PanelValue> _pullValue(const SyncHealthState& h) {
  if (h.cursorHeld)
    return PanelValue{QStringLiteral("held back — the same changes are asked for again"), palette::amber};
  if (h.lastPullCompleted == std::optional<bool>(false))
    return PanelValue{QStringLiteral("did not complete — tried again on the next sync"), palette::amber};
  return std::nullopt;
}

QString _dotLabel(DotState dot, int64_t pendingCount) {
  switch (dot) {
    case DotState::synced: return QStringLiteral("All synced");
    case DotState::syncing: return QStringLiteral("Syncing...");
    case DotState::pending: return QString::number(pendingCount) + QStringLiteral(" pending");
    case DotState::neverSynced: return QStringLiteral("Never synced");
    case DotState::error: return QStringLiteral("Sync error");
    case DotState::offline: return QStringLiteral("Offline");
  }
  return {};
}

QString _chipLabel(const DotInputs& inputs, const SyncHealthState& health) {
  if (!inputs.cloudSyncEnabled) return QStringLiteral("Device-only");
  return _dotLabel(_resolveDot(inputs, health), health.pendingCount);
}

std::vector<CompRow> _comparisonRows(const SyncHealthState& h) {
  return {
      {QStringLiteral("Trades"), h.localTrades, h.cloudTrades, h.localBrokerTrades,
       h.cloudTradesSharedWithMentor.value_or(0)},
      {QStringLiteral("Templates"), h.localTemplates, h.cloudTemplates},
      {QStringLiteral("Setups"), h.localSetups, h.cloudSetups},
      {QStringLiteral("Images"), h.localImages, h.cloudImages},
      {QStringLiteral("Stats"), h.localStats, h.cloudStats},
      {QStringLiteral("Studies"), h.localStudies, h.cloudStudies},
  };
}

bool _anyCountDiffers(const SyncHealthState& h) {
  for (const auto& row : _comparisonRows(h))
    if (!row.cloud || *row.cloud != row.local) return true;
  return false;
}

RowStatus _rowStatus(const CompRow& row) {
  if (!row.cloud) return RowStatus::none;
  return *row.cloud == row.local ? RowStatus::check : RowStatus::info;
}

QColor _cloudCountColor(const CompRow& row, bool mentorSyncBlocked) {
  if (!row.cloud) return palette::grey;
  if (*row.cloud == row.local) return palette::white;
  return mentorSyncBlocked ? palette::accent : palette::amber;
}

QString _cloudCountText(const CompRow& row) {
  return row.cloud ? QString::number(*row.cloud) : QStringLiteral("--");
}

QString _desyncTooltip(int64_t local, std::optional<int64_t> cloud, bool mentorSyncBlocked, int64_t fromBroker,
                       int64_t sharedWithMentor, bool journalStaysLocal) {
  QStringList lines;
  lines << QStringLiteral("Local %1 · Cloud %2").arg(local).arg(cloud ? QString::number(*cloud) : QStringLiteral("--"));
  if (fromBroker > 0) lines << QStringLiteral("%1 from broker").arg(fromBroker);
  if (sharedWithMentor > 0) lines << QStringLiteral("%1 shared with your mentor").arg(sharedWithMentor);
  lines << QString();
  const int64_t c = cloud.value_or(0);
  if (mentorSyncBlocked)
    lines << QStringLiteral("Cloud copies are kept so your mentor can still see them — this difference is expected.");
  else if (c < local && journalStaysLocal)
    lines << QStringLiteral("Your storage mode keeps these on this device; they do not upload.");
  else if (c < local)
    lines << QStringLiteral("Local changes are still uploading; this clears once sync finishes.");
  else if (local < c)
    lines << QStringLiteral("The cloud has newer data — it's being pulled down.");
  else
    lines << QStringLiteral("Local and cloud are reconciling.");
  return lines.join(QLatin1Char('\n'));
}

std::optional<PanelNote> _differenceNote(const SyncHealthState& h, bool journalStaysLocal) {
  if (!h.cloudTrades || !_anyCountDiffers(h) || h.pendingCount != 0) return std::nullopt;
  if (h.mentorSyncBlocked)
    return PanelNote{QStringLiteral("Cloud records are shared with your mentor and can't be removed by sync — this "
                                    "difference is expected."),
                     palette::accent};
  if (h.localBrokerTrades >= 1)
    return PanelNote{QStringLiteral("Some trades are verified broker copies, owned in the cloud and read-only here — "
                                    "that's why counts can differ. Hover the (i) for the breakdown."),
                     palette::amber};
  if (journalStaysLocal)
    return PanelNote{QStringLiteral("Your storage mode syncs only part of your journal; the rest stays on this device "
                                    "— that's why counts can differ. Hover the (i) for details."),
                     palette::amber};
  return PanelNote{QStringLiteral("Local changes upload automatically on the next sync — hover the (i) for details."),
                   palette::amber};
}

QString _relativeTime(int64_t elapsedMs) {
  const int64_t seconds = std::max<int64_t>(0, elapsedMs) / 1000;
  if (seconds < 60) return QStringLiteral("just now");
  const int64_t minutes = seconds / 60;
  if (minutes < 60) return QString::number(minutes) + QStringLiteral("m ago");
  const int64_t hours = minutes / 60;
  if (hours >= 24) return QString::number(hours / 24) + QStringLiteral("d ago");
  return QString::number(hours) + QStringLiteral("h ago");
}

QColor _relativeTimeColor(int64_t elapsedMs) {
  constexpr int64_t hour = 3'600'000;
  if (elapsedMs < hour) return palette::grey;
  if (elapsedMs >= 24 * hour) return palette::lightRed;
  return palette::amber;
}

PanelValue _lastSyncValue(const SyncHealthState& h, int64_t nowMs) {
  if (h.lastSyncAt) {
    const int64_t elapsed = nowMs - *h.lastSyncAt;
    return {_relativeTime(elapsed), _relativeTimeColor(elapsed)};
  }
  const bool never = h.localTrades == 0 && !h.cloudTrades;
  return {never ? QStringLiteral("never") : QStringLiteral("unknown"), palette::amber};
}

PanelValue _queueValue(int64_t pendingCount) {
  const QColor color = pendingCount <= 0 ? palette::grey : pendingCount <= 50 ? palette::amber : palette::lightRed;
  return {QString::number(pendingCount) + QStringLiteral(" pending"), color};
}

bool _showImagesPending(const SyncHealthState& h) {
  return h.imagesNotUploaded > 0 && (!h.cloudImages || *h.cloudImages != h.localImages);
}

PanelValue _imagesPendingValue(int64_t n) {
  return {QString::number(n), n <= 5 ? palette::amber : palette::lightRed};
}

PanelValue _storageUsedValue(const SyncHealthState& h) {
  QColor color = palette::agreeGreen;
  switch (h.storageState()) {
    case StorageState::normal: color = palette::agreeGreen; break;
    case StorageState::warning: color = palette::amber; break;
    case StorageState::critical: color = palette::lightRed; break;
  }
  return {QString::number(h.storageUsagePercent(), 'f', 0) + QStringLiteral("% used"), color};
}

QString _storageTotalText(const SyncHealthState& h) {
  return QString::fromStdString(h.totalStorageFormatted()) + QStringLiteral(" / ") +
         QString::fromStdString(h.storageLimitFormatted());
}

}  // namespace vp::sync_accordion
