/*
 * Shows one research study and turns the user's actions on it into database writes and sync
 * records. State flows one way: providers and the page's own fields (mode, pending answers, open
 * details) are read by _build, which picks a page and feeds the header, table, summary and
 * preview. Actions change a field or write through a DAO, then rely on a scheduled or listened-for
 * build to redraw, so nothing patches child widgets directly. A write is queued for sync only
 * after it has succeeded. Trade studies also start a metadata back-fill on worker threads, which
 * reports back through the UI thread.
 */
#include "presentation/screens/research/detail/research_study_detail_screen.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/detail/prerequisites_table.h"
#include "presentation/screens/research/detail/study_summary_panel.h"
#include "presentation/screens/research/header/study_dialogs.h"
#include "presentation/screens/research/header/study_header.h"
#include "presentation/screens/research/preview/research_preview_panels.h"
#include "presentation/screens/research/table/research_table.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "services/sync_outbox_batch.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::research {

// Showing an entry only has to make sure a preview is open: hidden becomes normal, while an
// expanded preview stays expanded.
ScreenshotMode modeAfterShowEntry(ScreenshotMode mode) {
  return mode == ScreenshotMode::hidden ? ScreenshotMode::normal : mode;
}

// Toggling forgets the expanded size. Expanded goes to hidden, and the next toggle gives normal,
// so a preview that left at 85 percent comes back at 60.
ScreenshotMode modeAfterTogglePreview(ScreenshotMode mode) {
  return mode == ScreenshotMode::hidden ? ScreenshotMode::normal : ScreenshotMode::hidden;
}

// Collapse goes down one step at a time: expanded to normal, then normal to hidden. On a hidden
// preview it changes nothing.
ScreenshotMode modeAfterCollapse(ScreenshotMode mode) {
  return mode == ScreenshotMode::expanded ? ScreenshotMode::normal : ScreenshotMode::hidden;
}

namespace {

const QColor kDetailGrey(0x9E, 0x9E, 0xA3);
const QColor kDetailBar(0x0E, 0x10, 0x13);

// The values of both enums are indexes into stacked widgets, so their order must match the order
// of the addWidget calls in the constructor. Inserting a page in one place only would make
// setCurrentIndex show the wrong page.
enum StudyDetailPage { kStudyLoading, kStudyError, kStudyNotFound, kStudyContent };
enum StudyWorkspacePage { kWsLoading, kWsError, kWsPrerequisites, kWsEmpty, kWsMain };

QString studyDetailError(const std::exception& e) { return qs(e.what()); }

// A failed write leaves the page as it is and says so in red.
void studyWriteFailed(QWidget* context, const char* log, const QString& prefix, const std::exception& e) {
  debugLog("Research", std::string(log) + " failed: " + e.what());
  // The log line is written in either case; the message on screen needs a widget to attach to, so
  // a null context leaves only the log.
  if (context) showSnackBar(context, prefix + studyDetailError(e), SnackKind::failure);
}

QFont studyDetailFont(int px, int weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Keeps its one child centred at the workspace width, 8 pixels clear of the right and
// bottom edges.
class StudyWorkspaceHost : public QWidget {
 public:
  StudyWorkspaceHost(std::function<void()> onResize, QWidget* parent)
      : QWidget(parent), _onResize(std::move(onResize)) {}

 protected:
  // The host can change size while the page does not, for example when the header above it grows
  // taller. The canvas is not in a layout, so without this callback it would keep its old
  // geometry.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (_onResize) _onResize();
  }

 private:
  std::function<void()> _onResize;
};

// A label and a 16-px chevron after it, grey, tapped as one.
class StudyDividerButton : public QWidget {
 public:
  StudyDividerButton(const QString& label, Glyph glyph, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _label(label), _glyph(glyph), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // The width is measured with the font that paintEvent uses, so both must change together. A
    // label 40 pixels wide gives 12 + 40 + 4 + 16 + 12 = 84 by 24 pixels: text starts at 12, the
    // chevron at 56, and 12 pixels stay free on the right.
    const int text = QFontMetrics(studyDetailFont(11, QFont::Medium)).horizontalAdvance(_label);
    setFixedSize(12 + text + 4 + 16 + 12, 4 + 16 + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(studyDetailFont(11, QFont::Medium));
    p.setPen(kDetailGrey);
    const int text = p.fontMetrics().horizontalAdvance(_label);
    p.drawText(QRect(12, 0, text, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    paintGlyph(p, _glyph, QRectF(12 + text + 4, 4, 16, 16), kDetailGrey);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and only inside the button, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _label;
  Glyph _glyph;
  std::function<void()> _onTap;
};

// The 28-px bar between preview and table.
class StudyDividerBar : public QWidget {
 public:
  explicit StudyDividerBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studyDividerBar"));
    setFixedHeight(28);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDetailBar); }
};

// Decides whether an entry has anything to preview: a trade study needs a linked trade, other
// sources need a stored screenshot. A missing value and an empty string both count as nothing.
// _setPreview dereferences the trade id without testing it and depends on this check having
// passed.
bool studyEntryPreviewable(const db::ResearchStudy& study, const db::ResearchEntry& entry) {
  if (study.source == "trades") return entry.tradeId && !entry.tradeId->empty();
  return entry.screenshotPath && !entry.screenshotPath->empty();
}

}  // namespace

ResearchStudyDetailScreen::ResearchStudyDetailScreen(state::ProviderContainer& container, std::string studyId,
                                                     Navigate navigate, QWidget* parent)
    : QWidget(parent), _container(container), _studyId(std::move(studyId)), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("researchStudyDetailScreen"));
  _pages = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_pages);

  _pages->addWidget(centredSpinnerPage());

  _pages->addWidget(centredErrorPage(QStringLiteral("studyDetailError"), _error));

  auto* missing = new QWidget;
  auto* missingLayout = new QVBoxLayout(missing);
  missingLayout->addStretch(1);
  _notFound = dialog_parts::textLabel(QStringLiteral("Study not found"), 14, kDetailGrey, missing);
  _notFound->setObjectName(QStringLiteral("studyNotFound"));
  missingLayout->addWidget(_notFound, 0, Qt::AlignHCenter);
  missingLayout->addSpacing(16);
  _backToStudies = new SecondaryButton(QStringLiteral("Back to Studies"), [this] { goBack(); }, missing);
  _backToStudies->setObjectName(QStringLiteral("backToStudiesButton"));
  missingLayout->addWidget(_backToStudies, 0, Qt::AlignHCenter);
  missingLayout->addStretch(1);
  _pages->addWidget(missing);

  // The study: the header, then the workspace taking the remaining height.
  auto* content = new QWidget;
  _studyColumn = new QVBoxLayout(content);
  _studyColumn->setContentsMargins(0, 0, 0, 0);
  _studyColumn->setSpacing(0);
  // The header needs a study when it is built, but none has been read yet. This one carries only
  // the id, and _build replaces it through setInputs before switching the user to a loaded study.
  db::ResearchStudy placeholder;
  placeholder.id = _studyId;
  StudyHeaderInputs headerIn;
  headerIn.study = placeholder;
  _header = new StudyHeader(_container, headerIn);
  auto* headerBox = new QWidget;
  auto* headerBoxLayout = new QVBoxLayout(headerBox);
  headerBoxLayout->setContentsMargins(24, 20, 24, 12);
  headerBoxLayout->addWidget(_header);
  _studyColumn->addWidget(new CenteredContent(headerBox, 1000, ContentAlignment::center));

  _workspaceHost = new StudyWorkspaceHost([this] { _layoutWorkspace(); }, content);
  _workspaceHost->setObjectName(QStringLiteral("studyWorkspaceHost"));
  _workspaceBox = new QWidget;
  _workspaceBox->setObjectName(QStringLiteral("studyWorkspace"));
  auto* boxLayout = new QVBoxLayout(_workspaceBox);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  _workspacePages = new QStackedWidget(_workspaceBox);
  boxLayout->addWidget(_workspacePages);
  // The canvas is a plain child of the host with no layout around it, so _layoutWorkspace is what
  // gives it a position and size.
  _canvas = new WorkspaceCanvas(_workspaceBox, false, _workspaceHost);
  _studyColumn->addWidget(_workspaceHost, 1);

  _workspacePages->addWidget(centredSpinnerPage());
  auto* wsError = new QWidget;
  auto* wsErrorLayout = new QVBoxLayout(wsError);
  _workspaceError = dialog_parts::textLabel(QString(), 13, colors::error, wsError);
  _workspaceError->setObjectName(QStringLiteral("studyWorkspaceError"));
  _workspaceError->setWordWrap(true);
  _workspaceError->setAlignment(Qt::AlignCenter);
  wsErrorLayout->addStretch(1);
  wsErrorLayout->addWidget(_workspaceError);
  wsErrorLayout->addStretch(1);
  _workspacePages->addWidget(wsError);

  _prereqBox = new QWidget;
  auto* prereqLayout = new QVBoxLayout(_prereqBox);
  prereqLayout->setContentsMargins(0, 0, 0, 0);
  _prereq = new PrerequisitesTable({}, _prereqBox);
  prereqLayout->addWidget(_prereq);
  _workspacePages->addWidget(_prereqBox);

  _empty = new QWidget;
  _empty->setObjectName(QStringLiteral("studyEmptyState"));
  _emptyLayout = new QVBoxLayout(_empty);
  _workspacePages->addWidget(_empty);

  _main = new QWidget;
  _mainLayout = new QVBoxLayout(_main);
  _mainLayout->setContentsMargins(0, 0, 0, 0);
  _mainLayout->setSpacing(0);
  _summary = new StudySummaryPanel(_container, _main);
  _mainLayout->addWidget(_summary);
  _previewBox = new QWidget(_main);
  _previewBox->setObjectName(QStringLiteral("studyPreviewBox"));
  _previewLayout = new QVBoxLayout(_previewBox);
  _previewLayout->setContentsMargins(0, 0, 0, 0);
  // The 60 and 40 here are starting stretch factors; _buildMainContent sets them again on each
  // build according to the mode.
  _mainLayout->addWidget(_previewBox, 60);
  _divider = new StudyDividerBar(_main);
  auto* barRow = new QHBoxLayout(_divider);
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->setSpacing(0);
  barRow->addStretch(1);
  // Both buttons only change the mode through the page's actions. The bar, its buttons and the
  // preview box are shown or hidden later, in _buildMainContent.
  _collapse = new StudyDividerButton(QStringLiteral("Collapse"), Glyph::chevronUp, [this] { collapsePreview(); }, _divider);
  _collapse->setObjectName(QStringLiteral("studyCollapseButton"));
  barRow->addWidget(_collapse);
  barRow->addSpacing(24);
  _expand = new StudyDividerButton(QStringLiteral("Expand"), Glyph::chevronDown, [this] { expandPreview(); }, _divider);
  _expand->setObjectName(QStringLiteral("studyExpandButton"));
  barRow->addWidget(_expand);
  barRow->addStretch(1);
  _mainLayout->addWidget(_divider);
  _table = new ResearchTable(_container, _main);
  _mainLayout->addWidget(_table, 40);
  _workspacePages->addWidget(_main);
  _pages->addWidget(content);

  // The table's reports.
  _table->onCellChanged = [this](const std::string& entryId, const Json& data) {
    db::EntryChanges changes;
    changes.data = data;
    try {
      // The update comes first: if it throws, the queue call is skipped and no sync record is made
      // for a change that was not stored. The two screenshot handlers follow the same order.
      _container.read(state::researchDaoProvider)->updateEntry(entryId, changes);
      _queue("research_entries", entryId);
    } catch (const std::exception& e) {
      studyWriteFailed(this, "saving an answer", QStringLiteral("Error saving answer: "), e);
    }
  };
  _table->onEntrySelected = [this](const std::string& entryId) {
    _container.notifier(state::researchSelectedEntryProvider).set(entryId);
  };
  _table->onScreenshotPicked = [this](const std::string& entryId, const std::string& path) {
    db::EntryChanges changes;
    changes.screenshotPath = path;
    try {
      _container.read(state::researchDaoProvider)->updateEntry(entryId, changes);
      _queue("research_entries", entryId);
    } catch (const std::exception& e) {
      studyWriteFailed(this, "storing a screenshot", QStringLiteral("Error saving screenshot: "), e);
    }
  };
  _table->onShowEntry = [this](const std::string& entryId) { showEntry(entryId); };
  _table->onTogglePreview = [this] { togglePreview(); };
  _table->onHideMetaColumn = [this](const std::string& metaKey) { _updateHiddenMeta(metaKey, true); };
  _table->onInsertQuestion = [this](int64_t sortOrder) {
    if (auto study = _currentStudy()) showAddQuestionDialog(this, _container, *study, sortOrder);
  };

  // A zero timer, not a posted call: posted events all run in the turn that posted them.
  _buildTimer = new QTimer(this);
  _buildTimer->setSingleShot(true);
  _buildTimer->setInterval(0);
  connect(_buildTimer, &QTimer::timeout, this, [this] { _build(); });
  auto rebuild = [this](const auto&) { _scheduleBuild(); };
  // The handles returned by listen are kept in _subs for the life of the page. All four listeners
  // only ask for a build; none reads the value it is given, since _build reads the providers again
  // itself.
  _subs.push_back(_container.listen(state::researchStudyProvider(_studyId), rebuild));
  _subs.push_back(_container.listen(state::researchEntriesProvider(_studyId), [this](const auto&) {
    // Marks that the rows themselves changed. Without the flag, _buildMainContent could not tell a
    // new set of entries from a build caused by a selection or mode change, and the table would
    // miss new rows.
    _entriesChanged = true;
    _scheduleBuild();
  }));
  _subs.push_back(_container.listen(state::researchColumnsProvider(_studyId), rebuild));
  _subs.push_back(_container.listen(state::researchSelectedEntryProvider, rebuild));
  // The first build runs at once instead of through the timer, so the page already shows the right
  // state when the constructor returns. It comes last because it uses the widgets and callbacks
  // set up above.
  _build();
}

ResearchStudyDetailScreen::~ResearchStudyDetailScreen() = default;

QWidget* ResearchStudyDetailScreen::workspaceCanvas() const { return _canvas; }

// Both tests are needed: _preview keeps its panel while the preview is hidden, and the box can be
// visible before a panel exists. isHidden looks at the box's own flag, so the answer does not
// depend on whether the page is on screen yet.
bool ResearchStudyDetailScreen::previewShown() const { return _preview && !_previewBox->isHidden(); }

int ResearchStudyDetailScreen::previewShare() const { return _mode == ScreenshotMode::expanded ? 85 : 60; }

QStringList ResearchStudyDetailScreen::emptyStateTexts() const {
  QStringList out;
  for (auto* label : _empty->findChildren<QLabel*>(QStringLiteral("studyEmptyText"))) out << label->text();
  return out;
}

// Unwraps two layers: the provider may have no value yet, and a loaded value may hold no study.
// Either gives nullopt, on which the actions quietly do nothing. The result is a copy, so a caller
// can write to the database and invalidate the provider while still using it.
std::optional<db::ResearchStudy> ResearchStudyDetailScreen::_currentStudy() const {
  const auto& value = _container.read(state::researchStudyProvider(_studyId));
  if (!value.hasValue() || !*value.value) return std::nullopt;
  return **value.value;
}

// Does nothing when there is no sync service or it is switched off; the local write that came
// before it stands either way.
void ResearchStudyDetailScreen::_queue(const std::string& table, const std::string& id, bool silent) {
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord(table, id, silent);
}

void ResearchStudyDetailScreen::_scheduleBuild() {
  // Requests made while the timer is pending fold into one build. showEntry, for example, may ask
  // twice, through the selection listener and directly, yet the page is built once. An active
  // timer is not restarted, so a stream of requests cannot keep pushing the build back.
  if (!_buildTimer->isActive()) _buildTimer->start();
}

// The workspace canvas and the checklist draw no fill of their own.
void ResearchStudyDetailScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colors::windowBackground); }

void ResearchStudyDetailScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutWorkspace();
}

void ResearchStudyDetailScreen::_layoutWorkspace() {
  // The host is created before the canvas and can be resized before the canvas exists, so both are
  // checked.
  if (!_workspaceHost || !_canvas) return;
  const int available = _workspaceHost->width();
  // Centring is done on the full width and the 8 pixels come off afterwards, so only the right and
  // bottom edges give way. With a workspace width of 1000 in a host of 1200 by 600, left is 100
  // and the canvas is 992 by 592. In a host 800 wide, left is 0 and the canvas is 792 wide. The
  // lower bound of 0 covers a host smaller than 8 pixels.
  const int width = std::min(_workspaceWidth, available);
  const int left = (available - width) / 2;
  _canvas->setGeometry(left, 0, std::max(0, width - 8), std::max(0, _workspaceHost->height() - 8));
}

// Brings the whole page in line with the providers and fields; it may run at any time and as often
// as needed. The error test comes before the value test, so a provider holding both shows its
// error. Each early return sets _view and the page index together, which keeps the two in
// agreement.
void ResearchStudyDetailScreen::_build() {
  const auto& studyValue = _container.read(state::researchStudyProvider(_studyId));
  if (studyValue.hasError()) {
    _view = View::error;
    _error->setText(QStringLiteral("Error: ") + qs(studyValue.error));
    _pages->setCurrentIndex(kStudyError);
    return;
  }
  if (!studyValue.hasValue()) {
    _view = View::loading;
    _pages->setCurrentIndex(kStudyLoading);
    return;
  }
  // A study deleted here or on another device is gone for this page too.
  if (!*studyValue.value || (*studyValue.value)->deletedAt) {
    _view = View::notFound;
    _pages->setCurrentIndex(kStudyNotFound);
    return;
  }
  const db::ResearchStudy study = **studyValue.value;
  _view = View::study;
  _pages->setCurrentIndex(kStudyContent);

  const auto& entries = _container.read(state::researchEntriesProvider(_studyId));
  const bool prerequisites = study.source == "prerequisites";
  StudyHeaderInputs in;
  in.study = study;
  // Until the entries have loaded, the header shows the count stored with the study. A stored
  // count of 12 is shown first, then the size of the loaded list takes over.
  in.entryCount = entries.hasValue() ? static_cast<int64_t>(entries.value->size()) : study.entryCount;
  in.onBack = [this] { goBack(); };
  in.onDelete = [this] { _confirmDelete(); };
  // The inputs are made afresh in each build, so a callback not set here is empty in the header.
  // Adding a row is offered to chart studies only, and the four entry actions below to
  // prerequisites studies only.
  if (study.source == "charts") in.onAddRow = [this] { _addChartRow(); };
  in.isPrerequisites = prerequisites;
  in.isAddingEntry = _adding;
  // Answers are only counted while an entry is being filled in; at other times the value is simply
  // true.
  in.allAnswered = _adding ? _computeAllPrereqAnswered() : true;
  if (prerequisites) {
    in.onStartEntry = [this] { startEntry(); };
    in.onSave = [this] { _savePrerequisiteEntry(); };
    in.onCancel = [this] { cancelEntry(); };
    in.onUndo = [this] { _undoLastEntry(); };
  }
  _header->setInputs(std::move(in));
  _buildWorkspace(study);
}

void ResearchStudyDetailScreen::_buildWorkspace(const db::ResearchStudy& study) {
  const auto& columns = _container.read(state::researchColumnsProvider(_studyId));
  const auto& entries = _container.read(state::researchEntriesProvider(_studyId));
  // The width is settled before any early return, so the loading and error pages are laid out too.
  // It falls back to 1000 while the columns are missing or failed, and depends on the columns
  // after that.
  _workspaceWidth = columns.hasValue() && !columns.hasError()
                        ? studyWorkspaceWidth(study.source == "trades", *columns.value)
                        : 1000;
  _layoutWorkspace();

  // An error in either list wins over loading, so a failure is not hidden behind a spinner while
  // the other list is still on its way. If both failed, the entries' message is the one shown.
  if (entries.hasError() || columns.hasError()) {
    _workspaceKind = Workspace::error;
    _workspaceError->setText(QStringLiteral("Error: ") + qs(entries.hasError() ? entries.error : columns.error));
    _workspacePages->setCurrentIndex(kWsError);
    return;
  }
  if (!entries.hasValue() || !columns.hasValue()) {
    _workspaceKind = Workspace::loading;
    _workspacePages->setCurrentIndex(kWsLoading);
    return;
  }
  // This must come before the empty check: a checklist with no entries and no questions still
  // shows its own table, from which an entry can be started.
  if (study.source == "prerequisites") {
    _buildPrerequisitesContent(study, *entries.value, *columns.value);
    return;
  }
  // Both lists must be empty. A study with questions but no entries, or entries but no questions,
  // goes on to the main content.
  if (entries.value->empty() && columns.value->empty()) {
    _workspaceKind = Workspace::empty;
    // The empty state is rebuilt each time: trade and chart studies differ in it.
    while (auto* item = _emptyLayout->takeAt(0)) {
      // takeAt hands the layout item to the caller, so it is deleted here, while the widget is
      // left for the event loop to delete. The stretches and spacings have no widget, hence the
      // test.
      if (auto* w = item->widget()) w->deleteLater();
      delete item;
    }
    const bool trade = study.source == "trades";
    // The old button has just been handed over for deletion. Clearing the pointer keeps it from
    // dangling in studies that get no new button below.
    _emptyAddRow = nullptr;
    _emptyLayout->addStretch(1);
    auto* icon = new IconBox(QStringLiteral("note_add_outlined"), 48, QColor(0x9E, 0x9E, 0xA3, 128), _empty);
    _emptyLayout->addWidget(icon, 0, Qt::AlignHCenter);
    _emptyLayout->addSpacing(16);
    auto* title = dialog_parts::textLabel(
        trade ? QStringLiteral("No matching trades found") : QStringLiteral("No entries yet"), 15, kDetailGrey, _empty,
        true);
    title->setObjectName(QStringLiteral("studyEmptyText"));
    _emptyLayout->addWidget(title, 0, Qt::AlignHCenter);
    _emptyLayout->addSpacing(8);
    auto* line = dialog_parts::textLabel(trade ? QStringLiteral("Try adjusting your trade filters")
                                               : QStringLiteral("Add rows to start answering your research questions"),
                                         13, kDetailGrey, _empty);
    line->setObjectName(QStringLiteral("studyEmptyText"));
    _emptyLayout->addWidget(line, 0, Qt::AlignHCenter);
    if (study.source == "charts") {
      _emptyLayout->addSpacing(16);
      _emptyAddRow = new PrimaryButton(QStringLiteral("Add Row"), [this] { _addChartRow(); }, _empty);
      _emptyAddRow->setIcon(Glyph::plus);
      _emptyAddRow->setObjectName(QStringLiteral("studyEmptyAddRow"));
      _emptyLayout->addWidget(_emptyAddRow, 0, Qt::AlignHCenter);
    }
    _emptyLayout->addStretch(1);
    _workspacePages->setCurrentIndex(kWsEmpty);
    return;
  }
  const auto& selected = _container.read(state::researchSelectedEntryProvider);
  // The flag keeps further builds from queueing a second choice while one is waiting. The callback
  // looks at the selection again, because the user may have picked a row in the meantime and that
  // choice must win. The id is copied, as the list may have been replaced by then.
  if (!selected && !entries.value->empty() && !_firstSelectionScheduled) {
    // The first row is chosen once the page has been drawn.
    _firstSelectionScheduled = true;
    const std::string first = entries.value->front().id;
    QPointer<ResearchStudyDetailScreen> self(this);
    QTimer::singleShot(0, this, [self, first] {
      if (!self) return;
      self->_firstSelectionScheduled = false;
      if (!self->_container.read(state::researchSelectedEntryProvider))
        self->_container.notifier(state::researchSelectedEntryProvider).set(first);
    });
  }
  _buildMainContent(study, *entries.value, *columns.value, selected);
}

void ResearchStudyDetailScreen::_buildMainContent(const db::ResearchStudy& study,
                                                  const std::vector<db::ResearchEntry>& entries,
                                                  const std::vector<db::TemplateColumn>& columns,
                                                  const std::optional<std::string>& selected) {
  _workspaceKind = Workspace::main;
  if (study.source == "trades" && !_backfilled.count(study.id)) {
    // The id is recorded before the work starts, so later builds, including those the back-fill
    // may cause, do not start it again. It stays recorded after a failure, so this page tries once
    // per study.
    _backfilled.insert(study.id);
    _startBackfill(study);
  }
  const std::vector<std::string> hiddenMeta = hiddenMetaOf(study.tradeFilter);
  // Points into the caller's list and is valid only during this build. A selected id that matches
  // none of the entries leaves it null, which means no highlighted row and no preview.
  const db::ResearchEntry* entry = nullptr;
  if (selected)
    for (const auto& e : entries)
      if (e.id == *selected) entry = &e;

  _summary->setInputs(entries, columns, _detailsOpen, [this] { toggleDetails(); });

  std::vector<db::TemplateColumn> visible;
  for (const auto& c : columns)
    if (c.isVisible) visible.push_back(c);
  _table->setStudy(study.id, study.source, study.tradeFilter, hiddenMeta);
  // The table gets columns only when the visible ones differ from the last set, and entries only
  // when their listener has fired. A change of selection or mode therefore leaves its contents
  // alone. _tableFed forces both on the first pass, when there is nothing to compare with.
  if (!_tableFed || visible != _shownColumns) _table->setColumns(visible);
  if (!_tableFed || _entriesChanged) _table->setEntries(entries);
  _shownColumns = std::move(visible);
  // The flag is cleared only here, after the table has been fed. A change that arrives while the
  // workspace shows an error, a spinner or the empty state stays marked until the table is next
  // built.
  _entriesChanged = false;
  _tableFed = true;
  _table->setSelectedEntryId(entry ? std::optional(entry->id) : std::nullopt);
  _table->setPreviewVisible(_mode != ScreenshotMode::hidden);
  if (study.source == "charts") _table->setOnAddRow([this] { _addChartRow(); });
  else _table->setOnAddRow({});

  const bool previewable = entry && studyEntryPreviewable(study, *entry);
  // The mode is left as it is when the entry has nothing to preview, so choosing a previewable
  // entry brings the preview back at its former size.
  if (_mode == ScreenshotMode::hidden || !previewable) {
    _setPreview(study, nullptr);
    _previewBox->hide();
    _divider->hide();
    // Layouts skip hidden widgets, so the table is then the only stretching item and any positive
    // factor gives it all the remaining height.
    _mainLayout->setStretchFactor(_table, 1);
  } else {
    _setPreview(study, entry);
    _previewBox->show();
    _divider->show();
    _expand->setVisible(_mode == ScreenshotMode::normal);
    // The two factors add up to 100: normal gives 60 to 40, expanded 85 to 15. They divide the
    // height left over after the summary and the bar. Expand disappears once expanded, while
    // Collapse stays.
    const int share = previewShare();
    _mainLayout->setStretchFactor(_previewBox, share);
    _mainLayout->setStretchFactor(_table, 100 - share);
  }
  _workspacePages->setCurrentIndex(kWsMain);
}

void ResearchStudyDetailScreen::_buildPrerequisitesContent(const db::ResearchStudy& study,
                                                           const std::vector<db::ResearchEntry>& entries,
                                                           const std::vector<db::TemplateColumn>& columns) {
  _workspaceKind = Workspace::prerequisites;
  PrerequisitesTableInputs in;
  in.entries = entries;
  in.columns = columns;
  in.prerequisites = prerequisitesOf(study.tradeFilter);
  in.onRename = [this](const db::TemplateColumn& column, const std::string& name) {
    renamePrerequisiteColumn(column, name);
  };
  in.adding = _adding;
  // The table receives a copy of the answers and reports taps through onAnswer. The page owns the
  // real ones and returns them with the next build.
  in.pending = _pending;
  in.onAnswer = [this](const std::string& key, std::optional<bool> value) { answer(key, value); };
  _prereq->setInputs(std::move(in));
  _workspacePages->setCurrentIndex(kWsPrerequisites);
}

// Keeps at most one preview panel alive, trade or chart, and reuses it when another entry of the
// same kind is chosen. A null entry changes nothing: the panel is kept, and the caller hides the
// box around it. When one kind is deleted, _preview is pointed at the other before the method
// returns, so it does not keep a deleted panel.
void ResearchStudyDetailScreen::_setPreview(const db::ResearchStudy& study, const db::ResearchEntry* entry) {
  if (!entry) return;
  if (study.source == "trades") {
    if (_chartPreview) {
      delete _chartPreview;
      _chartPreview = nullptr;
    }
    if (!_tradePreview) {
      _tradePreview = new TradePreviewPanel(_container, *entry->tradeId, _previewBox);
      _previewLayout->addWidget(_tradePreview);
    } else {
      _tradePreview->setTradeId(*entry->tradeId);
    }
    _preview = _tradePreview;
    return;
  }
  if (_tradePreview) {
    delete _tradePreview;
    _tradePreview = nullptr;
  }
  ChartPreviewInputs in;
  in.screenshotPath = entry->screenshotPath.value_or("");
  in.entryId = entry->id;
  in.annotationsJson = entry->annotationsJson;
  in.annotationsVisible = entry->annotationsVisible;
  // Copied because the callback outlives this build, whereas entry points into a list that may be
  // replaced. The inputs are renewed in each build, so removal acts on the entry shown.
  const std::string entryId = entry->id;
  in.onRemove = [this, entryId] {
    db::EntryChanges changes;
    changes.clearScreenshot = true;
    try {
      _container.read(state::researchDaoProvider)->updateEntry(entryId, changes);
      _queue("research_entries", entryId);
    } catch (const std::exception& e) {
      studyWriteFailed(this, "removing a screenshot", QStringLiteral("Error removing screenshot: "), e);
    }
  };
  if (!_chartPreview) {
    _chartPreview = new ChartPreviewPanel(_container, std::move(in), _previewBox);
    _previewLayout->addWidget(_chartPreview);
  } else {
    _chartPreview->setInputs(std::move(in));
  }
  _preview = _chartPreview;
}

// Runs in three steps: a worker fills in the metadata, the UI thread checks sync, and a second
// worker queues the entries. The shared pointers are captured by value, so the database and the
// sync service live until the last step even if the page is closed. Each path calls finish once,
// including after a failure, so backfillFinished means the work has ended, not that it succeeded.
void ResearchStudyDetailScreen::_startBackfill(const db::ResearchStudy& study) {
  std::shared_ptr<db::AppDatabase> db = _container.read(state::databaseProvider);
  std::shared_ptr<SyncService> sync = _container.read(state::syncServiceProvider);
  const std::string studyId = study.id;
  QPointer<ResearchStudyDetailScreen> self(this);
  // Each step posts its end back to the UI thread, where the page may already be gone.
  auto finish = [self] {
    // qApp is the receiver because a worker has no page to rely on; the QPointer is tested only
    // once the call is running on the UI thread, where widgets are deleted.
    QMetaObject::invokeMethod(
        qApp, [self] { if (self) emit self->backfillFinished(); }, Qt::QueuedConnection);
  };
  workerPool().start([db, sync, studyId, finish] {
    try {
      db->researchDao().backfillTradeMetadata(studyId);
    } catch (const std::exception& e) {
      debugLog("Research", std::string("trade metadata back-fill failed: ") + e.what());
      // After a failed back-fill nothing is queued, but waiting listeners still get their signal.
      return finish();
    }
    QMetaObject::invokeMethod(
        qApp,
        [db, sync, studyId, finish] {
          // Every live entry is queued, changed or not, in one transaction off this thread.
          if (!sync || !sync->isEnabled()) return finish();
          // The user id is read here on the UI thread and passed on as a plain string, so the
          // worker does not have to ask the sync service for it.
          const std::string userId = sync->userId();
          workerPool().start([db, sync, studyId, userId, finish] {
            try {
              const auto ids = db->researchDao().getEntryIdsForStudy(studyId);
              enqueueRecordsInOneTransaction(*db, userId, "research_entries", ids, nowSeconds());
            } catch (const std::exception& e) {
              debugLog("Research", std::string("queueing back-filled entries failed: ") + e.what());
            }
            finish();
          });
        },
        Qt::QueuedConnection);
  });
}

// ---- actions ---------------------------------------------------------------------------

void ResearchStudyDetailScreen::goBack() {
  if (_navigate) _navigate("/research");
}

void ResearchStudyDetailScreen::showEntry(const std::string& entryId) {
  _container.notifier(state::researchSelectedEntryProvider).set(entryId);
  _mode = modeAfterShowEntry(_mode);
  // Still needed beside the selection change: showing the entry that is already selected may alter
  // only the mode, which no provider reports.
  _scheduleBuild();
}

void ResearchStudyDetailScreen::togglePreview() {
  _mode = modeAfterTogglePreview(_mode);
  _scheduleBuild();
}

void ResearchStudyDetailScreen::collapsePreview() {
  _mode = modeAfterCollapse(_mode);
  _scheduleBuild();
}

void ResearchStudyDetailScreen::expandPreview() {
  _mode = ScreenshotMode::expanded;
  _scheduleBuild();
}

void ResearchStudyDetailScreen::toggleDetails() {
  _detailsOpen = !_detailsOpen;
  _scheduleBuild();
}

void ResearchStudyDetailScreen::_addChartRow() {
  auto study = _currentStudy();
  if (!study) return;
  const std::string userId = _container.read(state::currentUserIdProvider);
  try {
    // The row starts with an empty set of answers and takes the study's ticker, or an empty string
    // if it has none. It is not selected here; it reaches the table through the entries listener.
    const std::string id = _container.read(state::researchDaoProvider)
                               ->createEntry(Json::object(), study->id, userId, nowSeconds(),
                                             study->ticker.value_or(""));
    _queue("research_entries", id);
  } catch (const std::exception& e) {
    studyWriteFailed(this, "adding a row", QStringLiteral("Error adding row: "), e);
  }
}

void ResearchStudyDetailScreen::_updateHiddenMeta(const std::string& metaKey, bool hide) {
  auto study = _currentStudy();
  if (!study) return;
  try {
    db::StudyChanges changes;
    // The hidden columns live in the study's trade filter, the same field from which the
    // prerequisites are read. It is therefore changed one key at a time, starting from the stored
    // value, and not written anew.
    changes.tradeFilter = withHiddenMeta(study->tradeFilter, metaKey, hide);
    _container.read(state::researchDaoProvider)->updateStudy(study->id, changes);
  } catch (const std::exception& e) {
    // The page keeps what is stored; the table shows the column again.
    showSnackBar(this, QStringLiteral("Error hiding column: ") + studyDetailError(e), SnackKind::failure);
    _container.invalidate(state::researchStudyProvider(_studyId));
    return;
  }
  _queue("research_studies", study->id);
  _container.invalidate(state::researchStudyProvider(_studyId));
}

void ResearchStudyDetailScreen::startEntry() {
  _adding = true;
  // Answers left from an earlier round would otherwise show up as already ticked in the new entry.
  _pending.clear();
  _scheduleBuild();
}

void ResearchStudyDetailScreen::answer(const std::string& key, std::optional<bool> value) {
  // An empty value takes the answer back. The build that follows redraws the cell and also works
  // out again whether the header may offer to save.
  setPendingAnswer(_pending, key, value);
  _scheduleBuild();
}

// The checklist has one cell per prerequisite and visible question, so 4 prerequisites and 3
// visible questions make 12 cells. Hidden questions are left out of the count: they have no cell
// to tap, and counting them would make the entry impossible to complete. Without a study the
// answer is false.
bool ResearchStudyDetailScreen::_computeAllPrereqAnswered() const {
  auto study = _currentStudy();
  if (!study) return false;
  const size_t p = prerequisitesOf(study->tradeFilter).size();
  size_t v = 0;
  const auto& columns = _container.read(state::researchColumnsProvider(_studyId));
  if (columns.hasValue())
    for (const auto& c : *columns.value)
      if (c.isVisible) ++v;
  return allPrerequisitesAnswered(_pending, p, v);
}

void ResearchStudyDetailScreen::_savePrerequisiteEntry() {
  auto study = _currentStudy();
  // Checked again although the header already knows allAnswered, since that value dates from the
  // last build and the study or its questions may have changed since.
  if (!study || !_adding || !_computeAllPrereqAnswered()) return;
  const std::string userId = _container.read(state::currentUserIdProvider);
  try {
    const std::string id =
        _container.read(state::researchDaoProvider)->createEntry(pendingAnswersData(_pending), study->id, userId);
    _queue("research_entries", id);
  } catch (const std::exception& e) {
    studyWriteFailed(this, "saving a checklist entry", QStringLiteral("Error saving entry: "), e);
    // Leaves before the answers are cleared, so after a failed write the entry stays open with its
    // ticks and can be saved again.
    return;
  }
  _adding = false;
  _pending.clear();
  _scheduleBuild();
}

void ResearchStudyDetailScreen::cancelEntry() {
  _adding = false;
  _pending.clear();
  _scheduleBuild();
}

void ResearchStudyDetailScreen::_undoLastEntry() {
  auto dao = _container.read(state::researchDaoProvider);
  try {
    // Reads the entries from the database and not from the provider, whose list may lag behind a
    // save made a moment ago. The last one in the DAO's order is removed; with no entries it
    // returns without a message.
    const auto entries = dao->getEntriesForStudy(_studyId);
    if (entries.empty()) return;
    const std::string id = entries.back().id;
    dao->deleteEntry(id);
    _queue("research_entries", id);
    _queue("research_studies", _studyId);
  } catch (const std::exception& e) {
    studyWriteFailed(this, "undoing the last entry", QStringLiteral("Error undoing entry: "), e);
  }
}

void ResearchStudyDetailScreen::renamePrerequisiteColumn(const db::TemplateColumn& column, const std::string& name) {
  if (name.empty()) return;
  db::TemplateColumnsCompanion changes;
  changes.displayName = name;
  changes.updatedAt = nowSeconds();
  try {
    // Only the name and the update time are set in the companion. This write goes straight through
    // a TemplateDao, so the columns provider is invalidated afterwards to read the new name, and
    // its listener then rebuilds the page.
    db::TemplateDao(*_container.read(state::databaseProvider)).updateColumnFields(column.id, changes);
  } catch (const std::exception& e) {
    studyWriteFailed(this, "renaming a question", QStringLiteral("Error renaming question: "), e);
    return;
  }
  _container.invalidate(state::researchColumnsProvider(_studyId));
  // A shared study's copy in the cloud and the mentor's view follow the new name.
  _queue("template_columns", column.id, true);
}

void ResearchStudyDetailScreen::_confirmDelete() {
  auto study = _currentStudy();
  if (!study) return;
  const QString text = QStringLiteral("Are you sure you want to delete \"") + qs(study->name) +
                       QStringLiteral("\"? This action cannot be undone.");
  // The dialog's answer arrives later, when the page may be gone, so it is reached through a
  // QPointer. The study's name was copied into the text for the same reason.
  QPointer<ResearchStudyDetailScreen> self(this);
  showBlurredDialog(
      this,
      [text](const DialogClose& close) {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("deleteStudyDialog"));
        auto* titleRow = dialog_parts::title(QStringLiteral("Delete Study"), nullptr);
        auto* body = dialog_parts::textLabel(text, 13, kDetailGrey, nullptr);
        body->setObjectName(QStringLiteral("deleteStudyText"));
        body->setWordWrap(true);
        body->setFixedWidth(360);
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        cancel->setObjectName(QStringLiteral("deleteStudyCancel"));
        auto* confirm = new PrimaryButton(QStringLiteral("Delete"), [close] { close(QVariant(true)); });
        confirm->setObjectName(QStringLiteral("deleteStudyConfirm"));
        confirm->setDestructive(true);
        dialog_parts::frame(dialog, titleRow, body, new DialogActionsRow({cancel, confirm}), 360);
        return dialog;
      },
      [self](std::optional<QVariant> result) {
        // An empty result, which is neither button's answer, counts as a refusal: only an explicit
        // true deletes.
        if (self && result && result->toBool()) self->deleteStudy();
      });
}

void ResearchStudyDetailScreen::deleteStudy() {
  auto dao = _container.read(state::researchDaoProvider);
  std::vector<std::string> entryIds;
  try {
    // The ids are collected before the deletion, because afterwards the query might no longer
    // return them and the entries' removal could not be queued.
    entryIds = dao->getEntryIdsForStudy(_studyId);
    dao->deleteStudy(_studyId);
  } catch (const std::exception& e) {
    studyWriteFailed(this, "deleting a study", QStringLiteral("Error deleting study: "), e);
    return;
  }
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) {
    sync->enqueueRecord("research_studies", _studyId);
    try {
      enqueueRecordsInOneTransaction(*_container.read(state::databaseProvider), sync->userId(), "research_entries",
                                     entryIds, nowSeconds());
    } catch (const std::exception& e) {
      // Only logged: the study is already deleted locally by now, so the page still leaves for the
      // list.
      debugLog("Research", std::string("queueing deleted entries failed: ") + e.what());
    }
  }
  goBack();
}

}  // namespace vp::research
