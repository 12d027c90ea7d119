/*
 * Builds the header row of a study page from one inputs struct, and rebuilds the whole row
 * whenever new inputs arrive. The struct decides which controls exist: a prerequisites study gets
 * entry controls, other studies get the column tools, and some buttons appear only when their
 * callback is set. Clicks either call back into the stored inputs or open a dialog over the
 * header. Adding a column takes two steps, since the button opens a menu whose chosen value then
 * selects the dialog.
 */
#include "presentation/screens/research/header/study_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/research/header/study_dialogs.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/add_column_icon.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"

namespace vp::research {

namespace {

const QColor kBadgePurple(0x8E, 0x7C, 0xC3);

QFont studyHeaderFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// The colour goes into the icon when it is made, so a different tint means building a new icon.
// `iconSize` changes only the glyph; the button is created with 32 whatever the glyph measures.
AppIconButton* headerIcon(const QString& material, const QString& tooltip, std::function<void()> onPressed,
                          QWidget* parent, QColor color = colors::secondaryText, int iconSize = 18) {
  auto* button = new AppIconButton(Glyph::none, std::move(onPressed), 32, iconSize, parent);
  button->setCustomIcon(materialIcon(material, color));
  button->setTooltipText(tooltip);
  return button;
}

// The 32 x 32 add-column box: the kit's add-column icon over a neutral hover square.
class AddColumnButton : public KitControl {
 public:
  AddColumnButton(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setFixedSize(32, 32);
    auto* highlight = new HoverHighlight(new AddColumnIcon, this);
    highlight->setTint(HoverTint::neutral);
    highlight->setBorderRadius(6);
    // 6 px on each side of the 32 px box leaves 20 x 20 for the icon.
    highlight->setPadding(QMargins(6, 6, 6, 6));
    // Set once and not tracked on resize, which holds because the control's size is fixed above.
    highlight->setGeometry(rect());
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

// Matches exact, case-sensitive strings. Any other source, an empty one included, gets the
// "Charts" badge.
SourceBadgeStyle sourceBadgeStyle(const std::string& source) {
  if (source == "trades") return {QStringLiteral("Trades"), colors::accent};
  if (source == "prerequisites") return {QStringLiteral("Prerequisites"), kBadgePurple};
  return {QStringLiteral("Charts"), colors::secondaryText};
}

StudyHeader::StudyHeader(state::ProviderContainer& container, StudyHeaderInputs inputs, QWidget* parent)
    : QWidget(parent), _container(container), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("studyHeader"));
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);
  // Must come after `_row` exists, because the rebuild starts by emptying that layout.
  _rebuild();
}

// Replaces the inputs as a whole, with no comparison to the old ones, so even a changed entry
// count recreates every widget. Pointers to the header's child widgets must not be kept across
// this call.
void StudyHeader::setInputs(StudyHeaderInputs inputs) {
  _in = std::move(inputs);
  _rebuild();
}

void StudyHeader::_rebuild() {
  while (QLayoutItem* item = _row->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A rebuild can be started by a click on one of these very buttons, so they are hidden at
      // once but destroyed later from the event loop. Deleting them here could destroy a button
      // whose handler is still running. Deleting the middle widget takes its labels and entry
      // buttons with it.
      w->hide();
      w->deleteLater();
    }
    // `takeAt` hands over the layout item, which is separate from its widget. Spacing items have
    // no widget and need only this delete.
    delete item;
  }
  // These widgets are conditional, so each pointer is cleared first and stays null when its branch
  // is skipped. The name, badge, count, edit and delete pointers are assigned on every pass and
  // need no reset.
  _addEntry = _save = nullptr;
  _cancel = nullptr;
  _addRow = _undo = _visibility = nullptr;
  _addColumn = nullptr;
  _description = nullptr;
  const bool prerequisites = _in.isPrerequisites;

  auto* back = headerIcon(QStringLiteral("arrow_back"), QStringLiteral("Back to studies"), [this] {
    if (_in.onBack) _in.onBack();
  }, this, colors::text, 20);
  back->setObjectName(QStringLiteral("studyBack"));
  _row->addWidget(back);
  _row->addSpacing(8);

  auto* middle = new QWidget(this);
  auto* lines = new QVBoxLayout(middle);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(0);
  _name = new ElidedLabel(qs(_in.study.name), studyHeaderFont(18, QFont::DemiBold), colors::text, middle);
  _name->setObjectName(QStringLiteral("studyName"));
  first->addWidget(_name, 0);
  first->addSpacing(8);
  const SourceBadgeStyle style = sourceBadgeStyle(_in.study.source);
  _badge = new QLabel(style.text, middle);
  _badge->setObjectName(QStringLiteral("sourceBadge"));
  _badge->setFont(studyHeaderFont(10, QFont::DemiBold));
  // The fill is the text colour at alpha 26 of 255, about 10%. For "prerequisites" that gives text
  // #8e7cc3 on rgba(142, 124, 195, 26).
  _badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 26); border-radius: 4px; "
                                       "padding: 2px 6px; }")
                            .arg(style.color.name())
                            .arg(style.color.red())
                            .arg(style.color.green())
                            .arg(style.color.blue()));
  _badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  first->addWidget(_badge, 0, Qt::AlignVCenter);
  first->addSpacing(8);
  // " entries" after every count, 1 included.
  _count = new QLabel(QStringLiteral("%1 entries").arg(_in.entryCount), middle);
  _count->setObjectName(QStringLiteral("entryCount"));
  _count->setFont(tabularFont(studyHeaderFont(12)));
  _count->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colors::secondaryText.name()));
  _count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  first->addWidget(_count, 0, Qt::AlignVCenter);
  // Add entry and the Save/Cancel pair exclude each other. A prerequisites study that is not
  // adding and has no `onStartEntry` shows neither, as does any other kind of study.
  if (prerequisites && !_in.isAddingEntry && _in.onStartEntry) {
    first->addSpacing(12);
    _addEntry = new PrimaryButton(QStringLiteral("Add entry"), [this] {
      if (_in.onStartEntry) _in.onStartEntry();
    }, middle);
    _addEntry->setObjectName(QStringLiteral("addEntry"));
    _addEntry->setIcon(Glyph::plus);
    _addEntry->setCompact(true);
    first->addWidget(_addEntry, 0, Qt::AlignVCenter);
  } else if (prerequisites && _in.isAddingEntry) {
    first->addSpacing(12);
    std::function<void()> onSave;
    // The callback stays empty until all questions are answered and a save handler exists. It is
    // settled at build time, so a change in `allAnswered` reaches the button only through
    // `setInputs`.
    if (_in.allAnswered && _in.onSave) onSave = [this] { _in.onSave(); };
    _save = new PrimaryButton(QStringLiteral("Save"), std::move(onSave), middle);
    _save->setObjectName(QStringLiteral("saveEntry"));
    _save->setCompact(true);
    first->addWidget(_save, 0, Qt::AlignVCenter);
    first->addSpacing(4);
    _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
      if (_in.onCancel) _in.onCancel();
    }, middle);
    _cancel->setObjectName(QStringLiteral("cancelEntry"));
    first->addWidget(_cancel, 0, Qt::AlignVCenter);
  }
  // Takes the spare width at the end of the line, keeping the name, badge, count and entry buttons
  // packed to the left.
  first->addStretch(1);
  // The name is the part that gives way when the row is short.
  _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  first->setStretchFactor(_name, 0);
  lines->addLayout(first);
  // An absent and an empty description are treated alike: no second line is added and
  // `_description` stays null.
  if (_in.study.description && !_in.study.description->empty()) {
    _description = new ElidedLabel(qs(*_in.study.description), studyHeaderFont(12), colors::secondaryText, middle);
    _description->setObjectName(QStringLiteral("studyDescription"));
    lines->addWidget(_description);
  }
  // The only stretching item in the outer row, so it pushes the action buttons to the right edge.
  _row->addWidget(middle, 1);

  if (_in.onAddRow) {
    _addRow = new AppIconButton(Glyph::plus, [this] {
      if (_in.onAddRow) _in.onAddRow();
    }, 32, 18, this);
    _addRow->setObjectName(QStringLiteral("addRow"));
    _addRow->setTooltipText(QStringLiteral("Add row"));
    _addRow->setColor(colors::secondaryText);
    _row->addWidget(_addRow);
  }
  if (_in.onUndo) {
    _undo = headerIcon(QStringLiteral("undo"), QStringLiteral("Undo last entry"), [this] {
      if (_in.onUndo) _in.onUndo();
    }, this);
    _undo->setObjectName(QStringLiteral("undoEntry"));
    _row->addWidget(_undo);
  }
  _edit = headerIcon(QStringLiteral("edit_outlined"), QStringLiteral("Edit study"), [this] {
    // Reads `_in.study` at click time, so the dialog starts from the latest inputs.
    showEditStudyDialog(this, _container, _in.study);
  }, this);
  _edit->setObjectName(QStringLiteral("editStudy"));
  _row->addWidget(_edit);
  if (!prerequisites) {
    auto* addColumn = new AddColumnButton([this] { openAddColumnMenu(); }, this);
    addColumn->setObjectName(QStringLiteral("addColumnButton"));
    addColumn->setToolTip(QStringLiteral("Add Column"));
    _addColumn = addColumn;
    _row->addWidget(_addColumn);
    _visibility = headerIcon(QStringLiteral("view_column"), QStringLiteral("Column visibility"), [this] {
      showColumnVisibilityDialog(this, _container, _in.study.id);
    }, this);
    _visibility->setObjectName(QStringLiteral("columnVisibility"));
    _row->addWidget(_visibility);
  }
  _delete = new AppIconButton(Glyph::trash, [this] {
    if (_in.onDelete) _in.onDelete();
  }, 32, 18, this);
  _delete->setObjectName(QStringLiteral("deleteStudy"));
  _delete->setTooltipText(QStringLiteral("Delete study"));
  _delete->setColor(colors::error);
  _row->addWidget(_delete);
}

// Does nothing for a prerequisites study, which has no add-column button to anchor the menu to.
void StudyHeader::openAddColumnMenu() {
  if (!_addColumn) return;
  // The menu's callback may run after this header is gone; the guarded pointer then reads null and
  // the choice is dropped.
  QPointer<StudyHeader> self(this);
  // Global position 4 px below the button's bottom-left corner: with a height of 32, local point
  // (0, 36).
  const QPoint anchor = _addColumn->mapToGlobal(QPoint(0, _addColumn->height() + 4));
  showAppMenu(anchor, this,
              {AppMenuItem(QStringLiteral("question"), QStringLiteral("Add Question\u2026")),
               AppMenuItem(QStringLiteral("column"), QStringLiteral("Add Column\u2026"))},
              [self](std::optional<QVariant> value) {
                // A callback without a value opens nothing.
                if (self && value) self->chooseAddColumn(value->toString());
              });
}

// `value` must be one of the ids given to the menu items above; any other string is ignored. The
// question dialog gets no position, so the new question goes at the end.
void StudyHeader::chooseAddColumn(const QString& value) {
  if (value == QStringLiteral("question")) showAddQuestionDialog(this, _container, _in.study);
  else if (value == QStringLiteral("column")) showSystemColumnPickerDialog(this, _container, _in.study);
}

}  // namespace vp::research
