/*
 * Builds a searchable column browser and hands the chosen column back as a WizardPick. The
 * constructor lays out a spinner page and a browser page, subscribes to the custom columns and
 * starts _load, which reads the payload on the worker pool and returns through _finishLoad on the
 * dialog's thread. From then on a search edit, a category toggle or a change of the custom columns
 * goes through _buildBrowser, which recreates the list from _payload, _customColumns, _open and
 * the search text. Picks and the close buttons end in _close, and showWizardColumnPicker turns
 * that result into the caller's onPick.
 */
#include "presentation/screens/research/wizard_column_picker_dialog.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "domain/utils/log.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/user_custom_columns_provider.h"

namespace vp {

namespace {


const QColor kSearchFill{0x0C, 0x0C, 0x0E};

// A count in parentheses in the tabular face.
QLabel* countLabel(size_t count, QWidget* parent) {
  auto* label = dialog_parts::textLabel(QStringLiteral("(%1)").arg(count), 12, colors::secondaryText, parent);
  label->setFont(tabularFont(label->font()));
  return label;
}

}  // namespace

WizardColumnPickerDialog::WizardColumnPickerDialog(state::ProviderContainer& container,
                                                   std::set<std::string> excludedSemanticTypes,
                                                   std::set<std::string> excludedLabels, DialogClose close,
                                                   QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _excludedSemanticTypes(std::move(excludedSemanticTypes)),
      _excludedLabels(std::move(excludedLabels)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("wizardColumnPicker"));
  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->addWidget(dialog_parts::title(QStringLiteral("Add Column"), titleRow));
  titleLayout->addStretch(1);
  // The icon and the Close button below both close with no value, which reaches the caller as "no
  // pick".
  auto* closeIcon = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 28, 18, titleRow);
  closeIcon->setObjectName(QStringLiteral("pickerCloseIcon"));
  closeIcon->setTooltipText(QStringLiteral("Close"));
  closeIcon->setColor(colors::secondaryText);
  titleLayout->addWidget(closeIcon);

  // The order of the pages matters: the spinner is added first as index 0 and the browser second
  // as index 1, the index _finishLoad switches to. The fixed size keeps the dialog from resizing
  // at that switch.
  _pages = new QStackedWidget;
  _pages->setFixedSize(kBodyWidth, kBodyHeight);
  auto* loadingPage = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(new ProgressSpinner(loadingPage), 0, Qt::AlignCenter);
  loadingLayout->addStretch(1);
  _pages->addWidget(loadingPage);

  auto* browser = new QWidget;
  auto* column = new QVBoxLayout(browser);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _search = research::denseField(QStringLiteral("Search columns\u2026"), browser);
  _search->setObjectName(QStringLiteral("pickerSearch"));
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; padding: 0 8px; }")
                             .arg(kSearchFill.name()));
  _search->addAction(glyphIcon(Glyph::search, colors::secondaryText, 16), QLineEdit::LeadingPosition);
  column->addWidget(_search);
  column->addWidget(research::gap(10, browser));
  _scroll = research::transparentScroll(QStringLiteral("pickerList"), browser);
  column->addWidget(_scroll, 1);
  _pages->addWidget(browser);

  auto* closeButton = new SecondaryButton(QStringLiteral("Close"), [this] { _close(std::nullopt); });
  closeButton->setObjectName(QStringLiteral("pickerCloseButton"));
  dialog_parts::frame(this, titleRow, _pages, new DialogActionsRow({closeButton}), kBodyWidth);

  // The current value is taken here, and the listener below replaces it on later changes.
  _customColumns =
      state::StreamNotifier<state::UserCustomColumnList>::liveValue(_container.read(state::userCustomColumnsProvider));
  // The subscription is kept in _subs, a member, because the callback uses this dialog.
  _subs.push_back(_container.listen(state::userCustomColumnsProvider, [this](const auto& value) {
    _customColumns = state::StreamNotifier<state::UserCustomColumnList>::liveValue(value);
    // While the load runs the new columns are only stored; _finishLoad builds the list with them
    // afterwards.
    if (!_loading) _buildBrowser();
  }));
  connect(_search, &QLineEdit::textChanged, this, [this] { _buildBrowser(); });
  // Focus given to the dialog as a whole goes to the search field.
  setFocusProxy(_search);
  _load();
}

WizardColumnPickerDialog::~WizardColumnPickerDialog() = default;

void WizardColumnPickerDialog::_load() {
  struct Outcome {
    std::optional<WizardPayload> payload;
    std::string error;
  };
  // Both providers are read here, before the worker starts, so the container is not touched from
  // the worker thread.
  auto db = _container.read(state::databaseProvider);
  const std::string userId = _container.read(state::currentUserIdProvider);
  // The watcher is a child of the dialog. If the dialog is destroyed during the load, the watcher
  // goes with it and the finished handler never runs.
  auto* watcher = new QFutureWatcher<Outcome>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    Outcome outcome = watcher->result();
    // Deletion is deferred because this code runs inside a signal of the watcher itself.
    watcher->deleteLater();
    _finishLoad(std::move(outcome.payload), outcome.error);
  });
  // The worker gets its own copies of the exclusion sets and does not capture the dialog, so it
  // can finish even after the dialog is gone.
  watcher->setFuture(QtConcurrent::run(&workerPool(), [db, userId, types = _excludedSemanticTypes,
                                                      labels = _excludedLabels]() -> Outcome {
    // A std::exception from the reads becomes an outcome without a payload, so the dialog still
    // opens its browser page and can offer the custom columns.
    try {
      return {loadWizardPayload(*db, userId, types, labels), {}};
    } catch (const std::exception& e) {
      return {std::nullopt, e.what()};
    }
  }));
}

void WizardColumnPickerDialog::_finishLoad(std::optional<WizardPayload> payload, const std::string& error) {
  // A missing payload means the load failed. A user without a default template gets an empty
  // payload instead, which is not logged.
  if (!payload) debugLog("Research", "Add Column: system columns could not be loaded: " + error);
  _payload = std::move(payload);
  // This must be cleared before _buildBrowser is called, since that method returns at once while
  // loading.
  _loading = false;
  _pages->setCurrentIndex(1);
  _buildBrowser();
  _search->setFocus();
  // Emitted last, so a receiver finds the payload set and the list already built.
  emit loaded();
}

// Uses the same match test as _buildBrowser, so the keys agree with the headers on screen. One
// matching column is enough to show a category, hence the break, and a category counts as shown
// whether it is open or closed.
QStringList WizardColumnPickerDialog::shownCategories() const {
  QStringList keys;
  if (!_payload) return keys;
  for (const auto& [key, columns] : _payload->columnsByCategory) {
    for (const auto& c : columns)
      if (wizardColumnMatches(c, ss(_search->text()))) {
        keys << qs(key);
        break;
      }
  }
  return keys;
}

// erase returns how many keys it removed. For an open category that is 1 and nothing more happens;
// for a closed one it is 0 and the key is inserted.
void WizardColumnPickerDialog::toggleCategory(const std::string& key) {
  if (!_open.erase(key)) _open.insert(key);
  _buildBrowser();
}

// The pick travels inside a QVariant, which needs the metatype declared in the header;
// showWizardColumnPicker unpacks it again.
void WizardColumnPickerDialog::pickSystem(const db::TemplateColumn& column) {
  _close(QVariant::fromValue(wizardPickOf(column)));
}

void WizardColumnPickerDialog::pickCustom(const db::UserCustomColumn& column) {
  _close(QVariant::fromValue(wizardPickOf(column)));
}

// Recreates the whole list rather than updating rows, so any change of state only has to call this
// method. It does nothing until the load has ended.
void WizardColumnPickerDialog::_buildBrowser() {
  if (_loading) return;
  // An empty open set is filled from the payload at each rebuild, which is how the first
  // categories start out expanded after the load.
  if (_open.empty() && _payload && !_payload->firstOpen.empty()) _open = _payload->firstOpen;
  // Read before the old list is taken out, and put back at the end so that a toggle does not lose
  // the user's place.
  const int scrolled = _scroll->verticalScrollBar()->value();
  // takeWidget hands ownership back to this code. The old list must not be deleted on the spot,
  // because a click on one of its own category headers may be what led here.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("pickerList"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 10, 0);
  column->setSpacing(0);

  if (!_customColumns.empty()) {
    auto* heading = dialog_parts::textLabel(QStringLiteral("My Custom Fields"), 13, colors::text, list, true);
    heading->setContentsMargins(4, 6, 4, 6);
    column->addWidget(heading);
    // Custom fields are not filtered by the search text; they stay listed above the categories.
    for (const auto& custom : _customColumns) {
      // Each tile captures its own copy of the column, since the listener can replace
      // _customColumns.
      auto* tile = new research::TapRow([this, custom] { pickCustom(custom); }, true, list);
      tile->setObjectName(qs("customTile:" + custom.id));
      auto* row = new QHBoxLayout(tile);
      row->setContentsMargins(10, 8, 10, 8);
      row->addWidget(dialog_parts::textLabel(qs(custom.displayName), 13, colors::text, tile), 1);
      row->addWidget(new research::IconBox(Glyph::plus, 18, colors::accent, tile));
      column->addWidget(tile);
    }
    column->addWidget(research::gap(6, list));
    column->addWidget(research::divider(list));
    column->addWidget(research::gap(6, list));
  }

  const std::string search = ss(_search->text());
  bool anyCategory = false;
  if (_payload) {
    for (const auto& [key, columns] : _payload->columnsByCategory) {
      // These pointers refer into _payload and are used only within this call; the handlers below
      // capture copies instead.
      std::vector<const db::TemplateColumn*> passing;
      for (const auto& c : columns)
        if (wizardColumnMatches(c, search)) passing.push_back(&c);
      // A category without a match loses its header too, even if it is in the open set.
      if (passing.empty()) continue;
      anyCategory = true;
      const bool open = _open.count(key) > 0;
      auto* header = new research::TapRow([this, k = key] { toggleCategory(k); }, false, list);
      header->setObjectName(qs("categoryHeader:" + key));
      auto* row = new QHBoxLayout(header);
      row->setContentsMargins(2, 9, 4, 9);
      row->setSpacing(6);
      row->addWidget(new research::IconBox(open ? Glyph::chevronDown : Glyph::chevronRight, 16, colors::secondaryText, header));
      row->addWidget(dialog_parts::textLabel(qs(prettyWizardCategory(key)), 13, colors::text, header, true));
      // Counts the matching columns, not all of them: with 5 columns of which 2 match, the header
      // shows "(2)".
      row->addWidget(countLabel(passing.size(), header));
      row->addStretch(1);
      column->addWidget(header);
      // A search does not expand anything; a closed category shows just its header and count.
      if (open) {
        for (const db::TemplateColumn* c : passing) {
          auto* tile = new research::TapRow([this, picked = *c] { pickSystem(picked); }, true, list);
          tile->setObjectName(qs("systemTile:" + c->id));
          auto* tileRow = new QHBoxLayout(tile);
          tileRow->setContentsMargins(24, 6, 10, 6);
          tileRow->setSpacing(8);
          auto* texts = new QVBoxLayout;
          texts->setSpacing(2);
          texts->addWidget(dialog_parts::textLabel(qs(c->displayName), 13, colors::text, tile));
          QString detail = qs(wizardDataTypeLabel(c->dataType));
          // A dropdown with options A, B, C and D reads "Dropdown · A, B, C…".
          if (auto preview = wizardOptionsPreview(*c)) detail += QStringLiteral(" \u00B7 ") + qs(*preview);
          auto* detailLabel = dialog_parts::textLabel(QString(), 11, colors::secondaryText, tile);
          detailLabel->setObjectName(QStringLiteral("tileDetail"));
          // The label's own text may be shortened, so the complete text is kept in a property.
          detailLabel->setProperty("fullText", detail);
          // The text is cut to 420 - 90 = 330 pixels, measured with the font the label really has,
          // which is why the label is created empty first.
          detailLabel->setText(QFontMetrics(detailLabel->font()).elidedText(detail, Qt::ElideRight, kBodyWidth - 90));
          texts->addWidget(detailLabel);
          tileRow->addLayout(texts, 1);
          tileRow->addWidget(new research::IconBox(QStringLiteral("add_circle_outline"), 20, colors::accent, tile), 0,
                             Qt::AlignVCenter);
          column->addWidget(tile);
        }
      }
      column->addWidget(research::divider(list));
    }
  }
  // The notice is for a payload that is missing or has no categories. A search that matches
  // nothing does not bring it up.
  if (!anyCategory && (!_payload || _payload->columnsByCategory.empty())) {
    auto* none = dialog_parts::textLabel(QString::fromUtf8(kNoColumnsText), 13, colors::secondaryText, list);
    none->setObjectName(QStringLiteral("noSystemColumns"));
    none->setWordWrap(true);
    none->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(none);
  }
  column->addStretch(1);
  _scroll->setWidget(list);
  // The scroll bar keeps the value within its range, so an old position beyond the end of a
  // shorter list does no harm.
  _scroll->verticalScrollBar()->setValue(scrolled);
}

// The container is captured by reference and must outlive the dialog. The exclusion sets are moved
// into the builder and copied from there into the dialog.
QWidget* showWizardColumnPicker(QWidget* context, state::ProviderContainer& container,
                                std::set<std::string> excludedSemanticTypes, std::set<std::string> excludedLabels,
                                std::function<void(std::optional<WizardPick>)> onPick) {
  return showBlurredDialog(
      context,
      [&container, types = std::move(excludedSemanticTypes), labels = std::move(excludedLabels)](const DialogClose& close) -> QWidget* {
        return new WizardColumnPickerDialog(container, types, labels, close);
      },
      [onPick = std::move(onPick)](std::optional<QVariant> value) {
        if (!onPick) return;
        // Only a value holding a WizardPick counts as a pick; a dismissal or any other value is
        // reported as none.
        if (value && value->canConvert<WizardPick>()) onPick(value->value<WizardPick>());
        else onPick(std::nullopt);
      });
}

}  // namespace vp
