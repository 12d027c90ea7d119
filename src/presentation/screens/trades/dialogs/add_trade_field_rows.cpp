// The add-trade dialog's field rows: the editor each column gets, its options, how it shows
// its value and the pickers it opens, with the small controls they are made of.
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <set>

#include <date/tz.h>

#include "domain/models/setup_conditions.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/holding_time_dialog.h"
#include "presentation/widgets/pickers/time_picker_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/user_setups_provider.h"

namespace vp {

namespace {

// Shared by line edits and picker triggers, so the rows they stand in get faces of equal height.
constexpr int kFieldHeight = 32;
// Caps the open list of an ASSET column, which holds at least the sixteen built-in codes.
constexpr double kAssetListHeight = 152;

QFont addTradeFieldFont(int px, int weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Keeps the order and any duplicates but drops elements that are not strings: ["A", 3, "B"] gives
// A and B. An absent value, or JSON that is not an array, gives an empty list.
std::vector<std::string> jsonTexts(const std::optional<Json>& value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const auto& v : *value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Returns nullopt when there is no JSON object at all, but an empty map when the object has no
// string values. Callers hand the result straight to setOptionColors, so the two cases stay
// distinct.
std::optional<std::map<std::string, std::string>> jsonColors(const std::optional<Json>& value) {
  if (!value || !value->is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (auto it = value->begin(); it != value->end(); ++it)
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  return out;
}

// Also fixes the height, so a caller that wants another one has to set it after this call, as
// CustomEntryDialog does.
void styleLineEdit(QLineEdit* edit, bool tabular) {
  edit->setFixedHeight(kFieldHeight);
  edit->setFont(tabular ? tabularFont(addTradeFieldFont(13)) : addTradeFieldFont(13));
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
}

// Pads with a leading zero: 7 gives "07" and 12 gives "12". Longer numbers are not cut.
QString addTradeDialogTwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

// ---------------------------------------------------------------- small controls

AddTradeChip::AddTradeChip(QString text, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
  setFixedHeight(28);
  // Measures the member, because the parameter has already been moved from. The font must match
  // the one paintEvent sets, or the label would no longer fit; the extra 24 px leave 12 on each
  // side.
  setFixedWidth(QFontMetrics(addTradeFieldFont(12, QFont::Medium)).horizontalAdvance(_text) + 24);
}

// Changes the look only and does not run the tap callback, so a refresh can set chips without
// storing a value again.
void AddTradeChip::setSelected(bool selected) {
  _selected = selected;
  update();
}

// A tap does not select the chip by itself. The owner's callback stores the value, and the refresh
// that follows calls setSelected.
void AddTradeChip::tapped() {
  if (_onTap) _onTap();
}

void AddTradeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the centre of the 1 px outline on pixel centres, so the line stays
  // sharp and inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
  } else {
    p.setPen(QPen(hovered() ? colors::hoveredBorder : colors::divider, 1));
    p.setBrush(hovered() ? colors::withOpacity(colors::text, 0.05) : QColor(Qt::transparent));
  }
  // 14 is half the fixed height of 28, which makes the ends full half circles. focusRingRadius
  // returns the same number, so change them together.
  p.drawRoundedRect(box, 14, 14);
  p.setFont(addTradeFieldFont(12, QFont::Medium));
  p.setPen(_selected ? colors::white : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, _text);
}

AddTradeTrigger::AddTradeTrigger(Icon icon, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _icon(icon), _onTap(std::move(onTap)) {
  setFixedHeight(kFieldHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AddTradeTrigger::setText(QString text) {
  _text = std::move(text);
  update();
}

void AddTradeTrigger::tapped() {
  if (_onTap) _onTap();
}

void AddTradeTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(hovered() ? colors::secondaryText : colors::divider, 1));
  p.setBrush(hovered() ? colors::withOpacity(colors::text, 0.03) : QColor(Qt::transparent));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QFont f = tabularFont(addTradeFieldFont(13));
  p.setFont(f);
  p.setPen(colors::text);
  // Leaves 10 px on the left and 32 on the right for the icon. At a width of 200 the text spans 10
  // to 168 and the icon 174 to 190, so long text is elided before it reaches the icon.
  const QRectF textBox(10, 0, width() - 10 - 32, height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(_text, Qt::ElideRight, int(textBox.width())));
  const QRectF iconBox(width() - 26, (height() - 16) / 2.0, 16, 16);
  if (_icon == Icon::calendar) {
    paintGlyph(p, Glyph::calendar, iconBox, colors::secondaryText);
  } else if (_icon == Icon::clock) {
    paintGlyph(p, Glyph::clock, iconBox, colors::secondaryText);
  } else {
    // A stopwatch: the dial, its hand and the crown.
    beginGlyphGrid(p, iconBox, colors::secondaryText);
    // These are coordinates of the glyph grid, not widget pixels, which is why they can exceed the
    // 16 px side of the icon box.
    p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
    p.drawLine(QPointF(12, 13.5), QPointF(12, 9.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
    p.drawLine(QPointF(18, 6.5), QPointF(19.5, 5));
    p.restore();
  }
}

namespace {

// "Custom…" with a plus, under the options of a multiple choice.
class CustomEntryRow : public KitControl {
 public:
  CustomEntryRow(std::function<void()> onTap, QWidget* parent = nullptr)
      : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpCustomTagRow"));
    setFixedHeight(34);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::text, 0.05));
      p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
    }
    paintGlyph(p, Glyph::plus, QRectF(12, (height() - 16) / 2.0, 16, 16), colors::accent);
    p.setFont(addTradeFieldFont(13));
    p.setPen(colors::accent);
    p.drawText(QRectF(36, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Custom…"));
  }

 private:
  std::function<void()> _onTap;
};

// The first three chosen values as tinted tags, then "+" and the number of the others.
class TagPreview : public QWidget {
 public:
  // The two lists run in parallel: paintEvent reads a tint by the index of its value without a
  // check, so at least the first three values need one each.
  TagPreview(QStringList values, std::vector<QColor> tints, QWidget* parent = nullptr)
      : QWidget(parent), _values(std::move(values)), _tints(std::move(tints)) {
    setObjectName(QStringLiteral("vpTagPreview"));
  }
  const QStringList& values() const { return _values; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = addTradeFieldFont(11, QFont::Medium);
    const QFontMetrics fm(f);
    p.setFont(f);
    double x = 0;
    const double h = 20, y = (height() - h) / 2.0;
    const int shown = std::min<int>(3, _values.size());
    // Five values give three tags and "+2"; three or fewer give no counter.
    const QString more = _values.size() > 3 ? QStringLiteral("+%1").arg(_values.size() - 3) : QString();
    // The counter's width is set aside before any tag is placed, so long tags are shortened
    // instead of pushing it out of view.
    const double moreWidth = more.isEmpty() ? 0 : fm.horizontalAdvance(more) + 6;
    for (int i = 0; i < shown; ++i) {
      const double room = width() - x - moreWidth;
      // Padding takes 14 px of a tag, so below 24 px fewer than 10 would be left for its text;
      // drawing of tags stops there.
      if (room < 24) break;
      // A tag takes its text width plus 7 px on each side, but no more than the room left. In the
      // latter case the text is elided to fit.
      const double w = std::min<double>(fm.horizontalAdvance(_values[i]) + 14, room);
      const QColor tint = _tints[i];
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(tint, 0.18));
      p.drawRoundedRect(QRectF(x, y, w, h), 4, 4);
      p.setPen(tint);
      p.drawText(QRectF(x + 7, y, w - 14, h), Qt::AlignCenter,
                 fm.elidedText(_values[i], Qt::ElideRight, int(w - 14)));
      x += w + 4;
    }
    if (!more.isEmpty()) {
      p.setPen(colors::secondaryText);
      p.drawText(QRectF(x + 2, 0, width() - x - 2, height()), Qt::AlignVCenter | Qt::AlignLeft, more);
    }
  }

 private:
  QStringList _values;
  std::vector<QColor> _tints;
};

// "Add Custom Tag" / "Add Custom Condition": one field; closes with its trimmed text.
class CustomEntryDialog : public dialog_parts::DialogSurface {
 public:
  CustomEntryDialog(const QString& title, const QString& hint, DialogClose close) : _close(std::move(close)) {
    setObjectName(QStringLiteral("vpCustomEntryDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    _field = new QLineEdit(body);
    _field->setObjectName(QStringLiteral("vpCustomEntryField"));
    _field->setPlaceholderText(hint);
    styleLineEdit(_field, false);
    // Overrides the height that styleLineEdit has just set, so it must stay after that call.
    _field->setFixedHeight(34);
    column->addWidget(_field);
    dialog_parts::onEnter(_field, [this] { submit(); });
    // Cancel closes with nullopt, which the receiver can tell apart from a submitted text that
    // happens to be empty.
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
    auto* add = new PrimaryButton(QStringLiteral("Add"), [this] { submit(); });
    dialog_parts::frame(this, dialog_parts::title(title, nullptr), body, new DialogActionsRow({cancel, add}), 280);
    setFocusProxy(_field);
  }
  // Reached from both Enter and "Add". Empty text closes the dialog too; it is the receiver in
  // _openCustomEntry that ignores it.
  void submit() { _close(QVariant(qs(trimUtf8(ss(_field->text()))))); }

 protected:
  void showEvent(QShowEvent* e) override {
    dialog_parts::DialogSurface::showEvent(e);
    _field->setFocus();
  }

 private:
  DialogClose _close;
  QLineEdit* _field = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- the field rows

AddTradeDialog::Editor AddTradeDialog::editorFor(const db::TemplateColumn& column) {
  const std::string sem = column.semanticType.value_or("");
  const std::string& type = column.dataType;
  // Tested before any data type, so a HOLDING_TIME column stored as "number" still gets the
  // duration picker instead of a number field.
  if (sem == "HOLDING_TIME") return Editor::holdingTime;
  // ASSET becomes a list whatever its data type. SETUP has no such rule: it becomes a single
  // choice only when its type is "dropdown".
  if (sem == "ASSET" || type == "dropdown") return Editor::singleSelect;
  if (type == "multiselect") return Editor::multiSelect;
  if (type == "conditions") return Editor::conditions;
  if (type == "date") return Editor::date;
  if (type == "time") return Editor::time;
  if (type == "datetime") return Editor::dateTime;
  if (type == "boolean") return Editor::yesNo;
  if (type == "number") return Editor::number;
  // An unknown data type ends up here too, so such a column can still be filled in as free text.
  return Editor::text;
}

const std::vector<std::string>& AddTradeDialog::assetCodes() {
  // Built once on first use and shared by reference; _options copies it before adding a column's
  // own entries.
  static const std::vector<std::string> codes = {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY",
                                                 "RUB", "INR", "BRL", "KRW", "BTC", "ETH", "USDT", "USDC"};
  return codes;
}

// Creates the editor and records its pointers in the row, where _refreshRow later finds them. The
// callbacks capture the column id and look the row up again when they run, because a reference
// into the _rows vector would dangle if its elements moved.
QWidget* AddTradeDialog::_buildField(Row& row) {
  const std::string id = row.column.id;
  switch (row.editor) {
    case Editor::text:
    case Editor::number: {
      auto* edit = new QLineEdit;
      edit->setObjectName(QStringLiteral("vpAddTradeText"));
      styleLineEdit(edit, row.editor == Editor::number);
      if (row.editor == Editor::number) {
        // The pattern limits the characters, not their arrangement, so half-typed input such as
        // "-" or "1." can stay while the user goes on. The field may therefore hold text that is
        // not yet a number. The edit is the validator's parent and deletes it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.\\-]*")), edit));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
      }
      row.edit = edit;
      // Text and number editors hold their own content and are reached through this map by column
      // id. Nothing here copies their text into _values, and _refreshRow leaves them alone.
      _controllers[id] = edit;
      return edit;
    }
    case Editor::singleSelect: {
      auto* field = new FormDropdownField;
      field->setHint(QStringLiteral("Select…"));
      field->setShowColorDots(true);
      field->setOptionColors(jsonColors(row.column.dropdownOptionColors));
      if (row.column.semanticType.value_or("") == "ASSET") field->setMaxListHeight(kAssetListHeight);
      field->setOnChanged([this, id](const QVariant& value) {
        // The value has to be stored before the refresh, since _refreshRow reads it back from
        // _values to mark the chosen item.
        _values[id] = ss(value.toString());
        if (Row* r = _row(id)) _refreshRow(*r);
        // The conditions offered follow the chosen setup at once.
        _refreshOptionRows();
      });
      row.dropdown = field;
      return field;
    }
    case Editor::multiSelect:
    case Editor::conditions: {
      auto* field = new FormDropdownField;
      field->setMultiSelect(true);
      field->setShowColorDots(true);
      field->setHint(row.editor == Editor::conditions ? QStringLiteral("Select conditions…") : QStringLiteral("Select…"));
      // Condition colours depend on the chosen setup, not on the column, so _refreshRow supplies
      // them instead.
      if (row.editor == Editor::multiSelect) field->setOptionColors(jsonColors(row.column.dropdownOptionColors));
      field->setOnMultiChanged([this, id](const QList<QVariant>& chosen) {
        std::vector<std::string> list;
        for (const auto& v : chosen) list.push_back(ss(v.toString()));
        // Replaces the stored list as a whole with the selection passed in; it does not merge the
        // two.
        _values[id] = list;
        if (Row* r = _row(id)) _refreshRow(*r);
      });
      field->setFooterBuilder([this, id](std::function<void()> closeList) -> QWidget* {
        return new CustomEntryRow([this, id, closeList] {
          // The open list is closed first, so that it is not still up when the entry dialog
          // appears.
          closeList();
          if (Row* r = _row(id)) _openCustomEntry(*r);
        });
      });
      row.dropdown = field;
      return field;
    }
    case Editor::yesNo: {
      auto* box = new QWidget;
      auto* h = new QHBoxLayout(box);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      const std::pair<const char*, TriState> chips[] = {
          {"Yes", TriState::yes}, {"No", TriState::no}, {"Clear", TriState::clear}};
      for (const auto& [text, which] : chips) {
        auto* chip = new AddTradeChip(QString::fromLatin1(text), [this, id, which = which] {
          // Clear stores an empty value under the id instead of erasing the entry. To _refreshRow
          // both mean no answer.
          if (which == TriState::clear) _values[id] = std::monostate{};
          else _values[id] = which == TriState::yes;
          if (Row* r = _row(id)) _refreshRow(*r);
        }, box);
        chip->setObjectName(QStringLiteral("vpYesNoChip"));
        // The order yes, no, clear matters: _refreshRow addresses the chips by the indexes 0, 1
        // and 2.
        row.chips.push_back(chip);
        h->addWidget(chip);
      }
      h->addStretch(1);
      return box;
    }
    case Editor::date:
    case Editor::time:
    case Editor::dateTime:
    case Editor::holdingTime: {
      using Icon = AddTradeTrigger::Icon;
      const Icon icon = row.editor == Editor::time          ? Icon::clock
                        : row.editor == Editor::holdingTime ? Icon::timer
                                                            : Icon::calendar;
      auto* trigger = new AddTradeTrigger(icon, [this, id] {
        if (Row* r = _row(id)) _openTrigger(*r);
      }, nullptr);
      trigger->setObjectName(QStringLiteral("vpAddTradeTrigger"));
      row.trigger = trigger;
      return trigger;
    }
  }
  // Every Editor value returns from its own case above; this only gives the end of the function a
  // valid widget.
  return new QWidget;
}

// Gives an empty list while the provider has no value to offer, so the SETUP selector then simply
// has no options.
std::vector<std::string> AddTradeDialog::_setupIdentifiers() const {
  std::vector<std::string> out;
  const auto& setups = _container.read(state::userSetupsProvider);
  if (const auto* list = setups.valueOrNull())
    for (const auto& s : *list) out.push_back(s.identifier);
  return out;
}

std::optional<SetupConditions> AddTradeDialog::_chosenSetupConditions() const {
  // The first SETUP column decides; its value is matched against the setup identifiers.
  const Row* setupRow = nullptr;
  for (const auto& r : _rows)
    if (r.column.semanticType.value_or("") == "SETUP") {
      setupRow = &r;
      break;
    }
  if (!setupRow) return std::nullopt;
  auto it = _values.find(setupRow->column.id);
  if (it == _values.end()) return std::nullopt;
  const auto* value = std::get_if<std::string>(&it->second);
  // The stored value is trimmed and then compared exactly, so " Breakout " finds the identifier
  // "Breakout" but "breakout" does not. A value of another type counts as empty.
  const std::string chosen = value ? trimUtf8(*value) : std::string();
  if (chosen.empty()) return std::nullopt;
  const auto& setups = _container.read(state::userSetupsProvider);
  const auto* list = setups.valueOrNull();
  if (!list) return std::nullopt;
  for (const auto& s : *list)
    if (s.identifier == chosen) return SetupConditions::fromJsonString(s.conditionsJson);
  return std::nullopt;
}

// Lists must-have, good and avoid names in that order, each once. With A, B then B, C then A, D
// the result is A, B, C, D. Without a matching setup the list is empty.
std::vector<std::string> AddTradeDialog::_conditionOptions() const {
  const auto conditions = _chosenSetupConditions();
  if (!conditions) return {};
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto* group : {&conditions->mustHave, &conditions->good, &conditions->avoid})
    for (const auto& name : *group)
      if (seen.insert(name).second) out.push_back(name);
  return out;
}

std::map<std::string, std::string> AddTradeDialog::_conditionColors() const {
  // Must-have first, so a name in several groups takes its first group's colour.
  std::map<std::string, std::string> out;
  const auto conditions = _chosenSetupConditions();
  if (!conditions) return out;
  // emplace leaves an existing key untouched, which is what lets the first group win. Assigning
  // with out[n] would give the colour to the last group instead.
  for (const auto& n : conditions->mustHave) out.emplace(n, "#4D9C76");
  for (const auto& n : conditions->good) out.emplace(n, "#F5B945");
  for (const auto& n : conditions->avoid) out.emplace(n, "#F06666");
  return out;
}

// Picks the source of a row's options. Conditions come from the chosen setup, and a single-choice
// SETUP column offers the user's setups and ignores its own options. Other columns use their own
// list, which ASSET places after the built-in codes.
std::vector<std::string> AddTradeDialog::_options(const Row& row) const {
  const std::string sem = row.column.semanticType.value_or("");
  if (row.editor == Editor::conditions) return _conditionOptions();
  if (row.editor == Editor::singleSelect && sem == "SETUP") return _setupIdentifiers();
  std::vector<std::string> own = jsonTexts(row.column.dropdownOptions);
  if (row.editor == Editor::singleSelect && sem == "ASSET") {
    // With own options "EUR" and "XAU" the result is the sixteen codes followed by "XAU". The
    // search covers what has already been appended, so repeats within the column's own list are
    // dropped as well.
    std::vector<std::string> out = assetCodes();
    for (const auto& o : own)
      if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    return out;
  }
  return own;
}

// Rebuilds the rows whose options come from the user's setups. The stored values are not touched,
// so conditions already chosen stay chosen even if the newly selected setup does not offer them.
void AddTradeDialog::_refreshOptionRows() {
  for (auto& r : _rows)
    if (r.editor == Editor::conditions || (r.editor == Editor::singleSelect &&
                                           r.column.semanticType.value_or("") == "SETUP"))
      _refreshRow(r);
}

// Pushes the stored value into the row's widgets and never writes to _values, so whoever changes a
// value stores it first and calls this afterwards. A value of a type the editor does not expect is
// shown as if there were none.
void AddTradeDialog::_refreshRow(Row& row) {
  const std::string& id = row.column.id;
  auto it = _values.find(id);
  const AddTradeValue* value = it == _values.end() ? nullptr : &it->second;
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  switch (row.editor) {
    case Editor::text:
    case Editor::number: break;
    case Editor::singleSelect: {
      const std::string chosen = value && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "";
      QList<LabeledDropdownItem> items;
      for (const auto& o : _options(row)) items << LabeledDropdownItem(qs(o), qs(o), !chosen.empty() && o == chosen);
      row.dropdown->setItems(items);
      // The closed face takes its text from the stored value and not from the items, so a value
      // missing from the options is still passed on. nullopt stands for no choice.
      row.dropdown->setValueText(chosen.empty() ? std::nullopt : std::optional<QString>(qs(chosen)));
      break;
    }
    case Editor::multiSelect:
    case Editor::conditions: {
      std::vector<std::string> chosen;
      if (value)
        if (const auto* list = std::get_if<std::vector<std::string>>(value)) chosen = *list;
      const auto options = _options(row);
      std::optional<std::map<std::string, std::string>> colorMap;
      if (row.editor == Editor::conditions) colorMap = _conditionColors();
      else colorMap = jsonColors(row.column.dropdownOptionColors);
      row.dropdown->setOptionColors(colorMap);
      QList<LabeledDropdownItem> items;
      for (const auto& o : options) items << LabeledDropdownItem(qs(o), qs(o));
      row.dropdown->setItems(items);
      QList<QVariant> selected;
      // Passes on every chosen value, including custom entries that are not among the options.
      for (const auto& c : chosen) selected << QVariant(qs(c));
      row.dropdown->setSelectedValues(selected);
      if (row.preview) {
        // The dropdown has to let go of the old preview before it is deleted. deleteLater waits
        // for the event loop, so the widget is hidden meanwhile, and clearing the pointer keeps
        // the next refresh from touching it.
        row.dropdown->setPreview(nullptr);
        row.preview->deleteLater();
        row.preview->hide();
        row.preview = nullptr;
      }
      if (!chosen.empty()) {
        QStringList texts;
        std::vector<QColor> tints;
        const auto* colors = colorMap ? &*colorMap : nullptr;
        // Adds one text and one tint per turn, which keeps the two lists the same length as
        // TagPreview needs.
        for (const auto& c : chosen) {
          texts << qs(c);
          tints.push_back(resolveOptionDotColor(c, options, colors));
        }
        row.preview = new TagPreview(texts, tints);
        row.dropdown->setPreview(row.preview);
        row.preview->show();
      }
      row.dropdown->update();
      break;
    }
    case Editor::yesNo: {
      std::optional<bool> flag;
      if (value)
        if (const auto* b = std::get_if<bool>(value)) flag = *b;
      // An empty optional equals neither true nor false, so without an answer both chips stay off.
      // Testing !flag for the second chip would light "No" for an unanswered row.
      row.chips[0]->setSelected(flag == true);
      row.chips[1]->setSelected(flag == false);
      // Clear is an action and not a state, so it is never drawn as selected.
      row.chips[2]->setSelected(false);
      break;
    }
    case Editor::date: {
      QString text;
      if (value)
        if (const auto* d = std::get_if<CalendarDate>(value)) {
          // Noon of that day in the display zone, so the zone shift never changes the day.
          DateTimeFields f;
          f.year = d->year;
          f.month = d->month;
          f.day = d->day;
          f.hour = 12;
          text = qs(formatter.date(epochMsFromFields(f, formatter.location())));
        }
      row.trigger->setText(text);
      break;
    }
    case Editor::dateTime: {
      QString text;
      if (value)
        if (const auto* i = std::get_if<Instant>(value))
          text = qs(formatter.date(i->utcMs) + " " + formatter.timeShort(i->utcMs));
      row.trigger->setText(text);
      break;
    }
    case Editor::time: {
      // Prints the stored fields directly and does not consult the formatter's 12 or 24 hour
      // setting: 9, 5 and 7 show as "09:05:07".
      QString text;
      if (value)
        if (const auto* t = std::get_if<ClockTime>(value))
          text = addTradeDialogTwoDigits(t->hour) + ":" + addTradeDialogTwoDigits(t->minute) + ":" + addTradeDialogTwoDigits(t->second);
      row.trigger->setText(text);
      break;
    }
    case Editor::holdingTime: {
      QString text;
      if (value)
        if (const auto* s = std::get_if<std::string>(value)) text = qs(*s);
      row.trigger->setText(text);
      break;
    }
  }
}

// Opens the picker that belongs to the row's editor, starting from the stored value where there is
// one. The row and value pointers serve only to set it up; the answer comes back through a
// callback that finds the row again by id.
void AddTradeDialog::_openTrigger(Row& row) {
  const std::string id = row.column.id;
  // Turns null when the dialog is destroyed, so an answer that arrives after that is dropped in
  // store.
  QPointer<AddTradeDialog> self(this);
  auto it = _values.find(id);
  const AddTradeValue* value = it == _values.end() ? nullptr : &it->second;
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  const bool use24 = formatter.timeFormat() == ResolvedTimeFormat::twentyFourHour;
  auto store = [self, id](AddTradeValue v) {
    if (!self) return;
    self->_values[id] = std::move(v);
    if (Row* r = self->_row(id)) self->_refreshRow(*r);
  };
  switch (row.editor) {
    case Editor::dateTime: {
      int64_t initial = nowMs();
      if (value)
        if (const auto* i = std::get_if<Instant>(value)) initial = i->utcMs;
      const auto* zone = _container.read(state::userTimezoneProvider);
      showDateTimePickerDialog(this, _container, initial, use24, std::string(zone->name()),
                               [store](std::optional<int64_t> ms) {
                                 // No result leaves the stored value as it was. The test is on the
                                 // optional, so an instant of 0 ms would still be stored.
                                 if (ms) store(Instant{*ms});
                               });
      break;
    }
    case Editor::date: {
      CalendarDate initial;
      if (value && std::holds_alternative<CalendarDate>(*value)) {
        const auto& d = std::get<CalendarDate>(*value);
        initial = d;
      } else {
        const auto f = fieldsAt(nowMs(), localZone());
        initial = {f.year, f.month, f.day};
      }
      showCalendarDatePicker(this, _container, initial, {2000, 1, 1}, {2100, 1, 1},
                             [store](std::optional<CalendarDate> d) {
                               if (d) store(*d);
                             });
      break;
    }
    case Editor::time: {
      TimeOfDayWithSeconds initial = TimeOfDayWithSeconds::now();
      if (value)
        if (const auto* t = std::get_if<ClockTime>(value)) initial = {t->hour, t->minute, t->second};
      showTimePickerWithSeconds(this, initial, use24, [store](std::optional<TimeOfDayWithSeconds> t) {
        if (t) store(ClockTime{t->hour, t->minute, t->second});
      });
      break;
    }
    case Editor::holdingTime: {
      // The first entry and exit instants held by their pickers suggest the duration.
      auto findInstant = [this](const char* sem) -> std::optional<int64_t> {
        // A matching column without an Instant is skipped instead of ending the search, so a later
        // column with the same semantic type can still supply one.
        for (const auto& r : _rows) {
          if (r.column.semanticType.value_or("") != sem) continue;
          auto v = _values.find(r.column.id);
          if (v == _values.end()) continue;
          if (const auto* i = std::get_if<Instant>(&v->second)) return i->utcMs;
        }
        return std::nullopt;
      };
      const auto entry = findInstant("ENTRY_DATETIME");
      const auto exit = findInstant("EXIT_DATETIME");
      std::optional<std::chrono::seconds> suggested;
      // Suggests a duration only when the exit is later than the entry; equal times give none. The
      // division drops fractions of a second: 90,500 ms becomes 90 s.
      if (entry && exit && *exit > *entry) suggested = std::chrono::seconds((*exit - *entry) / 1000);
      std::string current;
      if (value)
        if (const auto* s = std::get_if<std::string>(value)) current = *s;
      showHoldingTimeDialog(this, current, suggested, [store](std::optional<HoldingTimeResult> result) {
        // Three outcomes are kept apart: no result keeps the old value, a result with text
        // replaces it, and a result without text clears it.
        if (!result) return;
        if (result->text) store(*result->text);
        else store(std::monostate{});
      });
      break;
    }
    // The remaining editors have no trigger and never lead here.
    default: break;
  }
}

void AddTradeDialog::_openCustomEntry(Row& row) {
  const std::string id = row.column.id;
  const bool condition = row.editor == Editor::conditions;
  QPointer<AddTradeDialog> self(this);
  showBlurredDialog(
      this,
      [condition](const DialogClose& close) -> QWidget* {
        return new CustomEntryDialog(condition ? QStringLiteral("Add Custom Condition") : QStringLiteral("Add Custom Tag"),
                                     condition ? QStringLiteral("Condition name") : QStringLiteral("Tag name"), close);
      },
      [self, id](std::optional<QVariant> result) {
        if (!self || !result) return;
        const std::string text = trimUtf8(ss(result->toString()));
        if (text.empty()) return;
        // Creates the entry if the column has none yet. Anything but a list counts as an empty one
        // and is replaced below.
        auto& slot = self->_values[id];
        std::vector<std::string> list;
        if (const auto* l = std::get_if<std::vector<std::string>>(&slot)) list = *l;
        // The comparison is exact, so adding "scalp" twice changes nothing while "Scalp" is kept
        // as a separate tag.
        if (std::find(list.begin(), list.end(), text) != list.end()) return;
        list.push_back(text);
        // The text joins the chosen values only. The column's own options are not changed here, so
        // it appears through the selection and the tag preview.
        slot = list;
        if (Row* r = self->_row(id)) self->_refreshRow(*r);
      });
}

}  // namespace vp
