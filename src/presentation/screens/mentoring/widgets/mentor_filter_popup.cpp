/*
 * Edits a mentee's filter map in two small cards, one for a column's entry and one for the number
 * of most recent trades to keep. An opener builds the card inside a blurred dialog and hands it a
 * close callback. The column card decodes its stored text once into _state; its editors change
 * only _state, and Apply encodes that into a fresh copy of the map. Lists, radio rows and the date
 * editor are rebuilt from _state after a change, while text fields are built once and keep their
 * cursor. Once _closed is set, Apply, Clear and late picker answers do nothing.
 */
#include "presentation/screens/mentoring/widgets/mentor_filter_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {

// Day counts handed to datePresetRange together with _today. 0 is the one labelled "Today"; 7
// reads "7d".
const int kMentorPresetDays[] = {0, 7, 14, 30, 90};

QString mentorPresetLabel(int days) { return days == 0 ? QStringLiteral("Today") : QString::number(days) + "d"; }

QLabel* mentorPopupLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(filterFont(parent, size, weight));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

// "Clear" and "Apply" at the right of the card.
QHBoxLayout* mentorPopupActions(QWidget* parent, std::function<void()> clear, std::function<void()> apply) {
  // The layout has no parent until the caller adds it to its own layout, whereas both buttons
  // belong to `parent` from the start.
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  actions->addStretch(1);
  auto* clearLink = new FilterTextLinkButton(QStringLiteral("Clear"), std::move(clear), parent);
  clearLink->setObjectName(QStringLiteral("vpMentorFilterClear"));
  actions->addWidget(clearLink);
  actions->addSpacing(6);
  auto* applyButton = new PrimaryButton(QStringLiteral("Apply"), std::move(apply), parent);
  applyButton->setObjectName(QStringLiteral("vpMentorFilterApply"));
  applyButton->setCompact(true);
  actions->addWidget(applyButton);
  return actions;
}

// Must be called from the paintEvent of `w`, as a QPainter may not draw on a widget at other
// times. The area outside the 8 px corners is left unpainted.
void mentorPaintCard(QWidget* w) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(w->rect()), 8, 8);
}

}  // namespace

// ---- MentorFilterPopup ------------------------------------------------------------------

MentorFilterPopup::MentorFilterPopup(state::ProviderContainer& container, Json column, const std::vector<Json>& trades,
                                     std::string menteeId, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _column(std::move(column)),
      _columnId(mentorColumnId(_column)),
      _menteeId(std::move(menteeId)),
      _kind(mentorFilterEditorKind(_column)),
      _today(localToday()),
      _closeFn(std::move(close)) {
  // Members are initialised in the order the class declares them, so _column has to be declared
  // before _columnId and _kind, which are worked out from it.
  setObjectName(QStringLiteral("vpMentorFilterPopup"));
  setFixedWidth(kWidth);
  setMaximumHeight(kMaxHeight);
  applyPopupShadow(this);

  // Read once: later changes of the map do not reach an open popup.
  const auto& filters = _container.read(state::mentorFilterStateProvider(_menteeId));
  const auto stored = filters.find(_columnId);
  // A missing entry opens like an empty text. Stored selections are kept even when the column no
  // longer offers them: such a value has no row to untick, but it still counts as selected and
  // Apply writes it back.
  _state = readMentorFilterEntry(_kind, stored == filters.end() ? std::string() : stored->second);
  // The trades are read only here. The popup keeps the resulting value texts and not the
  // reference, so it does not need the caller's list once it is built, and it shows no values from
  // trades that arrive later.
  if (_kind == MentorFilterEditorKind::options) {
    _optionsGiven = _column.is_object() && _column.contains("dropdown_options") && !_column["dropdown_options"].is_null();
    _values = mentorListedValues(_column, trades);
  } else if (_kind == MentorFilterEditorKind::autocomplete) {
    _values = mentorUniqueValues(trades, _columnId);
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(0);
  auto* title = mentorPopupLabel(qs(mentorColumnName(_column)), 13, QFont::DemiBold, colors::text, this);
  title->setObjectName(QStringLiteral("vpMentorFilterTitle"));
  outer->addWidget(title);
  outer->addSpacing(8);

  auto* editor = new QWidget(this);
  _editorLayout = new QVBoxLayout(editor);
  _editorLayout->setContentsMargins(0, 0, 0, 0);
  _editorLayout->setSpacing(0);
  outer->addWidget(editor, 1);
  // The free text, number and holding time editors are built once and write to _state as the user
  // types. The other kinds live in _dynamicHost, whose content is replaced on each change.
  switch (_kind) {
    case MentorFilterEditorKind::holdingTime:
      _buildNumberEditor(true);
      break;
    case MentorFilterEditorKind::number:
      _buildNumberEditor(false);
      break;
    case MentorFilterEditorKind::contains:
      _buildTextEditor();
      break;
    case MentorFilterEditorKind::autocomplete: {
      // The search field sits outside _dynamicHost. Inside it, the first typed letter would
      // rebuild the field itself and lose the focus and the cursor.
      _searchField = new QLineEdit(this);
      _searchField->setObjectName(QStringLiteral("vpMentorFilterSearch"));
      filterSearchDecoration(_searchField, QStringLiteral("Search..."), 12);
      connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& t) {
        _search = ss(t);
        _refreshDynamic();
      });
      _editorLayout->addWidget(_searchField);
      _editorLayout->addSpacing(4);
      // showMentorFilterPopupAt focuses this proxy once the dialog is up. The options, boolean and
      // date editors set none and open without a focused field.
      setFocusProxy(_searchField);
      [[fallthrough]];
    }
    case MentorFilterEditorKind::options:
    case MentorFilterEditorKind::boolean:
    case MentorFilterEditorKind::date: {
      // The host has to exist before the first _refreshDynamic, which returns at once without it.
      _dynamicHost = new QWidget(this);
      auto* hostLayout = new QVBoxLayout(_dynamicHost);
      hostLayout->setContentsMargins(0, 0, 0, 0);
      hostLayout->setSpacing(0);
      _editorLayout->addWidget(_dynamicHost);
      _refreshDynamic();
      break;
    }
  }

  outer->addSpacing(8);
  outer->addLayout(mentorPopupActions(this, [this] { clearFilter(); }, [this] { applyFilter(); }));

  // A column that leaves the mentee's templates while the popup is open closes it unwritten.
  _columnsSub = _container.listen(state::menteeTemplateColumnsProvider(_menteeId), [this](const auto&) {
    _onColumnsChanged();
  });
}

MentorFilterPopup::~MentorFilterPopup() = default;

void MentorFilterPopup::paintEvent(QPaintEvent*) { mentorPaintCard(this); }

void MentorFilterPopup::_buildTextEditor() {
  _textField = new QLineEdit(qs(_state.text), this);
  _textField->setObjectName(QStringLiteral("vpMentorFilterContains"));
  styleFilterField(_textField, 12, 8, 0);
  // textEdited fires for the user's typing but not for setText, so _state.text changes only
  // through real edits. The text is kept as typed, outer spaces included.
  connect(_textField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.text = ss(t); });
  _editorLayout->addWidget(labelledField(QStringLiteral("Contains"), _textField, 12, this));
  setFocusProxy(_textField);
}

// Numbers and durations share the two bounds of _state, and only labels, hints and fonts differ.
// The texts are not checked here: for a number column, Min "10" with an empty Max is written as
// "10,", an open upper bound.
void MentorFilterPopup::_buildNumberEditor(bool holdingTime) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _minField = new QLineEdit(qs(_state.minimum), this);
  _maxField = new QLineEdit(qs(_state.maximum), this);
  _minField->setObjectName(holdingTime ? QStringLiteral("vpMentorFilterFrom") : QStringLiteral("vpMentorFilterMin"));
  _maxField->setObjectName(holdingTime ? QStringLiteral("vpMentorFilterTo") : QStringLiteral("vpMentorFilterMax"));
  if (holdingTime) {
    _minField->setPlaceholderText(QStringLiteral("e.g. 5m"));
    _maxField->setPlaceholderText(QStringLiteral("e.g. 1h 30m"));
  }
  for (QLineEdit* f : {_minField, _maxField}) {
    styleFilterField(f, 12, 8, holdingTime ? 8 : 0);
    if (!holdingTime) {
      f->setFont(tabularFont(f->font()));
      // This only advises on-screen keyboards; letters can still be typed or pasted into the
      // field.
      f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    // The wrapped note below asks for its height late; the fields keep theirs.
    f->setMinimumHeight(f->sizeHint().height());
  }
  connect(_minField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.minimum = ss(t); });
  connect(_maxField, &QLineEdit::textEdited, this, [this](const QString& t) { _state.maximum = ss(t); });
  row->addWidget(labelledField(holdingTime ? QStringLiteral("From") : QStringLiteral("Min"), _minField, 12, this), 1);
  row->addWidget(labelledField(holdingTime ? QStringLiteral("To") : QStringLiteral("Max"), _maxField, 12, this), 1);
  _editorLayout->addLayout(row);
  if (holdingTime) {
    _editorLayout->addSpacing(6);
    auto* help = mentorPopupLabel(QStringLiteral("Use w/d/h/m/s — leave a side empty for an open bound."), 10,
                                  QFont::Normal, colors::secondaryText, this);
    help->setObjectName(QStringLiteral("vpMentorFilterDurationHelp"));
    help->setWordWrap(true);
    // Wrapped at the card's inner width from the start, so the card is sized for it.
    help->setMinimumHeight(help->heightForWidth(kWidth - 24));
    _editorLayout->addWidget(help);
  }
  setFocusProxy(_minField);
}

// Rebuilds the changing part of the editor from _state; whatever alters _state by a tap calls this
// afterwards. The call often comes from a widget inside the content being replaced, so
// replaceHostContent must not delete the old content on the spot, while that widget's handler is
// still running.
void MentorFilterPopup::_refreshDynamic() {
  if (!_dynamicHost || _closed) return;
  // Read before the swap, because the list that holds the position is about to go. _listScroll is
  // then emptied so that it cannot point at the old list; the builders set it again only when they
  // make a scrolling list.
  const int scroll = _listScroll ? _listScroll->verticalScrollBar()->value() : 0;
  _listScroll = nullptr;
  QWidget* next = nullptr;
  switch (_kind) {
    case MentorFilterEditorKind::options:
      next = _buildValueList();
      break;
    case MentorFilterEditorKind::autocomplete:
      next = _buildAutocompleteList();
      break;
    case MentorFilterEditorKind::boolean:
      next = _buildBoolean();
      break;
    case MentorFilterEditorKind::date:
      next = _buildDateEditor();
      break;
    default:
      return;
  }
  replaceHostContent(_dynamicHost, _dynamic, next);
  // Ticking a value far down a long list would otherwise jump back to the top. setValue clamps to
  // the bar's range, so a list shortened by a search is no problem.
  if (_listScroll) _listScroll->verticalScrollBar()->setValue(scroll);
  // The openers below create the popup without a parent, so the first refresh, made by the
  // constructor, does not resize it. Later ones fit the card to content that has grown or shrunk.
  if (parentWidget()) adjustSize();
}

QWidget* MentorFilterPopup::_checkRow(const std::string& value, QWidget* parent) {
  // The tick is fixed when the row is built. A toggle changes _state.selection and the rebuild
  // then makes a new row with the new tick.
  const bool ticked = std::find(_state.selection.begin(), _state.selection.end(), value) != _state.selection.end();
  // The value is copied into the handler, so the row does not depend on the string it was built
  // from.
  auto toggle = [this, value] {
    toggleSelection(_state.selection, value);
    _refreshDynamic();
  };
  // The box and the rest of the row run the same toggle. The box's own new state is ignored, as
  // _state.selection alone decides what is ticked.
  auto* check = new RoundCheckbox(ticked, [toggle](bool) { toggle(); }, 16);
  auto* row = new FilterRow(check, qs(value), toggle, parent);
  row->setObjectName(QStringLiteral("vpMentorFilterValue"));
  row->setAccessibleName(qs(value));
  return row;
}

namespace {

// The rows in a list of at most `maxHeight` that scrolls.
QScrollArea* mentorScrollingRows(QWidget* rows, int maxHeight, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("vpMentorFilterValueList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(rows);
  // The height is taken once, so `rows` must already hold all its rows. With a limit of 260,
  // content 120 px high gets a 120 px list, and content 480 px high gets 260 px and scrolls.
  scroll->setFixedHeight(std::min(maxHeight, rows->sizeHint().height()));
  return scroll;
}

}  // namespace

QWidget* MentorFilterPopup::_buildValueList() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Happens when the column's own option list is empty or unreadable, or when it has none and the
  // trades hold no value. _listScroll stays null, and _refreshDynamic then skips the scroll
  // position.
  if (_values.empty()) {
    col->addWidget(emptyNote(QStringLiteral("No options"), 8, box));
    return box;
  }
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (const auto& value : _values) rowsLayout->addWidget(_checkRow(value, rows));
  // The card holds at most 400 px: a long option list scrolls inside it.
  _listScroll = mentorScrollingRows(rows, 260, box);
  col->addWidget(_listScroll);
  return box;
}

QWidget* MentorFilterPopup::_buildAutocompleteList() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The count covers the whole selection, also values that the search hides or the trades no
  // longer offer.
  if (!_state.selection.empty()) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* count = mentorPopupLabel(QString::number(_state.selection.size()) + QStringLiteral(" selected"), 10,
                                   QFont::Normal, colors::secondaryText, box);
    count->setObjectName(QStringLiteral("vpMentorFilterSelectedCount"));
    line->addWidget(count);
    line->addStretch(1);
    // Empties only the selection being edited and leaves the popup open; the stored filter stays
    // until Apply. The "Clear" at the bottom of the card removes the stored entry and closes.
    auto* clear = new TextLink(QStringLiteral("Clear"), 10, QFont::Normal, [this] {
      _state.selection.clear();
      _refreshDynamic();
    }, box);
    clear->setObjectName(QStringLiteral("vpMentorFilterClearSelection"));
    line->addWidget(clear);
    col->addLayout(line);
    col->addSpacing(4);
  }
  // Both sides are lowered, so "eur" finds "EURUSD" anywhere in the text. The search is not
  // trimmed: a trailing space has to match too.
  const std::string needle = toLowerUtf8(_search);
  // Pointers into _values, used only until this method returns; _checkRow copies the text that its
  // handler needs.
  std::vector<const std::string*> listed;
  for (const auto& v : _values)
    if (needle.empty() || toLowerUtf8(v).find(needle) != std::string::npos) listed.push_back(&v);
  if (listed.empty()) {
    // "No values" means that the trades offer nothing for this column; "No matches" means that the
    // search ruled everything out.
    col->addWidget(emptyNote(_search.empty() ? QStringLiteral("No values") : QStringLiteral("No matches"), 8, box));
    return box;
  }
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (const auto* value : listed) rowsLayout->addWidget(_checkRow(*value, rows));
  // Lower than the 260 px of the plain option list, because the search field and the count line
  // share the card's height with this list.
  _listScroll = mentorScrollingRows(rows, 200, box);
  col->addWidget(_listScroll);
  return box;
}

QWidget* MentorFilterPopup::_buildBoolean() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // "All" is the unset choice, which Apply writes as an empty text under the column's key rather
  // than removing the key.
  const std::pair<QString, std::optional<std::string>> options[] = {
      {QStringLiteral("All"), std::nullopt}, {QStringLiteral("True"), "true"}, {QStringLiteral("False"), "false"}};
  for (const auto& [label, value] : options) {
    auto pick = [this, value] {
      _state.boolChoice = value;
      _refreshDynamic();
    };
    // A stored text other than "true" or "false" matches none of the three rows, so no mark is
    // set, and Apply writes it back unless a row is picked.
    auto* row = new PlainOptionRow(new RadioMark(_state.boolChoice == value, 16), label, pick, box);
    row->setObjectName(QStringLiteral("vpMentorFilterBoolean"));
    row->setAccessibleName(label);
    col->addWidget(row);
  }
  return box;
}

QWidget* MentorFilterPopup::_buildDateEditor() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* presets = new QWidget(box);
  auto* flow = new WrapLayout(presets, 4, 4);
  for (int days : kMentorPresetDays) {
    // Built on the day the popup opened, so the presets do not shift if it stays open past
    // midnight.
    const auto range = datePresetRange(_today, days);
    // Whether a chip is selected is worked out from the dates in _state and not remembered. A date
    // picked by hand can therefore select or deselect a preset at the next rebuild.
    auto* chip = new MentorDatePresetChip(mentorPresetLabel(days), datePresetSelected(_state, range, true),
                                          [this, range] {
                                            applyDatePreset(_state, range, true);
                                            _refreshDynamic();
                                          },
                                          presets);
    chip->setObjectName(QStringLiteral("vpMentorFilterPreset"));
    flow->addWidget(chip);
  }
  col->addWidget(presets);
  col->addSpacing(8);
  auto* divider = new QWidget(box);
  divider->setFixedHeight(1);
  // A bare QWidget draws no background by default; with this flag Qt fills it with the palette's
  // Window colour, set below.
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, colors::divider);
  divider->setPalette(pal);
  col->addWidget(divider);
  col->addSpacing(6);
  col->addWidget(_buildDateTimeRow(true));
  col->addSpacing(6);
  col->addWidget(_buildDateTimeRow(false));
  col->addSpacing(8);
  col->addWidget(_buildWeekdayPicker());
  return box;
}

QWidget* MentorFilterPopup::_buildDateTimeRow(bool from) {
  auto* row = new QWidget;
  row->setObjectName(from ? QStringLiteral("vpMentorFilterFromRow") : QStringLiteral("vpMentorFilterToRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  auto* label = mentorPopupLabel(from ? QStringLiteral("From") : QStringLiteral("To"), 11, QFont::Normal,
                                 colors::secondaryText, row);
  label->setFixedWidth(32);
  line->addWidget(label);
  // References into _state, read only while the row is built. The handlers capture `from` instead
  // and look the field up again when they run.
  const auto& date = from ? _state.fromDate : _state.toDate;
  const auto& time = from ? _state.fromTime : _state.toTime;
  auto* dateChip = new FilterPill(date ? qs(formatFilterDate(*date)) : QStringLiteral("Date"), date.has_value(),
                                  [this, from] { _pickDate(from); }, Glyph::calendar, 10, row);
  dateChip->setObjectName(QStringLiteral("vpMentorFilterDateChip"));
  if (date) dateChip->setFont(tabularFont(dateChip->font()));
  line->addWidget(dateChip);
  line->addSpacing(4);
  auto* timeChip = new FilterPill(time ? qs(formatHHmm(*time)) : QStringLiteral("Time"), time.has_value(),
                                  [this, from] { _pickTime(from); }, Glyph::clock, 10, row);
  timeChip->setObjectName(QStringLiteral("vpMentorFilterTimeChip"));
  if (time) timeChip->setFont(tabularFont(timeChip->font()));
  line->addWidget(timeChip);
  line->addStretch(1);
  // The box is there even without a button, so its 22 px stay reserved and the row keeps its width
  // when the cross appears or goes.
  auto* clearBox = new QWidget(row);
  clearBox->setFixedSize(22, 22);
  // One cross serves both chips of the row: it shows as soon as either is set and resets the date
  // and the time of this side only.
  if (date || time) {
    auto* clear = new AppIconButton(Glyph::close, [this, from] {
      (from ? _state.fromDate : _state.toDate).reset();
      (from ? _state.fromTime : _state.toTime).reset();
      _refreshDynamic();
    }, 22, 12, clearBox);
    clear->setObjectName(QStringLiteral("vpMentorFilterRowClear"));
    clear->setColor(colors::secondaryText);
    clear->setTooltipText(QStringLiteral("Clear"));
  }
  line->addWidget(clearBox);
  return row;
}

QWidget* MentorFilterPopup::_buildWeekdayPicker() {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  header->addWidget(mentorPopupLabel(QStringLiteral("Day of week"), 11, QFont::Medium, colors::secondaryText, box));
  header->addStretch(1);
  auto* all = new TextLink(QStringLiteral("All"), 11, QFont::Medium, [this] {
    _state.weekdays = {1, 2, 3, 4, 5, 6, 7};
    _refreshDynamic();
  }, box);
  all->setObjectName(QStringLiteral("vpMentorFilterWeekdaysAll"));
  header->addWidget(all);
  header->addSpacing(6);
  auto* none = new TextLink(QStringLiteral("None"), 11, QFont::Medium, [this] {
    _state.weekdays.clear();
    _refreshDynamic();
  }, box);
  none->setObjectName(QStringLiteral("vpMentorFilterWeekdaysNone"));
  header->addWidget(none);
  col->addLayout(header);
  col->addSpacing(4);
  static const char* kMentorDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  auto* chips = new QWidget(box);
  auto* flow = new WrapLayout(chips, 4, 4);
  // Days run from 1 for Monday to 7 for Sunday, one ahead of the array index: day 3 takes
  // kMentorDayNames[2], "Wed".
  for (int day = 1; day <= 7; ++day) {
    auto* chip = new MentorDatePresetChip(QString::fromLatin1(kMentorDayNames[day - 1]), _state.weekdays.count(day) > 0,
                                          [this, day] {
                                            // erase returns how many entries it removed, so one
                                            // line toggles: with {1, 2}, a tap on Tue leaves {1},
                                            // and a tap on Wed finds no 3 to erase and gives {1,
                                            // 2, 3}.
                                            if (!_state.weekdays.erase(day)) _state.weekdays.insert(day);
                                            _refreshDynamic();
                                          },
                                          chips);
    chip->setObjectName(QStringLiteral("vpMentorFilterWeekday"));
    flow->addWidget(chip);
  }
  col->addWidget(chips);
  return box;
}

void MentorFilterPopup::_pickDate(bool from) {
  // An unset side opens the calendar on today; that is only a starting point, and nothing is
  // stored until a day is picked.
  const FilterDate initial = (from ? _state.fromDate : _state.toDate).value_or(_today);
  QPointer<MentorFilterPopup> self(this);
  showCalendarDatePicker(this, _container, CalendarDate{initial.year, initial.month, initial.day},
                         CalendarDate{2000, 1, 1}, CalendarDate{2100, 1, 1},
                         [self, from](std::optional<CalendarDate> picked) {
                           // The answer can come after the popup was deleted, which the QPointer
                           // shows as null, or after it closed but still exists, which _closed
                           // shows. A picker left without a choice keeps the old date.
                           if (!self || self->_closed || !picked) return;
                           (from ? self->_state.fromDate : self->_state.toDate) =
                               FilterDate{picked->year, picked->month, picked->day};
                           self->_refreshDynamic();
                         });
}

void MentorFilterPopup::_pickTime(bool from) {
  // An unset From starts at 00:00 and an unset To at 23:59, the two ends of a day. Leaving the
  // picker without a choice keeps the side unset; accepting 23:59 is written as 23 * 60 + 59 =
  // 1439 minutes.
  const FilterTime initial = (from ? _state.fromTime : _state.toTime).value_or(from ? FilterTime{0, 0} : FilterTime{23, 59});
  QPointer<MentorFilterPopup> self(this);
  // The stored form is a 24-hour time.
  showHourMinutePicker(this, TimeOfDay{initial.hour, initial.minute}, true,
                       [self, from](std::optional<TimeOfDay> picked) {
                         if (!self || self->_closed || !picked) return;
                         (from ? self->_state.fromTime : self->_state.toTime) = FilterTime{picked->hour, picked->minute};
                         self->_refreshDynamic();
                       });
}

void MentorFilterPopup::_onColumnsChanged() {
  // Without an id the column cannot be looked up, so the popup stays open.
  if (_columnId.empty()) return;
  const auto& byTemplate = _container.read(state::menteeTemplateColumnsProvider(_menteeId));
  // One template that still has the column is enough to keep the popup open. An empty map counts
  // as the column being gone and closes it.
  for (const auto& [templateId, columns] : byTemplate)
    for (const auto& c : columns)
      if (mentorColumnId(c) == _columnId) return;
  _close();
}

void MentorFilterPopup::applyFilter() {
  if (_closed) return;
  // Copied now, so entries that changed elsewhere while the popup was open stay.
  mentoring::MentorFilterState next = _container.read(state::mentorFilterStateProvider(_menteeId));
  // Written even when the editor is empty, so the key stays in the map with the empty form of its
  // kind. Only clearFilter removes the key.
  next[_columnId] = writeMentorFilterEntry(_kind, _state);
  // Setting the map comes before closing and makes the filter panel rebuild its rows while this
  // popup is still open.
  _container.notifier(state::mentorFilterStateProvider(_menteeId)).set(std::move(next));
  _close();
}

void MentorFilterPopup::clearFilter() {
  if (_closed) return;
  mentoring::MentorFilterState next = _container.read(state::mentorFilterStateProvider(_menteeId));
  // Erasing touches this column alone; when it had no entry the map goes back with the same
  // content, and the popup still closes.
  next.erase(_columnId);
  _container.notifier(state::mentorFilterStateProvider(_menteeId)).set(std::move(next));
  _close();
}

void MentorFilterPopup::_close() {
  if (_closed) return;
  // Set before the callback runs, so a second call made from within it returns at the check above.
  _closed = true;
  _columnsSub.cancel();
  // Kept as the last step, because the callback closes the dialog that holds this popup; no member
  // should be used after it.
  if (_closeFn) _closeFn();
}

// ---- MentorLastNTradesPopup --------------------------------------------------------------

MentorLastNTradesPopup::MentorLastNTradesPopup(state::ProviderContainer& container, std::string menteeId,
                                               std::function<void()> close, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)), _closeFn(std::move(close)) {
  setObjectName(QStringLiteral("vpMentorLastNPopup"));
  setFixedWidth(MentorFilterPopup::kWidth);
  applyPopupShadow(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(0);
  outer->addWidget(mentorPopupLabel(QStringLiteral("Last N trades"), 13, QFont::DemiBold, colors::text, this));
  outer->addSpacing(4);
  auto* note = mentorPopupLabel(QStringLiteral("Keep only the N most recent trades by entry time."), 11, QFont::Normal,
                                colors::secondaryText, this);
  note->setWordWrap(true);
  outer->addWidget(note);
  outer->addSpacing(8);
  // The stored text is shown as it stands and read once. It is checked only when apply runs.
  const auto& filters = _container.read(state::mentorFilterStateProvider(_menteeId));
  const auto stored = filters.find(mentoring::kLastNTradesKey);
  _field = new QLineEdit(stored == filters.end() ? QString() : qs(stored->second), this);
  _field->setObjectName(QStringLiteral("vpMentorLastNField"));
  filterSearchDecoration(_field, QStringLiteral("e.g. 50"), 13);
  for (QAction* action : _field->actions()) _field->removeAction(action);  // no search glyph here
  _field->setFont(tabularFont(_field->font()));
  // A hint for on-screen keyboards and no validator: other characters can get in, and
  // normaliseLastN deals with them on apply.
  _field->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(_field, &QLineEdit::returnPressed, this, [this] { apply(); });
  outer->addWidget(_field);
  setFocusProxy(_field);
  outer->addSpacing(8);
  outer->addLayout(mentorPopupActions(this, [this] { clear(); }, [this] { apply(); }));
}

void MentorLastNTradesPopup::paintEvent(QPaintEvent*) { mentorPaintCard(this); }

void MentorLastNTradesPopup::apply() {
  if (_closed) return;
  mentoring::MentorFilterState next = _container.read(state::mentorFilterStateProvider(_menteeId));
  // A text that normaliseLastN turns down removes the entry, so applying it has the same effect as
  // "Clear". The other filters stay, as they do in the column popup.
  if (auto n = normaliseLastN(ss(_field->text())))
    next[mentoring::kLastNTradesKey] = *n;
  else
    next.erase(mentoring::kLastNTradesKey);
  _container.notifier(state::mentorFilterStateProvider(_menteeId)).set(std::move(next));
  // There is no column subscription to cancel here, so apply and clear each set the flag and call
  // the callback themselves.
  _closed = true;
  if (_closeFn) _closeFn();
}

void MentorLastNTradesPopup::clear() {
  if (_closed) return;
  mentoring::MentorFilterState next = _container.read(state::mentorFilterStateProvider(_menteeId));
  next.erase(mentoring::kLastNTradesKey);
  _container.notifier(state::mentorFilterStateProvider(_menteeId)).set(std::move(next));
  _closed = true;
  if (_closeFn) _closeFn();
}

// ---- openers ----------------------------------------------------------------------------

QPoint placeMentorColumnPopup(QPoint position, QSize window) {
  const int w = window.width(), h = window.height();
  // The largest position that keeps an 8 px gap to the window's edge, using the maximum height
  // because the real one is not known yet. With a maximum of 400 px in a 700 px high window,
  // bottom is 292, and a click at y = 500 opens the popup at 292.
  const int right = w - MentorFilterPopup::kWidth - 8, bottom = h - MentorFilterPopup::kMaxHeight - 8;
  // std::clamp needs its lower limit not above the upper one. In a window too small for the popup
  // the limit falls to 8 or below, and the popup is put at 8 instead.
  const int left = right > 8 ? std::clamp(position.x(), 8, right) : 8;
  const int top = bottom > 8 ? std::clamp(position.y(), 8, bottom) : 8;
  return {left, top};
}

// Takes the corner as given, without keeping it inside the window; showMentorColumnFilterPopup
// does that before it calls here.
MentorFilterPopup* showMentorFilterPopupAt(QWidget* context, state::ProviderContainer& container, QPoint topLeft,
                                           const Json& column, const std::string& menteeId,
                                           const std::vector<Json>& trades) {
  // Filled in by the builder below, which captures by reference and so must run before
  // showBlurredDialog returns. If it does not run, the caller gets null.
  MentorFilterPopup* popup = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) {
        // `close` is copied into the callback, because the popup calls it long after the builder
        // has ended. It passes no result: the popup has already written its filter to the
        // container by then.
        popup = new MentorFilterPopup(container, column, trades, menteeId, [close] { close(std::nullopt); });
        return popup;
      },
      {}, panelPopupOptions(topLeft));
  if (popup && popup->focusProxy()) popup->focusProxy()->setFocus();
  return popup;
}

MentorFilterPopup* showMentorColumnFilterPopup(QWidget* context, state::ProviderContainer& container, QPoint position,
                                               const Json& column, const std::string& menteeId,
                                               const std::vector<Json>& trades) {
  QWidget* window = context ? context->window() : nullptr;
  // Without a context the size is invalid, -1 by -1, and placeMentorColumnPopup answers with the
  // corner (8, 8).
  const QPoint at = placeMentorColumnPopup(position, window ? window->size() : QSize());
  return showMentorFilterPopupAt(context, container, at, column, menteeId, trades);
}

MentorLastNTradesPopup* showMentorLastNTradesPopup(QWidget* context, state::ProviderContainer& container,
                                                   QPoint topLeft, const std::string& menteeId) {
  // Follows the same pattern as showMentorFilterPopupAt, including the null result if the builder
  // is not run. The field takes the focus directly, so a number can be typed at once and applied
  // with Enter.
  MentorLastNTradesPopup* popup = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) {
        popup = new MentorLastNTradesPopup(container, menteeId, [close] { close(std::nullopt); });
        return popup;
      },
      {}, panelPopupOptions(topLeft));
  if (popup) popup->field()->setFocus();
  return popup;
}

}  // namespace vp
