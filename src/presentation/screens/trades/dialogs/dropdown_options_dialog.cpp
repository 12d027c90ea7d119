/*
 * Turns a dropdown column's stored options into editable rows and writes them back as one plan.
 * The constructor parses the column's JSON into `_rows` and `_colors`, `_rebuild` makes widgets
 * from them, and the fields and the colour picker write their edits into those same two members.
 * Rows and the three widget lists share one index, so adding or removing a row rebuilds the whole
 * content. Colours are keyed by option text, not by row. `save` resolves its target on the UI
 * thread, writes on a worker thread and ends in `_finishSave`, which closes the dialog or leaves
 * it open with the error.
 */
#include "presentation/screens/trades/dialogs/dropdown_options_dialog.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "data/database/app_database.h"
#include "domain/psyche/trade_context_defaults.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/trades/dialogs/column_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/container/provider_container.h"
#include "state/providers/column_option_actions.h"
#include "state/providers/database_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

constexpr int kFlatWidth = 320;
constexpr int kCategorizedWidth = 560;
constexpr int kMaxScrollHeight = 420;
constexpr int kSwatch = 22;
constexpr int kDropdownOptionsDialogPickerWidth = 240;
constexpr int kPickerSwatch = 28;
constexpr int kPickerColumns = 6;
const QColor kAddGreen(0x4D, 0x9C, 0x76);
const QColor kRemoveRed(0xF0, 0x66, 0x66);

// Lets stored bucket names and hex colours match whatever their case, so "#4a86c8" equals
// "#4A86C8".
std::string dropdownOptionsDialogLowerText(const std::string& text) { return toLowerUtf8(text); }

// A small filled dot in a section's colour.
class DropdownOptionsDialogDot : public QWidget {
 public:
  DropdownOptionsDialogDot(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(rect());
  }

 private:
  QColor _color;
};

QLineEdit* optionField(const QString& text, const QString& hint, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setPlaceholderText(hint);
  QFont f = edit->font();
  f.setPixelSize(13);
  edit->setFont(f);
  edit->setFixedHeight(32);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  return edit;
}

// `context` is null once the tracked dialog is gone, and the message is then dropped.
void showSnack(QWidget* context, const std::string& text) {
  if (context) showSnackBar(context, qs(text), 2000, colors::elevated);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& optionColorPalette() {
  static const std::vector<std::string> palette = {"#4A86C8", "#6FA8DC", "#93C47D", "#6AA84F", "#FFD966", "#F6B26B",
                                                   "#E06666", "#CC4125", "#8E7CC3", "#A64D79", "#76A5AF", "#999999"};
  return palette;
}

// ---------------------------------------------------------------- editor

DropdownOptionsDialog::DropdownOptionsDialog(state::ProviderContainer& container, db::TemplateColumn column,
                                             DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _column(std::move(column)), _close(std::move(close)) {
  // Only this semantic type gets the two sections. The flag also sets the width and goes into the
  // save plan, so it has to be known before the frame and the content are built.
  _categorized = _column.semanticType == "TRADE_CONTEXT";
  // Categories are needed only while the rows are built; afterwards the bucket lives in the row.
  // Values are lower-cased for the comparison with the bucket constants, and a value that yields
  // no text is left out.
  std::map<std::string, std::string> categories;
  if (_column.dropdownOptionCategories && _column.dropdownOptionCategories->is_object())
    for (const auto& [option, value] : _column.dropdownOptionCategories->items())
      if (auto text = jsonText(value)) categories[option] = dropdownOptionsDialogLowerText(*text);
  if (_column.dropdownOptionColors && _column.dropdownOptionColors->is_object())
    for (const auto& [option, value] : _column.dropdownOptionColors->items())
      if (auto text = jsonText(value)) _colors[option] = *text;
  if (_column.dropdownOptions) {
    for (const auto& option : jsonTextList(*_column.dropdownOptions)) {
      // A stored category wins if it names one of the two buckets, then the bucket known for the
      // option's text, then technical. A stored "other" is therefore ignored, and the option is
      // placed as if it had no category. Flat columns pass through here too, but their layout
      // lists every row whatever its bucket.
      std::string bucket = kTechnicalBucket;
      auto stored = categories.find(option);
      if (stored != categories.end() && (stored->second == kPsychologicalBucket || stored->second == kTechnicalBucket))
        bucket = stored->second;
      else if (auto known = tradeContextBucket(option))
        bucket = *known;
      // Both leading values start as the stored option. Typing changes only `text`, so the stored
      // name is still in the row when the save plan compares or writes it.
      _rows.push_back({option, option, bucket});
    }
  }

  auto* body = new QWidget;
  auto* column_ = new QVBoxLayout(body);
  column_->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(body);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selectors go by object name so that the transparent background does not spread to the
  // fields and buttons inside. `_rebuild` must give each new content widget the name used here.
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#vpOptionsContent "
                                        "{ background: transparent; }"));
  column_->addWidget(_scroll);

  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _saveButton = new PrimaryButton(QStringLiteral("Save"), [this] { save(); });
  const int width = _categorized ? kCategorizedWidth : kFlatWidth;
  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Edit Options: ") + qs(_column.displayName), nullptr),
                       body, new DialogActionsRow({cancel, _saveButton}), width);
  _scroll->setFixedWidth(width);
  // This comes last because it fills `_scroll` and reads `_categorized` and `_rows`.
  _rebuild();
}

// The flat layout files its single button under the technical key, so there any bucket finds that
// button. In the categorized layout an unknown bucket gives null.
IconTextButton* DropdownOptionsDialog::addButton(const std::string& bucket) const {
  auto it = _addButtons.find(_categorized ? bucket : std::string(kTechnicalBucket));
  return it == _addButtons.end() ? nullptr : it->second;
}

// The lists are emptied first because their pointers lead into the old content, which is about to
// be replaced. Texts and colours survive, since they are kept in `_rows` and `_colors` and not in
// the widgets.
void DropdownOptionsDialog::_rebuild() {
  _fields.clear();
  _swatches.clear();
  _removeButtons.clear();
  _addButtons.clear();
  // `_optionRow` assigns by index, so every slot must exist beforehand. The categorized layout
  // does not visit rows in order: with technical, psychological, technical it fills slot 1 first,
  // then 0 and 2.
  for (int i = 0; i < int(_rows.size()); ++i) {
    _fields << nullptr;
    _swatches << nullptr;
    _removeButtons << nullptr;
  }
  QWidget* content = _categorized ? _buildCategorizedContent() : _buildFlatContent();
  content->setObjectName(QStringLiteral("vpOptionsContent"));
  // The click that led here may come from a button inside the old content, so that content is
  // taken out and deleted later by the event loop. Left in place, `setWidget` would delete it at
  // once, in the middle of its own handler.
  if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
  _scroll->setWidget(content);
  content->adjustSize();
  const bool scrolls = content->sizeHint().height() > kMaxScrollHeight;
  // Room for the scroll bar, so it never sits on the remove buttons.
  if (scrolls && content->layout()) content->layout()->setContentsMargins(0, 0, 14, 0);
  // The height follows the content up to the limit: 300 pixels of rows give 300, while 700 give
  // 420 and a scroll bar.
  _scroll->setFixedHeight(std::min(content->sizeHint().height(), kMaxScrollHeight));
}

QWidget* DropdownOptionsDialog::_buildFlatContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // No default colour is passed, so an option without a colour of its own leaves its swatch
  // uncoloured.
  for (int i = 0; i < int(_rows.size()); ++i) column->addWidget(_optionRow(i, QStringLiteral("Option"), std::nullopt));
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 4, 0, 0);
  auto* add = new IconTextButton(ColumnDialogIcon::add, QStringLiteral("Add Option"), kAddGreen,
                                 [this] { addOption(); }, content);
  _addButtons[kTechnicalBucket] = add;
  line->addWidget(add);
  line->addStretch(1);
  // This closes without calling `save`, so edits made so far are not written. The opener tells it
  // from a save by the result, which is a text here and `true` there.
  _valueMapping = new IconTextButton(ColumnDialogIcon::swap, QStringLiteral("Value Mapping"), colors::secondaryText,
                                     [this] { _close(QVariant(QString::fromLatin1(kValueMappingResult))); }, content);
  line->addWidget(_valueMapping);
  column->addLayout(line);
  return content;
}

QWidget* DropdownOptionsDialog::_buildCategorizedContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  QLabel* intro = dialog_parts::textLabel(
      QStringLiteral("Tags you add here are grouped so your Psyche Profile can read them: Psychological = intent "
                     "(revenge, FOMO…), Technical = execution/market causes (slippage, news…)."),
      12, colors::secondaryText, content);
  intro->setWordWrap(true);
  column->addWidget(intro);
  auto* sections = new QHBoxLayout;
  sections->setSpacing(16);
  // Equal stretch splits the width in half, and top alignment keeps the shorter section level with
  // the longer one.
  sections->addWidget(_categorySection(kPsychologicalBucket, QStringLiteral("Psychological")), 1, Qt::AlignTop);
  sections->addWidget(_categorySection(kTechnicalBucket, QStringLiteral("Technical")), 1, Qt::AlignTop);
  column->addLayout(sections);
  auto* line = new QHBoxLayout;
  _valueMapping = new IconTextButton(ColumnDialogIcon::swap, QStringLiteral("Value Mapping"), colors::secondaryText,
                                     [this] { _close(QVariant(QString::fromLatin1(kValueMappingResult))); }, content);
  line->addWidget(_valueMapping);
  line->addStretch(1);
  column->addLayout(line);
  return content;
}

QWidget* DropdownOptionsDialog::_categorySection(const std::string& bucket, const QString& title) {
  auto* section = new QWidget;
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const std::string hex = bucketDefaultHex(bucket);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // The dereference relies on `bucketDefaultHex` returning a colour that `parseHexColor` accepts
  // for the bucket.
  header->addWidget(new DropdownOptionsDialogDot(*parseHexColor(hex), section), 0, Qt::AlignVCenter);
  header->addWidget(dialog_parts::textLabel(title, 13, colors::text, section, /*medium=*/true));
  header->addStretch(1);
  column->addLayout(header);
  // The index passed on is the one in `_rows`, not the position within the section, because the
  // row's callbacks use it to edit `_rows`.
  for (int i = 0; i < int(_rows.size()); ++i)
    if (_rows[i].bucket == bucket) column->addWidget(_optionRow(i, QStringLiteral("Tag"), hex));
  auto* add = new IconTextButton(ColumnDialogIcon::add, QStringLiteral("Add option"), kAddGreen,
                                 [this, bucket] { addOption(bucket); }, section);
  _addButtons[bucket] = add;
  column->addWidget(add, 0, Qt::AlignLeft);
  return section;
}

// Builds one row and registers its widgets under `row`. It may run only from within a rebuild,
// once the slots exist. The callbacks keep the bare row number, which holds because each insertion
// or removal recreates all rows.
QWidget* DropdownOptionsDialog::_optionRow(int row, const QString& hint, const std::optional<std::string>& defaultHex) {
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* swatch = new ColorSwatch(std::nullopt, kSwatch, ColumnDialogIcon::palette, [this, row] { showColorPicker(row); },
                                 box);
  // The section's default travels with the swatch as a property, and `_swatchColor` reads it back.
  // An empty text means there is no default.
  swatch->setProperty("vpDefaultHex", defaultHex ? qs(*defaultHex) : QString());
  _swatches[row] = swatch;
  line->addWidget(swatch);
  auto* field = optionField(qs(_rows[row].text), hint, box);
  // The field already has its text when this is connected, so only later edits arrive. A field
  // from replaced content lives until the event loop deletes it, and its row number may by then
  // lie past the end.
  connect(field, &QLineEdit::textChanged, this, [this, row](const QString& text) {
    if (row >= int(_rows.size())) return;
    _rows[row].text = ss(text);
    _refreshSwatch(row);
  });
  _fields[row] = field;
  line->addWidget(field, 1);
  auto* remove = new AppIconButton(Glyph::close, [this, row] { removeOption(row); }, 28, 16, box);
  remove->setColor(kRemoveRed);
  remove->setHoverColor(kRemoveRed);
  remove->setTooltipText(QStringLiteral("Remove option"));
  _removeButtons[row] = remove;
  line->addWidget(remove);
  // The first colouring needs the swatch registered and its default set, so it follows both.
  _refreshSwatch(row);
  return box;
}

// The option's own colour comes first, then the section default, then none. With "FOMO" mapped to
// "#E06666", typing " FOMO " finds the colour after trimming, while "FOM" misses it and shows the
// default. That is why each keystroke refreshes the swatch.
std::optional<QColor> DropdownOptionsDialog::_swatchColor(int row) const {
  const std::string text = trimUtf8(_rows[row].text);
  if (auto it = _colors.find(text); it != _colors.end()) return parseHexColor(it->second);
  const QString fallback = _swatches.value(row) ? _swatches[row]->property("vpDefaultHex").toString() : QString();
  if (fallback.isEmpty()) return std::nullopt;
  return parseHexColor(ss(fallback));
}

// `QList::value` gives null for a row outside the list, so such a call does nothing.
void DropdownOptionsDialog::_refreshSwatch(int row) {
  if (auto* swatch = _swatches.value(row)) swatch->setColor(_swatchColor(row));
}

// The new row goes to the end of `_rows` and so to the end of its section. Its field exists only
// after the rebuild, which is why focus is set last.
void DropdownOptionsDialog::addOption(const std::string& bucket) {
  _rows.push_back({"", "", bucket});
  _rebuild();
  if (auto* field = _fields.value(int(_rows.size()) - 1)) field->setFocus();
}

void DropdownOptionsDialog::removeOption(int row) {
  if (row < 0 || row >= int(_rows.size())) return;
  // The text is read before the erase, since afterwards the same index would name the next row. It
  // is needed to drop the colour entry, which would otherwise still be handed to the save plan.
  const std::string text = trimUtf8(_rows[row].text);
  _rows.erase(_rows.begin() + row);
  if (!text.empty()) _colors.erase(text);
  _rebuild();
}

void DropdownOptionsDialog::showColorPicker(int row) {
  if (row < 0 || row >= int(_rows.size())) return;
  const std::string text = trimUtf8(_rows[row].text);
  // A blank option has no key under which a colour could be kept.
  if (text.empty()) return;
  const auto current = _colors.find(text);
  const std::string currentHex = current == _colors.end() ? std::string() : current->second;
  QPointer<DropdownOptionsDialog> self(this);
  showBlurredDialog(
      this, [currentHex](const DialogClose& close) { return new ColorPickerPanel(currentHex, close); },
      [self, text](std::optional<QVariant> picked) {
        // No result means the picker was dismissed and changes nothing. An empty text removes the
        // colour, so the swatch falls back to its default, and any other text becomes the new
        // colour.
        if (!self || !picked) return;
        const std::string hex = ss(picked->toString());
        if (hex.empty())
          self->_colors.erase(text);
        else
          self->_colors[text] = hex;
        // Rows are matched by the text held when the picker opened, since options with equal text
        // share one colour entry.
        for (int i = 0; i < int(self->_rows.size()); ++i)
          if (trimUtf8(self->_rows[i].text) == text) self->_refreshSwatch(i);
      });
}

// The plan is fixed from the edits as they stand now, before the target is resolved, so typing
// during the write does not alter what is saved.
void DropdownOptionsDialog::save() {
  if (_saving) return;
  // Missing colours, a value that is not an object and an empty object all count as having had
  // none.
  const bool hadColors =
      _column.dropdownOptionColors && _column.dropdownOptionColors->is_object() && !_column.dropdownOptionColors->empty();
  const DropdownSavePlan plan = planDropdownSave(_rows, _colors, _categorized, hadColors);
  QPointer<QWidget> context(this);
  auto target = state::dropdownSaveTarget(_container, _column, [context](const std::string& text) {
    showSnack(context, text);
  });
  // Nothing may be written (no copy to write to): the editor stays open.
  if (!target) return;
  auto db = _container.read(state::databaseProvider);
  if (!db) return;
  // The flag is set only after the last early return, because `_finishSave` alone clears it; set
  // earlier, a refused save would block later ones.
  _saving = true;
  _saveButton->setLoading(true);
  QPointer<DropdownOptionsDialog> self(this);
  // The error text of a failed save; none when it was written.
  auto* watcher = new QFutureWatcher<std::optional<std::string>>;
  // The watcher has no parent, so it outlives a dialog closed during the write and deletes itself
  // here. The handler is connected before the future is set, so that even a very quick finish is
  // noticed.
  connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self] {
    const std::optional<std::string> error = watcher->result();
    watcher->deleteLater();
    if (self) self->_finishSave(error);
  });
  // A rename can rewrite thousands of trades; the UI thread stays free meanwhile.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, target = *target, plan]() -> std::optional<std::string> {
    // The task works on its own copies of target and plan and does not touch the dialog.
    // Exceptions become text here, so that reading the result on the UI thread does not throw.
    try {
      writeDropdownOptions(*db, target, plan);
      return std::nullopt;
    } catch (const std::exception& e) {
      errorLog("DropdownOptions", std::string("save failed: ") + e.what());
      return std::string(e.what());
    }
  }));
}

// Runs on the UI thread. The saving state is cleared before the outcome is looked at, so after a
// failure the user can press Save again.
void DropdownOptionsDialog::_finishSave(const std::optional<std::string>& error) {
  _saving = false;
  _saveButton->setLoading(false);
  if (!error) {
    _close(QVariant(true));
    return;
  }
  // A failed save leaves the editor open with its edits, and says so.
  showSnackBar(this, QStringLiteral("Failed to save options: ") + qs(*error), SnackKind::failure);
}

// ---------------------------------------------------------------- colour picker

ColorPickerPanel::ColorPickerPanel(const std::string& currentHex, DialogClose close, QWidget* parent)
    : DialogSurface(parent) {
  auto* body = new QWidget;
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  auto* none = new ColorSwatch(std::nullopt, kPickerSwatch, ColumnDialogIcon::close,
                               [close] { close(QVariant(QString())); }, body);
  none->setToolTip(QStringLiteral("No color"));
  _swatches << none;
  grid->addWidget(none, 0, 0);
  // Cell 0 belongs to "No color", so the palette starts at 1. With six columns, the sixth colour
  // has index 6 and opens row 1, and the twelfth has index 12 and stands alone in row 2.
  int index = 1;
  for (const auto& hex : optionColorPalette()) {
    auto* swatch = new ColorSwatch(parseHexColor(hex), kPickerSwatch, ColumnDialogIcon::close,
                                   [close, hex] { close(QVariant(qs(hex))); }, body);
    // A colour outside the palette, or none at all, leaves every swatch unmarked.
    swatch->setSelected(dropdownOptionsDialogLowerText(hex) == dropdownOptionsDialogLowerText(currentHex));
    swatch->setToolTip(qs(hex));
    _swatches << swatch;
    grid->addWidget(swatch, index / kPickerColumns, index % kPickerColumns);
    ++index;
  }
  // Six swatches of 28 and five gaps of 8 take 208 of the 240 pixels. The empty seventh column
  // absorbs the rest and keeps the swatches packed to the left.
  grid->setColumnStretch(kPickerColumns, 1);
  body->setFixedWidth(kDropdownOptionsDialogPickerWidth);
  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Pick Color"), nullptr), body,
                       new DialogActionsRow({}), kDropdownOptionsDialogPickerWidth);
}

}  // namespace vp
