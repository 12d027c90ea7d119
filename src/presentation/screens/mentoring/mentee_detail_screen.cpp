/*
 * Shows what one mentee shares: it finds the active session with them, pulls a snapshot for it and
 * displays that in four tabs under a common header. A load runs from _lookUpConnection() through
 * _connectionFound(), _loadData() and _pullFinished() to _loadEnded(), and failures on the way end
 * on the error page. The flags for loading, no data and error, together with the current tab,
 * decide what is visible; code that changes them calls _apply() afterwards. The header's pickers
 * reach the tabs only by setting providers keyed by the mentee's id. Look-up, pull and comment
 * write finish later than they start, so their callbacks hold the screen through a QPointer.
 */
#include "presentation/screens/mentoring/mentee_detail_screen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/watch_query.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/mentoring/mentee_report.h"
#include "presentation/screens/mentoring/tabs/mentee_notes_tab.h"
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/mentoring/tabs/mentee_studies_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp {

namespace {

using mentoring::rowHasValue;
using mentoring::rowText;

// Serves as the fixed width of the plain tabs and as the lower limit of the adaptive ones. A
// window narrower than this overrules both.
constexpr double kMenteeCanvasMinimum = 1000;
// Shown when the look-up ended without a failure but with no active row, and also when there is no
// database to ask.
const char* const kNoActiveSession = "No active session with this trader";
// Stands for a refusal by the backend. A pull that succeeds with nothing in it leads to the
// waiting page instead.
const char* const kNoDataForSession = "No data available for this session";

QFont menteeDetailFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// A grey 20 px header icon in the kit's 36 px hover square.
QWidget* menteeHeaderIcon(const QString& material, const QString& tooltip, std::function<void()> onPressed,
                          const QString& objectName, QWidget* parent) {
  auto* button = new AppIconButton(Glyph::none, std::move(onPressed), 28, 20);
  button->setCustomIcon(materialIcon(material, colors::secondaryText));
  button->setHoverColor(QColor(Qt::transparent));
  if (!tooltip.isEmpty()) button->setTooltipText(tooltip);
  auto* square = new HoverHighlight(button, parent);
  square->setSquare(true, 36);
  square->setObjectName(objectName);
  return square;
}

// Gives milliseconds, or nothing for a missing, non-string or empty value. The type test has to
// come before get_ref(), which throws when the JSON value isn't a string.
std::optional<int64_t> _parseIsoLocal(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return parseIso8601Ms(it->get_ref<const std::string&>());
}

QString menteeItemName(const Json& map) {
  const std::string name = rowText(map, "name");
  return name.empty() ? QStringLiteral("Untitled") : qs(name);
}

// An id without an entry counts as 0, so a sheet that has no trades yet is still listed.
size_t menteeListCount(const state::JsonMapListById& byId, const std::string& id) {
  const auto it = byId.find(id);
  return it == byId.end() ? 0 : it->second.size();
}

// An inactive slot of the tab bar: a grey label that turns white under the pointer.
class _NavTab : public QWidget {
 public:
  _NavTab(const QString& label, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    _label = dialog_parts::textLabel(label, 14, colors::secondaryText, this, true);
    layout->addWidget(_label);
  }

 protected:
  void enterEvent(QEnterEvent*) override { _tint(colors::text); }
  void leaveEvent(QEvent*) override { _tint(colors::secondaryText); }
  // A release outside the tab cancels the click. The tap ends in a rebuild of the tab bar that
  // discards this very widget.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  void _tint(const QColor& c) { _label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name())); }
  std::function<void()> _onTap;
  QLabel* _label;
};

// The current slot: its label in green over a 2 px green line, then the tab's picker.
class _ActiveTabGroup : public QWidget {
 public:
  // `picker` may be null, as for the notes tab. Otherwise it arrives without a parent, and the
  // group takes it over and destroys it together with itself.
  _ActiveTabGroup(const QString& label, QWidget* picker, QWidget* parent) : QWidget(parent) {
    setFixedHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    _label = dialog_parts::textLabel(label, 14, colors::accent, this, true);
    layout->addWidget(_label);
    if (picker) {
      picker->setParent(this);
      layout->addWidget(picker, 0, Qt::AlignVCenter);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The line follows the label and leaves the picker out. A label 40 px wide at x = 12 gets a
    // line from 12 to 52, two pixels high at the bottom edge.
    const QRect under = _label->geometry();
    p.fillRect(QRect(under.left(), height() - 2, under.width(), 2), colors::accent);
  }

 private:
  QLabel* _label;
};

}  // namespace

// ---------------------------------------------------------------- canvas

MenteeCanvasFrame menteeCanvasFrame(bool adaptive, double contentWidth, int available) {
  // Works out the left edge and width of the canvas. Plain framing is centred at 1000 px at most:
  // 1600 px available gives left 300 and width 1000, and 800 px gives left 0 and width 800.
  if (!adaptive) {
    const int w = std::min(available, int(kMenteeCanvasMinimum));
    return {(available - w) / 2, w};
  }
  // The target follows the content between 1000 px and the space available. Content of 1400 px in
  // 1600 px gives left 100 and width 1400; in 1200 px it fills the full 1200. Content of 600 px is
  // still given 1000.
  const double target = contentWidth <= kMenteeCanvasMinimum
                            ? kMenteeCanvasMinimum
                            : std::max(kMenteeCanvasMinimum, std::min(contentWidth, double(available)));
  if (available <= target) return {0, available};
  const int w = int(target);
  return {(available - w) / 2, w};
}

// The canvas becomes the child's parent and places it by hand, without a layout, so the child's
// geometry comes from _place() alone.
_AdaptiveCanvas::_AdaptiveCanvas(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  _child->setParent(this);
}

// _reframe() calls this after many changes that leave the frame as it was; the early return spares
// the child a needless new layout.
void _AdaptiveCanvas::setFraming(bool adaptive, double contentWidth) {
  if (adaptive == _adaptive && contentWidth == _contentWidth) return;
  _adaptive = adaptive;
  _contentWidth = contentWidth;
  _place();
}

void _AdaptiveCanvas::resizeEvent(QResizeEvent*) { _place(); }

// Needed after a new framing and after a resize alike, since the frame depends on the canvas's own
// width as well.
void _AdaptiveCanvas::_place() {
  const MenteeCanvasFrame f = menteeCanvasFrame(_adaptive, _contentWidth, width());
  _child->setGeometry(f.left, 0, f.width, height());
}

// Lays out the empty header and returns its parts for the caller to fill and add to the page. The
// left and right parts have the same stretch and the tabs none, so the tabs sit in the middle as
// long as both sides have room.
DetailHeaderFrame buildDetailHeaderFrame(QWidget* page, int rightSpacing) {
  DetailHeaderFrame f;
  f.outer = new QWidget(page);
  auto* outerLayout = new QVBoxLayout(f.outer);
  outerLayout->setContentsMargins(24, 18, 24, 0);
  auto* headerRow = new QWidget;
  auto* row = new QHBoxLayout(headerRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  f.left = new QWidget(headerRow);
  f.leftRow = new QHBoxLayout(f.left);
  f.leftRow->setContentsMargins(0, 0, 0, 0);
  f.leftRow->setSpacing(8);
  row->addWidget(f.left, 1);
  f.navTabs = new QWidget(headerRow);
  f.navRow = new QHBoxLayout(f.navTabs);
  f.navRow->setContentsMargins(0, 0, 0, 0);
  f.navRow->setSpacing(0);
  row->addWidget(f.navTabs, 0);
  f.right = new QWidget(headerRow);
  f.rightRow = new QHBoxLayout(f.right);
  f.rightRow->setContentsMargins(0, 0, 0, 0);
  f.rightRow->setSpacing(rightSpacing);
  row->addWidget(f.right, 1);
  headerRow->setFixedHeight(56);
  auto* centre = new CenteredContent(headerRow, 1000);
  centre->setFixedHeight(56);
  outerLayout->addWidget(centre);
  return f;
}

// ---------------------------------------------------------------- screen

MenteeDetailScreen::MenteeDetailScreen(state::ProviderContainer& container, std::string menteeId, Navigate navigate,
                                       QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("menteeDetailScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header: back and title | tab bar | export and refresh.
  const DetailHeaderFrame headerFrame = buildDetailHeaderFrame(this, 4);
  headerFrame.leftRow->addWidget(menteeHeaderIcon(QStringLiteral("arrow_back"), {}, [this] { goBack(); },
                                             QStringLiteral("menteeBack"), headerFrame.left));
  _title = new ElidedLabel(QStringLiteral("Mentee"), menteeDetailFont(20, QFont::DemiBold), colors::text, headerFrame.left);
  _title->setObjectName(QStringLiteral("menteeTitle"));
  // With an ignored width hint a long name is elided within the left part. Its full width would
  // otherwise claim more space there and push the tab bar off centre.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerFrame.leftRow->addWidget(_title, 1);
  _navTabs = headerFrame.navTabs;
  _navTabs->setObjectName(QStringLiteral("menteeNavTabs"));
  _navRow = headerFrame.navRow;
  // Pushes the two icons to the right edge of their part.
  headerFrame.rightRow->addStretch(1);
  _exportButton = menteeHeaderIcon(QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF Report"),
                                   [this] { exportReport(); }, QStringLiteral("menteeExport"), headerFrame.right);
  headerFrame.rightRow->addWidget(_exportButton);
  _refreshButton = menteeHeaderIcon(QStringLiteral("refresh"), {}, [this] { _loadData(); },
                                    QStringLiteral("menteeRefresh"), headerFrame.right);
  headerFrame.rightRow->addWidget(_refreshButton);
  column->addWidget(headerFrame.outer);

  // Body: the states and the four tabs on one canvas, framed by the tab on view.
  _body = new QStackedWidget;
  _body->setObjectName(QStringLiteral("menteeBody"));
  // The stack holds four pages: spinner, waiting, error and the tabs. _apply() picks between them
  // according to body().
  _spinnerPage = centredSpinnerPage(_body);
  _body->addWidget(_spinnerPage);

  _waitingPage = new QWidget(_body);
  _waitingPage->setObjectName(QStringLiteral("menteeWaiting"));
  {
    auto* outer = new QVBoxLayout(_waitingPage);
    auto* box = new QWidget(_waitingPage);
    box->setFixedWidth(360);
    auto* lines = new QVBoxLayout(box);
    lines->setSpacing(8);
    auto* heading = dialog_parts::textLabel(QStringLiteral("Waiting for trader to share data"), 16, colors::text, box, true);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    lines->addWidget(heading);
    auto* text = dialog_parts::textLabel(QStringLiteral("The trader has accepted your invite. Data will appear here as "
                                                        "soon as they log a trade or share a sheet."),
                                         13, colors::secondaryText, box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The centred box takes its plain size hint, which ignores wrapping: reserve the
    // wrapped lines' height so neither line is cut.
    lines->setContentsMargins(0, 0, 0, 0);
    // The width is fixed at 360 px, so the wrapped height can be worked out now, before the page
    // is ever shown.
    heading->setMinimumHeight(heading->heightForWidth(box->width()));
    text->setMinimumHeight(text->heightForWidth(box->width()));
    lines->addWidget(text);
    lines->addSpacing(8);
    _waitingRefresh = new PrimaryButton(QStringLiteral("Refresh"), [this] { _loadData(); }, box);
    _waitingRefresh->setObjectName(QStringLiteral("menteeWaitingRefresh"));
    lines->addWidget(_waitingRefresh, 0, Qt::AlignCenter);
    outer->addStretch(1);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
  }
  _body->addWidget(_waitingPage);

  _errorPage = new QWidget(_body);
  _errorPage->setObjectName(QStringLiteral("menteeError"));
  {
    auto* outer = new QVBoxLayout(_errorPage);
    _errorLabel = dialog_parts::textLabel(QString(), 13, colors::error, _errorPage);
    _errorLabel->setObjectName(QStringLiteral("menteeErrorText"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _retry = new PrimaryButton(QStringLiteral("Retry"), [this] { _loadData(); }, _errorPage);
    _retry->setObjectName(QStringLiteral("menteeRetry"));
    outer->addStretch(1);
    outer->addWidget(_errorLabel);
    outer->addSpacing(12);
    outer->addWidget(_retry, 0, Qt::AlignCenter);
    outer->addStretch(1);
  }
  _body->addWidget(_errorPage);

  // Empty at first; _ensureTab() adds the pages when they are needed.
  _tabs = new QStackedWidget(_body);
  _tabs->setObjectName(QStringLiteral("menteeTabs"));
  _body->addWidget(_tabs);

  // The nesting from the outside in is canvas, frame holder, workspace, body. The canvas sets
  // width and position, the holder adds the margins and the workspace draws the panel frame, which
  // lets _reframe() change each one separately.
  _workspace = new WorkspaceCanvas(_body, false);
  _frameHolder = new QWidget;
  _frameLayout = new QVBoxLayout(_frameHolder);
  _frameLayout->setContentsMargins(0, 0, 0, 0);
  _frameLayout->addWidget(_workspace);
  _canvas = new _AdaptiveCanvas(_frameHolder, this);
  _canvas->setObjectName(QStringLiteral("menteeCanvas"));
  column->addWidget(_canvas, 1);

  _stripHost = new QWidget(this);
  _stripHost->setObjectName(QStringLiteral("menteeStripHost"));
  auto* stripLayout = new QVBoxLayout(_stripHost);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_stripHost);
  // The strip follows the sheet on view: the one picked, else the first shared one.
  const auto stripInputs = [this] {
    const state::JsonMapList sheets = _container.read(state::menteeSheetsProvider(_menteeId));
    std::optional<std::string> selected = _container.read(state::menteeSelectedSheetIdProvider(_menteeId));
    // The fallback applies to the strip alone: the selection provider isn't written, so the
    // mentee's sheet still counts as not picked. A first row without a string id leaves the strip
    // with no sheet.
    if (!selected && !sheets.empty()) {
      const auto& first = sheets.rows().front();
      if (auto it = first.find("id"); it != first.end() && it->is_string()) selected = it->get<std::string>();
    }
    return std::make_pair(sheets, selected);
  };
  auto [stripSheets, stripSheet] = stripInputs();
  _strip = new MenteeRithmicStrip(_container, stripSheets, stripSheet, _stripHost);
  stripLayout->addWidget(_strip);
  // Either provider may have changed, so both are read again and the strip is always given the
  // list and the selection of the same moment.
  auto strip = [this, stripInputs](const auto&) {
    auto [sheets, selected] = stripInputs();
    _strip->setInputs(sheets, selected);
  };
  _subs.push_back(_container.listen(state::menteeSheetsProvider(_menteeId), strip));
  _subs.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_menteeId), strip));

  // The providers below feed the three pickers with their entries, counts and selections. A change
  // in one of them makes the tab bar stale, and it is built anew. Notes have no picker and so need
  // no listener.
  auto header = [this](const auto&) { _rebuildNavTabs(); };
  _subs.push_back(_container.listen(state::menteeSheetsProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeTradesBySheetProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeSelectedSheetIdProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeSetupsProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeSelectedSetupIdProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeStudiesProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeStudyEntriesProvider(_menteeId), header));
  _subs.push_back(_container.listen(state::menteeSelectedStudyIdProvider(_menteeId), header));
  // These three decide the frame only, so they leave the tab bar as it is.
  auto frame = [this](const auto&) { _reframe(); };
  _subs.push_back(_container.listen(state::menteeSelectedSubTabProvider(_menteeId), frame));
  _subs.push_back(_container.listen(state::menteeTableContentWidthProvider(_menteeId), frame));
  _subs.push_back(_container.listen(state::menteeStudiesContentWidthProvider(_menteeId), frame));

  // The pages have to exist before the look-up starts, since that can fail at once and call
  // _connectionFound() from within this constructor.
  _apply();
  _lookUpConnection();
}

MenteeDetailScreen::~MenteeDetailScreen() {
  // Stops a look-up that is still waiting for its first rows.
  if (_sessions) _sessions->stop();
  // The tabs go first (the notes save what is pending), so nothing of them hears the reset.
  for (QWidget* page : _tabPages) delete page;
  _tabPages.clear();
  // The screen's own listeners have to go before the invalidation below, or the reset would call
  // back into a screen that is being destroyed.
  _snapshotSubs.clear();
  _subs.clear();
  // The views fall back to the mentee's default connection once the screen is gone.
  _container.invalidate(state::selectedConnectionIdProvider(_menteeId));
}

// The order of the tests matters. Loading hides whatever the last pull left behind, and an error
// wins over missing data: if a pull brings only comments and writing them fails, the error is
// shown and not the waiting text.
MenteeDetailScreen::Body MenteeDetailScreen::body() const {
  if (_loading) return Body::loading;
  if (_noData && !_error) return Body::waiting;
  if (_error) return Body::error;
  return Body::tabs;
}

QString MenteeDetailScreen::title() const { return _title->fullText(); }

// Null for an index out of range and before the tabs are first shown. After that a page not yet
// built is built on request.
QWidget* MenteeDetailScreen::tabWidget(int index) {
  if (index < 0 || index >= int(_tabPages.size())) return nullptr;
  return _ensureTab(index);
}

// An index out of range or the tab already on view changes nothing. During a pull the choice is
// stored, and its page appears when the load ends.
void MenteeDetailScreen::setCurrentTab(int index) {
  if (index < tablesTab || index > notesTab || index == _tab) return;
  _tab = index;
  _apply();
}

std::optional<std::string> MenteeDetailScreen::_effectiveMenteeSheetId() const {
  if (const auto& selected = _container.read(state::menteeSelectedSheetIdProvider(_menteeId))) return selected;
  const auto& sheets = _container.read(state::menteeSheetsProvider(_menteeId));
  if (sheets.empty()) return std::nullopt;
  const std::string id = rowText(sheets.front(), "id");
  if (id.empty()) return std::nullopt;
  return id;
}

void MenteeDetailScreen::goBack() {
  if (_navigate) _navigate("/mentoring");
}

// ---------------------------------------------------------------- look-up and pull

void MenteeDetailScreen::_lookUpConnection() {
  std::shared_ptr<db::AppDatabase> database;
  std::string userId;
  // Reading either provider may throw. The failure is passed on as text, so the screen ends on its
  // error page and not with an exception out of the constructor.
  try {
    database = _container.read(state::databaseProvider);
    userId = _container.read(state::currentUserIdProvider);
  } catch (const std::exception& e) {
    return _connectionFound(std::nullopt, qs(e.what()));
  }
  if (!database) return _connectionFound(std::nullopt, std::nullopt);
  QPointer<MenteeDetailScreen> self(this);
  // The first emission decides; it is handled on a later turn, never inside the constructor,
  // and not at all once the screen is gone.
  auto onRows = [self](const std::vector<db::MentorRelationship>& rows) {
    // The first active row wins and later ones are ignored. With no active row the empty result
    // still ends the look-up.
    std::optional<std::string> active;
    for (const auto& r : rows)
      if (r.status == "active") {
        active = r.id;
        break;
      }
    // Several emissions can be queued before the first is handled; `_lookedUp` lets only one of
    // them through. Queuing also means `_sessions` is already assigned when _connectionFound()
    // stops it, even if the watch emits inside the call that creates it.
    QMetaObject::invokeMethod(
        self.data(), [self, active] { if (self && !self->_lookedUp) self->_connectionFound(active, std::nullopt); },
        Qt::QueuedConnection);
  };
  auto onError = [self](std::exception_ptr error) {
    QString text = QStringLiteral("unknown error");
    // Rethrowing is the only way to the message inside an exception_ptr. Something that isn't a
    // std::exception keeps the default text.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = qs(e.what());
    } catch (...) {
    }
    QMetaObject::invokeMethod(
        self.data(), [self, text] { if (self && !self->_lookedUp) self->_connectionFound(std::nullopt, text); },
        Qt::QueuedConnection);
  };
  try {
    _sessions = database->mentoringDao().watchSessionsForMentee(userId, _menteeId, onRows, onError);
  } catch (const std::exception& e) {
    _connectionFound(std::nullopt, qs(e.what()));
  }
}

// Ends the look-up, either with a connection to load or with an error page. `failure` counts only
// when there is no connection; if it is empty too, the look-up worked and simply found no active
// session.
void MenteeDetailScreen::_connectionFound(std::optional<std::string> connectionId, std::optional<QString> failure) {
  _lookedUp = true;
  // One answer is enough, so the watch ends here and later changes to the sessions don't move the
  // screen to another connection.
  if (_sessions) {
    _sessions->stop();
    _sessions.reset();
  }
  _connectionId = std::move(connectionId);
  if (!_connectionId) {
    _loading = false;
    _error = failure ? *failure : QString::fromUtf8(kNoActiveSession);
    _apply();
    emit lookupFinished();
    return;
  }
  // Set before the pull starts, so that the views keyed by the mentee already look at this
  // connection when its snapshot is stored.
  _container.notifier(state::selectedConnectionIdProvider(_menteeId)).set(*_connectionId);
  // Watching begins before the pull, so a snapshot still held from earlier can give the title its
  // name meanwhile.
  _watchSnapshot();
  // Emitted before _loadData(), which can fail at once and emit loadFinished() itself; the two
  // signals thus keep their order.
  emit lookupFinished();
  _loadData();
}

void MenteeDetailScreen::_watchSnapshot() {
  // Dropping the old subscription first means a repeated call never listens twice.
  _snapshotSubs.clear();
  if (!_connectionId) return;
  _snapshotSubs.push_back(
      _container.listen(state::menteeDataProvider(*_connectionId), [this](const auto&) { _rebuildHeader(); }));
  _rebuildHeader();
}

// Serves the first load, the refresh icon, the waiting page's button and Retry alike. It needs the
// connection found by the look-up and returns at once without one.
void MenteeDetailScreen::_loadData() {
  if (!_connectionId) return;
  _loading = true;
  // The last outcome is cleared before the new pull, or an old error or "no data" would show again
  // when this load succeeds.
  _error.reset();
  _noData = false;
  _apply();
  const std::string connection = *_connectionId;
  std::shared_ptr<MentorService> service;
  std::string userId;
  // A failed read goes through _pullFinished() like a failed pull, so the spinner is taken down on
  // this path too.
  try {
    service = _container.read(state::mentorServiceProvider);
    userId = _container.read(state::currentUserIdProvider);
  } catch (...) {
    return _pullFinished(connection, nullptr, std::current_exception());
  }
  if (!service)
    return _pullFinished(connection, nullptr, std::make_exception_ptr(std::runtime_error(
                                                  std::string("Exception: ") + MentorService::kNotAuthenticated)));
  // The views' lists are made on the pull's worker too, as for every other pull.
  service->setSnapshotPrepare(state::prepareMenteeSnapshotViews);
  QPointer<MenteeDetailScreen> self(this);
  service->pullMenteeSnapshot(connection, [self, connection, userId](mentoring::MenteeSnapshotPtr snapshot,
                                                                     std::exception_ptr error) {
    // A pull that outlived the screen, or the signed-in user, writes nothing.
    if (!self) return;
    try {
      if (self->_container.read(state::currentUserIdProvider) != userId) return;
    } catch (...) {
      return;
    }
    self->_pullFinished(connection, std::move(snapshot), error);
  });
}

// Every failure in here is thrown, including one handed in from the pull, so a single catch passes
// it to _loadEnded().
void MenteeDetailScreen::_pullFinished(const std::string& connectionId, mentoring::MenteeSnapshotPtr snapshot,
                                       std::exception_ptr error) {
  std::shared_ptr<db::AppDatabase> database;
  try {
    if (error) std::rethrow_exception(error);
    // No snapshot and no error is treated as a failure, since the lines below use the pointer.
    if (!snapshot) throw std::runtime_error("mentor_pull gave no snapshot");
    // Stored before the load ends, so the tabs have their data when _apply() brings them on view.
    state::storeMenteeSnapshot(_container, connectionId, snapshot);
    // Only these four lists count as shared data. A snapshot with a profile and comments but no
    // trades, sheets, setups or studies still shows the waiting page.
    _noData = snapshot->list("trades").empty() && snapshot->list("sheets").empty() &&
              snapshot->list("setups").empty() && snapshot->list("research_studies").empty();
    // The database is fetched only when there are comments to write. A null pointer after this
    // block therefore means there is nothing to write, and the load ends directly.
    if (!snapshot->list("trade_comments").empty()) database = _container.read(state::databaseProvider);
  } catch (...) {
    return _loadEnded(std::current_exception());
  }
  if (!database) return _loadEnded(nullptr);
  // The commented trades are the mentee's: the writer switches foreign keys off around its
  // one transaction and keeps what was deleted here deleted. On a worker: a commit waits
  // for the disk, which the UI thread must not.
  QPointer<MenteeDetailScreen> self(this);
  // The task holds its own shared pointers to database and snapshot, so both last until the write
  // is over even if the screen closes first.
  workerPool().start([self, database, snapshot]() mutable {
    std::exception_ptr failure;
    try {
      MentorService::upsertPulledComments(*database, snapshot->list("trade_comments"));
    } catch (...) {
      failure = std::current_exception();
    }
    // Released before the result is posted, so the worker no longer holds the snapshot when the UI
    // thread hears of the end.
    snapshot.reset();
    // Posted to the application object and not to the screen, which the UI thread might be
    // deleting at this moment. Whether the screen still exists is tested inside the posted call,
    // on the UI thread itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = std::move(self), failure] {
          if (self) self->_loadEnded(failure);
        },
        Qt::QueuedConnection);
  });
}

// The common end of a load, with a null `error` for success. It runs on the UI thread.
void MenteeDetailScreen::_loadEnded(std::exception_ptr error) {
  if (error) {
    // Sorts the failure by type. A backend answer with status 403 shows the text about missing
    // session data, while status 0 means no answer came and shows the error's own message.
    try {
      std::rethrow_exception(error);
    } catch (const MentorFunctionError& e) {
      // An answer of the backend refusing the pull; without an answer the failure says why.
      _error = e.status() != 0 ? QString::fromUtf8(kNoDataForSession) : qs(e.what());
    } catch (const std::exception& e) {
      _error = qs(e.what());
    } catch (...) {
      _error = QStringLiteral("unknown error");
    }
  }
  // Cleared before _apply(), since body() would otherwise still answer "loading". The signal comes
  // last, when the final page is already in place.
  _loading = false;
  _apply();
  emit loadFinished();
}

// ---------------------------------------------------------------- header

void MenteeDetailScreen::_rebuildHeader() {
  // The default title stays when there is no connection or snapshot, when the profile isn't an
  // object, or when the name is blank. A name of two spaces counts as blank; other names are shown
  // untrimmed.
  QString name = QStringLiteral("Mentee");
  if (_connectionId)
    if (const auto& snapshot = _container.read(state::menteeDataProvider(*_connectionId))) {
      const Json& profile = snapshot->at("profile");
      if (profile.is_object()) {
        const std::string display = rowText(profile, "display_name");
        if (!QString::fromStdString(display).trimmed().isEmpty()) name = qs(display);
      }
    }
  _title->setFullText(name);
}

void MenteeDetailScreen::exportReport() {
  // The rows are copied out of the snapshot for the report. Without a snapshot both lists stay
  // empty, and the export is still called.
  std::vector<Json> stats, trades;
  if (_connectionId)
    if (const auto& snapshot = _container.read(state::menteeDataProvider(*_connectionId))) {
      const Json& s = snapshot->list("trade_stats_data");
      const Json& t = snapshot->list("trades");
      stats.assign(s.begin(), s.end());
      trades.assign(t.begin(), t.end());
    }
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  exportMenteeReport(this, formatter, ss(title()), stats, trades);
}

// Builds the picker for one tab from the mentee's providers. It returns null for the notes and for
// a tab with no items; otherwise the widget has no parent yet, and _buildSlot() passes it to the
// active group.
MenteePickerDropdown* MenteeDetailScreen::_buildPicker(int index) {
  std::vector<MenteePickerItem> items;
  std::optional<std::string> selected;
  std::function<void(const QString&)> onSelected;
  const std::string mentee = _menteeId;
  auto& c = _container;
  if (index == tablesTab) {  // _TablesChip
    const auto& trades = c.read(state::menteeTradesBySheetProvider(mentee));
    for (const Json& sheet : c.read(state::menteeSheetsProvider(mentee))) {
      const std::string id = rowText(sheet, "id");
      MenteePickerItem item{qs(id), menteeItemName(sheet), QString::number(menteeListCount(trades, id)),
                            _parseIsoLocal(sheet, "created_at"), _parseIsoLocal(sheet, "updated_at"),
                            rowHasValue(sheet, "broker_connection_id") ? QStringLiteral("Broker") : QStringLiteral("Manual")};
      items.push_back(std::move(item));
    }
    selected = c.read(state::menteeSelectedSheetIdProvider(mentee));
    // The callback captures the container and the id but not the screen. Setting the selection
    // triggers a rebuild of the tab bar, which replaces the picker this callback belongs to.
    onSelected = [&c, mentee](const QString& id) {
      c.notifier(state::menteeSelectedSheetIdProvider(mentee)).set(ss(id));
      // Also for the sheet already on view: back to its table.
      c.notifier(state::menteeSelectedSubTabProvider(mentee)).set(0);
    };
  } else if (index == setupsTab) {  // _SetupsChip
    for (const Json& setup : c.read(state::menteeSetupsProvider(mentee)))
      items.push_back({qs(rowText(setup, "id")), menteeItemName(setup), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt});
    selected = c.read(state::menteeSelectedSetupIdProvider(mentee));
    onSelected = [&c, mentee](const QString& id) { c.notifier(state::menteeSelectedSetupIdProvider(mentee)).set(ss(id)); };
  } else if (index == studiesTab) {  // _StudiesChip
    const auto& entries = c.read(state::menteeStudyEntriesProvider(mentee));
    for (const Json& study : c.read(state::menteeStudiesProvider(mentee))) {
      const std::string id = rowText(study, "id");
      items.push_back({qs(id), menteeItemName(study), QString::number(menteeListCount(entries, id)), std::nullopt,
                       std::nullopt, std::nullopt});
    }
    selected = c.read(state::menteeSelectedStudyIdProvider(mentee));
    onSelected = [&c, mentee](const QString& id) { c.notifier(state::menteeSelectedStudyIdProvider(mentee)).set(ss(id)); };
  } else {
    return nullptr;
  }
  // With nothing to choose from, the tab shows its label alone. The return also protects the
  // front() below.
  if (items.empty()) return nullptr;
  // When nothing is picked the first item is marked, the same choice the strip makes for sheets.
  // It is a display default only and isn't stored as a selection.
  const std::optional<QString> selectedId = selected ? std::optional<QString>(qs(*selected)) : items.front().id;
  std::shared_ptr<PreferencesStore> preferences;
  // The picker can do without stored preferences: if the read fails, the pointer stays null and
  // the picker is built all the same.
  try {
    preferences = c.read(state::preferencesStoreProvider);
  } catch (...) {
  }
  auto* picker = new MenteePickerDropdown(std::move(items), selectedId, std::move(onSelected), preferences);
  return picker;
}

QWidget* MenteeDetailScreen::_buildSlot(int index, const QString& label) {
  // Only the current tab gets a picker, so the lists of the other tabs aren't read for the header.
  if (index == _tab) {
    _picker = _buildPicker(index);
    return new _ActiveTabGroup(label, _picker, _navTabs);
  }
  return new _NavTab(label, [this, index] { setCurrentTab(index); }, _navTabs);
}

void MenteeDetailScreen::_rebuildNavTabs() {
  // takeAt() hands over the layout item, and deleting that doesn't delete its widget, so the two
  // are disposed of separately.
  while (QLayoutItem* item = _navRow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once because the deletion comes later; the old slot would otherwise stay visible
      // beside the new ones. Deleting directly isn't possible, as a click in this slot or its
      // picker may have started the rebuild.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Reset before the early return, so the pointer never refers to a picker that is on its way out.
  _picker = nullptr;
  // The same condition under which body() answers "tabs"; the two have to be kept in step.
  const bool shown = !_loading && !_error && !_noData;
  _navTabs->setVisible(shown);
  if (!shown) return;
  // The position in this list is the tab's index, so the order has to match the cases in
  // _ensureTab().
  static const char* const kLabels[] = {"Tables", "Setups", "Studies", "Notes"};
  for (int i = 0; i < 4; ++i) _navRow->addWidget(_buildSlot(i, QString::fromUtf8(kLabels[i])));
}

// ---------------------------------------------------------------- body

void MenteeDetailScreen::_ensureTabs() {
  // Later loads find the slots in place and reuse the pages, which take new data from the
  // providers.
  if (!_tabPages.empty()) return;
  // Built once and kept: each keeps its scroll and state across tab switches and pulls. The
  // tab on view is built now, the others one per turn after it, so no turn builds all four.
  _tabPages.assign(4, nullptr);
  _ensureTab(_tab);
  _buildNextTabLater();
}

QWidget* MenteeDetailScreen::_ensureTab(int index) {
  // A reference to the slot, so the assignments below fill it. _ensureTabs() has to have made the
  // four slots first.
  QWidget*& page = _tabPages[size_t(index)];
  if (page) return page;
  switch (index) {
    case tablesTab: page = new MenteeTablesTab(_container, _menteeId, _tabs); break;
    // Setups and notes are held to 1000 px here. Tables and studies go in directly, because their
    // width comes from the canvas in _reframe().
    case setupsTab: page = new CenteredContent(new MenteeSetupsTab(_container, _menteeId), 1000); break;
    case studiesTab: page = new MenteeStudiesTab(_container, _menteeId, _tabs); break;
    default: page = new CenteredContent(new MenteeNotesTab(_container, _menteeId), 1000); break;
  }
  // Pages enter the stack in the order they are built, not by tab number. If Studies is opened
  // first it has stack position 0, which is why _apply() selects by widget and not by index.
  _tabs->addWidget(page);
  return page;
}

void MenteeDetailScreen::_buildNextTabLater() {
  // With the screen as the timer's context, a pending turn is dropped when the screen is
  // destroyed. If Setups is on view, the next turns build Tables, Studies and Notes, and a fourth
  // finds nothing left and ends the chain. A tab clicked in between is already built and is
  // skipped.
  QTimer::singleShot(0, this, [this] {
    for (int i = tablesTab; i <= notesTab; ++i)
      if (!_tabPages[size_t(i)]) {
        _ensureTab(i);
        return _buildNextTabLater();
      }
  });
}

// Brings the page, the tab bar and the frame in line with the flags. It can be repeated freely,
// since it only derives from the state and builds tabs that don't exist yet.
void MenteeDetailScreen::_apply() {
  switch (body()) {
    case Body::loading: _body->setCurrentWidget(_spinnerPage); break;
    case Body::waiting: _body->setCurrentWidget(_waitingPage); break;
    case Body::error:
      // body() answers "error" only when `_error` has a value, so it can be read here without a
      // test.
      _errorLabel->setText(QStringLiteral("Error: ") + *_error);
      _body->setCurrentWidget(_errorPage);
      break;
    case Body::tabs:
      // This has to come first: it creates the slots that _ensureTab() indexes in the next line.
      _ensureTabs();
      _tabs->setCurrentWidget(_ensureTab(_tab));
      _body->setCurrentWidget(_tabs);
      break;
  }
  _rebuildNavTabs();
  _reframe();
}

void MenteeDetailScreen::_reframe() {
  const int subTab = _container.read(state::menteeSelectedSubTabProvider(_menteeId));
  // The table itself (sub-tab 0) and the studies can be wider than 1000 px and get the framed,
  // adaptive canvas. The other sub-tabs of Tables, the setups and the notes use the plain one.
  const bool wide = (_tab == tablesTab && subTab == 0) || _tab == studiesTab;
  if (wide) {
    // The kit's panel pads right and bottom; the top gets the same 8 px here.
    _frameLayout->setContentsMargins(0, 8, 0, 0);
    _workspace->setFramed(true);
    // Each wide tab has its own content width, and the one on view decides. A width change in the
    // other tab thus leaves the frame unchanged.
    const double content = _tab == studiesTab ? _container.read(state::menteeStudiesContentWidthProvider(_menteeId))
                                              : _container.read(state::menteeTableContentWidthProvider(_menteeId));
    _canvas->setFraming(true, content);
  } else {
    _frameLayout->setContentsMargins(0, _tab == notesTab ? 0 : 16, 0, 0);
    _workspace->setFramed(false);
    // The width has no effect in plain framing. Passing the same 0 each time lets setFraming() see
    // that nothing changed when switching between plain tabs.
    _canvas->setFraming(false, 0);
  }
  // The strip belongs to the sheet, so it stays for each sub-tab of Tables and is hidden on the
  // other three tabs.
  _stripHost->setVisible(_tab == tablesTab);
}

}  // namespace vp
