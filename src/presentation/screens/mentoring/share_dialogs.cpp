#include "presentation/screens/mentoring/share_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/selectable_row.h"
#include "services/images/image_sync_service.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {

namespace {

constexpr int kShareSnackMs = 4000;

// "Unshare" in the error red, at 70 % until the pointer is over it.
class ShareUnshareLink : public KitControl {
 public:
  explicit ShareUnshareLink(std::function<void()> onTap, QWidget* parent = nullptr)
      : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("shareUnshareLink"));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    setFont(f);
    setFixedSize(QFontMetrics(f).horizontalAdvance(QStringLiteral("Unshare")) + 4, 20);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(hovered() ? 1.0 : 0.7);
    p.setPen(colors::error);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Unshare"));
  }

 private:
  std::function<void()> _onTap;
};

// The setup's identifier badge: its first two characters on the accent green at 15 %.
class ShareSetupBadge : public QWidget {
 public:
  ShareSetupBadge(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("shareSetupBadge"));
    setAccessibleName(_text);
    setFixedSize(22, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.15));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(colors::accent);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

QString shareErrorText(std::exception_ptr error) { return QStringLiteral("Error: ") + mentorErrorText(error); }

// The item ids of share rows, live rows only: while they load or failed nothing is shared.
template <class Rows, class KeyOf>
std::map<std::string, std::string> shareRowMap(const state::AsyncValue<Rows>& rows, KeyOf keyOf) {
  std::map<std::string, std::string> out;
  if (rows.kind != state::AsyncValue<Rows>::Kind::data || !rows.value) return out;
  for (const auto& row : *rows.value) out.emplace(keyOf(row), row.id);
  return out;
}

// The extra relationships one after the other; each failure counts one and the next goes on.
void shareOnExtras(std::shared_ptr<std::vector<std::string>> ids, size_t at, int failed,
                   std::function<void(const std::string& id, std::function<void(bool ok)> next)> shareOne,
                   std::function<void(int failed)> done) {
  if (at >= ids->size()) return done(failed);
  shareOne((*ids)[at], [ids, at, failed, shareOne, done](bool ok) {
    shareOnExtras(ids, at + 1, failed + (ok ? 0 : 1), shareOne, done);
  });
}

}  // namespace

// ---------------------------------------------------------------- the common dialog

ShareItemsDialog::ShareItemsDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                                   std::vector<std::string> extraConnectionIds, DialogClose close,
                                   const QString& title, const QString& emptyText, const QString& intro)
    : _container(container),
      _relationship(std::move(relationship)),
      _extraConnectionIds(std::move(extraConnectionIds)),
      _close(std::move(close)),
      _emptyText(emptyText) {
  auto* body = new QWidget;
  body->setFixedSize(400, 350);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!intro.isEmpty()) {
    column->addWidget(dialog_parts::textLabel(intro, 12, colors::secondaryText, body));
    column->addSpacing(12);
  }
  _content = new QWidget(body);
  _contentLayout = new QVBoxLayout(_content);
  _contentLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_content, 1);
  _progress = dialog_parts::textLabel(QString(), 12, colors::secondaryText, body);
  _progress->setObjectName(QStringLiteral("shareProgress"));
  _progress->hide();
  column->addWidget(_progress);
  _errorLine = dialog_parts::textLabel(QString(), 12, colors::error, body);
  _errorLine->setObjectName(QStringLiteral("shareError"));
  _errorLine->setWordWrap(true);
  _errorLine->hide();
  column->addWidget(_errorLine);

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (!_saving) _close(std::nullopt);
  });
  _cancel->setObjectName(QStringLiteral("shareCancel"));
  _share = new PrimaryButton(QStringLiteral("Share (0)"), [this] { _startSave(); });
  _share->setObjectName(QStringLiteral("shareConfirm"));
  auto* titleLabel = dialog_parts::title(title, nullptr);
  titleLabel->setObjectName(QStringLiteral("shareTitle"));
  dialog_parts::frame(this, titleLabel, body, new DialogActionsRow({_cancel, _share}), 400);
  _rebuildList();
}

ShareItemsDialog::~ShareItemsDialog() { *_alive = false; }

SelectableRow* ShareItemsDialog::rowFor(const std::string& itemId) const {
  const auto it = _rows.find(itemId);
  return it == _rows.end() ? nullptr : it->second.row;
}
RoundCheckbox* ShareItemsDialog::checkboxFor(const std::string& itemId) const {
  const auto it = _rows.find(itemId);
  return it == _rows.end() ? nullptr : it->second.box;
}
QWidget* ShareItemsDialog::unshareLinkFor(const std::string& itemId) const {
  const auto it = _rows.find(itemId);
  return it == _rows.end() ? nullptr : it->second.unshare;
}
QString ShareItemsDialog::placeholderText() const { return _placeholder ? _placeholder->text() : QString(); }

std::shared_ptr<MentorService> ShareItemsDialog::service() const {
  return _container.read(state::mentorServiceProvider);
}

void ShareItemsDialog::setItems(std::optional<std::vector<Item>> items, std::optional<QString> error) {
  _items = std::move(items);
  _error = std::move(error);
  _rebuildList();
}

void ShareItemsDialog::setAlreadyShared(std::map<std::string, std::string> shared) {
  if (shared == _shared) return;
  _shared = std::move(shared);
  _rebuildList();
}

void ShareItemsDialog::toggle(const std::string& itemId) {
  const auto it = std::find(_selection.begin(), _selection.end(), itemId);
  if (it == _selection.end()) _selection.push_back(itemId);
  else _selection.erase(it);
  _refreshSelection();
}

void ShareItemsDialog::deselect(const std::string& itemId) {
  _selection.erase(std::remove(_selection.begin(), _selection.end(), itemId), _selection.end());
  _refreshSelection();
}

void ShareItemsDialog::_rebuildList() {
  _rows.clear();
  _placeholder = nullptr;
  if (_listHost) {
    _listHost->hide();
    _listHost->deleteLater();
    _listHost = nullptr;
  }
  auto centred = [this](QWidget* w) {
    auto* host = new QWidget(_content);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch();
    l->addWidget(w, 0, Qt::AlignHCenter);
    l->addStretch();
    return host;
  };
  if (_error) {
    _placeholder = dialog_parts::textLabel(*_error, 13, colors::secondaryText, nullptr);
    _listHost = centred(_placeholder);
  } else if (!_items) {
    auto* spinner = new ProgressSpinner;
    spinner->setFixedSize(28, 28);
    _listHost = centred(spinner);
  } else if (_items->empty()) {
    _placeholder = dialog_parts::textLabel(_emptyText, 13, colors::secondaryText, nullptr);
    _listHost = centred(_placeholder);
  } else {
    QList<QWidget*> rows;
    for (const Item& item : *_items) {
      const std::string id = item.id;
      const auto shared = _shared.find(id);
      const bool isShared = shared != _shared.end();
      auto* leading = new QWidget;
      auto* lead = new QHBoxLayout(leading);
      lead->setContentsMargins(0, 0, 0, 0);
      lead->setSpacing(8);
      auto* box = new RoundCheckbox(isShared, isShared ? std::function<void(bool)>() : [this, id](bool) { toggle(id); },
                                    16, leading);
      lead->addWidget(box);
      if (item.badge) lead->addWidget(new ShareSetupBadge(*item.badge, leading));
      QWidget* unshareLink = nullptr;
      if (isShared) {
        unshareLink = new ShareUnshareLink([this, id] {
          auto svc = service();
          const auto it = _shared.find(id);
          if (!svc || it == _shared.end()) return;
          const std::string rowId = it->second;
          try {
            unshare(*svc, id, rowId);
          } catch (const std::exception& e) {
            debugLogLine(std::string("[ShareDialog] unshare ") + rowId + " failed: " + e.what());
          }
        });
      }
      auto* row = new SelectableRow(item.label, isShared ? std::function<void()>() : [this, id] { toggle(id); },
                                    leading, unshareLink, !isShared);
      row->setObjectName(QStringLiteral("shareRow"));
      row->setFixedHeight(28);
      rows << row;
      _rows[id] = {row, box, unshareLink};
    }
    auto* scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("shareList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(new SelectableListContainer(rows));
    il->addStretch();
    scroll->setWidget(inner);
    _listHost = scroll;
  }
  _contentLayout->addWidget(_listHost);
  _refreshSelection();
}

void ShareItemsDialog::_refreshSelection() {
  for (auto& [id, parts] : _rows) {
    if (_shared.count(id)) continue;
    parts.box->setValue(std::find(_selection.begin(), _selection.end(), id) != _selection.end());
  }
  _shareLabel = QStringLiteral("Share (%1)").arg(_selection.size());
  _share->setLabel(_shareLabel);
  _share->setEnabled(!_selection.empty() && !_saving);
  _share->setLoading(_saving);
  _cancel->setEnabled(!_saving);
}

void ShareItemsDialog::_startSave() {
  if (_saving || _selection.empty()) return;
  _saving = true;
  _errorLine->hide();
  _refreshSelection();
  save();
}

void ShareItemsDialog::setProgress(size_t sent, size_t total) {
  if (total == 0) {
    _progress->setText(QStringLiteral("Sharing…"));
  } else {
    const QLocale en(QLocale::English);
    _progress->setText(QStringLiteral("Sharing… %1 of %2 rows sent").arg(en.toString(qulonglong(sent)), en.toString(qulonglong(total))));
  }
  _progress->show();
}

QString ShareItemsDialog::progressText() const { return _progress->isVisible() ? _progress->text() : QString(); }

QString ShareItemsDialog::errorText() const { return _errorLine->isHidden() ? QString() : _errorLine->text(); }

void ShareItemsDialog::finishSave(std::optional<QString> error, int failedExtras, bool closeAfter) {
  _saving = false;
  _progress->hide();
  _refreshSelection();
  QWidget* win = window();
  if (error) {
    // Said where the user looks, not only in the snack bar that goes after a few seconds.
    _errorLine->setText(*error);
    _errorLine->show();
    showSnackBar(win, *error, kShareSnackMs, colors::elevated);
    return;
  }
  if (!closeAfter) return;
  if (failedExtras > 0)
    showSnackBar(win,
                 QStringLiteral("Shared; %1 other Team mentor(s) failed — reopen to retry").arg(failedExtras),
                 kShareSnackMs, colors::elevated);
  _close(std::nullopt);
}

void ShareItemsDialog::queueForSync(const std::function<void(SyncService&)>& enqueue, std::function<void()> next) {
  std::shared_ptr<SyncService> sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) enqueue(*sync);  // a failure here ends the save, as the caller catches it
  next();
}

// ---------------------------------------------------------------- tables

ShareTableDialog::ShareTableDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                                   std::vector<std::string> extraConnectionIds, DialogClose close)
    : ShareItemsDialog(container, std::move(relationship), std::move(extraConnectionIds), std::move(close),
                       QStringLiteral("Share Tables"), QStringLiteral("No tables available"),
                       QStringLiteral("Select which tables to share with your mentor.")) {
  setObjectName(QStringLiteral("shareTableDialog"));
  _subscriptions.push_back(_container.listen(state::userSheetsProvider, [this](const auto&) { _refresh(); }));
  _subscriptions.push_back(
      _container.listen(state::sharedSheetsProvider(_relationship.id), [this](const auto&) { _refresh(); }));
  _refresh();
}

void ShareTableDialog::_refresh() {
  setAlreadyShared(shareRowMap(_container.read(state::sharedSheetsProvider(_relationship.id)),
                               [](const db::SharedTradeSheet& r) { return r.sheetId; }));
  const auto& sheets = _container.read(state::userSheetsProvider);
  if (sheets.hasError() && !sheets.hasValue()) return setItems(std::nullopt, QStringLiteral("Error loading sheets"));
  if (!sheets.hasValue()) return setItems(std::nullopt);
  std::vector<db::Sheet> live;
  for (const auto& s : *sheets.value)
    if (!s.deletedAt) live.push_back(s);
  std::stable_sort(live.begin(), live.end(), [](const db::Sheet& a, const db::Sheet& b) { return a.createdAt > b.createdAt; });
  std::vector<Item> items;
  for (const auto& s : live) items.push_back({s.id, qs(s.name), std::nullopt});
  setItems(std::move(items));
}

void ShareTableDialog::unshare(MentorService& service, const std::string& itemId, const std::string& shareRowId) {
  service.removeSharedSheet(shareRowId);
  deselect(itemId);
}

void ShareTableDialog::save() {
  auto svc = service();
  if (!svc) return finishSave(std::nullopt, 0, false);
  std::set<std::string> already;
  for (const auto& row : state::StreamNotifier<state::SharedTradeSheetList>::liveValue(
           _container.read(state::sharedSheetsProvider(_relationship.id))))
    if (row.isShared) already.insert(row.sheetId);
  std::vector<std::string> fresh;
  for (const auto& id : selection())
    if (!already.count(id)) fresh.push_back(id);
  if (fresh.empty()) return finishSave(std::nullopt);
  const std::vector<std::string> whole = selection();
  std::weak_ptr<bool> alive = _alive;
  auto db = _container.read(state::databaseProvider);
  // Each share is waited for, one after the other: its rows reach the cloud in batches while
  // the dialog counts them, and the dialog closes only once they are all there.
  auto afterPush = [this, alive, svc, fresh, whole] {
    if (alive.expired()) return;
    try {
      if (!_relationship.shareTrades) svc->updateShareSettings(_relationship.id);
    } catch (...) {
      return finishSave(shareErrorText(std::current_exception()));
    }
    struct Chain {
      std::vector<std::pair<std::string, std::string>> shares;  // connection, sheet
      size_t mainCount = 0;
      size_t at = 0;
      int failed = 0;
      std::string failedOn;  // the extra connection that failed last
    };
    auto chain = std::make_shared<Chain>();
    for (const auto& sheetId : fresh) chain->shares.emplace_back(_relationship.id, sheetId);
    chain->mainCount = chain->shares.size();
    for (const auto& connectionId : _extraConnectionIds)
      for (const auto& sheetId : whole) chain->shares.emplace_back(connectionId, sheetId);
    QPointer<ShareTableDialog> self(this);
    auto step = std::make_shared<std::function<void()>>();
    *step = [self, alive, svc, chain, weakStep = std::weak_ptr<std::function<void()>>(step)] {
      const auto next = weakStep.lock();
      if (alive.expired() || !self || !next) return;
      if (chain->at >= chain->shares.size()) return self->finishSave(std::nullopt, chain->failed);
      const auto [connectionId, sheetId] = chain->shares[chain->at];
      const bool main = chain->at < chain->mainCount;
      // A failed extra relationship skips its other sheets and counts once.
      if (!main && connectionId == chain->failedOn) {
        ++chain->at;
        return (*next)();
      }
      self->setProgress(0, 0);
      svc->setSheetSharing(
          newUlid(), connectionId, sheetId,
          [self, alive, chain, next, main, connectionId = connectionId](std::exception_ptr error) {
            if (alive.expired() || !self) return;
            if (error && main) return self->finishSave(shareErrorText(error));
            if (error) {
              debugLogLine("[ShareTableDialog] share on " + connectionId + " failed: " + mentorErrorText(error).toStdString());
              ++chain->failed;
              chain->failedOn = connectionId;
            }
            ++chain->at;
            (*next)();
          },
          [self, alive](size_t sent, size_t total) {
            if (!alive.expired() && self) self->setProgress(sent, total);
          });
    };
    // The dialog holds the chain; each share's callback reaches it weakly.
    _shareChain = step;
    (*step)();
  };
  try {
    queueForSync(
        [db, fresh](SyncService& sync) {
          for (const auto& sheetId : fresh) {
            const auto sheet = db->sheetsDao().getSheet(sheetId);
            if (!sheet) continue;  // gone since it was ticked: nothing to queue
            sync.enqueueRecord("sheets", sheetId);
            sync.enqueueRecord("table_templates", sheet->templateId);
            for (const auto& column : db->templateDao().getColumnsForTemplate(sheet->templateId))
              sync.enqueueRecord("template_columns", column.id);
          }
        },
        afterPush);
  } catch (...) {
    finishSave(shareErrorText(std::current_exception()));
  }
}

// ---------------------------------------------------------------- setups and studies

namespace {

using ShareOn = std::function<void(const std::string& connectionId, MentorService::Done, MentorService::Progress)>;

// Upload and queue, then the share call on the relationship (its rows counted) and on each
// extra one.
void shareItemsSave(std::weak_ptr<bool> alive,
                    std::function<void(ImageSyncService&, const std::vector<std::string>&,
                                       ImageSyncService::CountDone)> upload,
                    std::function<void(std::function<void()> next)> queueAndPush, ShareOn shareOn,
                    std::shared_ptr<ImageSyncService> images, std::vector<std::string> ids,
                    std::string relationshipId, std::vector<std::string> extras, MentorService::Progress progress,
                    std::function<void(std::optional<QString>, int)> finish) {
  auto shareMain = [=] {
    shareOn(relationshipId, [=](std::exception_ptr error) {
      if (alive.expired()) return;
      if (error) return finish(shareErrorText(error), 0);
      shareOnExtras(
          std::make_shared<std::vector<std::string>>(extras), 0, 0,
          [shareOn](const std::string& id, std::function<void(bool)> next) {
            try {
              shareOn(id, [next](std::exception_ptr e) { next(!e); }, {});
            } catch (...) {
              next(false);
            }
          },
          [alive, finish](int failed) {
            if (!alive.expired()) finish(std::nullopt, failed);
          });
    }, progress);
  };
  auto afterUpload = [=] {
    try {
      queueAndPush(shareMain);
    } catch (...) {
      finish(shareErrorText(std::current_exception()), 0);
    }
  };
  if (!images) return afterUpload();
  upload(*images, ids, [=](int, std::exception_ptr error) {
    if (alive.expired()) return;
    if (error) return finish(shareErrorText(error), 0);
    afterUpload();
  });
}

}  // namespace

ShareSetupDialog::ShareSetupDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                                   std::vector<std::string> extraConnectionIds, DialogClose close)
    : ShareItemsDialog(container, std::move(relationship), std::move(extraConnectionIds), std::move(close),
                       QStringLiteral("Share Setups"), QStringLiteral("No setups available"), {}) {
  setObjectName(QStringLiteral("shareSetupDialog"));
  _subscriptions.push_back(
      _container.listen(state::sharedSetupsProvider(_relationship.id), [this](const auto&) { _refreshShared(); }));
  _refreshShared();
  // Once, after the dialog has shown its spinner.
  std::weak_ptr<bool> alive = _alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.expired()) _loadSetups();
  });
}

void ShareSetupDialog::_refreshShared() {
  setAlreadyShared(shareRowMap(_container.read(state::sharedSetupsProvider(_relationship.id)),
                               [](const db::SharedSetup& r) { return r.setupId; }));
}

void ShareSetupDialog::_loadSetups() {
  std::vector<Item> items;
  try {
    auto db = _container.read(state::databaseProvider);
    for (const auto& s : db->setupsDao().getSetupsForUser(_container.read(state::currentUserIdProvider))) {
      const QString identifier = qs(s.identifier);
      items.push_back(Item{s.id, qs(s.name), identifier.isEmpty() ? QStringLiteral("?") : identifier.left(2)});
    }
  } catch (const std::exception& e) {
    debugLogLine(std::string("[ShareSetupDialog] load failed: ") + e.what());
  }
  setItems(std::move(items));
}

void ShareSetupDialog::unshare(MentorService& service, const std::string&, const std::string& shareRowId) {
  service.removeSharedSetup(shareRowId);
}

void ShareSetupDialog::save() {
  auto svc = service();
  if (!svc) return finishSave(std::nullopt, 0, false);
  setProgress(0, 0);
  const std::vector<std::string> ids = selection();
  auto db = _container.read(state::databaseProvider);
  auto self = QPointer<ShareSetupDialog>(this);
  shareItemsSave(
      _alive,
      [userId = _container.read(state::currentUserIdProvider)](ImageSyncService& images,
                                                               const std::vector<std::string>& ids,
                                                               ImageSyncService::CountDone done) {
        images.uploadSetupImages(userId, ids, std::move(done));
      },
      [self, db, ids](std::function<void()> next) {
        if (!self) return;
        self->queueForSync(
            [db, ids](SyncService& sync) {
              for (const auto& id : ids) {
                sync.enqueueRecord("setups", id);
                for (const auto& image : db->setupsDao().getImagesForSetup(id)) sync.enqueueRecord("setup_images", image.id);
              }
            },
            std::move(next));
      },
      [svc, ids](const std::string& connectionId, MentorService::Done done, MentorService::Progress progress) {
        svc->shareSetups(connectionId, ids, std::move(done), std::move(progress));
      },
      _container.read(state::imageSyncServiceProvider), ids, _relationship.id, _extraConnectionIds,
      [self](size_t sent, size_t total) {
        if (self) self->setProgress(sent, total);
      },
      [self](std::optional<QString> error, int failed) {
        if (self) self->finishSave(std::move(error), failed);
      });
}

ShareStudyDialog::ShareStudyDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                                   std::vector<std::string> extraConnectionIds, DialogClose close)
    : ShareItemsDialog(container, std::move(relationship), std::move(extraConnectionIds), std::move(close),
                       QStringLiteral("Share Research"), QStringLiteral("No research studies available"), {}) {
  setObjectName(QStringLiteral("shareStudyDialog"));
  _subscriptions.push_back(
      _container.listen(state::sharedStudiesProvider(_relationship.id), [this](const auto&) { _refreshShared(); }));
  _refreshShared();
  std::weak_ptr<bool> alive = _alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.expired()) _loadStudies();
  });
}

void ShareStudyDialog::_refreshShared() {
  setAlreadyShared(shareRowMap(_container.read(state::sharedStudiesProvider(_relationship.id)),
                               [](const db::SharedStudy& r) { return r.studyId; }));
}

void ShareStudyDialog::_loadStudies() {
  std::vector<Item> items;
  try {
    auto db = _container.read(state::databaseProvider);
    for (const auto& s : db->researchDao().getStudies(_container.read(state::currentUserIdProvider))) {
      QString label = qs(s.name);
      if (s.ticker && !s.ticker->empty()) label += QStringLiteral("  ·  ") + qs(*s.ticker);
      items.push_back(Item{s.id, label, std::nullopt});
    }
  } catch (const std::exception& e) {
    debugLogLine(std::string("[ShareStudyDialog] load failed: ") + e.what());
  }
  setItems(std::move(items));
}

void ShareStudyDialog::unshare(MentorService& service, const std::string&, const std::string& shareRowId) {
  service.removeSharedStudy(shareRowId);
}

void ShareStudyDialog::save() {
  auto svc = service();
  if (!svc) return finishSave(std::nullopt, 0, false);
  setProgress(0, 0);
  const std::vector<std::string> ids = selection();
  auto db = _container.read(state::databaseProvider);
  auto self = QPointer<ShareStudyDialog>(this);
  shareItemsSave(
      _alive,
      [userId = _container.read(state::currentUserIdProvider)](ImageSyncService& images,
                                                               const std::vector<std::string>& ids,
                                                               ImageSyncService::CountDone done) {
        images.uploadStudyScreenshots(userId, ids, std::move(done));
      },
      [self, db, ids](std::function<void()> next) {
        if (!self) return;
        self->queueForSync(
            [db, ids](SyncService& sync) {
              for (const auto& id : ids) {
                const auto study = db->researchDao().getStudyRaw(id);
                if (!study) continue;
                sync.enqueueRecord("table_templates", study->templateId);
                for (const auto& column : db->templateDao().getColumnsForTemplate(study->templateId))
                  sync.enqueueRecord("template_columns", column.id);
                if (study->groupId) sync.enqueueRecord("research_groups", *study->groupId);
                sync.enqueueRecord("research_studies", id);
                for (const auto& entry : db->researchDao().getEntriesForStudy(id))
                  sync.enqueueRecord("research_entries", entry.id);
              }
            },
            std::move(next));
      },
      [svc, ids](const std::string& connectionId, MentorService::Done done, MentorService::Progress progress) {
        svc->shareStudies(connectionId, ids, std::move(done), std::move(progress));
      },
      _container.read(state::imageSyncServiceProvider), ids, _relationship.id, _extraConnectionIds,
      [self](size_t sent, size_t total) {
        if (self) self->setProgress(sent, total);
      },
      [self](std::optional<QString> error, int failed) {
        if (self) self->finishSave(std::move(error), failed);
      });
}

// ---------------------------------------------------------------- opening

namespace {

template <class Dialog>
void showShareDialogOf(QWidget* context, state::ProviderContainer& container, const db::MentorRelationship& relationship,
                       const std::vector<std::string>& extraConnectionIds, std::function<void()> onClosed) {
  auto* c = &container;
  showBlurredDialog(
      context,
      [c, relationship, extraConnectionIds](const DialogClose& close) -> QWidget* {
        return new Dialog(*c, relationship, extraConnectionIds, close);
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace

void showShareTableDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship, const std::vector<std::string>& extraConnectionIds,
                          std::function<void()> onClosed) {
  showShareDialogOf<ShareTableDialog>(context, container, relationship, extraConnectionIds, std::move(onClosed));
}
void showShareSetupDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship, const std::vector<std::string>& extraConnectionIds,
                          std::function<void()> onClosed) {
  showShareDialogOf<ShareSetupDialog>(context, container, relationship, extraConnectionIds, std::move(onClosed));
}
void showShareStudyDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship, const std::vector<std::string>& extraConnectionIds,
                          std::function<void()> onClosed) {
  showShareDialogOf<ShareStudyDialog>(context, container, relationship, extraConnectionIds, std::move(onClosed));
}

}  // namespace vp
