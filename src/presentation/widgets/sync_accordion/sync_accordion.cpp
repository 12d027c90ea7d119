#include "presentation/widgets/sync_accordion/sync_accordion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "presentation/widgets/sync_accordion/sync_accordion_rules.h"
#include "services/platform/clipboard.h"
#include "services/platform/worker_pool.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_health_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {

using namespace sync_accordion;

namespace {

QFont syncPanelFont(int px, QFont::Weight weight = QFont::Normal, bool tabular = false) {
  QFont f = QFont();
  f.setPixelSize(px);
  f.setWeight(weight);
  return tabular ? tabularFont(f) : f;
}

QLabel* syncPanelLabel(const QString& text, int px, const QColor& color, QWidget* parent,
                       QFont::Weight weight = QFont::Normal, bool tabular = false) {
  auto* label = new QLabel(text, parent);
  label->setFont(syncPanelFont(px, weight, tabular));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// A material glyph in a fixed square.
class SyncPanelIcon : public QWidget {
 public:
  SyncPanelIcon(QString name, QColor color, int size, QWidget* parent)
      : QWidget(parent), _name(std::move(name)), _color(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, _name, QRectF(rect()), _color);
  }

 private:
  QString _name;
  QColor _color;
};

// The kit's check mark in the agreement green.
class SyncPanelCheck : public QWidget {
 public:
  explicit SyncPanelCheck(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, Glyph::check, QRectF(rect()), palette::agreeGreen);
  }
};

// An icon, a grey label and the value at the right edge.
QWidget* syncPanelMetaRow(const QString& icon, const QString& label, const QString& value, const QColor& valueColor,
                          QWidget* parent, const QString& objectName) {
  auto* row = new QWidget(parent);
  row->setObjectName(objectName);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 3, 0, 3);
  h->setSpacing(8);
  h->addWidget(new SyncPanelIcon(icon, palette::grey, 14, row));
  h->addWidget(syncPanelLabel(label, 12, palette::grey, row));
  h->addStretch(1);
  auto* v = syncPanelLabel(value, 12, valueColor, row, QFont::Normal, true);
  v->setObjectName(objectName + QStringLiteral("Value"));
  h->addWidget(v);
  return row;
}

QWidget* syncPanelNote(const QString& text, const QColor& color, QWidget* parent, const QString& objectName,
                       bool boxed) {
  auto* box = new QWidget(parent);
  box->setObjectName(objectName);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(boxed ? 10 : 0, boxed ? 8 : 4, boxed ? 10 : 0, boxed ? 8 : 4);
  h->setSpacing(8);
  auto* icon = new SyncPanelIcon(QStringLiteral("info_outlined"), color, 14, box);
  h->addWidget(icon, 0, Qt::AlignTop);
  QFont f = syncPanelFont(11);
  f.setItalic(true);
  auto* label = new QLabel(text, box);
  label->setObjectName(objectName + QStringLiteral("Text"));
  label->setFont(f);
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  h->addWidget(label, 1);
  if (boxed) {
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,0.08); border: 1px solid rgba(%2,%3,%4,0.3); "
                                      "border-radius: 8px; }")
                           .arg(objectName)
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue()));
  }
  return box;
}

// A small text action under the cloud body.
class SyncPanelLink : public QLabel {
 public:
  SyncPanelLink(const QString& text, std::function<void()> onTap, QWidget* parent)
      : QLabel(text, parent), _onTap(std::move(onTap)) {
    setFont(syncPanelFont(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, palette::grey);
    setPalette(pal);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) {
      auto onTap = _onTap;
      onTap();
    }
  }

 private:
  std::function<void()> _onTap;
};

// A floating snack bar of a fixed width, centred at the foot of the window.
void syncPanelSnack(QWidget* context, const QString& text, int durationMs, int width) {
  QWidget* bar = showSnackBar(context, text, durationMs, colors::elevated);
  if (!bar) return;
  if (auto* label = qobject_cast<QLabel*>(bar)) label->setAlignment(Qt::AlignCenter);
  bar->setFixedWidth(width);
  if (QWidget* window = bar->parentWidget()) bar->move((window->width() - width) / 2, bar->y());
}

}  // namespace

// ---- header ---------------------------------------------------------------------------

class SyncAccordionHeader : public QWidget {
 public:
  explicit SyncAccordionHeader(SyncAccordion* owner) : QWidget(owner), _owner(owner) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
  }
  void setContent(QString title, QString label, QString age, QColor ageColor) {
    _title = std::move(title);
    _label = std::move(label);
    _age = std::move(age);
    _ageColor = ageColor;
    update();
  }
  QString chipText() const { return _age.isEmpty() ? _label : _label + QStringLiteral(" · ") + _age; }
  QString title() const { return _title; }
  bool chevronHovered() const { return _chevronHover; }

 protected:
  QRectF chevronBox() const { return QRectF(width() - 16 - 28, (height() - 28) / 2.0, 28, 28); }
  void mouseMoveEvent(QMouseEvent* e) override {
    const bool over = chevronBox().contains(e->position());
    if (over != _chevronHover) {
      _chevronHover = over;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    _chevronHover = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) _owner->toggle();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = syncPanelFont(13, QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(colors::text);
    const QFontMetricsF tm(titleFont);
    const double x0 = 16;
    const double titleWidth = tm.horizontalAdvance(_title);
    p.drawText(QRectF(x0, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    QFont chipFont = tabularFont(syncPanelFont(11));
    p.setFont(chipFont);
    const QFontMetricsF cm(chipFont);
    double x = x0 + titleWidth + 10;
    const QString first = _age.isEmpty() ? _label : _label + QStringLiteral(" · ");
    p.setPen(palette::grey);
    p.drawText(QRectF(x, 0, cm.horizontalAdvance(first) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, first);
    x += cm.horizontalAdvance(first);
    if (!_age.isEmpty()) {
      p.setPen(_ageColor);
      p.drawText(QRectF(x, 0, cm.horizontalAdvance(_age) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _age);
    }
    const QRectF box = chevronBox();
    if (_chevronHover) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::elevated);
      p.drawEllipse(box);
    }
    p.save();
    p.translate(box.center());
    p.rotate(_owner->chevronTurns() * 360.0);
    paintGlyph(p, Glyph::chevronDown, QRectF(-9, -9, 18, 18), palette::grey);
    p.restore();
  }

 private:
  SyncAccordion* _owner;
  QString _title, _label, _age;
  QColor _ageColor;
  bool _chevronHover = false;
};

// ---- section --------------------------------------------------------------------------

SyncAccordion::SyncAccordion(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("syncAccordion"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = new SyncAccordionHeader(this);
  _header->setObjectName(QStringLiteral("syncAccordionHeader"));
  column->addWidget(_header);
  _clip = new QWidget(this);
  _clip->setObjectName(QStringLiteral("syncAccordionClip"));
  _clipLayout = new QVBoxLayout(_clip);
  _clipLayout->setContentsMargins(16, 0, 16, 14);
  _clipLayout->setSpacing(0);
  _clip->setMaximumHeight(0);
  _clip->hide();
  column->addWidget(_clip);
  // Taller than its content (a stretched settings column), the rows keep their own heights.
  column->addStretch(1);

  _turn = new QVariantAnimation(this);
  _turn->setDuration(250);
  connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _turns = v.toDouble();
    _header->update();
  });
  _open = new QVariantAnimation(this);
  _open->setDuration(300);
  _open->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_open, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { _clip->setMaximumHeight(v.toInt()); });
  connect(_open, &QVariantAnimation::finished, this, [this] {
    if (!_expanded) {
      _clip->hide();
    } else {
      _clip->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  });

  // Created and kept alive while the panel lives.
  (void)_container.read(state::syncHealthNotifierProvider);
  auto again = [this] { QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection); };
  _subs.push_back(_container.listen(state::syncHealthStateProvider, [again](const auto&) { again(); }));
  _subs.push_back(_container.listen(state::syncStatusProvider, [again](const auto&) { again(); }));
  _subs.push_back(_container.listen(state::connectivityStreamProvider, [again](const auto&) { again(); }));
  _subs.push_back(_container.listen(state::cloudSyncEnabledProvider, [again](const auto&) { again(); }));
  _subs.push_back(_container.listen(state::effectiveStorageModeProvider, [again](const auto&) { again(); }));
  _tick = new QTimer(this);
  _tick->setInterval(60'000);
  connect(_tick, &QTimer::timeout, this, [this] {
    if (isVisible()) rebuild();
  });
  _tick->start();
  rebuild();
}

SyncAccordion::~SyncAccordion() { _subs.clear(); }

QString SyncAccordion::title() const { return _header->title(); }
QString SyncAccordion::chipText() const { return _header->chipText(); }
QWidget* SyncAccordion::header() const { return _header; }

void SyncAccordion::setNowForTesting(std::function<int64_t()> nowMs) {
  _nowMs = std::move(nowMs);
  rebuild();
}

int64_t SyncAccordion::_now() const { return _nowMs ? _nowMs() : QDateTime::currentMSecsSinceEpoch(); }

void SyncAccordion::toggle() {
  _expanded = !_expanded;
  _turn->stop();
  _turn->setStartValue(_turns);
  _turn->setEndValue(_expanded ? 0.5 : 0.0);
  _turn->start();
  _open->stop();
  const int full = _clip->sizeHint().height();
  const int from = _clip->isVisible() ? std::min(_clip->height(), full) : 0;
  _clip->show();
  _open->setStartValue(from);
  _open->setEndValue(_expanded ? full : 0);
  _open->start();
}

void SyncAccordion::rebuild() {
  const bool cloud = _container.read(state::cloudSyncEnabledProvider);
  const SyncHealthState& health = _container.read(state::syncHealthStateProvider);
  DotInputs in;
  in.cloudSyncEnabled = cloud;
  in.status = _container.read(state::syncStatusProvider);
  const auto& online = _container.read(state::connectivityStreamProvider);
  in.online = !online.hasValue() || online.value.value_or(true);
  QString age;
  QColor ageColor = palette::grey;
  if (cloud && health.lastSyncAt) {
    const int64_t elapsed = _now() - *health.lastSyncAt;
    age = _relativeTime(elapsed);
    ageColor = _relativeTimeColor(elapsed);
  }
  _header->setContent(cloud ? QStringLiteral("Sync Status") : QStringLiteral("Local Library"), _chipLabel(in, health),
                      age, ageColor);
  _fillBody();
}

void SyncAccordion::_fillBody() {
  if (_body) {
    _clipLayout->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
  }
  const bool cloud = _container.read(state::cloudSyncEnabledProvider);
  const SyncHealthState& h = _container.read(state::syncHealthStateProvider);
  const bool syncing = _container.read(state::syncStatusProvider) == state::SyncStatus::syncing;
  // Local + Broker and the other partial modes never send journal rows: no upload is coming.
  const state::StorageMode mode = _container.read(state::effectiveStorageModeProvider);
  const bool journalStaysLocal = mode != state::StorageMode::localOnly &&
                                 !state::StorageModeNamespaces::pushNamespaces(mode).count("general");
  _body = new QWidget(_clip);
  _body->setObjectName(cloud ? QStringLiteral("syncCloudBody") : QStringLiteral("syncLocalBody"));
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  if (!cloud) {
    for (const auto& row : _comparisonRows(h)) {
      auto* line = new QWidget(_body);
      auto* hl = new QHBoxLayout(line);
      hl->setContentsMargins(0, 2, 0, 2);
      hl->addWidget(syncPanelLabel(row.label, 12, palette::grey, line));
      hl->addStretch(1);
      auto* v = syncPanelLabel(QString::number(row.local), 12, palette::white, line, QFont::Medium, true);
      v->setObjectName(QStringLiteral("localCount") + row.label);
      hl->addWidget(v);
      col->addWidget(line);
    }
    col->addSpacing(8);
    col->addWidget(syncPanelNote(QStringLiteral("Local mode keeps everything on this device only. Switch to Cloud above "
                                                "to back up and access from another device."),
                                 palette::amber, _body, QStringLiteral("syncLocalNote"), true));
    col->addSpacing(8);
    col->addWidget(syncPanelMetaRow(QStringLiteral("storage"), QStringLiteral("Database"),
                                    QString::fromStdString(h.dbSizeFormatted()), palette::grey, _body,
                                    QStringLiteral("syncDatabaseRow")));
    col->addWidget(syncPanelMetaRow(QStringLiteral("image"), QStringLiteral("Media"),
                                    QString::fromStdString(h.mediaSizeFormatted()), palette::grey, _body,
                                    QStringLiteral("syncMediaRow")));
  } else {
    // The comparison table: label 3 parts, local and cloud 2 parts each, a 20-wide status.
    auto* table = new QWidget(_body);
    table->setObjectName(QStringLiteral("syncComparisonTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    grid->setColumnMinimumWidth(3, 20);
    auto* localHead = syncPanelLabel(QStringLiteral("Local"), 11, palette::grey, table, QFont::Medium);
    localHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* cloudHead = syncPanelLabel(QStringLiteral("Cloud"), 11,
                                     syncing ? colors::withOpacity(palette::grey, 0.7) : palette::grey, table,
                                     QFont::Medium);
    cloudHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(localHead, 0, 1);
    grid->addWidget(cloudHead, 0, 2);
    int r = 1;
    for (const auto& row : _comparisonRows(h)) {
      grid->addWidget(syncPanelLabel(row.label, 12, palette::grey, table), r, 0);
      auto* local = syncPanelLabel(QString::number(row.local), 12, palette::white, table, QFont::Medium, true);
      local->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      local->setObjectName(QStringLiteral("localCount") + row.label);
      grid->addWidget(local, r, 1);
      QColor cc = _cloudCountColor(row, h.mentorSyncBlocked);
      if (syncing) cc = colors::withOpacity(cc, 0.7);
      auto* cloudCount = syncPanelLabel(_cloudCountText(row), 12, cc, table, QFont::Medium, true);
      cloudCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      cloudCount->setObjectName(QStringLiteral("cloudCount") + row.label);
      grid->addWidget(cloudCount, r, 2);
      switch (_rowStatus(row)) {
        case RowStatus::none: break;
        case RowStatus::check: {
          auto* check = new SyncPanelCheck(table);
          check->setObjectName(QStringLiteral("rowCheck") + row.label);
          grid->addWidget(check, r, 3, Qt::AlignCenter);
          break;
        }
        case RowStatus::info: {
          auto* icon = new SyncPanelIcon(QStringLiteral("info_outlined"), _cloudCountColor(row, h.mentorSyncBlocked),
                                         14, nullptr);
          auto* tip = new SidebarTooltip(
              icon, _desyncTooltip(row.local, row.cloud, h.mentorSyncBlocked, row.fromBroker, row.sharedWithMentor,
                             journalStaysLocal),
              true, 240, table);
          tip->setObjectName(QStringLiteral("rowInfo") + row.label);
          grid->addWidget(tip, r, 3, Qt::AlignCenter);
          break;
        }
      }
      ++r;
    }
    col->addWidget(table);
    if (auto note = _differenceNote(h, journalStaysLocal))
      col->addWidget(syncPanelNote(note->text, note->color, _body, QStringLiteral("syncDifferenceNote"), false));
    const PanelValue last = _lastSyncValue(h, _now());
    col->addWidget(syncPanelMetaRow(QStringLiteral("schedule"), QStringLiteral("Last sync"), last.text, last.color,
                                    _body, QStringLiteral("syncLastSyncRow")));
    const PanelValue queue = _queueValue(h.pendingCount);
    col->addWidget(syncPanelMetaRow(QStringLiteral("cloud_queue"), QStringLiteral("Queue"), queue.text, queue.color,
                                    _body, QStringLiteral("syncQueueRow")));
    if (const auto pull = _pullValue(h))
      col->addWidget(syncPanelMetaRow(QStringLiteral("cloud_download"), QStringLiteral("Last pull"), pull->text,
                                      pull->color, _body, QStringLiteral("syncLastPullRow")));
    if (h.unreadableRows > 0)
      col->addWidget(syncPanelNote(QString::fromStdString(h.unreadableRowsText()) +
                                       (h.unreadableRows == 1
                                            ? QStringLiteral(" — it was skipped and left as it is here; see the sync log.")
                                            : QStringLiteral(" — they were skipped and left as they are here; see the "
                                                             "sync log.")),
                                   palette::amber, _body, QStringLiteral("syncUnreadableNote"), false));
    if (h.refusedEntries > 0)
      col->addWidget(syncPanelNote(QString::fromStdString(h.refusedEntriesText()) +
                                       QStringLiteral(" and left the queue; see the sync log."),
                                   palette::amber, _body, QStringLiteral("syncRefusedNote"), false));
    if (_showImagesPending(h)) {
      const PanelValue images = _imagesPendingValue(h.imagesNotUploaded);
      col->addWidget(syncPanelMetaRow(QStringLiteral("cloud_upload"), QStringLiteral("Images pending upload"),
                                      images.text, images.color, _body, QStringLiteral("syncImagesPendingRow")));
    }
    col->addWidget(syncPanelMetaRow(QStringLiteral("storage"), QStringLiteral("Database"),
                                    QString::fromStdString(h.dbSizeFormatted()), palette::grey, _body,
                                    QStringLiteral("syncDatabaseRow")));
    col->addWidget(syncPanelMetaRow(QStringLiteral("image"), QStringLiteral("Media"),
                                    QString::fromStdString(h.mediaSizeFormatted()), palette::grey, _body,
                                    QStringLiteral("syncMediaRow")));
    auto* quota = new QWidget(_body);
    quota->setObjectName(QStringLiteral("syncStorageQuotaRow"));
    auto* qh = new QHBoxLayout(quota);
    qh->setContentsMargins(0, 4, 0, 2);
    const PanelValue used = _storageUsedValue(h);
    auto* usedLabel = syncPanelLabel(used.text, 12, used.color, quota, QFont::Medium, true);
    usedLabel->setObjectName(QStringLiteral("syncStorageUsed"));
    qh->addWidget(usedLabel);
    qh->addStretch(1);
    auto* total = syncPanelLabel(_storageTotalText(h), 12, palette::grey, quota, QFont::Normal, true);
    total->setObjectName(QStringLiteral("syncStorageTotal"));
    qh->addWidget(total);
    col->addWidget(quota);
    if (syncing) {
      auto* line = new QWidget(_body);
      line->setObjectName(QStringLiteral("syncSyncingLine"));
      auto* sh = new QHBoxLayout(line);
      sh->setContentsMargins(0, 4, 0, 0);
      sh->addStretch(1);
      auto* ring = new ProgressSpinner(line);
      ring->setFixedSize(12, 12);
      sh->addWidget(ring);
      sh->addWidget(syncPanelLabel(QStringLiteral("Syncing..."), 11, palette::grey, line));
      sh->addStretch(1);
      col->addWidget(line);
    }
    auto* actions = new QWidget(_body);
    actions->setObjectName(QStringLiteral("syncActionsRow"));
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 8, 0, 0);
    ah->setSpacing(16);
    auto* syncNow = new SyncPanelLink(QStringLiteral("Sync now"), [this] { _syncNow(); }, actions);
    syncNow->setObjectName(QStringLiteral("syncNowLink"));
    syncNow->setEnabled(!syncing);
    ah->addWidget(syncNow);
    auto* viewLog = new SyncPanelLink(QStringLiteral("View sync log"), [this] { _showSyncLog(); }, actions);
    viewLog->setObjectName(QStringLiteral("syncViewLogLink"));
    auto* clear = new SyncPanelLink(QStringLiteral("Clear queue"), [this] { _confirmClearQueue(); }, actions);
    clear->setObjectName(QStringLiteral("syncClearQueueLink"));
    ah->addWidget(viewLog);
    ah->addWidget(clear);
    ah->addStretch(1);
    col->addWidget(actions);
  }
  _clipLayout->addWidget(_body);
  if (_expanded && _open->state() != QAbstractAnimation::Running) _clip->setMaximumHeight(QWIDGETSIZE_MAX);
}

// ---- actions --------------------------------------------------------------------------

void SyncAccordion::_syncNow() {
  try {
    if (const auto& health = _container.read(state::syncHealthNotifierProvider)) health->triggerSync();
  } catch (const std::exception& e) {
    debugLogLine(std::string("[Sync] Sync now failed: ") + e.what());
  }
}

void SyncAccordion::_showSyncLog() {
  QPointer<SyncAccordion> self(this);
  // The file may be large: read it on a worker, show it on this thread.
  vp::workerPool().start([self] {
    auto text = std::make_shared<QString>(QString::fromStdString(SyncLogger::read()));
    QMetaObject::invokeMethod(
        qApp,
        [self, text] {
          if (!self || !self->isVisible()) return;
          std::shared_ptr<Clipboard> clipboard = self->_container.read(state::clipboardProvider);
          QPointer<QWidget> context(self.data());
          showSyncLogDialog(self, *text, [clipboard, text, context] {
            if (clipboard) clipboard->setText(text->toStdString());
            if (context) syncPanelSnack(context, QStringLiteral("Log copied to clipboard"), 2000, 200);
          });
        },
        Qt::QueuedConnection);
  });
}

void SyncAccordion::_confirmClearQueue() {
  QPointer<SyncAccordion> self(this);
  showClearQueueDialog(this, [self](bool yes) {
    if (!yes || !self) return;
    const std::string userId = self->_container.read(state::currentUserIdProvider);
    std::shared_ptr<db::AppDatabase> database = self->_container.read(state::databaseProvider);
    vp::workerPool().start([self, database, userId] {
      int removed = 0;
      try {
        removed = database->syncQueueDao().purgeAll(userId);
      } catch (const std::exception& e) {
        debugLogLine(std::string("SyncAccordion: clear queue failed: ") + e.what());
      }
      QMetaObject::invokeMethod(
          qApp,
          [self, removed] {
            if (!self) return;
            if (auto health = self->_container.read(state::syncHealthNotifierProvider)) health->refresh(true);
            syncPanelSnack(self, QStringLiteral("Cleared %1 pending entries").arg(removed), 3000, 280);
          },
          Qt::QueuedConnection);
    });
  });
}

// ---- dialogs --------------------------------------------------------------------------

namespace {

// The dark panel of the panel's two dialogs.
class SyncPanelDialog : public dialog_parts::DialogSurface {
 public:
  using DialogSurface::DialogSurface;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, colors::windowBackground);
    p.setPen(QPen(colors::divider, 1));
    p.drawPath(path);
  }
};

// A text button of a dialog's action row.
class SyncPanelTextButton : public QLabel {
 public:
  SyncPanelTextButton(const QString& text, const QColor& color, std::function<void()> onTap, QWidget* parent)
      : QLabel(text, parent), _onTap(std::move(onTap)) {
    setFont(syncPanelFont(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setContentsMargins(10, 6, 10, 6);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) {
      auto onTap = _onTap;
      onTap();
    }
  }

 private:
  std::function<void()> _onTap;
};

class SyncPanelCopyButton : public QWidget {
 public:
  SyncPanelCopyButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Copy to clipboard"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, QStringLiteral("content_copy"), QRectF(6, 6, 16, 16), palette::grey);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

QString syncLogViewerText(const QString& log, int maxChars) {
  if (log.size() <= maxChars) return log;
  QString tail = log.right(maxChars);
  const qsizetype firstBreak = tail.indexOf(QLatin1Char('\n'));
  if (firstBreak >= 0 && firstBreak + 1 < tail.size()) tail = tail.mid(firstBreak + 1);
  return tail;
}

QWidget* showSyncLogDialog(QWidget* context, const QString& log, std::function<void()> onCopy) {
  return showBlurredDialog(
      context,
      [log, onCopy](const DialogClose& close) -> QWidget* {
        auto* dialog = new SyncPanelDialog();
        dialog->setObjectName(QStringLiteral("syncLogDialog"));
        auto* column = new QVBoxLayout(dialog);
        column->setContentsMargins(22, 18, 22, 16);
        column->setSpacing(12);
        auto* titleRow = new QHBoxLayout();
        titleRow->addWidget(syncPanelLabel(QStringLiteral("Sync Log"), 16, colors::text, dialog, QFont::DemiBold));
        titleRow->addStretch(1);
        auto* copy = new SyncPanelCopyButton(onCopy, dialog);
        copy->setObjectName(QStringLiteral("syncLogCopy"));
        titleRow->addWidget(copy);
        column->addLayout(titleRow);
        auto* text = new QPlainTextEdit(dialog);
        text->setObjectName(QStringLiteral("syncLogText"));
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFont(tabularFont(syncPanelFont(11)));
        text->setFixedSize(500, 400);
        text->setFrameShape(QFrame::NoFrame);
        text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #9E9EA3; }"));
        text->setPlainText(syncLogViewerText(log));
        text->moveCursor(QTextCursor::End);
        column->addWidget(text);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* closeButton =
            new SyncPanelTextButton(QStringLiteral("Close"), colors::text, [close] { close(std::nullopt); }, dialog);
        closeButton->setObjectName(QStringLiteral("syncLogClose"));
        actions->addWidget(closeButton);
        column->addLayout(actions);
        return dialog;
      },
      {});
}

QWidget* showClearQueueDialog(QWidget* context, std::function<void(bool)> onResult) {
  return showBlurredDialog(
      context,
      [](const DialogClose& close) -> QWidget* {
        auto* dialog = new SyncPanelDialog();
        dialog->setObjectName(QStringLiteral("clearQueueDialog"));
        dialog->setFixedWidth(420);
        auto* column = new QVBoxLayout(dialog);
        column->setContentsMargins(22, 18, 22, 16);
        column->setSpacing(12);
        column->addWidget(
            syncPanelLabel(QStringLiteral("Clear stuck queue?"), 16, colors::text, dialog, QFont::DemiBold));
        auto* message = syncPanelLabel(
            QStringLiteral("This drops all pending sync entries on this device. Anything that never reached the cloud "
                           "will be lost. Use this only when the queue is clearly stuck and not draining on its own."),
            13, colors::secondaryText, dialog);
        message->setObjectName(QStringLiteral("clearQueueMessage"));
        message->setWordWrap(true);
        column->addWidget(message);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        auto* cancel = new SyncPanelTextButton(QStringLiteral("Cancel"), colors::secondaryText,
                                               [close] { close(QVariant(false)); }, dialog);
        cancel->setObjectName(QStringLiteral("clearQueueCancel"));
        auto* confirm = new SyncPanelTextButton(QStringLiteral("Clear queue"), palette::lightRed,
                                                [close] { close(QVariant(true)); }, dialog);
        confirm->setObjectName(QStringLiteral("clearQueueConfirm"));
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);
        return dialog;
      },
      [onResult](std::optional<QVariant> value) {
        if (onResult) onResult(value && value->toBool());
      });
}

}  // namespace vp
