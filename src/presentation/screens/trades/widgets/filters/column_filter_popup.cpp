/*
 * Edits one column's filter in a popup, shown either as a centred dialog or as a compact panel.
 * The constructor parses the column's stored filter text into _state, and the controls then work
 * on that copy; filterStateProvider is written in applyFilter and clearFilter alone. Typed text,
 * number and duration fields are built once, while value lists, the boolean choice and the date
 * controls are rebuilt from _state through _refreshDynamic after a change. Apply, Clear and the
 * disappearance of the column all end in _close, which takes effect once and cancels the
 * subscriptions before the dialog is told to close.
 */
#include "presentation/screens/trades/widgets/filters/column_filter_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/json.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"
#include "presentation/widgets/pickers/hour_minute_picker.h"
#include "presentation/widgets/popup_shadow.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "state/providers/trades_table_provider.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// Sizes and texts where the two looks differ; everything else is shared.
struct LookSizes {
  int titleSize, titleWeight;
  int fieldText, fieldLabel, fieldPadV, fieldGap;
  int radio;
  QString searchHint;
  int searchSize, searchGap;
  int countSize;
  QString clearSelection;
  int emptyPadding;
  // Upper limit for the autocomplete list's height; a list with fewer rows takes just the height
  // it needs.
  int listMax;
  // Day counts handed to datePresetRange, one chip per entry in this order; 0 is the chip labelled
  // Today.
  std::vector<int> presets;
  // The first flag goes to datePresetSelected and decides how set times count when a chip is lit;
  // the second goes to applyDatePreset when a chip is clicked.
  bool presetNeedsNoTimes, presetClearsTimes;
  int beforeDivider, afterDivider, beforeWeekdays;
  int rowLabelBox, rowLabelSize, chipFont, chipGap, clearIcon, clearBox;
  int weekdayHeaderSize, weekdayLinksGap, weekdayChipsGap;
  int durationLabel, durationHelp;
};

// Returns a reference to one of two function-local statics, so callers may hold it for as long as
// they like.
const LookSizes& sizesOf(FilterPopupLook look) {
  // The values are matched to the fields by position, and most neighbours are plain ints. A field
  // added or moved in LookSizes has to be added or moved at the same place in both tables, or the
  // numbers shift to the wrong field without a compile error.
  static const LookSizes dialog{16, QFont::DemiBold, 13, 12, 6, 12, 18, QStringLiteral("Search values..."), 13, 8, 11,
                                QStringLiteral("Clear selection"), 12, 240, {0, 3, 7, 14, 30, 90}, false, false, 12, 8,
                                10, 38, 12, 11, 6, 14, 24, 12, 8, 6, 12, 11};
  static const LookSizes panel{13, QFont::DemiBold, 12, 12, 8, 8, 16, QStringLiteral("Search..."), 12, 4, 10,
                               QStringLiteral("Clear"), 8, 200, {0, 7, 14, 30, 90}, true, true, 8, 6,
                               8, 32, 11, 10, 4, 12, 22, 11, 6, 4, 11, 10};
  return look == FilterPopupLook::panel ? panel : dialog;
}

// Turns 0 into "Today" and, for example, 30 into "30d".
QString presetLabel(int days) { return days == 0 ? QStringLiteral("Today") : QString::number(days) + "d"; }

}  // namespace

// ---- ColumnFilterPopup ----------------------------------------------------------------

ColumnFilterPopup::ColumnFilterPopup(state::ProviderContainer& container, db::TemplateColumn column,
                                     FilterPopupLook look, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _column(std::move(column)),
      _look(look),
      _kind(filterEditorKindFor(_column.semanticType, _column.dataType)),
      _today(localToday()),
      _closeFn(std::move(close)) {
  setObjectName(QStringLiteral("vpColumnFilterPopup"));
  const auto& sz = sizesOf(look);
  const bool panel = look == FilterPopupLook::panel;

  // A column with no entry in the map goes through the same parser with an empty text, so _state
  // is set up by readFilterText in both cases and the editors below can prefill from it.
  const auto& filters = _container.read(state::filterStateProvider);
  auto stored = filters.find(_column.id);
  _state = readFilterText(_kind, stored == filters.end() ? std::string() : stored->second);

  auto* outer = new QVBoxLayout(this);
  // The two widths count margins differently. The dialog adds 48 for its side margins of 24 each,
  // which leaves 360 for the content; the panel's 360 includes its margins of 12 each, which
  // leaves 336. The panel also caps its own height and gets its own shadow.
  if (panel) {
    setFixedWidth(360);
    setMaximumHeight(400);
    outer->setContentsMargins(12, 12, 12, 12);
    applyPopupShadow(this);
  } else {
    setFixedWidth(360 + 48);
    outer->setContentsMargins(24, 20, 24, 18);
  }
  outer->setSpacing(0);

  auto* title = new QLabel(panel ? qs(_column.displayName) : QStringLiteral("Filter: ") + qs(_column.displayName), this);
  title->setObjectName(QStringLiteral("vpFilterTitle"));
  title->setFont(filterFont(this, sz.titleSize, sz.titleWeight));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  outer->addWidget(title);
  outer->addSpacing(panel ? 8 : 16);

  // _editorLayout has to exist before _buildEditor runs, since the builders add their fields to
  // it. The stretch of 1 gives spare height to the editor, which keeps the buttons at the bottom.
  auto* editor = new QWidget(this);
  editor->setObjectName(QStringLiteral("vpFilterEditor"));
  _editorLayout = new QVBoxLayout(editor);
  _editorLayout->setContentsMargins(0, 0, 0, 0);
  _editorLayout->setSpacing(0);
  outer->addWidget(editor, 1);
  _buildEditor();

  outer->addSpacing(panel ? 8 : 20);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  actions->addStretch(1);
  auto* clear = new FilterTextLinkButton(QStringLiteral("Clear"), [this] { clearFilter(); }, this);
  clear->setObjectName(QStringLiteral("vpFilterClear"));
  actions->addWidget(clear);
  actions->addSpacing(6);
  auto* apply = new PrimaryButton(QStringLiteral("Apply"), [this] { applyFilter(); }, this);
  apply->setObjectName(QStringLiteral("vpFilterApply"));
  apply->setCompact(true);
  actions->addWidget(apply);
  outer->addLayout(actions);

  // Closing without a result when the column goes away under the open popup.
  _columnsSub = _container.listen(state::allColumnsProvider, [this](const auto&) { _onColumnsChanged(); });
}

ColumnFilterPopup::~ColumnFilterPopup() = default;

// Paints the rounded surface behind the child widgets; the corner radius is 8 for the panel and 12
// for the dialog.
void ColumnFilterPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()), _look == FilterPopupLook::panel ? 8 : 12, _look == FilterPopupLook::panel ? 8 : 12);
}

// Runs once, from the constructor. Kinds with typed fields get permanent widgets; the others get
// _dynamicHost, an empty container whose content _refreshDynamic swaps.
void ColumnFilterPopup::_buildEditor() {
  switch (_kind) {
    case FilterEditorKind::duration:
      _buildDurationEditor();
      break;
    case FilterEditorKind::text:
      _buildTextEditor(true);
      break;
    case FilterEditorKind::unfiltered:
      _buildTextEditor(false);
      break;
    case FilterEditorKind::number:
      _buildNumberEditor();
      break;
    case FilterEditorKind::autocomplete: {
      // The search field sits in _editorLayout, above the host and not inside it. Rebuilding the
      // list while the user types therefore leaves the field, its cursor and its focus alone.
      _buildSearchField();
      // Read here so that the first _refreshDynamic below already has values to list; the
      // subscription then keeps _values current while the popup is open.
      _values = _container.read(state::uniqueColumnValuesProvider(_column.id));
      _valuesSub = _container.listen(state::uniqueColumnValuesProvider(_column.id), [this](const auto& values) {
        _values = values;
        _refreshDynamic();
      });
      // Autocomplete needs the same host as the kinds below, placed under its search field.
      [[fallthrough]];
    }
    case FilterEditorKind::valueList:
    case FilterEditorKind::boolean:
    case FilterEditorKind::date: {
      _dynamicHost = new QWidget(this);
      auto* hostLayout = new QVBoxLayout(_dynamicHost);
      hostLayout->setContentsMargins(0, 0, 0, 0);
      hostLayout->setSpacing(0);
      _editorLayout->addWidget(_dynamicHost);
      _refreshDynamic();
      break;
    }
  }
}

// With prefill false the field starts empty whatever _state.text holds; what the user types is
// stored in _state.text in both cases.
void ColumnFilterPopup::_buildTextEditor(bool prefill) {
  const auto& sz = sizesOf(_look);
  _textField = new QLineEdit(this);
  _textField->setObjectName(QStringLiteral("vpFilterContains"));
  if (prefill) _textField->setText(qs(_state.text));
  styleFilterField(_textField, sz.fieldText, sz.fieldPadV, _look == FilterPopupLook::panel ? 0 : 2);
  // textEdited fires for user input and not for setText, so _state follows typing and nothing
  // else. No rebuild is needed, because the field itself already shows the text.
  connect(_textField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.text = t.toStdString(); });
  _editorLayout->addWidget(labelledField(QStringLiteral("Contains"), _textField, sz.fieldLabel, this));
  // Focus given to the popup lands in the field, so typing can start at once.
  setFocusProxy(_textField);
}

// Both bounds are kept in _state as the text typed. Nothing is parsed here; the strings go to
// writeFilterText when the filter is applied.
void ColumnFilterPopup::_buildNumberEditor() {
  const auto& sz = sizesOf(_look);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(sz.fieldGap);
  _minField = new QLineEdit(qs(_state.minimum), this);
  _minField->setObjectName(QStringLiteral("vpFilterMin"));
  _maxField = new QLineEdit(qs(_state.maximum), this);
  _maxField->setObjectName(QStringLiteral("vpFilterMax"));
  for (QLineEdit* f : {_minField, _maxField}) {
    styleFilterField(f, sz.fieldText, sz.fieldPadV, _look == FilterPopupLook::panel ? 0 : 2);
    f->setFont(tabularFont(f->font()));
    // A hint for on-screen keyboards, not a validator: a hardware keyboard can still enter
    // letters, so the fields may hold text that is not a number.
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  }
  connect(_minField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.minimum = t.toStdString(); });
  connect(_maxField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.maximum = t.toStdString(); });
  row->addWidget(labelledField(QStringLiteral("Min"), _minField, sz.fieldLabel, this), 1);
  row->addWidget(labelledField(QStringLiteral("Max"), _maxField, sz.fieldLabel, this), 1);
  _editorLayout->addLayout(row);
  setFocusProxy(_minField);
}

// Shares _state.minimum and _state.maximum with the number editor, but here they hold texts such
// as "5m" or "1h 30m". An empty side stays an empty string.
void ColumnFilterPopup::_buildDurationEditor() {
  const auto& sz = sizesOf(_look);
  const bool panel = _look == FilterPopupLook::panel;
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(sz.fieldGap);
  _minField = new QLineEdit(qs(_state.minimum), this);
  _minField->setObjectName(QStringLiteral("vpFilterFrom"));
  _minField->setPlaceholderText(QStringLiteral("e.g. 5m"));
  _maxField = new QLineEdit(qs(_state.maximum), this);
  _maxField->setObjectName(QStringLiteral("vpFilterTo"));
  _maxField->setPlaceholderText(QStringLiteral("e.g. 1h 30m"));
  for (QLineEdit* f : {_minField, _maxField}) styleFilterField(f, sz.fieldText, panel ? 8 : sz.fieldPadV, panel ? 8 : 2);
  connect(_minField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.minimum = t.toStdString(); });
  connect(_maxField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.maximum = t.toStdString(); });
  row->addWidget(labelledField(QStringLiteral("From"), _minField, sz.durationLabel, this), 1);
  row->addWidget(labelledField(QStringLiteral("To"), _maxField, sz.durationLabel, this), 1);
  _editorLayout->addLayout(row);
  _editorLayout->addSpacing(6);
  auto* help = new QLabel(QStringLiteral("Use w/d/h/m/s — leave a side empty for an open bound."), this);
  help->setObjectName(QStringLiteral("vpFilterDurationHelp"));
  help->setWordWrap(true);
  help->setFont(filterFont(this, sz.durationHelp));
  help->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  _editorLayout->addWidget(help);
  setFocusProxy(_minField);
}

// The search text lives in _search, outside _state, so it narrows the visible rows and never
// becomes part of the applied filter.
void ColumnFilterPopup::_buildSearchField() {
  const auto& sz = sizesOf(_look);
  _searchField = new QLineEdit(this);
  _searchField->setObjectName(QStringLiteral("vpFilterSearch"));
  filterSearchDecoration(_searchField, sz.searchHint, sz.searchSize);
  // textChanged, unlike textEdited, also fires when the text is set from code, so the list follows
  // the field however it changes.
  connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& t) {
    _search = t.toStdString();
    _refreshDynamic();
  });
  _editorLayout->addWidget(_searchField);
  _editorLayout->addSpacing(sz.searchGap);
  setFocusProxy(_searchField);
}

// Builds a fresh widget tree from _state for the current kind and puts it in the host in place of
// the old one. The builders keep no state in their widgets, so whatever must survive a change has
// to be in _state, _search or _values, or be carried over here as the scroll offset is.
void ColumnFilterPopup::_refreshDynamic() {
  // The typed editors have no host, and a popup that has closed must not build widgets any more.
  if (!_dynamicHost || _closed) return;
  // The offset has to be read before the old list is replaced. The pointer is then cleared because
  // it belongs to the old content; _buildAutocompleteList sets it again when there are rows to
  // show, and otherwise it stays null.
  int scroll = _listScroll ? _listScroll->verticalScrollBar()->value() : 0;
  _listScroll = nullptr;
  QWidget* next = nullptr;
  switch (_kind) {
    case FilterEditorKind::valueList:
      next = _buildValueList();
      break;
    case FilterEditorKind::autocomplete:
      next = _buildAutocompleteList();
      break;
    case FilterEditorKind::boolean:
      next = _buildBoolean();
      break;
    case FilterEditorKind::date:
      next = _buildDateEditor();
      break;
    default:
      return;
  }
  replaceHostContent(_dynamicHost, _dynamic, next);
  // A new scroll area starts at the top, so ticking a row far down would make the list jump
  // without this. QScrollBar clamps the value to the range it has at this moment.
  if (_listScroll) _listScroll->verticalScrollBar()->setValue(scroll);
  // Choices such as a date can change the height of the content. Without a parent, as during
  // construction through openPopup, the resize is left out.
  if (parentWidget()) adjustSize();
}

// The click handlers call this after they have altered _state; without it the marks, counts and
// chips would keep showing the previous state.
void ColumnFilterPopup::_changed() { _refreshDynamic(); }

// Lists the column's own dropdown options, without search or scroll area. A selected value that is
// no longer among the options gets no row here but stays in _state.selection.
QWidget* ColumnFilterPopup::_buildValueList() {
  const auto& sz = sizesOf(_look);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // A column without dropdownOptions is treated like one with an empty list. The panel then shows
  // a note, while the dialog returns an empty box.
  const std::vector<std::string> options =
      _column.dropdownOptions ? jsonTextList(*_column.dropdownOptions) : std::vector<std::string>{};
  if (options.empty() && _look == FilterPopupLook::panel) {
    col->addWidget(emptyNote(QStringLiteral("No options"), sz.emptyPadding, box));
    return box;
  }
  for (const std::string& option : options) {
    const bool ticked = std::find(_state.selection.begin(), _state.selection.end(), option) != _state.selection.end();
    // The option is captured by copy because the options vector is gone by the time a click
    // arrives. The checkbox and the row get the same handler, so a click on either has the same
    // effect.
    auto toggle = [this, option] {
      toggleSelection(_state.selection, option);
      _changed();
    };
    auto* check = new RoundCheckbox(ticked, [toggle](bool) { toggle(); }, 16);
    auto* row = new FilterRow(check, qs(option), toggle, box);
    row->setObjectName(QStringLiteral("vpFilterValue"));
    row->setAccessibleName(qs(option));
    col->addWidget(row);
  }
  return box;
}

// Shows the selection count with its clear link, then the known values that match the search.
// Selection and search are independent: a ticked value hidden by the search stays selected.
QWidget* ColumnFilterPopup::_buildAutocompleteList() {
  const auto& sz = sizesOf(_look);
  const bool panel = _look == FilterPopupLook::panel;
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  {
    // The line's room is kept while nothing is selected, so the first pick does not move
    // the rows under the pointer.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    // Counts the whole selection, not the rows in view: with three values ticked and a search that
    // matches one of them, it still reads "3 selected".
    auto* count = new QLabel(QString::number(_state.selection.size()) + QStringLiteral(" selected"), box);
    count->setObjectName(QStringLiteral("vpFilterSelectedCount"));
    count->setFont(filterFont(box, sz.countSize));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    line->addWidget(count);
    line->addStretch(1);
    auto* clear = new TextLink(sz.clearSelection, sz.countSize, QFont::Normal, [this] {
      _state.selection.clear();
      _changed();
    }, box);
    clear->setObjectName(QStringLiteral("vpFilterClearSelection"));
    line->addWidget(clear);
    for (QWidget* part : {static_cast<QWidget*>(count), static_cast<QWidget*>(clear)}) {
      QSizePolicy policy = part->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      part->setSizePolicy(policy);
      part->setVisible(!_state.selection.empty());
    }
    col->addLayout(line);
    col->addSpacing(4);
  }

  // Both sides go through toLowerUtf8 and the match may be anywhere in the value, so "es" finds
  // "ES" as well as "MES". The order of _values is kept, and an empty search lists them all.
  const std::string needle = toLowerUtf8(_search);
  std::vector<std::string> listed;
  for (const auto& v : _values)
    if (needle.empty() || toLowerUtf8(v).find(needle) != std::string::npos) listed.push_back(v);

  // An empty _search means the column has no values at all; otherwise the search excluded them.
  // Returning here leaves _listScroll null, so _refreshDynamic has no offset to restore.
  if (listed.empty()) {
    QString text;
    if (panel)
      text = _search.empty() ? QStringLiteral("No values") : QStringLiteral("No matches");
    else
      text = _search.empty() ? QStringLiteral("No values in this column")
                             : QStringLiteral("No matches for \"%1\"").arg(qs(_search));
    col->addWidget(emptyNote(text, sz.emptyPadding, box));
    return box;
  }

  // Created without a parent, because setWidget below hands it to the scroll area, which then owns
  // it.
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (const std::string& value : listed) {
    const bool ticked = std::find(_state.selection.begin(), _state.selection.end(), value) != _state.selection.end();
    auto toggle = [this, value] {
      toggleSelection(_state.selection, value);
      _changed();
    };
    auto* check = new RoundCheckbox(ticked, [toggle](bool) { toggle(); }, 16);
    auto* row = new FilterRow(check, qs(value), toggle, rows);
    row->setObjectName(QStringLiteral("vpFilterValue"));
    row->setAccessibleName(qs(value));
    rowsLayout->addWidget(row);
  }
  _listScroll = new QScrollArea(box);
  _listScroll->setObjectName(QStringLiteral("vpFilterValueList"));
  _listScroll->setFrameShape(QFrame::NoFrame);
  _listScroll->setWidgetResizable(true);
  _listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _listScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _listScroll->setWidget(rows);
  // The size hint is taken after the rows are in the layout, since it depends on them. In the
  // dialog, rows totalling 130 give a list 130 high, and rows totalling 900 give 240 with
  // scrolling; the panel stops at 200.
  _listScroll->setFixedHeight(std::min(sz.listMax, rows->sizeHint().height()));
  col->addWidget(_listScroll);
  return box;
}

// A choice among three: no value stands for All, and the other two are stored as the strings
// "true" and "false".
QWidget* ColumnFilterPopup::_buildBoolean() {
  const auto& sz = sizesOf(_look);
  const bool panel = _look == FilterPopupLook::panel;
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const std::pair<QString, std::optional<std::string>> options[] = {
      {QStringLiteral("All"), std::nullopt}, {QStringLiteral("True"), "true"}, {QStringLiteral("False"), "false"}};
  for (const auto& [label, value] : options) {
    // Two empty optionals compare equal, so All is marked when no choice has been made.
    const bool on = _state.boolChoice == value;
    auto pick = [this, value] {
      _state.boolChoice = value;
      _changed();
    };
    auto* mark = new RadioMark(on, sz.radio);
    QWidget* row = nullptr;
    if (panel)
      row = new PlainOptionRow(mark, label, pick, box);
    else
      row = new FilterRow(mark, label, pick, box);
    row->setObjectName(QStringLiteral("vpFilterBoolean"));
    row->setAccessibleName(label);
    col->addWidget(row);
  }
  return box;
}

// Stacks the preset chips, the From and To rows and the weekday picker. They all edit the same
// _state, so a preset click shows up in the date rows on the next rebuild.
QWidget* ColumnFilterPopup::_buildDateEditor() {
  const auto& sz = sizesOf(_look);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* presets = new QWidget(box);
  auto* flow = new WrapLayout(presets, 4, 4);
  for (int days : sz.presets) {
    // _today is taken once in the constructor, so the presets keep the same reference day for as
    // long as the popup is open, even past midnight.
    const auto range = datePresetRange(_today, days);
    // The clicked preset is not remembered. Whether a chip is lit is worked out from _state and
    // the chip's range on each rebuild.
    const bool selected = datePresetSelected(_state, range, sz.presetNeedsNoTimes);
    auto* chip = new DatePresetChip(presetLabel(days), selected, [this, range, clears = sz.presetClearsTimes] {
      applyDatePreset(_state, range, clears);
      _changed();
    }, presets);
    chip->setObjectName(QStringLiteral("vpFilterPreset"));
    flow->addWidget(chip);
  }
  col->addWidget(presets);
  col->addSpacing(sz.beforeDivider);
  auto* divider = new QWidget(box);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, colors::divider);
  divider->setPalette(pal);
  col->addWidget(divider);
  col->addSpacing(sz.afterDivider);
  col->addWidget(_buildDateTimeRow(true));
  col->addSpacing(6);
  col->addWidget(_buildDateTimeRow(false));
  col->addSpacing(sz.beforeWeekdays);
  col->addWidget(_buildWeekdayPicker());
  return box;
}

// Builds either bound; `from` selects which pair of date and time the row shows, and it is
// captured by the handlers so that they change the same pair.
QWidget* ColumnFilterPopup::_buildDateTimeRow(bool from) {
  const auto& sz = sizesOf(_look);
  auto* row = new QWidget;
  row->setObjectName(from ? QStringLiteral("vpFilterFromRow") : QStringLiteral("vpFilterToRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  auto* label = new QLabel(from ? QStringLiteral("From") : QStringLiteral("To"), row);
  label->setFixedWidth(sz.rowLabelBox);
  label->setFont(filterFont(row, sz.rowLabelSize));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  line->addWidget(label);

  const auto& date = from ? _state.fromDate : _state.toDate;
  const auto& time = from ? _state.fromTime : _state.toTime;
  auto* dateChip = new FilterPill(date ? qs(formatFilterDate(*date)) : QStringLiteral("Date"), date.has_value(),
                                  [this, from] { _pickDate(from); }, Glyph::calendar, sz.chipFont, row);
  dateChip->setObjectName(QStringLiteral("vpFilterDateChip"));
  if (date) dateChip->setFont(tabularFont(dateChip->font()));
  line->addWidget(dateChip);
  line->addSpacing(sz.chipGap);
  auto* timeChip = new FilterPill(time ? qs(formatHHmm(*time)) : QStringLiteral("Time"), time.has_value(),
                                  [this, from] { _pickTime(from); }, Glyph::clock, sz.chipFont, row);
  timeChip->setObjectName(QStringLiteral("vpFilterTimeChip"));
  if (time) timeChip->setFont(tabularFont(timeChip->font()));
  line->addWidget(timeChip);
  line->addStretch(1);

  // The box takes its fixed size even when it stays empty, so the row keeps its width when the
  // button comes or goes.
  auto* clearBox = new QWidget(row);
  clearBox->setFixedSize(sz.clearBox, sz.clearBox);
  // One button clears both parts of the bound, so it appears as soon as either the date or the
  // time is set.
  if (date || time) {
    auto* clear = new AppIconButton(Glyph::close, [this, from] {
      (from ? _state.fromDate : _state.toDate).reset();
      (from ? _state.fromTime : _state.toTime).reset();
      _changed();
    }, sz.clearBox, sz.clearIcon, clearBox);
    clear->setObjectName(QStringLiteral("vpFilterRowClear"));
    clear->setColor(colors::secondaryText);
    clear->setTooltipText(QStringLiteral("Clear"));
  }
  line->addWidget(clearBox);
  return row;
}

QWidget* ColumnFilterPopup::_buildWeekdayPicker() {
  const auto& sz = sizesOf(_look);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Day of week"), box);
  title->setFont(filterFont(box, sz.weekdayHeaderSize, QFont::Medium));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  header->addWidget(title);
  header->addStretch(1);
  auto* all = new TextLink(QStringLiteral("All"), 11, QFont::Medium, [this] {
    // Days are numbered from 1 for Monday to 7 for Sunday, the same numbering the chips below use.
    _state.weekdays = {1, 2, 3, 4, 5, 6, 7};
    _changed();
  }, box);
  all->setObjectName(QStringLiteral("vpFilterWeekdaysAll"));
  header->addWidget(all);
  header->addSpacing(sz.weekdayLinksGap);
  auto* none = new TextLink(QStringLiteral("None"), 11, QFont::Medium, [this] {
    _state.weekdays.clear();
    _changed();
  }, box);
  none->setObjectName(QStringLiteral("vpFilterWeekdaysNone"));
  header->addWidget(none);
  col->addLayout(header);
  col->addSpacing(sz.weekdayChipsGap);

  static const char* kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  auto* chips = new QWidget(box);
  auto* flow = new WrapLayout(chips, 4, 4);
  for (int day = 1; day <= 7; ++day) {
    auto* chip = new DatePresetChip(QString::fromLatin1(kNames[day - 1]), _state.weekdays.count(day) > 0, [this, day] {
      // erase returns how many entries it removed. If Wednesday (3) was in the set it is removed
      // and the test is false; if it was absent, erase returns 0 and 3 is inserted.
      if (!_state.weekdays.erase(day)) _state.weekdays.insert(day);
      _changed();
    }, chips);
    chip->setObjectName(QStringLiteral("vpFilterWeekday"));
    flow->addWidget(chip);
  }
  col->addWidget(chips);
  return box;
}

// Opens the calendar on the date already set, or on today. That starting day is just what the
// picker shows; _state changes when a day is picked.
void ColumnFilterPopup::_pickDate(bool from) {
  const auto& current = from ? _state.fromDate : _state.toDate;
  const FilterDate initial = current.value_or(_today);
  // The callback may run after the popup has been destroyed, so it holds a QPointer, which turns
  // null then, instead of a bare `this`.
  QPointer<ColumnFilterPopup> self(this);
  showCalendarDatePicker(this, _container, CalendarDate{initial.year, initial.month, initial.day},
                         CalendarDate{2000, 1, 1}, CalendarDate{2100, 1, 1},
                         [self, from](std::optional<CalendarDate> picked) {
                           // Three cases leave the date as it was: the popup is destroyed, it is
                           // still alive but already closed, or the picker ended without a choice.
                           if (!self || self->_closed || !picked) return;
                           (from ? self->_state.fromDate : self->_state.toDate) =
                               FilterDate{picked->year, picked->month, picked->day};
                           self->_changed();
                         });
}

// Works like _pickDate, with the same guard in the callback.
void ColumnFilterPopup::_pickTime(bool from) {
  const auto& current = from ? _state.fromTime : _state.toTime;
  // With no time set, the picker opens at 00:00 for From and 23:59 for To, the two ends of a day.
  // These are starting positions and are not stored unless confirmed.
  const FilterTime initial = current.value_or(from ? FilterTime{0, 0} : FilterTime{23, 59});
  QPointer<ColumnFilterPopup> self(this);
  // The stored form is a 24-hour time.
  showHourMinutePicker(this, TimeOfDay{initial.hour, initial.minute}, true,
                       [self, from](std::optional<TimeOfDay> picked) {
                         if (!self || self->_closed || !picked) return;
                         (from ? self->_state.fromTime : self->_state.toTime) = FilterTime{picked->hour, picked->minute};
                         self->_changed();
                       });
}

// Closes the popup without writing a filter once the column is missing from the list.
void ColumnFilterPopup::_onColumnsChanged() {
  const auto& value = _container.read(state::allColumnsProvider);
  // A provider that has no value at the moment says nothing about the column, so the popup stays
  // open.
  if (!value.hasValue()) return;
  const auto& columns = *value.value;
  const bool present = std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return c.id == _column.id; });
  if (!present) _close();
}

// When writeFilterText yields no text, the stored filters stay untouched and the popup still
// closes.
void ColumnFilterPopup::applyFilter() {
  if (_closed) return;
  if (auto text = writeFilterText(_kind, _state)) {
    // Copied now, so entries other popups changed meanwhile stay.
    state::FilterMap next = _container.read(state::filterStateProvider);
    // Adds the entry or overwrites the existing one for this column; the rest of the copied map is
    // written back as read.
    next[_column.id] = *text;
    _container.notifier(state::filterStateProvider).set(std::move(next));
  }
  _close();
}

// Removes the column's entry from the map instead of storing an empty text, and drops edits not
// yet applied. Erasing an absent entry is harmless, so this also works when no filter was set.
void ColumnFilterPopup::clearFilter() {
  if (_closed) return;
  state::FilterMap next = _container.read(state::filterStateProvider);
  next.erase(_column.id);
  _container.notifier(state::filterStateProvider).set(std::move(next));
  _close();
}

// The flag is set first, so a call that arrives while closing is under way returns at once.
// Subscriptions are cancelled before _closeFn so that no provider change reaches the popup during
// teardown, and _closeFn comes last so that no member is used after it.
void ColumnFilterPopup::_close() {
  if (_closed) return;
  _closed = true;
  _valuesSub.cancel();
  _columnsSub.cancel();
  if (_closeFn) _closeFn();
}

// ---- openers --------------------------------------------------------------------------

namespace {

// Creates the popup inside the dialog's builder and passes the pointer out. The builder captures
// by reference, so it has to run before showBlurredDialog returns; if it did not run, the result
// would be null.
ColumnFilterPopup* openPopup(QWidget* context, state::ProviderContainer& container, const db::TemplateColumn& column,
                             FilterPopupLook look, const BlurredDialogOptions& options) {
  ColumnFilterPopup* popup = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) {
        // `close` is captured by copy because the popup calls it long after the builder has
        // returned. It passes no result, since an applied filter travels through
        // filterStateProvider.
        popup = new ColumnFilterPopup(container, column, look, [close] { close(std::nullopt); });
        return popup;
      },
      {}, options);
  return popup;
}

}  // namespace

// Opens the dialog look with default dialog options.
ColumnFilterPopup* showColumnFilterPopup(QWidget* context, state::ProviderContainer& container,
                                         const db::TemplateColumn& column) {
  return openPopup(context, container, column, FilterPopupLook::dialog, {});
}

// Opens the panel look, with the options that panelPopupOptions derives from topLeft.
ColumnFilterPopup* showTradesFilterPopup(QWidget* context, state::ProviderContainer& container,
                                         const db::TemplateColumn& column, QPoint topLeft) {
  return openPopup(context, container, column, FilterPopupLook::panel, panelPopupOptions(topLeft));
}

}  // namespace vp
