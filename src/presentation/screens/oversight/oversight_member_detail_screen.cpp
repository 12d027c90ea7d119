/*
 * Shows one team member's tables and setups from a single pulled answer. `_load` reads or waits
 * for the pull, `_pulled` sorts out errors and empty answers and tidies the rest on a worker, and
 * `_handOver` stores the result under a connection id made for this screen, from where the tab
 * pages and pickers get it through the mentee providers. `_loadToken` drops the results of
 * superseded loads, and `_phase` picks the page shown. Provider listeners rebuild the header, nav
 * tabs, strip and framing; what they show also depends on `_memberKnown` and `_tab`, so those are
 * set before any rebuild.
 */
#include "presentation/screens/oversight/oversight_member_detail_screen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "domain/mentoring/mentee_snapshot.h"
#include "domain/teams/team_models.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/mentoring/mentee_detail_screen.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"
#include "presentation/screens/team/team_table.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using mentoring::rowHasValue;
using mentoring::rowText;

const char* const kOversightLoadFailed = "Couldn't load this member's data.";
const char* const kOversightNothingShared = "Nothing shared yet — this member hasn't logged any trades or setups.";
const char* const kOversightGone =
    "This Access-only member isn't part of the company anymore (or the roster hasn't loaded yet).";

QFont memberDetailFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// A name that is not a string reads "Untitled"; an empty string counts as a name and stays blank.
QString oversightItemName(const Json& row) {
  const Json& name = jsonMember(row, "name");
  return name.is_string() ? qs(name.get<std::string>()) : QStringLiteral("Untitled");
}

// The list under a key of the pull's answer: none when absent or null; anything else that
// is not a list is a broken answer.
const Json* oversightList(const Json& snapshot, const char* key) {
  const auto it = snapshot.find(key);
  if (it == snapshot.end() || it->is_null()) return nullptr;
  // Ends in the catch of `_pulled`, so a malformed answer shows the error page with its Retry
  // button, not the empty page.
  if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  // Points into `snapshot`, so the result is good only while that object is alive and unchanged.
  return &*it;
}

// `_OversightTab`: a grey label that turns white under the pointer; a click picks its tab.
class OversightTabSlot : public QWidget {
 public:
  OversightTabSlot(const QString& label, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("oversightTab"));
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    _label = dialog_parts::textLabel(label, 13, colors::secondaryText, this);
    _label->setFont(memberDetailFont(13));
    layout->addWidget(_label);
  }
  bool hovered() const { return _hovered; }

 protected:
  void enterEvent(QEnterEvent*) override { _tint(true); }
  void leaveEvent(QEvent*) override { _tint(false); }
  // A release outside the slot does nothing, so a press can be abandoned by dragging away. The tap
  // runs `setCurrentTab`, which takes this very slot out of the row; it outlives its own handler
  // only because `_rebuildNavTabs` uses deleteLater.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  void _tint(bool hovered) {
    _hovered = hovered;
    _label->setStyleSheet(
        QStringLiteral("color: %1;").arg((hovered ? colors::text : colors::secondaryText).name()));
  }
  std::function<void()> _onTap;
  QLabel* _label;
  bool _hovered = false;
};

// `_OversightActiveTabGroup`: the label in green, 6 px, the chip, over a 2 px green line.
class OversightActiveTabGroup : public QWidget {
 public:
  OversightActiveTabGroup(const QString& label, QWidget* chip, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("oversightActiveTab"));
    setFixedHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    auto* text = dialog_parts::textLabel(label, 13, colors::accent, this);
    text->setFont(memberDetailFont(13, QFont::Medium));
    layout->addWidget(text);
    // `chip` is null when the tab has nothing to pick from; otherwise this widget becomes its
    // parent and owns it.
    if (chip) {
      chip->setParent(this);
      layout->addWidget(chip, 0, Qt::AlignVCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The line is inset by the same 12 px as the layout margins: a tab 100 px wide gets 76 px of
    // green from x = 12, on the bottom two of its 56 rows.
    p.fillRect(QRect(12, height() - 2, width() - 24, 2), colors::accent);
  }
};

}  // namespace

// ---------------------------------------------------------------- pure parts

std::string oversightConnectionId(const std::string& userId) { return "oversight:" + userId; }

// A member that is not a string, or is empty, gives no date; other text is left to
// `parseIso8601Ms`.
std::optional<int64_t> _oversightParseIso(const Json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return parseIso8601Ms(value.get_ref<const std::string&>());
}

// Keeps the order of `sheets`, which matters because the first item stands in when nothing is
// selected. A sheet with no entry in `tradesBySheet` counts 0 trades: one with 3 trades and no
// broker connection shows "3" and "Manual".
std::vector<MenteePickerItem> oversightSheetItems(const state::JsonMapList& sheets,
                                                  const state::JsonMapListById& tradesBySheet) {
  std::vector<MenteePickerItem> items;
  for (const Json& sheet : sheets) {
    const std::string id = rowText(sheet, "id");
    const auto trades = tradesBySheet.find(id);
    items.push_back({qs(id), oversightItemName(sheet),
                     QString::number(trades == tradesBySheet.end() ? 0 : trades->second.size()),
                     _oversightParseIso(jsonMember(sheet, "created_at")),
                     _oversightParseIso(jsonMember(sheet, "updated_at")),
                     rowHasValue(sheet, "broker_connection_id") ? QStringLiteral("Broker") : QStringLiteral("Manual")});
  }
  return items;
}

// Setups carry only id and name; the four empty values fill the places that hold count, two dates
// and source for a sheet, so both functions must follow the same field order.
std::vector<MenteePickerItem> oversightSetupItems(const state::JsonMapList& setups) {
  std::vector<MenteePickerItem> items;
  for (const Json& setup : setups)
    items.push_back({qs(rowText(setup, "id")), oversightItemName(setup), std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt});
  return items;
}

// ---------------------------------------------------------------- screen

OversightMemberDetailScreen::OversightMemberDetailScreen(state::ProviderContainer& container, std::string userId,
                                                         OversightNavigation navigation, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _userId(std::move(userId)),
      _connId(oversightConnectionId(_userId)),
      _navigation(std::move(navigation)) {
  // `_connId` is computed from the member `_userId`, as the parameter has already been moved from;
  // the class must therefore declare `_userId` before `_connId`.
  setObjectName(QStringLiteral("oversightMemberDetailScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // `_MemberHeader`: back and title | the tabs | the pills.
  const DetailHeaderFrame headerFrame = buildDetailHeaderFrame(this, 8);
  QWidget* left = headerFrame.left;
  QHBoxLayout* leftRow = headerFrame.leftRow;
  auto* back = new AppIconButton(Glyph::none, [this] { goBack(); }, 36, 20, left);
  back->setObjectName(QStringLiteral("oversightBack"));
  back->setCustomIcon(materialIcon(QStringLiteral("arrow_back"), colors::secondaryText));
  leftRow->addWidget(back);
  auto* titles = new QWidget(left);
  auto* titleColumn = new QVBoxLayout(titles);
  titleColumn->setContentsMargins(0, 0, 0, 0);
  titleColumn->setSpacing(2);
  _title = new ElidedLabel(QString(), memberDetailFont(20, QFont::DemiBold), colors::text, titles);
  _title->setObjectName(QStringLiteral("oversightTitle"));
  // With an ignored width hint a long name cannot widen the header; the label takes the width it
  // is given and elides. The subtitle does the same.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _subtitle = new ElidedLabel(QString(), memberDetailFont(12), colors::secondaryText, titles);
  _subtitle->setObjectName(QStringLiteral("oversightSubtitle"));
  _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleColumn->addStretch(1);
  titleColumn->addWidget(_title);
  titleColumn->addWidget(_subtitle);
  titleColumn->addStretch(1);
  leftRow->addWidget(titles, 1);
  _navTabs = headerFrame.navTabs;
  _navTabs->setObjectName(QStringLiteral("oversightNavTabs"));
  _navRow = headerFrame.navRow;
  _pillRow = headerFrame.rightRow;
  column->addWidget(headerFrame.outer);

  // Shares the space below the header with `_canvas`; `_rebuildHeader` shows exactly one of the
  // two. A roster that arrives late therefore replaces this text without a reload.
  _unknownText = dialog_parts::textLabel(QString::fromUtf8(kOversightGone), 13, colors::secondaryText, this);
  _unknownText->setObjectName(QStringLiteral("oversightUnknownText"));
  _unknownText->setAlignment(Qt::AlignCenter);
  _unknownText->setWordWrap(true);
  column->addWidget(_unknownText, 1);

  // `_body` by phase, 16 px below the header, on the canvas.
  _body = new QStackedWidget;
  _body->setObjectName(QStringLiteral("oversightBody"));
  _spinnerPage = centredSpinnerPage(_body);
  _body->addWidget(_spinnerPage);
  // Builds a page with stretch above its label and leaves the closing stretch to the caller, so
  // that the error page can still put its button below the text. `label` is an output: it receives
  // the pointer that `messageLabel` later returns.
  auto centredPage = [this](const char* name, const char* text, QLabel*& label) {
    auto* page = new QWidget(_body);
    page->setObjectName(QString::fromUtf8(name));
    auto* v = new QVBoxLayout(page);
    label = dialog_parts::textLabel(QString::fromUtf8(text), 13, colors::secondaryText, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    v->addStretch(1);
    v->addWidget(label);
    return std::make_pair(page, v);
  };
  {
    auto [page, v] = centredPage("oversightError", kOversightLoadFailed, _errorLabel);
    _retryButton = new PrimaryButton(QStringLiteral("Retry"), [this] { _retry(); }, page);
    _retryButton->setObjectName(QStringLiteral("oversightRetry"));
    v->addSpacing(10);
    v->addWidget(_retryButton, 0, Qt::AlignCenter);
    v->addStretch(1);
    _errorPage = page;
    _body->addWidget(page);
  }
  {
    auto [page, v] = centredPage("oversightEmpty", kOversightNothingShared, _emptyLabel);
    v->addStretch(1);
    _emptyPage = page;
    _body->addWidget(page);
  }
  // Stays without pages until the first `Phase::ready`, when `_ensureTabs` fills it.
  _tabs = new QStackedWidget(_body);
  _tabs->setObjectName(QStringLiteral("oversightTabs"));
  _body->addWidget(_tabs);

  auto* bodyHolder = new QWidget;
  auto* bodyHolderLayout = new QVBoxLayout(bodyHolder);
  bodyHolderLayout->setContentsMargins(0, 16, 0, 0);
  bodyHolderLayout->addWidget(_body);
  _workspace = new WorkspaceCanvas(bodyHolder, false);
  _canvas = new _AdaptiveCanvas(_workspace, this);
  _canvas->setObjectName(QStringLiteral("oversightCanvas"));
  column->addWidget(_canvas, 1);

  _stripHost = new QWidget(this);
  _stripHost->setObjectName(QStringLiteral("oversightStripHost"));
  auto* stripLayout = new QVBoxLayout(_stripHost);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  _strip = new MenteeRithmicStrip({}, std::nullopt, _stripHost);
  stripLayout->addWidget(_strip);
  column->addWidget(_stripHost);

  auto header = [this](const auto&) { _rebuildHeader(); };
  _subs.push_back(_container.listen(state::teamMembersProvider, header));
  // The active tab's chip is built from these lists and selections, so a change in one of them
  // rebuilds the whole tab row.
  auto nav = [this](const auto&) { _rebuildNavTabs(); };
  _subs.push_back(_container.listen(state::menteeSheetsProvider(_userId), nav));
  _subs.push_back(_container.listen(state::menteeTradesBySheetProvider(_userId), nav));
  _subs.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_userId), nav));
  _subs.push_back(_container.listen(state::menteeSetupsProvider(_userId), nav));
  _subs.push_back(_container.listen(state::menteeSelectedSetupIdProvider(_userId), nav));
  // Two providers are listened to a second time here, since the strip needs the sheets and the
  // chosen sheet but none of the other nav inputs.
  auto strip = [this](const auto&) { _refreshStrip(); };
  _subs.push_back(_container.listen(state::menteeSheetsProvider(_userId), strip));
  _subs.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_userId), strip));
  auto frame = [this](const auto&) { _reframe(); };
  _subs.push_back(_container.listen(state::menteeSelectedSubTabProvider(_userId), frame));
  _subs.push_back(_container.listen(state::menteeTableContentWidthProvider(_userId), frame));

  // The phase comes first because the header rebuild reads it, and `_load` comes last, when the
  // pages, listeners and header it may affect are in place.
  _setPhase(Phase::loading);
  _rebuildHeader();
  _refreshStrip();
  _load();
}

OversightMemberDetailScreen::~OversightMemberDetailScreen() {
  // The pull may still be on its way: nothing of it reaches a screen that is gone.
  _pullWait.cancel();
  _connectionWatch.cancel();
  // As children of `_tabs` the pages would otherwise go in the QWidget destructor, after this
  // class's own members are destroyed. Deleting a page also takes it out of its parent, so it is
  // not deleted twice.
  for (QWidget* page : _tabPages) delete page;
  _tabPages.clear();
  _subs.clear();
}

QString OversightMemberDetailScreen::title() const { return _title->fullText(); }
QString OversightMemberDetailScreen::subtitle() const { return _subtitle->fullText(); }

QStringList OversightMemberDetailScreen::pillLabels() const {
  QStringList out;
  // The row also holds a stretch, whose `widget()` is null; the cast passes null through and the
  // entry is skipped.
  for (int i = 0; i < _pillRow->count(); ++i)
    if (auto* pill = qobject_cast<TeamStatusPill*>(_pillRow->itemAt(i)->widget())) out << pill->label();
  return out;
}

// Null while loading and once the tabs are up, as neither phase has a message.
QLabel* OversightMemberDetailScreen::messageLabel() const {
  if (_phase == Phase::error) return _errorLabel;
  if (_phase == Phase::empty) return _emptyLabel;
  return nullptr;
}

QWidget* OversightMemberDetailScreen::tabWidget(int index) const {
  // Before the first `Phase::ready` there are no pages, so every index gives null.
  if (index < 0 || index >= int(_tabPages.size())) return nullptr;
  return _tabPages[size_t(index)];
}

void OversightMemberDetailScreen::setCurrentTab(int index) {
  if (index < tablesTab || index > setupsTab || index == _tab) return;
  _tab = index;
  // Without pages the choice is only remembered in `_tab`; `_setPhase` applies it when they are
  // built.
  if (!_tabPages.empty()) _tabs->setCurrentIndex(_tab);
  _rebuildNavTabs();
  _reframe();
}

void OversightMemberDetailScreen::goBack() {
  // `pop` reports whether it went back. If it is unset or returns false, the fixed route is the
  // way out.
  if (_navigation.pop && _navigation.pop()) return;
  if (_navigation.go) _navigation.go("/oversight");
}

// The chosen sheet, else the first one, matching the entry the picker marks when nothing is
// chosen. A first sheet without an id counts as no sheet, so the strip is never given an empty id.
std::optional<std::string> OversightMemberDetailScreen::_effectiveMemberSheetId() const {
  if (const auto& selected = _container.read(state::menteeSelectedSheetIdProvider(_userId))) return selected;
  const auto& sheets = _container.read(state::menteeSheetsProvider(_userId));
  if (sheets.empty()) return std::nullopt;
  const std::string id = rowText(sheets.front(), "id");
  if (id.empty()) return std::nullopt;
  return id;
}

// ---------------------------------------------------------------- the pull

void OversightMemberDetailScreen::_load() {
  // Each load takes a new number and its callbacks carry it. If the first load holds 1 and a retry
  // makes it 2, a result still queued with 1 is dropped by the token checks in `_pulled` and
  // `_handOver`.
  const uint64_t token = ++_loadToken;
  _pullWait.cancel();
  const auto provider = state::teamOversightPullProvider(_userId);
  try {
    const auto& now = _container.read(provider);
    // A finished pull, failed ones included, may never notify again, so its value is taken at
    // once. Queuing it also keeps `loadFinished` from being emitted inside the constructor, before
    // a caller can connect to it.
    if (!now.isLoading()) {
      // Kept from an earlier visit: handed over on the next turn, as a fresh pull would be.
      QMetaObject::invokeMethod(
          this, [this, token, value = now]() mutable { _pulled(token, std::move(value)); }, Qt::QueuedConnection);
      return;
    }
    // The value is copied into the queued call, since the reference belongs to the notification.
    // With `this` as context, Qt drops the call if the screen is destroyed first.
    _pullWait = _container.listen(provider, [this, token](const state::AsyncValue<std::optional<Json>>& value) {
      if (value.isLoading()) return;
      // Not inside the container's notification: the hand-over writes other providers.
      QMetaObject::invokeMethod(
          this, [this, token, value]() mutable { _pulled(token, std::move(value)); }, Qt::QueuedConnection);
    });
  } catch (const std::exception& e) {
    debugLogLine(std::string("[Oversight] pull of ") + _userId + " failed: " + e.what());
    _setPhase(Phase::error);
    emit loadFinished();
  }
}

void OversightMemberDetailScreen::_pulled(uint64_t token, state::AsyncValue<std::optional<Json>> value) {
  if (token != _loadToken) return;  // a retry started meanwhile
  // One settled value is enough for a load; later changes of the provider do not replace what the
  // page shows until a new load starts.
  _pullWait.cancel();
  try {
    // Thrown so that a failed pull and a malformed answer share the one error path below.
    if (value.hasError()) throw std::runtime_error(value.error);
    // There are two levels: the outer optional is empty when the provider holds no value, the
    // inner one when the pull finished without an answer. Both show the empty page.
    if (!value.value || !*value.value) {
      _setPhase(Phase::empty);
      emit loadFinished();
      return;
    }
    // `value` is this call's own copy, so moving the answer out of it below leaves the provider's
    // kept value whole for a later visit.
    Json& answer = **value.value;
    bool any = false;
    // All three keys are checked even after a filled list is found: with two sheets and a "setups"
    // that is an object, the answer is still refused. Absent, null and empty lists just do not
    // count.
    for (const char* key : {"sheets", "trades", "setups"})
      if (const Json* list = oversightList(answer, key)) any = any || !list->empty();
    if (!any) {
      _setPhase(Phase::empty);
      emit loadFinished();
      return;
    }
    // A large answer is tidied, and the views' lists made, on a worker; the UI thread only
    // copies it once.
    QPointer<OversightMemberDetailScreen> self(this);
    workerPool().start([self, token, raw = std::move(answer)]() mutable {
      mentoring::MenteeSnapshotPtr snapshot;
      std::string failure;
      // The worker has nobody to catch an exception, so a failure travels back to the UI thread as
      // text.
      try {
        snapshot = mentoring::normalizeMenteeSnapshot(std::move(raw));
        state::prepareMenteeSnapshotViews(*snapshot);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      // Posted to the application object because the screen may be destroyed while the worker
      // runs. The worker only carries `self`; it is tested and used on the UI thread, where
      // widgets are destroyed.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, token, snapshot = std::move(snapshot), failure]() mutable {
            if (!self) return;  // the screen closed meanwhile: nothing changes
            if (!failure.empty()) {
              // Without this check the late failure of an old load would put the error page over a
              // retry in progress. On success `_handOver` makes the same check.
              if (token != self->_loadToken) return;
              debugLogLine("[Oversight] snapshot of " + self->_userId + " unreadable: " + failure);
              self->_setPhase(Phase::error);
              emit self->loadFinished();
              return;
            }
            self->_handOver(token, std::move(snapshot));
          },
          Qt::QueuedConnection);
    });
  } catch (const std::exception& e) {
    debugLogLine("[Oversight] snapshot of " + _userId + " unreadable: " + e.what());
    _setPhase(Phase::error);
    emit loadFinished();
  }
}

void OversightMemberDetailScreen::_handOver(uint64_t token, mentoring::MenteeSnapshotPtr snapshot) {
  if (token != _loadToken) return;
  try {
    // The mentee providers of this user follow the selected connection, so it is pointed at
    // `_connId`, the id the snapshot is stored under. The watch is set up afterwards, so this
    // write is not one it has to react to.
    _container.notifier(state::selectedConnectionIdProvider(_userId)).set(_connId);
    state::storeMenteeSnapshot(_container, _connId, std::move(snapshot));
    // The holder is made again when the user's mentoring relationships change, which
    // would point the views away from this snapshot while the page shows it.
    _connectionWatch = _container.listen(
        state::selectedConnectionIdProvider(_userId), [this](const std::optional<std::string>& now) {
          if (now == _connId) return;
          // The write waits for the next event loop turn so as not to change the holder during its
          // own notification. By then the value may be right again, hence the second comparison;
          // the timer is dropped if the screen goes first.
          QTimer::singleShot(0, this, [this] {
            auto& holder = _container.notifier(state::selectedConnectionIdProvider(_userId));
            if (holder.state() != _connId) holder.set(_connId);
          });
        });
    // Only now are the tab pages built, so they find the snapshot already stored.
    _setPhase(Phase::ready);
  } catch (const std::exception& e) {
    debugLogLine("[Oversight] snapshot of " + _userId + " not handed over: " + e.what());
    _setPhase(Phase::error);
  }
  emit loadFinished();
}

void OversightMemberDetailScreen::_retry() {
  _setPhase(Phase::loading);
  _pullWait.cancel();
  // Without this `_load` would find the failed result still kept and show the same error again.
  // The old listener is cancelled beforehand so that it does not react to the restart.
  _container.invalidate(state::teamOversightPullProvider(_userId));
  _load();
}

// ---------------------------------------------------------------- build

void OversightMemberDetailScreen::_setPhase(Phase phase) {
  // Set before the rebuilds at the end, because `_rebuildNavTabs` shows the tabs only in
  // `Phase::ready`.
  _phase = phase;
  switch (phase) {
    case Phase::loading: _body->setCurrentWidget(_spinnerPage); break;
    case Phase::error: _body->setCurrentWidget(_errorPage); break;
    case Phase::empty: _body->setCurrentWidget(_emptyPage); break;
    case Phase::ready:
      _ensureTabs();
      _tabs->setCurrentIndex(_tab);
      _body->setCurrentWidget(_tabs);
      break;
  }
  _rebuildNavTabs();
  _reframe();
}

void OversightMemberDetailScreen::_ensureTabs() {
  // The pages are built once and kept through later phase changes. They are added tables first,
  // since `_tab` serves directly as the index into both `_tabPages` and `_tabs`.
  if (!_tabPages.empty()) return;
  _tabPages.push_back(new MenteeTablesTab(_container, _userId, _tabs));
  _tabPages.push_back(new MenteeSetupsTab(_container, _userId, _tabs));
  for (QWidget* page : _tabPages) _tabs->addWidget(page);
}

void OversightMemberDetailScreen::_rebuildHeader() {
  const auto& roster = _container.read(state::teamMembersProvider);
  // Points into the roster held by the container and is used only within this call; what must last
  // is copied into the labels and `_memberKnown`.
  const teams::TeamMember* member = nullptr;
  for (const auto& m : roster)
    if (m.userId == _userId) {
      member = &m;
      break;
    }
  _memberKnown = member != nullptr;
  _title->setFullText(member ? qs(member->displayName) : QStringLiteral("Unknown member"));
  // For a user who is not on the roster the id takes the place of the email, so the page still
  // tells whom it was opened for.
  _subtitle->setFullText(qs(member ? member->email : _userId));
  // `takeAt` hands over the layout item but not its widget, so both are disposed of. The widget is
  // hidden at once, as deleteLater lets it live until the event loop runs again and it would
  // overlap the new pills.
  while (QLayoutItem* item = _pillRow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The leading stretch pushes the pills to the right edge.
  _pillRow->addStretch(1);
  if (member) {
    // Every role other than mentor reads "Trader".
    auto* role = new TeamStatusPill(member->role == teams::TeamRole::mentor ? QStringLiteral("Mentor")
                                                                              : QStringLiteral("Trader"),
                                    colors::secondaryText);
    _pillRow->addWidget(role, 0, Qt::AlignVCenter);
    if (member->groupName)
      _pillRow->addWidget(new TeamStatusPill(qs(*member->groupName), colors::accent), 0, Qt::AlignVCenter);
  }
  _unknownText->setVisible(!_memberKnown);
  _canvas->setVisible(_memberKnown);
  // Both calls read `_memberKnown`, so they must follow its update above.
  _rebuildNavTabs();
  _refreshStrip();
}

MenteePickerDropdown* OversightMemberDetailScreen::_chip(int index) {
  std::vector<MenteePickerItem> items;
  std::optional<std::string> selected;
  std::function<void(const QString&)> onSelected;
  // The callbacks hold the container and a copy of the user id instead of `this`, so they do not
  // depend on the screen's members.
  auto& c = _container;
  const std::string user = _userId;
  if (index == tablesTab) {  // `_OversightTablesChip`
    items = oversightSheetItems(c.read(state::menteeSheetsProvider(user)),
                                c.read(state::menteeTradesBySheetProvider(user)));
    selected = c.read(state::menteeSelectedSheetIdProvider(user));
    onSelected = [&c, user](const QString& id) {
      // Picking a sheet also returns to sub-tab 0. The first write leads to `_rebuildNavTabs`,
      // which retires the dropdown this callback belongs to; deferred deletion keeps it alive for
      // the second write.
      c.notifier(state::menteeSelectedSheetIdProvider(user)).set(ss(id));
      c.notifier(state::menteeSelectedSubTabProvider(user)).set(0);
    };
  } else {  // `_OversightSetupsChip`
    items = oversightSetupItems(c.read(state::menteeSetupsProvider(user)));
    selected = c.read(state::menteeSelectedSetupIdProvider(user));
    onSelected = [&c, user](const QString& id) { c.notifier(state::menteeSelectedSetupIdProvider(user)).set(ss(id)); };
  }
  // No items means no chip, and it also guards the `front()` call below.
  if (items.empty()) return nullptr;
  // Without a selection the first item is only marked as current; nothing is written to the
  // provider.
  const std::optional<QString> selectedId = selected ? std::optional<QString>(qs(*selected)) : items.front().id;
  std::shared_ptr<PreferencesStore> preferences;
  // The preferences are optional here: if the store cannot be read, the dropdown is built with a
  // null pointer instead of the header failing.
  try {
    preferences = c.read(state::preferencesStoreProvider);
  } catch (...) {
  }
  return new MenteePickerDropdown(std::move(items), selectedId, std::move(onSelected), preferences);
}

QWidget* OversightMemberDetailScreen::_slot(int index, const QString& label) {
  // Only the active tab gets a chip, so `_picker` belongs to the current tab and stays null if
  // that tab has no items.
  if (index == _tab) {
    _picker = _chip(index);
    return new OversightActiveTabGroup(label, _picker, _navTabs);
  }
  return new OversightTabSlot(label, [this, index] { setCurrentTab(index); }, _navTabs);
}

void OversightMemberDetailScreen::_rebuildNavTabs() {
  while (QLayoutItem* item = _navRow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The old picker goes with its tab widget, so the pointer is cleared before the early return
  // below can leave it dangling.
  _picker = nullptr;
  const bool shown = _memberKnown && _phase == Phase::ready;
  _navTabs->setVisible(shown);
  if (!shown) return;
  _navRow->addWidget(_slot(tablesTab, QStringLiteral("Tables")));
  _navRow->addWidget(_slot(setupsTab, QStringLiteral("Setups")));
}

void OversightMemberDetailScreen::_reframe() {
  // Only the first sub-tab of the tables is framed and sized to its content. With a content width
  // of 1400 it gets framing (true, 1400); the other sub-tabs and the setups get (false, 0).
  const bool wide = _tab == tablesTab && _container.read(state::menteeSelectedSubTabProvider(_userId)) == 0;
  _workspace->setFramed(wide);
  _canvas->setFraming(wide, wide ? _container.read(state::menteeTableContentWidthProvider(_userId)) : 0);
  _stripHost->setVisible(_memberKnown && _tab == tablesTab);
}

void OversightMemberDetailScreen::_refreshStrip() {
  _strip->setInputs(_container.read(state::menteeSheetsProvider(_userId)), _effectiveMemberSheetId());
  // Repeated from `_reframe` because `_rebuildHeader` changes `_memberKnown` and then calls this
  // method, not `_reframe`.
  _stripHost->setVisible(_memberKnown && _tab == tablesTab);
}

}  // namespace vp
