#pragma once
// The settings page's sync section. With cloud sync on it is "Sync Status": local against
// cloud counts of six tables, the age of the last sync, the outbox, screenshots still to
// upload, sizes and the share of cloud storage used, with the sync log and the clearing of a
// stuck outbox. With cloud sync off it is "Local Library": the local counts and sizes. It only
// reads state; a timer advances the relative times once a minute.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace vp {

class SyncAccordionHeader;

class SyncAccordion : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the section.
  explicit SyncAccordion(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~SyncAccordion() override;

  QString title() const;
  // The chip as shown: the state's label, and "· " with the age when the last sync is known.
  QString chipText() const;
  bool isExpanded() const { return _expanded; }
  void toggle();
  double chevronTurns() const { return _turns; }
  QWidget* header() const;
  QWidget* body() const { return _body; }
  // Wall clock in Unix milliseconds (tests fix it).
  void setNowForTesting(std::function<int64_t()> nowMs);
  // Every build, from the watched inputs.
  void rebuild();

  // The actions of the cloud body: a full sync at once, the log, the outbox clearing.
  void _syncNow();
  void _showSyncLog();
  void _confirmClearQueue();

 private:
  friend class SyncAccordionHeader;
  void _fillBody();
  int64_t _now() const;

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subs;
  std::function<int64_t()> _nowMs;
  SyncAccordionHeader* _header;
  QWidget* _clip;
  QWidget* _body = nullptr;
  QVBoxLayout* _clipLayout;
  QTimer* _tick;
  bool _expanded = false;
  double _turns = 0;
  QVariantAnimation* _turn;
  QVariantAnimation* _open;
};

// The sync log viewer: "Sync Log" with a copy button, the text (its tail when it is long)
// selectable in a 500 × 400 scrolling area, and "Close". `onCopy` gets the whole text.
QWidget* showSyncLogDialog(QWidget* context, const QString& log, std::function<void()> onCopy);
// "Clear stuck queue?"; `onResult` gets true only for "Clear queue".
QWidget* showClearQueueDialog(QWidget* context, std::function<void(bool)> onResult);
// The tail of a long log that the viewer shows: at most `maxChars`, from a line start.
QString syncLogViewerText(const QString& log, int maxChars = 200'000);

}  // namespace vp
