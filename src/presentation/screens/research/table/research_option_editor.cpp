/*
 * Builds three modal dialogs for research columns: one edits a column's options, one picks an
 * option's colour, one renames a column. In the options dialog each row is a swatch, a text field
 * and a remove button, while colours sit in a map keyed by the option's text, so swatches are
 * looked up again after each change. A click finds its row by widget pointer, because row numbers
 * shift when rows go. Saving turns the original list, the current texts and the colours into one
 * edit, writes it, then calls the saved callback and closes. The picker and the rename dialog hand
 * back an optional value, where none means dismissed.
 */
#include "presentation/screens/research/table/research_option_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/table/research_table_model.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp::research {

namespace {

QFont optionEditorFont(int px) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  return f;
}

// A round colour swatch: filled with a colour, or an outlined circle with an icon.
class ResearchOptionSwatch : public KitControl {
 public:
  ResearchOptionSwatch(int size, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _size(size), _onTap(std::move(onTap)) {
    // Two extra pixels on each side leave room around the circle: a size of 22 gives a 26 px
    // widget, and painting starts at (2, 2).
    setFixedSize(size + 4, size + 4);
    setCursor(Qt::PointingHandCursor);
  }
  // The fill decides which look is painted: with a colour, `icon` is ignored; without one, `ring`
  // is ignored and the icon shows in an outlined circle.
  void setLook(std::optional<QColor> fill, QString icon, bool ring) {
    _fill = fill;
    _icon = std::move(icon);
    _ring = ring;
    update();
  }
  std::optional<QColor> fill() const { return _fill; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(2, 2, _size, _size);
    if (_fill) {
      p.setPen(Qt::NoPen);
      p.setBrush(*_fill);
      p.drawEllipse(box);
      if (_ring) {
        p.setPen(QPen(colors::white, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so moving the path in by 1 keeps the whole ring
        // inside the filled disc.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        // A quarter of the size is cut from each side: at size 28 that is 7 px, leaving a 14 px
        // check mark.
        paintGlyph(p, Glyph::check, box.adjusted(_size / 4.0, _size / 4.0, -_size / 4.0, -_size / 4.0), colors::white);
      }
    } else {
      p.setPen(QPen(colors::hoveredBorder, 1));
      p.setBrush(Qt::NoBrush);
      // Half a pixel inwards keeps the 1 px outline within the circle's box.
      p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
      const double inset = _size * 0.22;
      paintMaterialIcon(p, _icon, box.adjusted(inset, inset, -inset, -inset), colors::secondaryText);
    }
  }

 private:
  int _size;
  std::function<void()> _onTap;
  std::optional<QColor> _fill;
  QString _icon;
  bool _ring = false;
};

std::vector<std::string> researchOptionsOf(const db::TemplateColumn& column) { return prepareColumn(column).options; }

}  // namespace

EditOptionsDialog::EditOptionsDialog(const db::TemplateColumn& column, std::string studyId,
                                     std::shared_ptr<db::AppDatabase> db, std::function<void()> onSaved,
                                     DialogClose close, QWidget* parent)
    : QWidget(parent),
      _column(column),
      _studyId(std::move(studyId)),
      _db(std::move(db)),
      _onSaved(std::move(onSaved)),
      _close(std::move(close)),
      _originalOptions(researchOptionsOf(column)),
      _colors(prepareColumn(column).colors) {
  setObjectName(QStringLiteral("vpEditOptionsDialog"));
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  cancel->setObjectName(QStringLiteral("vpEditOptionsCancel"));
  // The local variable `save` hides the method of that name here, so the lambda has to call it
  // through `this->`.
  auto* save = new PrimaryButton(QStringLiteral("Save"), [this] { this->save(); });
  save->setObjectName(QStringLiteral("vpEditOptionsSave"));
  _save = save;
  auto* box = buildTradesDialogBox(QStringLiteral("Edit Options: ") + QString::fromStdString(column.displayName), {},
                                   {cancel, save}, 368);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box);
  // The cast is unchecked: it relies on the box having a vertical layout, as the other two dialogs
  // here do.
  auto* layout = static_cast<QVBoxLayout*>(box->layout());

  auto* scroll = transparentScroll(QStringLiteral("vpEditOptionsRows"), box);
  scroll->setFixedWidth(320);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("vpEditOptionsRows"));
  scroll->setWidget(body);
  _rowsLayout = new QVBoxLayout(body);
  _rowsLayout->setContentsMargins(0, 0, 0, 0);
  _rowsLayout->setSpacing(6);
  // The stretch stays the last item and keeps the rows packed at the top; `_addRow` counts on it
  // being there before the first row is added.
  _rowsLayout->addStretch(1);
  for (const auto& o : _originalOptions) _addRow(QString::fromStdString(o));
  // Each row takes 40 px, the 34 px field and 6 px spacing. Three options give 120, none still
  // gives 40 for one row, and ten are held at 320, beyond which the list scrolls. The value is set
  // once, from the options present on opening.
  scroll->setMinimumHeight(std::min<int>(320, std::max<int>(1, static_cast<int>(_rows.size())) * 40));

  auto* add = new IconLink(Glyph::plus, QStringLiteral("Add Option"), colors::accent, [this] { addOption(); }, box);
  add->setObjectName(QStringLiteral("vpEditOptionsAdd"));
  _add = add;
  layout->insertWidget(1, scroll);
  layout->insertWidget(2, add, 0, Qt::AlignLeft);
  // Rows are created without a look, so this first pass gives the swatches their colours.
  _refreshSwatches();
}

// Appends a row to both the layout and `_rows`, which must keep the same order. The new swatch has
// no look yet, so the caller has to run `_refreshSwatches` afterwards.
void EditOptionsDialog::_addRow(const QString& text) {
  auto* row = new QWidget;
  row->setAttribute(Qt::WA_TranslucentBackground);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* field = new QLineEdit(text, row);
  field->setObjectName(QStringLiteral("vpOptionField"));
  field->setPlaceholderText(QStringLiteral("Option"));
  field->setFont(optionEditorFont(13));
  field->setFixedHeight(34);
  QPalette pal = field->palette();
  pal.setColor(QPalette::Text, colors::text);
  field->setPalette(pal);
  // Finds the row's present position at click time. A number captured at creation would point at
  // the wrong row once an earlier one is removed. A row no longer listed gives -1, which both
  // handlers below ignore.
  auto indexOf = [this, row] {
    for (size_t i = 0; i < _rows.size(); ++i)
      if (_rows[i].box == row) return static_cast<int>(i);
    return -1;
  };
  auto* swatch = new ResearchOptionSwatch(22, [this, indexOf] { showColorPicker(indexOf()); }, row);
  swatch->setObjectName(QStringLiteral("vpOptionSwatch"));
  auto* remove = new AppIconButton(Glyph::close, [this, indexOf] { removeOption(indexOf()); }, 28, 16, row);
  remove->setObjectName(QStringLiteral("vpOptionRemove"));
  remove->setTooltipText(QStringLiteral("Remove option"));
  remove->setColor(colors::error);
  h->addWidget(swatch);
  h->addWidget(field, 1);
  h->addWidget(remove);
  // Inserts just before the trailing stretch: with only the stretch present the count is 1, so the
  // first row goes in at 0.
  _rowsLayout->insertWidget(_rowsLayout->count() - 1, row);
  _rows.push_back({row, swatch, field, remove});
  // Colours belong to texts, so each keystroke can change which colour the row matches. Connected
  // after the field got its text, so filling it on creation does not trigger a refresh.
  connect(field, &QLineEdit::textChanged, this, [this] { _refreshSwatches(); });
}

QList<QLineEdit*> EditOptionsDialog::fields() const {
  QList<QLineEdit*> out;
  for (const auto& r : _rows) out << r.field;
  return out;
}

QWidget* EditOptionsDialog::swatch(int row) const {
  return row >= 0 && row < static_cast<int>(_rows.size()) ? _rows[static_cast<size_t>(row)].swatch : nullptr;
}

QWidget* EditOptionsDialog::removeButton(int row) const {
  return row >= 0 && row < static_cast<int>(_rows.size()) ? _rows[static_cast<size_t>(row)].remove : nullptr;
}

// Does no range check; callers pass a valid row. The trimmed text is the key used for `_colors`,
// so surrounding spaces do not affect the lookup.
std::string EditOptionsDialog::_rowText(int row) const {
  return _rows[static_cast<size_t>(row)].field->text().trimmed().toStdString();
}

void EditOptionsDialog::_refreshSwatches() {
  for (size_t i = 0; i < _rows.size(); ++i) {
    // `Row` holds a plain widget pointer because the swatch class is local to this file; the cast
    // holds as `_addRow` is the one place that fills it.
    auto* s = static_cast<ResearchOptionSwatch*>(_rows[i].swatch);
    auto c = _colors.find(_rowText(static_cast<int>(i)));
    if (c != _colors.end()) s->setLook(parseHex(c->second), {}, false);
    else s->setLook(std::nullopt, QStringLiteral("palette"), false);
  }
}

void EditOptionsDialog::addOption() {
  _addRow(QString());
  _refreshSwatches();
  _rows.back().field->setFocus(Qt::OtherFocusReason);
}

void EditOptionsDialog::removeOption(int row) {
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  // Read before the row leaves `_rows`, since the text is needed below to drop its colour.
  const std::string text = _rowText(row);
  Row r = _rows[static_cast<size_t>(row)];
  _rows.erase(_rows.begin() + row);
  r.box->hide();
  // The call usually comes from the remove button inside this very box, so deletion waits for the
  // event loop; deleting at once would destroy the button while its click is still being handled.
  // Hiding takes the row out of view meanwhile.
  r.box->deleteLater();
  if (!text.empty()) _colors.erase(text);
  // The original list stays aligned with the first rows.
  if (row < static_cast<int>(_originalOptions.size())) _originalOptions.erase(_originalOptions.begin() + row);
  _refreshSwatches();
}

void EditOptionsDialog::showColorPicker(int row) {
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  const std::string text = _rowText(row);
  // A colour is stored under the option's text, so a row without text has no key to store one
  // under.
  if (text.empty()) return;
  auto current = _colors.find(text);
  QPointer<EditOptionsDialog> guard(this);
  // The row may move or be removed while the picker is open, so its box is remembered instead of
  // its number. The pointer is only compared, not dereferenced, and a removed row simply matches
  // nothing.
  QWidget* rowBox = _rows[static_cast<size_t>(row)].box;
  showOptionColorPicker(this, current != _colors.end() ? current->second : std::string(),
                        [guard, rowBox](std::string color) {
                          if (!guard) return;
                          for (size_t i = 0; i < guard->_rows.size(); ++i)
                            if (guard->_rows[i].box == rowBox) guard->applyPickedColor(static_cast<int>(i), color);
                        });
}

void EditOptionsDialog::applyPickedColor(int row, const std::string& color) {
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  const std::string text = _rowText(row);
  if (text.empty()) return;
  // No colour is kept as a missing entry, not as an empty string; `_refreshSwatches` tells the two
  // looks apart by whether the key is found.
  if (color.empty()) _colors.erase(text);
  else _colors[text] = color;
  _refreshSwatches();
}

bool EditOptionsDialog::save() {
  std::vector<std::string> texts;
  for (const auto& r : _rows) texts.push_back(r.field->text().toStdString());
  const OptionSave s = computeOptionSave(_originalOptions, texts, _colors);
  try {
    storeOptionEdit(*_db, _studyId, _column.id, s);
  } catch (const std::exception& e) {
    // Returning before the callback and the close leaves the dialog open with the user's edits
    // still in it.
    debugLog("Research", std::string("saving the options failed: ") + e.what());
    return false;
  }
  // The saved callback may cause this dialog to be destroyed, so `_close`, a member, is touched
  // only if the dialog still exists.
  QPointer<EditOptionsDialog> guard(this);
  if (_onSaved) _onSaved();
  if (guard) _close(std::nullopt);
  return true;
}

void storeOptionEdit(db::AppDatabase& db, const std::string& studyId, const std::string& columnId,
                     const OptionSave& save) {
  // Starting from an explicit array means a column left without options stores an empty list.
  Json options = Json::array();
  for (const auto& o : save.options) options.push_back(o);
  db::TemplateColumnsCompanion c;
  c.dropdownOptions = std::optional<Json>(options);
  c.dropdownOptionColors = std::optional<Json>(save.colors);
  c.updatedAt = nowSeconds();
  // The renamed answers and the column's new options land together or not at all.
  db.transaction([&] {
    // An exception from either call leaves the lambda and reaches the caller; `save` catches it
    // there.
    db::ResearchDao(db).renameOptionsInEntries(studyId, columnId, save.renames);
    db::TemplateDao(db).updateColumnFields(columnId, c);
  });
}

void showEditOptionsDialog(QWidget* context, const db::TemplateColumn& column, const std::string& studyId,
                           std::shared_ptr<db::AppDatabase> db, std::function<void()> onSaved) {
  // The builder captures by value, so the dialog does not depend on the caller's references
  // staying alive. The closing result is ignored because a successful save is reported through
  // `onSaved`.
  showBlurredDialog(
      context,
      [=](const DialogClose& close) { return new EditOptionsDialog(column, studyId, db, onSaved, close); },
      [](std::optional<QVariant>) {});
}

void showOptionColorPicker(QWidget* context, const std::string& current, std::function<void(std::string)> onPicked) {
  showBlurredDialog(
      context,
      [current](const DialogClose& close) {
        auto* box = buildTradesDialogBox(QStringLiteral("Pick Color"), {}, {}, 288);
        box->setObjectName(QStringLiteral("vpPickColorDialog"));
        auto* layout = static_cast<QVBoxLayout*>(box->layout());
        auto* grid = new QWidget(box);
        grid->setFixedWidth(240);
        grid->setAttribute(Qt::WA_TranslucentBackground);
        // Swatches of 28 (32 with their ring room), wrapped with 8-px gaps.
        const int cell = 32, gapPx = 8, perLine = (240 + gapPx) / (cell + gapPx);
        int index = 0;
        auto place = [&](QWidget* w) {
          w->setParent(grid);
          w->move((index % perLine) * (cell + gapPx), (index / perLine) * (cell + gapPx));
          ++index;
        };
        // Closes with an empty string, not with none: the result handler must tell "no colour"
        // from a dismissed dialog.
        auto* none = new ResearchOptionSwatch(28, [close] { close(QVariant(QString())); }, grid);
        none->setObjectName(QStringLiteral("vpPickColorNone"));
        none->setLook(std::nullopt, QStringLiteral("close"), false);
        place(none);
        const QColor currentColor = parseHexOrNone(current).value_or(QColor());
        for (const auto& hex : researchOptionPalette()) {
          const QString text = QString::fromStdString(hex);
          auto* s = new ResearchOptionSwatch(28, [close, text] { close(QVariant(text)); }, grid);
          s->setObjectName(QStringLiteral("vpPickColor_") + text.mid(1));
          // An empty or unreadable current colour leaves `currentColor` invalid, and the validity
          // test then keeps the ring off every palette swatch.
          s->setLook(parseHex(hex), {}, currentColor.isValid() && parseHex(hex) == currentColor);
          place(s);
        }
        // Rounds up to whole lines and drops the gap after the last: 21 swatches give (21 + 5) / 6
        // = 4 lines, so 4 * 40 - 8 = 152 px.
        grid->setFixedHeight(((index + perLine - 1) / perLine) * (cell + gapPx) - gapPx);
        layout->insertWidget(1, grid);
        return box;
      },
      [onPicked](std::optional<QVariant> result) {
        if (result && onPicked) onPicked(result->toString().toStdString());
      });
}

void showResearchRenameDialog(QWidget* context, const QString& current,
                              std::function<void(std::optional<std::string>)> onResult) {
  showBlurredDialog(
      context,
      [current](const DialogClose& close) {
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("vpRenameCancel"));
        // Created without an action, because the action reads the field, which is made further
        // down; `setOnPressed` supplies it.
        auto* save = new PrimaryButton(QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("vpRenameConfirm"));
        auto* box = buildTradesDialogBox(QStringLiteral("Rename Column"), {}, {cancel, save}, 328);
        box->setObjectName(QStringLiteral("vpResearchRenameDialog"));
        auto* layout = static_cast<QVBoxLayout*>(box->layout());
        auto* label = new QLabel(QStringLiteral("Column Name"), box);
        label->setFont(optionEditorFont(12));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
        auto* field = new QLineEdit(current, box);
        field->setObjectName(QStringLiteral("vpRenameField"));
        field->setFixedSize(280, 34);
        field->setFont(optionEditorFont(13));
        QPalette pal = field->palette();
        pal.setColor(QPalette::Text, colors::text);
        field->setPalette(pal);
        layout->insertWidget(1, label);
        layout->insertWidget(2, field);
        // Shared by the button and Enter. An emptied field still closes with a value, so the
        // receiver gets "" and has to decide what an empty name means.
        auto done = [field, close] { close(QVariant(field->text().trimmed())); };
        save->setOnPressed(done);
        QObject::connect(field, &QLineEdit::returnPressed, box, done);
        // The zero timer puts off focusing until control is back in the event loop, after this
        // builder has returned the box. With the field as context, the call is dropped if the
        // field is gone by then.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        return box;
      },
      [onResult](std::optional<QVariant> result) {
        // Unlike the colour picker, a dismissal is reported too, as none, so the caller hears back
        // either way.
        if (!onResult) return;
        if (result) onResult(result->toString().toStdString());
        else onResult(std::nullopt);
      });
}

}  // namespace vp::research
