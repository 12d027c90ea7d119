/*
 * Builds a dialog of three stacked pages (spinner, empty notice, searchable list) and fills it
 * from background jobs. _load sends the read to a worker, _finishLoad takes the payload on the UI
 * thread, _buildCategories makes the widgets and _filter decides which of them show. A tap runs
 * _addColumn or _addFromCustomColumn, which insert on a worker, queue the record for sync,
 * invalidate the study's columns and load again. Jobs carry copies and reach the dialog only
 * through a QPointer on the UI thread. A system column's id stays in _adding from the tap until
 * its insert fails or its reload lands.
 */
#include "presentation/screens/research/system_column_picker/system_column_picker_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

#include "data/database/app_database.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/user_custom_columns_provider.h"

namespace vp::research {

namespace {

const QColor kPickerSearchFill{0x0C, 0x0C, 0x0E};
const QColor kPickerBackground{0x13, 0x15, 0x19};

// A payload without categories is still a successful load; nullopt means the read threw, and error
// then holds the reason.
struct PickerLoadOutcome {
  std::optional<PickerPayload> payload;
  std::string error;
};

// Success is judged by id alone: when it is nullopt the insert threw and error says why.
struct PickerInsertOutcome {
  std::optional<std::string> id;
  std::string error;
};

QLabel* pickerCountLabel(QWidget* parent) {
  auto* label = dialog_parts::textLabel(QString(), 12, colors::secondaryText, parent);
  label->setFont(tabularFont(label->font()));
  return label;
}

// Runs `work` on a worker and `then` on the UI thread with its outcome, whether or not the
// dialog that asked is still shown.
template <typename T, typename Work, typename Then>
void runPickerJob(Work work, Then then) {
  // The context is qApp and not the dialog, because Qt drops a continuation whose context object
  // is destroyed, and a finished insert still has to be queued for sync after the dialog closes.
  // Qt also skips a continuation that takes a plain value when the work throws, so the jobs catch
  // std::exception and return it as an outcome.
  QFuture<T> future = QtConcurrent::run(&workerPool(), std::move(work));
  future.then(qApp, std::move(then));
}

}  // namespace

// ---- SourceColumnTile

SourceColumnTile::SourceColumnTile(const db::TemplateColumn& column, std::function<void()> onTap, int width,
                                   QWidget* parent)
    : KitControl(parent), _column(column), _onTap(std::move(onTap)) {
  setObjectName(qs("systemTile:" + column.id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 6, 10, 6);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(dialog_parts::textLabel(qs(column.displayName), 13, colors::text, this));
  _detail = qs(wizardDataTypeLabel(column.dataType));
  auto* detail = dialog_parts::textLabel(QString(), 10, colors::secondaryText, this);
  detail->setObjectName(QStringLiteral("tileDetail"));
  // _detail keeps the whole line for detailText() and the "fullText" property, while shown is what
  // the label displays and may be cut.
  QString shown = _detail;
  if (auto preview = wizardOptionsPreview(column)) {
    // "· " and the preview after a 6-px gap, cut to the room left.
    _detail += QStringLiteral("  \u00B7 ") + qs(*preview);
    const QFontMetrics fm(detail->font());
    const QString type = qs(wizardDataTypeLabel(column.dataType));
    // Takes the row's margins (24 and 10), its spacing (8), 22 at the icon's end, the type text
    // and the 6-px gap off the tile width. For a 410-px tile and a type text of 60 px that leaves
    // 280 px for the preview; a long type text can push it below zero, hence the floor of 20 in
    // the next step.
    const int room = width - 24 - 10 - 8 - 22 - fm.horizontalAdvance(type) - 6;
    shown = type + QStringLiteral("  ") +
            fm.elidedText(QStringLiteral("\u00B7 ") + qs(*preview), Qt::ElideRight, std::max(room, 20));
  }
  detail->setText(shown);
  detail->setProperty("fullText", _detail);
  texts->addWidget(detail);
  row->addLayout(texts, 1);
  _icon = new IconBox(QStringLiteral("add_circle_outline"), 20, colors::accent, this);
  row->addWidget(_icon, 0, Qt::AlignVCenter);
  _spinner = new ProgressSpinner(this);
  _spinner->setFixedSize(18, 18);
  _spinner->hide();
  row->addWidget(_spinner, 0, Qt::AlignVCenter);
}

// Swaps icon and spinner. _adding has to change before refreshInteractivity(), since
// acceptsPointer() answers from it.
void SourceColumnTile::setAdding(bool adding) {
  if (adding == _adding) return;
  _adding = adding;
  _icon->setVisible(!adding);
  _spinner->setVisible(adding);
  refreshInteractivity();
  update();
}

// Checks _adding again, so a tap that gets here during an insert does nothing; an empty callback
// is allowed.
void SourceColumnTile::tapped() {
  if (!_adding && _onTap) _onTap();
}

// Paints only the hover highlight, behind the child labels; a tile that is adding gets none
// because it takes no taps.
void SourceColumnTile::paintEvent(QPaintEvent*) {
  if (!hovered() || _adding) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.10));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- SystemColumnPickerDialog

SystemColumnPickerDialog::SystemColumnPickerDialog(state::ProviderContainer& container, db::ResearchStudy study,
                                                   DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _study(std::move(study)), _close(std::move(close)) {
  setObjectName(QStringLiteral("systemColumnPicker"));
  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->addWidget(dialog_parts::title(QStringLiteral("Add Column"), titleRow), 1);
  auto* closeIcon = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 28, 18, titleRow);
  closeIcon->setObjectName(QStringLiteral("pickerCloseIcon"));
  closeIcon->setTooltipText(QStringLiteral("Close"));
  closeIcon->setColor(colors::secondaryText);
  titleLayout->addWidget(closeIcon);

  _pages = new QStackedWidget;
  // One fixed size for all pages keeps the dialog from changing size when the spinner gives way to
  // the list or the notice.
  _pages->setFixedSize(kBodyWidth, kBodyHeight);
  auto* loadingPage = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addStretch(1);
  auto* spinner = new ProgressSpinner(loadingPage);
  spinner->setFixedSize(28, 28);
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  loadingLayout->addStretch(1);
  // The order of the addWidget calls sets the page numbers used elsewhere: 0 is loading, 1 the
  // empty notice, 2 the browser. showsNoColumns() and _finishLoad() rely on them, so a new page
  // belongs at the end.
  _pages->addWidget(loadingPage);

  auto* nonePage = new QWidget;
  auto* noneLayout = new QVBoxLayout(nonePage);
  auto* none = dialog_parts::textLabel(QString::fromUtf8(kNoColumnsText), 12, colors::secondaryText, nonePage);
  none->setObjectName(QStringLiteral("noSystemColumns"));
  none->setAlignment(Qt::AlignCenter);
  noneLayout->addWidget(none, 1);
  _pages->addWidget(nonePage);

  auto* browser = new QWidget;
  auto* column = new QVBoxLayout(browser);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _search = denseField(QStringLiteral("Search columns\u2026"), browser);
  _search->setObjectName(QStringLiteral("pickerSearch"));
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; padding: 0 8px; }")
                             .arg(kPickerSearchFill.name()));
  _search->addAction(glyphIcon(Glyph::search, colors::secondaryText, 16), QLineEdit::LeadingPosition);
  column->addWidget(_search);
  column->addWidget(gap(12, browser));
  _scroll = transparentScroll(QStringLiteral("pickerList"), browser);
  column->addWidget(_scroll, 1);
  _list = new QWidget;
  _list->setObjectName(QStringLiteral("pickerList"));
  auto* listLayout = new QVBoxLayout(_list);
  listLayout->setContentsMargins(0, 0, 10, 0);
  listLayout->setSpacing(0);
  // The custom fields have their own section and layout, so a change in them rebuilds only this
  // part and leaves the category blocks alone. The section also marks the place after which
  // _buildCategories() inserts.
  _customSection = new QWidget(_list);
  _customSection->setObjectName(QStringLiteral("customFields"));
  _customLayout = new QVBoxLayout(_customSection);
  _customLayout->setContentsMargins(0, 0, 0, 0);
  _customLayout->setSpacing(0);
  listLayout->addWidget(_customSection);
  listLayout->addStretch(1);
  _scroll->setWidget(_list);
  _pages->addWidget(browser);

  auto* closeButton = new SecondaryButton(QStringLiteral("Close"), [this] { _close(std::nullopt); });
  closeButton->setObjectName(QStringLiteral("pickerCloseButton"));
  dialog_parts::frame(this, titleRow, _pages, new DialogActionsRow({closeButton}), kBodyWidth);

  // Seeds the custom columns for the first build; the listener below replaces them and rebuilds
  // the section on later changes. It captures this directly, so the subscription is held as a
  // member and must not outlive the dialog.
  _customColumns =
      state::StreamNotifier<state::UserCustomColumnList>::liveValue(_container.read(state::userCustomColumnsProvider));
  _subs.push_back(_container.listen(state::userCustomColumnsProvider, [this](const auto& value) {
    _customColumns = state::StreamNotifier<state::UserCustomColumnList>::liveValue(value);
    _buildCustomFields();
  }));
  // Typing before the first payload has arrived is harmless: _filter() returns at once, and
  // _buildCategories() applies the text in the field when it runs.
  connect(_search, &QLineEdit::textChanged, this, [this] { _filter(); });
  setFocusProxy(_search);
  _buildCustomFields();
  _load();
}

SystemColumnPickerDialog::~SystemColumnPickerDialog() = default;

bool SystemColumnPickerDialog::showsNoColumns() const { return _pages->currentIndex() == 1; }

// Starts one background read of the offer. releaseIds are the source columns whose inserts caused
// this load; they leave _adding when it lands, whether it succeeded, failed or was overtaken.
void SystemColumnPickerDialog::_load(std::vector<std::string> releaseIds) {
  ++_loadsStarted;
  // The number identifies this load. If adding A starts load 2 and adding B starts load 3, and
  // load 3 lands first, load 2 no longer matches _latestLoad and its older payload is dropped.
  const int generation = ++_latestLoad;
  // Everything the worker needs is read here on the UI thread and captured by value, so the job
  // touches neither the dialog nor the container.
  auto db = _container.read(state::databaseProvider);
  const std::string userId = _container.read(state::currentUserIdProvider);
  QPointer<SystemColumnPickerDialog> self(this);
  runPickerJob<PickerLoadOutcome>(
      [db, userId, templateId = _study.templateId]() -> PickerLoadOutcome {
        try {
          return {loadPickerPayload(*db, userId, templateId), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [self, generation, releaseIds = std::move(releaseIds)](PickerLoadOutcome outcome) {
        // The dialog was closed while the read ran, so there is nothing left to update.
        if (!self) return;
        // An older load that a newer one overtook only gives its ids back.
        if (generation != self->_latestLoad) {
          for (const auto& id : releaseIds) self->_adding.erase(id);
          return;
        }
        self->_finishLoad(std::move(outcome.payload), outcome.error, releaseIds);
      });
}

// Runs on the UI thread for the newest load only. A failed load and an empty offer both lead to
// the notice page; the difference shows only in the log.
void SystemColumnPickerDialog::_finishLoad(std::optional<PickerPayload> payload, const std::string& error,
                                           const std::vector<std::string>& releaseIds) {
  if (!payload) debugLog("Research", "Add Column: the system columns could not be loaded: " + error);
  // Must come before _buildCategories(), which gives a spinner to each new tile whose id is still
  // in _adding.
  for (const auto& id : releaseIds) _adding.erase(id);
  // True just for the first load to land, so that later reloads do not pull the focus back into
  // the search field.
  const bool first = _loading;
  _loading = false;
  _payload = std::move(payload);
  if (!_payload || _payload->columnsByCategory.empty()) {
    _pages->setCurrentIndex(1);
  } else {
    // The rebuild replaces the category widgets, so the scroll position is noted first and set
    // again afterwards, which keeps the user's place after an add.
    const int scrolled = _scroll->verticalScrollBar()->value();
    _buildCategories();
    _pages->setCurrentIndex(2);
    _scroll->verticalScrollBar()->setValue(scrolled);
    if (first) _search->setFocus();
  }
  // Sent for a failed load as well, but not for one that was overtaken.
  emit loaded();
}

// Empties the section and builds it again from _customColumns. takeAt() hands over the layout item
// but not its widget, so the item is deleted here and the widget separately.
void SystemColumnPickerDialog::_buildCustomFields() {
  while (QLayoutItem* item = _customLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() waits for the event loop, which keeps a widget alive if one of its own
      // handlers is still running; hiding it stops the old row from showing until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  _customSection->setVisible(!_customColumns.empty());
  if (_customColumns.empty()) return;
  auto* heading = dialog_parts::textLabel(QStringLiteral("My Custom Fields"), 12, colors::text, _customSection);
  QFont hf = heading->font();
  hf.setWeight(QFont::DemiBold);
  heading->setFont(hf);
  heading->setContentsMargins(4, 4, 4, 6);
  _customLayout->addWidget(heading);
  for (const auto& custom : _customColumns) {
    // The column is captured by value because the tile outlives the loop, and _customColumns can
    // be replaced while the tile still exists.
    auto* tile = new TapRow([this, custom] { _addFromCustomColumn(custom); }, true, _customSection);
    tile->setObjectName(qs("customTile:" + custom.id));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 7, 10, 7);
    row->addWidget(dialog_parts::textLabel(qs(custom.displayName), 13, colors::text, tile), 1);
    row->addWidget(new IconBox(Glyph::plus, 16, colors::accent, tile));
    _customLayout->addWidget(tile);
  }
  _customLayout->addWidget(gap(6, _customSection));
  _customLayout->addWidget(divider(_customSection));
  _customLayout->addWidget(gap(6, _customSection));
}

// Replaces all category blocks with ones made from _payload, which must hold a value. The tiles
// are children of their block's box and go with it, so pointers from tileFor() or shownTiles()
// must not be kept across a reload.
void SystemColumnPickerDialog::_buildCategories() {
  for (auto& block : _blocks) {
    block.box->hide();
    block.box->deleteLater();
  }
  _blocks.clear();
  auto* listLayout = static_cast<QVBoxLayout*>(_list->layout());
  // Below the custom fields, above the closing stretch.
  int at = listLayout->indexOf(_customSection) + 1;
  // The custom section is at index 0, so the first block goes in at 1 and the next at 2, with the
  // stretch staying last. Old boxes waiting for deletion may still be in the layout; they are
  // hidden, and the new blocks go in ahead of them.
  for (const auto& [key, columns] : _payload->columnsByCategory) {
    Block block;
    block.key = key;
    block.box = new QWidget(_list);
    auto* column = new QVBoxLayout(block.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    block.header = new TapRow([this, k = key] { toggleCategory(k); }, false, block.box);
    block.header->setObjectName(qs("categoryHeader:" + key));
    auto* row = new QHBoxLayout(block.header);
    row->setContentsMargins(2, 9, 4, 9);
    row->setSpacing(6);
    block.chevron = new IconBox(Glyph::chevronRight, 16, colors::secondaryText, block.header);
    block.expanded = new IconBox(Glyph::chevronDown, 16, colors::secondaryText, block.header);
    row->addWidget(block.chevron);
    row->addWidget(block.expanded);
    row->addWidget(dialog_parts::textLabel(qs(prettyWizardCategory(key)), 13, colors::text, block.header, true));
    block.count = pickerCountLabel(block.header);
    block.count->setObjectName(QStringLiteral("categoryCount"));
    row->addWidget(block.count);
    row->addStretch(1);
    column->addWidget(block.header);
    for (const auto& c : columns) {
      // The list layout keeps 10 px free on the right, so the tile is told the body width less 10
      // when it works out where to cut its preview.
      auto* tile = new SourceColumnTile(c, [this, c] { _addColumn(c); }, kBodyWidth - 10, block.box);
      // A reload can land while another column's insert is still running; its new tile then starts
      // with the spinner and takes no taps.
      tile->setAdding(_adding.count(c.id) > 0);
      column->addWidget(tile);
      block.tiles.push_back(tile);
    }
    block.divider = divider(block.box);
    column->addWidget(block.divider);
    listLayout->insertWidget(at++, block.box);
    _blocks.push_back(std::move(block));
  }
  // Fresh widgets know nothing of the open set or the search text, so both are applied before the
  // page is shown.
  _filter();
}

// Applies _open and the search text to the existing widgets. Since _open starts empty, the refill
// from firstOpen is also what opens the first categories after the first load.
void SystemColumnPickerDialog::_filter() {
  if (!_payload) return;
  // With every category collapsed the first two open again.
  if (_open.empty() && !_payload->firstOpen.empty()) _open = _payload->firstOpen;
  const std::string search = ss(_search->text());
  // Holds back repaints, so that many visibility changes lead to one repaint instead of showing
  // half-filtered states.
  _list->setUpdatesEnabled(false);
  for (auto& block : _blocks) {
    const bool open = _open.count(block.key) > 0;
    int passing = 0;
    for (auto* tile : block.tiles) {
      const bool passes = wizardColumnMatches(tile->column(), search);
      // Matches are counted in collapsed categories too. With 5 columns of which 2 match, the
      // header reads "(2)" whether open or not, while a category with no match disappears even if
      // it is open.
      passing += passes ? 1 : 0;
      tile->setVisible(open && passes);
    }
    block.box->setVisible(passing > 0);
    block.chevron->setVisible(!open);
    block.expanded->setVisible(open);
    block.count->setText(QStringLiteral("(%1)").arg(passing));
  }
  _list->setUpdatesEnabled(true);
}

// isHidden() reports only the widget's own flag, so the answer holds even while the dialog or its
// page is not on screen; isVisible() would be false then.
QStringList SystemColumnPickerDialog::shownCategories() const {
  QStringList keys;
  for (const auto& block : _blocks)
    if (!block.box->isHidden()) keys << qs(block.key);
  return keys;
}

// Reads the number back from the header label: "(12)" has 4 characters, so mid(1, 2) gives "12". A
// category hidden by the search gives 0, an unknown key -1.
int SystemColumnPickerDialog::shownCount(const std::string& category) const {
  for (const auto& block : _blocks)
    if (block.key == category) return block.count->text().mid(1, block.count->text().size() - 2).toInt();
  return -1;
}

std::vector<SourceColumnTile*> SystemColumnPickerDialog::shownTiles() const {
  std::vector<SourceColumnTile*> out;
  for (const auto& block : _blocks) {
    if (block.box->isHidden()) continue;
    for (auto* tile : block.tiles)
      if (!tile->isHidden()) out.push_back(tile);
  }
  return out;
}

// Searches the current blocks and returns nullptr for a column that a reload has taken off the
// list, so callers must check the result.
SourceColumnTile* SystemColumnPickerDialog::tileFor(const std::string& columnId) const {
  for (const auto& block : _blocks)
    for (auto* tile : block.tiles)
      if (tile->column().id == columnId) return tile;
  return nullptr;
}

void SystemColumnPickerDialog::toggleCategory(const std::string& key) {
  // erase() returns 0 when the key was not in the set, which means the category was closed and is
  // to be opened.
  if (!_open.erase(key)) _open.insert(key);
  _filter();
}

// Marks the column as adding, inserts it on a worker and, on success, reloads the offer so that
// the column drops out of it.
void SystemColumnPickerDialog::_addColumn(const db::TemplateColumn& column) {
  // The id stays in _adding through both the insert and the reload, so a second tap in that time
  // cannot add the column twice.
  if (_adding.count(column.id)) return;
  _adding.insert(column.id);
  if (auto* tile = tileFor(column.id)) tile->setAdding(true);
  auto db = _container.read(state::databaseProvider);
  QPointer<SystemColumnPickerDialog> self(this);
  // A pointer taken apart from the dialog lets the continuation use the container after the dialog
  // is gone.
  state::ProviderContainer* container = &_container;
  const std::string studyId = _study.id;
  runPickerJob<PickerInsertOutcome>(
      [db, values = pickedColumnValues(column, _study.templateId, nowSeconds())]() -> PickerInsertOutcome {
        try {
          return {insertPickedColumn(*db, values), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [self, container, studyId, sourceId = column.id](PickerInsertOutcome outcome) {
        std::string error = outcome.error;
        // Comes before the check on self, because the column is in the database by now and sync
        // and the study's table must learn of it even if the dialog was closed.
        if (outcome.id) {
          try {
            auto sync = container->read(state::syncServiceProvider);
            if (sync && sync->isEnabled()) sync->enqueueRecord("template_columns", *outcome.id, true);
            container->invalidate(state::researchColumnsProvider(studyId));
          } catch (const std::exception& e) {
            error = e.what();
            outcome.id.reset();
          }
        }
        if (!self) return;
        if (!outcome.id) {
          // Frees the id and brings the add icon back, so the user can try the same column again.
          self->_adding.erase(sourceId);
          if (auto* tile = self->tileFor(sourceId)) tile->setAdding(false);
          showSnackBar(self, QStringLiteral("Error adding column: ") + qs(error), SnackKind::failure);
          emit self->insertFailed(qs(error));
          return;
        }
        // The tile keeps its spinner until the reload has taken the column off the list.
        self->_load({sourceId});
        emit self->columnInserted(qs(*outcome.id));
      });
}

// Like _addColumn(), but the source is not in the category list, so no tile is marked and _adding
// stays as it is. A failed insert is only logged.
void SystemColumnPickerDialog::_addFromCustomColumn(const db::UserCustomColumn& column) {
  auto db = _container.read(state::databaseProvider);
  QPointer<SystemColumnPickerDialog> self(this);
  state::ProviderContainer* container = &_container;
  const std::string studyId = _study.id;
  runPickerJob<PickerInsertOutcome>(
      [db, values = pickedColumnValues(column, _study.templateId, nowSeconds())]() -> PickerInsertOutcome {
        try {
          return {insertPickedColumn(*db, values), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [self, container, studyId](PickerInsertOutcome outcome) {
        if (!outcome.id) {
          debugLog("Research", "Add Column: a custom field could not be added: " + outcome.error);
          return;
        }
        auto sync = container->read(state::syncServiceProvider);
        if (sync && sync->isEnabled()) sync->enqueueRecord("template_columns", *outcome.id, true);
        container->invalidate(state::researchColumnsProvider(studyId));
        // The offer is read again here too, because the new column's semantic type or name may
        // rule out a system column that was listed until now.
        if (!self) return;
        self->_load();
        emit self->columnInserted(qs(*outcome.id));
      });
}

// The container is captured by reference and has to outlive the dialog; the study is copied, so
// the caller's object need not.
QWidget* showSystemColumnPickerDialog(QWidget* context, state::ProviderContainer& container,
                                      const db::ResearchStudy& study) {
  return showBlurredDialog(
      context,
      [&container, study](const DialogClose& close) -> QWidget* {
        return new SystemColumnPickerDialog(container, study, close);
      },
      {});
}

}  // namespace vp::research
