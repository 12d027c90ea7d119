/*
 * Lets the user add a column to the current template, either picked from a searchable list of
 * fields and saved custom fields or described in a form. Both pages end in _runAdd(), which
 * gathers its input on the UI thread, writes the column on a worker and reports back through a
 * future watcher that outlives the dialog. The list is never patched: a change of filter, search
 * text, open category or saved fields updates a member and rebuilds it whole. The form works
 * likewise through _refreshForm(). Rows are found again by their object names, which the lookups
 * at the end rely on.
 */
#include "presentation/screens/trades/dialogs/add_column_dialog.h"

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/compute/column_descriptions.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/user_custom_columns_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

using dialog_parts::textLabel;

constexpr int kSnackMs = 2000;
constexpr int kInfoDelayMs = 200;
const QColor kNoteGrey{0x6B, 0x6B, 0x70};

QString addColumnDialogQuoted(const std::string& name) { return QStringLiteral("\"") + qs(name) + QStringLiteral("\""); }

// Writes a colour for a style sheet: kNoteGrey at 0.15 becomes "rgba(107, 107, 112, 0.15)".
QString rgba(const QColor& c, double opacity) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

// The switch has no default, so a compiler can warn when a tone is added without a colour. The
// note tone leaves the switch and takes the grey below it.
QColor toneColor(BadgeTone tone) {
  switch (tone) {
    case BadgeTone::added: return colors::secondaryText;
    case BadgeTone::required: return colors::error;
    case BadgeTone::recommended: return colors::accent;
    case BadgeTone::note: break;
  }
  return kNoteGrey;
}

// The text at 9 px in its colour on a rounded fill of that colour at 15 %.
QLabel* badge(const std::string& text, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(qs(text), parent);
  QFont f = label->font();
  f.setPixelSize(9);
  f.setWeight(QFont::Medium);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 5px; }")
                           .arg(rgba(color, 1.0), rgba(color, 0.15)));
  label->setObjectName(QStringLiteral("fieldBadge"));
  // Fixed in both directions, so that spare width in a row goes to its stretch and not into the
  // badge's fill.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

enum class Icon { plus, check, list, chevronDown, chevronRight, info };

// Four icons come from the shared glyphs; list and info are drawn here in grid coordinates. The
// info circle, centred at 12 with radius 9, reaches from 3 to 21 on both axes. Each hand-drawn
// case must end with restore(), or the grid's transform and pen would stay on the caller's
// painter.
void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
  switch (icon) {
    case Icon::plus: paintGlyph(p, Glyph::plus, box, color); return;
    case Icon::check: paintGlyph(p, Glyph::check, box, color); return;
    case Icon::chevronDown: paintGlyph(p, Glyph::chevronDown, box, color); return;
    case Icon::chevronRight: paintGlyph(p, Glyph::chevronRight, box, color); return;
    case Icon::list:
      beginGlyphGrid(p, box, color);
      for (double y : {7.0, 12.0, 17.0}) {
        p.drawPoint(QPointF(5, y));
        p.drawLine(QPointF(9, y), QPointF(19, y));
      }
      p.restore();
      return;
    case Icon::info:
      beginGlyphGrid(p, box, color);
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.drawPoint(QPointF(12, 7.5));
      p.restore();
      return;
  }
}

class AddColumnDialogIconBox : public QWidget {
 public:
  AddColumnDialogIconBox(Icon icon, int size, QColor color, QWidget* parent) : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(size, size);
    // Lets the pointer through to the row or info icon beneath, so a tap on the picture counts as
    // a tap on the row and hovering it does not leave the parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p, _icon, QRectF(rect()), _color);
  }

 private:
  Icon _icon;
  QColor _color;
};

// A tooltip-like bubble: the text on one line up to 240 px, wrapped beyond.
class InfoTip : public QWidget {
 public:
  InfoTip(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("vpFieldInfoTip"));
    setProperty("tipText", _text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    const QFontMetrics fm(f);
    // One spare pixel keeps a text that fits from wrapping at its own exact width. A text 100 px
    // wide gives 101, and with 9 px of padding on both sides a bubble of 119 px; the widest bubble
    // is 240 + 18 = 258 px.
    const int textWidth = std::min(240, fm.horizontalAdvance(_text) + 1);
    // Measured with the same wrap flag and width that paintEvent() draws with; if the two
    // differed, the last line could be cut off. The 1000 is only room to measure in, the height
    // kept is that of the text.
    const QRect box = fm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, _text);
    setFixedSize(textWidth + 2 * kPadX, box.height() + 2 * kPadY);
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(colors::text);
    p.drawText(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _text);
  }

 private:
  static constexpr int kPadX = 9, kPadY = 7;
  QString _text;
};

// The help text of a field, shown above the icon once the pointer has rested on it.
class AddColumnDialogInfoIcon : public QWidget {
 public:
  AddColumnDialogInfoIcon(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setObjectName(QStringLiteral("fieldInfo"));
    setFixedSize(14, 14);
    auto* icon = new AddColumnDialogIconBox(Icon::info, 14, colors::secondaryText, this);
    icon->move(0, 0);
    _timer.setSingleShot(true);
    _timer.setInterval(kInfoDelayMs);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { showTip(); });
  }
  // The tip is a child of the overlay layer, not of this icon, so it would stay on screen when a
  // list rebuild deletes the icon. If the layer went first, the QPointer is already null and the
  // delete does nothing.
  ~AddColumnDialogInfoIcon() override { delete _tip; }
  const QString& text() const { return _text; }
  QWidget* tip() const { return _tip; }

 protected:
  void enterEvent(QEnterEvent*) override { _timer.start(); }
  // Stopping the timer matters as much as removing the tip: a pointer that only passes over would
  // otherwise get its tip after it has left. The QPointer clears itself on the delete, so the next
  // showTip() starts fresh.
  void leaveEvent(QEvent*) override {
    _timer.stop();
    delete _tip;
  }
  void hideEvent(QHideEvent*) override {
    _timer.stop();
    // Later: a hide of the whole dialog walks the layer's children, the tip among them.
    if (!_tip) return;
    _tip->hide();
    _tip->deleteLater();
    // Cleared at once rather than when the deferred delete runs, because showTip() refuses to open
    // while _tip is set.
    _tip = nullptr;
  }

 private:
  // Climbs from the icon to the ancestor that is a direct child of the window, makes the tip a
  // child of that layer and places it in the layer's coordinates. As a child of the list it would
  // be clipped by the scroll area.
  void showTip() {
    // Inside the dialog's own overlay layer, which stays above everything else the window holds.
    QWidget* w = this;
    while (w->parentWidget() && w->parentWidget() != window()) w = w->parentWidget();
    if (_tip) return;
    auto* tip = new InfoTip(_text, w);
    const QPoint top = mapTo(w, QPoint(width() / 2, 0));
    // Centred over the icon but kept 4 px inside the layer. With a layer 800 px wide, a tip of 200
    // and the icon's centre at 750, the wanted 650 is cut to 596. The inner max keeps the upper
    // bound from falling under the lower one when the tip is wider than the layer, which
    // std::clamp does not allow.
    const int x = std::clamp(top.x() - tip->width() / 2, 4, std::max(4, w->width() - tip->width() - 4));
    // The tip ends 6 px above the icon; near the top edge it stops at 4 px and may then cover the
    // icon, which is harmless to the hover since it ignores the pointer.
    const int y = std::max(4, top.y() - tip->height() - 6);
    tip->move(x, y);
    tip->raise();
    tip->show();
    _tip = tip;
  }
  QString _text;
  QTimer _timer;
  QPointer<InfoTip> _tip;
};

// Every field row and saved field row: the hand cursor, a green tint under the pointer and
// the tap while enabled; none of them while disabled.
class FieldTileHover : public KitControl {
 public:
  FieldTileHover(bool enabled, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _enabled(enabled), _onTap(std::move(onTap)) {
    // Must run here and not in the base constructor: acceptsPointer() reads _enabled, which is set
    // only after KitControl has been built, and a virtual call made from there would not reach
    // this class.
    refreshInteractivity();
  }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    if (!_enabled || !hovered()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.10));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  bool _enabled;
  std::function<void()> _onTap;
};

// Carries the category headers: a tap runs the callback, and nothing is painted here beyond what
// the base class and the child widgets draw.
class TapRow : public KitControl {
 public:
  TapRow(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {}

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// "Custom Field" / "Browse Fields": an icon and a label, grey, brighter under the pointer.
class ModeToggle : public KitControl {
 public:
  ModeToggle(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("addColumnModeToggle"));
    setFixedHeight(30);
    set(Icon::plus, QStringLiteral("Custom Field"));
  }
  // Must be called for every change of label, since it also recomputes the fixed width. The parts
  // are 8 px margin, 16 px icon, 6 px gap, the text and 10 px at the end. The first three add up
  // to the 30 at which paintEvent() starts the text, so the two places have to change together.
  void set(Icon icon, const QString& label) {
    _icon = icon;
    _label = label;
    setFixedWidth(8 + 16 + 6 + QFontMetrics(labelFont()).horizontalAdvance(_label) + 10);
    update();
  }
  const QString& label() const { return _label; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = hovered() ? colors::text : colors::secondaryText;
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::secondaryText, 0.08));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    paintIcon(p, _icon, QRectF(8, (height() - 16) / 2.0, 16, 16), color);
    p.setFont(labelFont());
    p.setPen(color);
    p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
  }

 private:
  // Used for measuring and for painting alike, so the width set in set() fits the text drawn
  // later.
  QFont labelFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
  }
  std::function<void()> _onTap;
  Icon _icon = Icon::plus;
  QString _label;
};

// One segment of the filter bar.
class FilterSegment : public KitControl {
 public:
  FilterSegment(const QString& label, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
    setFixedHeight(28);
  }
  void setSelected(bool selected) {
    _selected = selected;
    update();
  }
  bool selected() const { return _selected; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.15));
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    // Selection wins over hover: a selected segment stays in the accent colour under the pointer,
    // and only the others brighten.
    p.setPen(_selected ? colors::accent : (hovered() ? colors::text : colors::secondaryText));
    p.drawText(QRectF(rect()), Qt::AlignCenter, _label);
  }

 private:
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
};

class FilterBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so that the 1 px pen falls on whole pixels; on the bare rectangle half
    // of the line would lie outside the widget and be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  }
};

// Returns the edit it was given, so creation and styling fit in one expression. Ownership stays
// with the edit's parent.
QLineEdit* styledLine(QLineEdit* edit) {
  QFont f = edit->font();
  f.setPixelSize(13);
  edit->setFont(f);
  edit->setFixedHeight(34);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  return edit;
}

// `bodyName` has to equal the object name of the widget later put into the scroll area, because
// the style sheet selects the body by that id. With another name the body would not get the
// transparent background.
QScrollArea* transparentScroll(QWidget* parent, const QString& bodyName) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#%1"
                                       " { background: transparent; }")
                            .arg(bodyName));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// The types that take a list of options. It decides both whether the form shows the options field
// and whether its text is sent along, so text left over from an earlier choice is not added to,
// say, a number column.
bool isChoiceType(const std::string& type) { return type == "dropdown" || type == "multiselect"; }

}  // namespace

// ---------------------------------------------------------------- the dialog

struct AddColumnDialog::AddRequest {
  // The kind says which member below is filled and which write runs. A registry field may turn out
  // to be a restored column and may be backfilled; the other two take the same write and differ
  // only at the end, where a saved field is announced and a form column is not.
  enum class Kind { registry, saved, form };
  Kind kind = Kind::registry;
  db::FieldRegistryData field;  // registry
  CustomColumnSpec spec;        // saved and form
};

// The order here is the order in the Data Type dropdown. The list is a function-local static, so
// the returned reference stays valid for the rest of the program.
const std::vector<std::string>& AddColumnDialog::formDataTypes() {
  static const std::vector<std::string> types = {"text",     "number",       "date",        "time",    "dropdown",
                                                 "boolean",  "autocomplete", "multiselect", "longtext"};
  return types;
}

// The order of the steps matters. The builders create the search field, the list area and the form
// fields, which _rebuildList() and _refreshForm() then use, and the saved fields are read before
// _loadFields() builds the list for the first time.
AddColumnDialog::AddColumnDialog(state::ProviderContainer& container, std::optional<int64_t> insertAtSortOrder,
                                 DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _insertAtSortOrder(insertAtSortOrder), _close(std::move(close)) {
  setObjectName(QStringLiteral("addColumnDialog"));

  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->addWidget(dialog_parts::title(QStringLiteral("Add Column"), titleRow));
  titleLayout->addStretch();
  _modeToggle = new ModeToggle([this] { _toggleCustomForm(); }, titleRow);
  titleLayout->addWidget(_modeToggle);

  _pages = new QStackedWidget;
  _pages->setFixedSize(kContentWidth, kContentHeight);
  _pages->addWidget(_buildFieldBrowser());
  _pages->addWidget(_buildCustomForm());

  // The two stacks run in step: index 0 is the browser with Close, index 1 the form with Cancel
  // and Add. A page added to one needs its counterpart in the other, as _toggleCustomForm() sets
  // the same index on both.
  _actions = new QStackedWidget;
  _closeButton = new SecondaryButton(QStringLiteral("Close"), [this] { _close(std::nullopt); });
  _actions->addWidget(new DialogActionsRow({_closeButton}));
  _cancelButton = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _addButton = new PrimaryButton(QStringLiteral("Add"), [this] { _addCustomColumn(); });
  _actions->addWidget(new DialogActionsRow({_cancelButton, _addButton}));
  // Fixed to the taller of the two button kinds, so the dialog keeps its height when the rows are
  // switched.
  _actions->setFixedHeight(std::max(_addButton->sizeHint().height(), _closeButton->sizeHint().height()));

  dialog_parts::frame(this, titleRow, _pages, _actions, kContentWidth);

  _customColumns =
      state::StreamNotifier<state::UserCustomColumnList>::liveValue(_container.read(state::userCustomColumnsProvider));
  // The value read above serves the first build; from then on this listener keeps the member
  // current. Deleting a saved field relies on it, as _deleteCustomColumn() does not touch the list
  // itself.
  _subs.push_back(_container.listen(state::userCustomColumnsProvider, [this](const auto& value) {
    _customColumns = state::StreamNotifier<state::UserCustomColumnList>::liveValue(value);
    _rebuildList();
  }));
  connect(_searchField, &QLineEdit::textChanged, this, [this] { _rebuildList(); });
  _loadFields();
  _refreshForm();
  // Focus given to the dialog lands in the search field, so typing filters at once.
  setFocusProxy(_searchField);
}

AddColumnDialog::~AddColumnDialog() = default;

// Builds only the fixed frame of the page. The scroll area stays empty until _rebuildList() puts a
// list into it, so the search text and the filter bar survive each rebuild.
QWidget* AddColumnDialog::_buildFieldBrowser() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _searchField = styledLine(new QLineEdit(page));
  _searchField->setObjectName(QStringLiteral("fieldSearch"));
  _searchField->setPlaceholderText(QStringLiteral("Search fields..."));
  _searchField->addAction(glyphIcon(Glyph::search, colors::secondaryText, 16), QLineEdit::LeadingPosition);
  column->addWidget(_searchField);
  column->addWidget(dialog_parts::gap(10, page));

  auto* bar = new FilterBar(page);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(2, 2, 2, 2);
  barLayout->setSpacing(0);
  const std::pair<FieldFilter, QString> segments[] = {{FieldFilter::all, QStringLiteral("All")},
                                                      {FieldFilter::required, QStringLiteral("Required")},
                                                      {FieldFilter::recommended, QStringLiteral("Recommended")}};
  for (const auto& [filter, label] : segments) {
    const FieldFilter f = filter;
    auto* seg = new FilterSegment(label, [this, f] { _setFilter(f); }, bar);
    // _setFilter() and filterSegment() recognise a segment by this name, so all three must form it
    // in the same way from fieldFilterKey().
    seg->setObjectName(QStringLiteral("field-filter-") + qs(fieldFilterKey(f)));
    seg->setSelected(f == _filter);
    barLayout->addWidget(seg, 1);
    _segments << seg;
  }
  column->addWidget(bar);
  column->addWidget(dialog_parts::gap(10, page));

  _listScroll = transparentScroll(page, QStringLiteral("fieldList"));
  column->addWidget(_listScroll, 1);
  return page;
}

// The scroll area is created without a parent and handed to the page stack by the constructor.
// What the fields show is not set here: _refreshForm() fills the dropdowns and hides the sections
// that do not apply.
QWidget* AddColumnDialog::_buildCustomForm() {
  auto* scroll = transparentScroll(nullptr, QStringLiteral("customForm"));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("customForm"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(0);

  auto* intro = textLabel(QStringLiteral("Create a custom column with your own settings."), 13,
                          colors::secondaryText, body);
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(dialog_parts::gap(16, body));
  // labeledField() hands the line edit back through _nameField, so nothing may use that pointer
  // before this call.
  column->addWidget(dialog_parts::labeledField(QStringLiteral("Display Name"), QString(), &_nameField, body));
  _nameField->setObjectName(QStringLiteral("customName"));
  column->addWidget(dialog_parts::gap(16, body));

  column->addWidget(textLabel(QStringLiteral("Data Type"), 12, colors::secondaryText, body));
  column->addWidget(dialog_parts::gap(6, body));
  _dataTypeField = new FormDropdownField(body);
  _dataTypeField->setObjectName(QStringLiteral("customDataType"));
  _dataTypeField->setOnChanged([this](const QVariant& value) {
    _selectedDataType = ss(value.toString());
    _refreshForm();
  });
  column->addWidget(_dataTypeField);

  _optionsSection = new QWidget(body);
  auto* optionsColumn = new QVBoxLayout(_optionsSection);
  // The 16 px gap above the options belongs to the section itself, so hiding the section takes the
  // gap away too. The link section below is built in the same way.
  optionsColumn->setContentsMargins(0, 16, 0, 0);
  optionsColumn->setSpacing(0);
  optionsColumn->addWidget(dialog_parts::labeledField(QStringLiteral("Options (comma-separated)"),
                                                       QStringLiteral("e.g., Option 1, Option 2, Option 3"),
                                                       &_optionsField, _optionsSection));
  _optionsField->setObjectName(QStringLiteral("customOptions"));
  column->addWidget(_optionsSection);

  _linkSection = new QWidget(body);
  auto* linkColumn = new QVBoxLayout(_linkSection);
  linkColumn->setContentsMargins(0, 16, 0, 0);
  linkColumn->setSpacing(0);
  linkColumn->addWidget(textLabel(QStringLiteral("Link to Semantic Type (optional)"), 12, colors::secondaryText,
                                  _linkSection));
  linkColumn->addWidget(dialog_parts::gap(6, _linkSection));
  _linkField = new FormDropdownField(_linkSection);
  _linkField->setObjectName(QStringLiteral("customLink"));
  _linkField->setOnChanged([this](const QVariant& value) { _chooseLink(value); });
  linkColumn->addWidget(_linkField);
  column->addWidget(_linkSection);
  column->addStretch(1);

  // Set last, because a QScrollArea expects the widget to have its layout already when it is
  // handed over.
  scroll->setWidget(body);
  return scroll;
}

// ---------------------------------------------------------------- loading and the list

void AddColumnDialog::_loadFields() {
  std::vector<db::FieldRegistryData> fields;
  std::set<std::string> existing;
  try {
    auto db = _container.read(state::databaseProvider);
    fields = db->fieldRegistryDao().getAllFields();
    const auto& tpl = _container.read(state::currentTemplateProvider);
    state::ColumnList columns;
    // With a current template its columns are read straight from the database, so a column just
    // written by _runAdd() is seen here. Without one the provider's live list stands in.
    if (tpl.value && *tpl.value) columns = db->templateDao().getColumnsForTemplate((*tpl.value)->id);
    else columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
    // Columns without a semantic type, such as unlinked custom ones, cannot mark a registry field
    // as added.
    for (const auto& c : columns)
      if (c.semanticType && !c.semanticType->empty()) existing.insert(*c.semanticType);
  } catch (const std::exception& e) {
    // The browser stays empty; the dialog still closes and the form still works.
    debugLog("AddColumn", std::string("loading the fields failed: ") + e.what());
    fields.clear();
    existing.clear();
  }
  _allFields = std::move(fields);
  _fieldsByCategory = groupFieldsByCategory(_allFields);
  _existingSemanticTypes = std::move(existing);
  // Set anew from the defaults on each load, so categories opened or closed by hand fall back to
  // them.
  _expandedCategories = defaultExpandedCategories(_fieldsByCategory);
  _rebuildList();
  _refreshForm();
}

void AddColumnDialog::_rebuildList() {
  if (!_listScroll) return;
  QScrollBar* bar = _listScroll->verticalScrollBar();
  // Read before the old list is taken out, since the bar's range collapses with it.
  const int scrolled = bar->value();
  // The old list may hold the tile whose tap led here: it goes once that event is over.
  if (QWidget* old = _listScroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("fieldList"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 10, 0);
  column->setSpacing(0);
  // The saved fields show only under the "All" filter, and whatever the search text is, since only
  // the categories below are passed through the search.
  if (_filter == FieldFilter::all && !_customColumns.empty()) column->addWidget(_buildCustomFieldsSection(list));
  for (const auto& entry :
       browserCategories(_fieldsByCategory, _filter, ss(_searchField->text()), _expandedCategories))
    column->addWidget(_buildCategory(entry, list));
  // Takes the height left over when the list is shorter than the view, so the rows stay at the top
  // instead of spreading out.
  column->addStretch(1);
  _listScroll->setWidget(list);
  _list = list;
  // Needed before the position is restored: a scroll bar clamps to its range, which follows the
  // list's size. If the old position was 300 and the new list scrolls only to 120, it ends at 120.
  list->adjustSize();
  bar->setValue(scrolled);
}

QWidget* AddColumnDialog::_buildCustomFieldsSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("myCustomFields"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(section);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(4, 8, 4, 6);
  headerRow->setSpacing(4);
  headerRow->addWidget(textLabel(QStringLiteral("My Custom Fields"), 13, colors::text, header, true));
  auto* count = textLabel(QStringLiteral("(%1)").arg(_customColumns.size()), 12, colors::secondaryText, header);
  count->setFont(tabularFont(count->font()));
  headerRow->addWidget(count);
  headerRow->addStretch(1);
  column->addWidget(header);
  for (const auto& definition : _customColumns) column->addWidget(_buildCustomFieldTile(definition, section));
  column->addWidget(dialog_parts::gap(4, section));
  column->addWidget(dialog_parts::divider(section));
  column->addWidget(dialog_parts::gap(8, section));
  return section;
}

QWidget* AddColumnDialog::_buildCustomFieldTile(const db::UserCustomColumn& definition, QWidget* parent) {
  // Always enabled, unlike a registry tile: a saved field is not compared with the template's
  // columns, so it can be added more than once. Both callbacks capture their own copy of the
  // definition, because _customColumns is replaced whenever the provider reports a change.
  auto* tile = new FieldTileHover(true, [this, definition] { _addFromCustomColumn(definition); }, parent);
  tile->setObjectName(qs("customFieldTile:" + definition.id));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(10, 6, 6, 6);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(textLabel(qs(definition.displayName), 13, colors::text, tile));
  texts->addWidget(textLabel(qs(dataTypeLabel(definition.dataType)), 11, colors::secondaryText, tile));
  row->addLayout(texts, 1);
  auto* remove = new AppIconButton(Glyph::close, [this, definition] { _deleteCustomColumn(definition); }, 22, 14, tile);
  remove->setObjectName(qs("customFieldDelete:" + definition.id));
  remove->setTooltipText(QStringLiteral("Delete"));
  remove->setColor(colors::secondaryText);
  row->addWidget(remove, 0, Qt::AlignVCenter);
  return tile;
}

// The header's tap passes on the open state as it was drawn. Key and state are copied for the
// callback because the category belongs to the loop in _rebuildList() and is gone by the time of a
// tap.
QWidget* AddColumnDialog::_buildCategory(const BrowserCategory& category, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const std::string key = category.key;
  const bool open = category.open;
  auto* header = new TapRow([this, key, open] { _toggleCategory(key, open); }, box);
  header->setObjectName(qs("categoryHeader:" + key));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(2, 9, 4, 9);
  row->setSpacing(6);
  row->addWidget(new AddColumnDialogIconBox(open ? Icon::chevronDown : Icon::chevronRight, 16, colors::secondaryText, header));
  row->addWidget(textLabel(qs(category.title), 13, colors::text, header, true));
  auto* count = textLabel(QStringLiteral("(%1)").arg(category.fields.size()), 12, colors::secondaryText, header);
  count->setFont(tabularFont(count->font()));
  row->addWidget(count);
  if (category.anyRequired) row->addWidget(badge("Required", colors::error, header));
  if (category.anyRecommended) row->addWidget(badge("Recommended", colors::accent, header));
  row->addStretch(1);
  column->addWidget(header);

  // Tiles exist only while their category is open, so fieldTile() gives null for a field in a
  // closed one.
  if (open)
    for (const auto& field : category.fields) column->addWidget(_buildFieldTile(field, box));
  column->addWidget(dialog_parts::divider(box));
  return box;
}

QWidget* AddColumnDialog::_buildFieldTile(const db::FieldRegistryData& field, QWidget* parent) {
  // The single test behind the whole look of the tile: an added field ignores taps, turns grey,
  // shows a check in place of the plus and is dimmed.
  const bool added = _existingSemanticTypes.count(field.semanticType) > 0;
  auto* tile = new FieldTileHover(!added, [this, field] { _addSemanticField(field); }, parent);
  tile->setObjectName(qs("fieldTile:" + field.semanticType));
  auto* row = new QHBoxLayout(tile);
  // The 24 px line the field names up with the category title above, which starts after a 2 px
  // margin, the 16 px chevron and a 6 px gap.
  row->setContentsMargins(24, 6, 10, 6);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  first->addWidget(textLabel(qs(field.defaultDisplayName), 13, added ? colors::secondaryText : colors::text, tile));
  // The help icon and the two badges are each optional. The stretch after them keeps whichever are
  // present next to the name.
  if (auto description = columnDescription(field.semanticType))
    first->addWidget(new AddColumnDialogInfoIcon(qs(*description), tile), 0, Qt::AlignVCenter);
  if (auto status = fieldStatusBadge(field, added))
    first->addWidget(badge(status->text, toneColor(status->tone), tile), 0, Qt::AlignVCenter);
  if (auto note = fieldRequirementBadge(field.semanticType))
    first->addWidget(badge(note->text, toneColor(note->tone), tile), 0, Qt::AlignVCenter);
  first->addStretch(1);
  texts->addLayout(first);
  texts->addWidget(textLabel(qs(dataTypeLabel(field.dataType)), 11, colors::secondaryText, tile));
  row->addLayout(texts, 1);
  row->addWidget(new AddColumnDialogIconBox(added ? Icon::check : Icon::plus, 18, added ? colors::secondaryText : colors::accent, tile),
                 0, Qt::AlignVCenter);
  if (added) {
    // The effect covers the whole tile, children included, so the badges fade with the text. The
    // tile takes ownership of it.
    auto* dim = new QGraphicsOpacityEffect(tile);
    dim->setOpacity(0.45);
    tile->setGraphicsEffect(dim);
  }
  return tile;
}

void AddColumnDialog::_setFilter(FieldFilter filter) {
  _filter = filter;
  for (auto* seg : _segments) {
    // The cast holds because _buildFieldBrowser() is the one place that fills _segments, and it
    // adds nothing but FilterSegment objects.
    auto* s = static_cast<FilterSegment*>(seg);
    s->setSelected(s->objectName() == QStringLiteral("field-filter-") + qs(fieldFilterKey(filter)));
  }
  _rebuildList();
}

// `key` refers to the copy inside the tapped header's callback. It stays valid during the rebuild
// because the old list is deleted later, not on the spot.
void AddColumnDialog::_toggleCategory(const std::string& key, bool shownOpen) {
  _expandedCategories = toggledCategories(std::move(_expandedCategories), key, shownOpen);
  _rebuildList();
}

void AddColumnDialog::_toggleCustomForm() {
  _showCustomForm = !_showCustomForm;
  // The link is dropped on each switch, in both directions, while name, data type and options keep
  // what was entered. The _refreshForm() below then brings the link dropdown back to "None".
  _linkedSemanticType.reset();
  auto* toggle = static_cast<ModeToggle*>(_modeToggle);
  if (_showCustomForm) toggle->set(Icon::list, QStringLiteral("Browse Fields"));
  else toggle->set(Icon::plus, QStringLiteral("Custom Field"));
  _pages->setCurrentIndex(_showCustomForm ? 1 : 0);
  _actions->setCurrentIndex(_showCustomForm ? 1 : 0);
  _refreshForm();
  if (_showCustomForm) _nameField->setFocus();
  else _searchField->setFocus();
}

// Brings the form in line with _selectedDataType, _linkedSemanticType and _allFields, and has to
// be called after a change to any of them. It does not write the name or options text, so calling
// it often loses no input.
void AddColumnDialog::_refreshForm() {
  if (!_dataTypeField) return;
  QList<LabeledDropdownItem> types;
  for (const auto& type : formDataTypes())
    types.append(LabeledDropdownItem(qs(type), qs(dataTypeLabel(type)), type == _selectedDataType));
  _dataTypeField->setItems(types);
  _dataTypeField->setValueText(qs(dataTypeLabel(_selectedDataType)));
  _optionsSection->setVisible(isChoiceType(_selectedDataType));

  QList<LabeledDropdownItem> links;
  // "None" carries an invalid QVariant, which _chooseLink() takes as the request to clear the
  // link.
  links.append(LabeledDropdownItem(QVariant(), QStringLiteral("None"), !_linkedSemanticType));
  QString shown = QStringLiteral("None");
  for (const auto& field : _allFields) {
    // An empty optional compares unequal to every string, so without a link no field is marked and
    // "None" stays as the shown text.
    const bool linked = _linkedSemanticType == field.semanticType;
    links.append(LabeledDropdownItem(qs(field.semanticType), qs(field.defaultDisplayName), linked));
    if (linked) shown = qs(field.defaultDisplayName);
  }
  _linkField->setItems(links);
  _linkField->setValueText(shown);
  _linkSection->setVisible(!_allFields.empty());
}

// Linking copies the field's settings into the form as a starting point. Choosing "None" removes
// only the link and leaves the copied name, type and options in place. A type that is not among
// the loaded fields changes nothing.
void AddColumnDialog::_chooseLink(const QVariant& value) {
  if (!value.isValid() || value.toString().isEmpty()) {
    _linkedSemanticType.reset();
    _refreshForm();
    return;
  }
  const std::string type = ss(value.toString());
  auto it = std::find_if(_allFields.begin(), _allFields.end(), [&](const auto& f) { return f.semanticType == type; });
  if (it == _allFields.end()) return;
  _linkedSemanticType = type;
  // Fills the name only when it is blank or just spaces, so a name already typed survives. The
  // data type, in contrast, is always taken from the field.
  if (isBlankUtf8(ss(_nameField->text()))) _nameField->setText(qs(it->defaultDisplayName));
  _selectedDataType = it->dataType;
  // Options "Long" and "Short" are written as "Long, Short", the comma-separated form that
  // _addCustomColumn() splits again. When the field has no readable list, the text already there
  // stays.
  if (auto options = decodeTextList(it->defaultDropdownOptions)) {
    QStringList texts;
    for (const auto& o : *options) texts << qs(o);
    _optionsField->setText(texts.join(QStringLiteral(", ")));
  }
  _refreshForm();
}

// ---------------------------------------------------------------- adding

void AddColumnDialog::_addSemanticField(const db::FieldRegistryData& field) {
  AddRequest request;
  request.kind = AddRequest::Kind::registry;
  request.field = field;
  _runAdd(std::move(request));
}

void AddColumnDialog::_addFromCustomColumn(const db::UserCustomColumn& definition) {
  AddRequest request;
  request.kind = AddRequest::Kind::saved;
  request.spec = customColumnSpecFrom(definition);
  _runAdd(std::move(request));
}

void AddColumnDialog::_addCustomColumn() {
  const std::string name = trimUtf8(ss(_nameField->text()));
  // A name of nothing but spaces is empty after trimming, and Add then does nothing.
  if (name.empty()) return;
  AddRequest request;
  request.kind = AddRequest::Kind::form;
  request.spec.displayName = name;
  request.spec.dataType = _selectedDataType;
  // May be empty, in which case the column is created without a semantic type.
  request.spec.semanticType = _linkedSemanticType;
  if (isChoiceType(_selectedDataType)) request.spec.dropdownOptions = splitOptionsText(ss(_optionsField->text()));
  _runAdd(std::move(request));
}

void AddColumnDialog::_deleteCustomColumn(const db::UserCustomColumn& definition) {
  QPointer<QWidget> window(this->window());
  try {
    // A success reaches the list through the provider listener. `definition` belongs to the
    // callback of the tapped button and is still needed for the message below; it lives on because
    // _rebuildList() defers the deletion of the old tiles.
    state::deleteUserCustomColumn(_container, definition.id);
  } catch (const std::exception& e) {
    if (window) showSnackBar(window, QStringLiteral("Failed to remove custom field: ") + qs(e.what()), SnackKind::failure);
    return;
  }
  if (window)
    showSnackBar(window, QStringLiteral("Removed ") + addColumnDialogQuoted(definition.displayName) +
                             QStringLiteral(" from My Custom Fields"),
                 kSnackMs, colors::elevated);
}

// Returns true once the write has been started, not when it is done; false means another add is
// running, the template may not be written, there is no template or the preparation failed.
// Providers are read here on the UI thread, and the worker gets plain copies.
bool AddColumnDialog::_runAdd(AddRequest request) {
  if (_adding) return false;
  // The messages go to the window because the dialog closes after most adds. The QPointer covers
  // the case that the window goes away while the worker is busy.
  QPointer<QWidget> window(this->window());
  std::string templateId;
  std::shared_ptr<db::AppDatabase> db;
  BackfillScope scope;
  try {
    const auto writable = state::ensureMutableTemplate(_container, [window](const std::string& text) {
      if (window) showSnackBar(window, qs(text), kSnackMs, colors::elevated);
    });
    if (!writable.mayWrite) return false;
    // Read only after ensureMutableTemplate(), so that the id is that of the template current once
    // that call has run.
    const auto& tpl = _container.read(state::currentTemplateProvider);
    if (!tpl.value || !*tpl.value) return false;
    templateId = (*tpl.value)->id;
    db = _container.read(state::databaseProvider);
    const auto& sheet = _container.read(state::currentSheetProvider);
    // Without a current sheet the scope keeps its default sheetId, and the add still goes ahead.
    if (sheet.value && *sheet.value) scope.sheetId = (*sheet.value)->id;
    scope.excludedFeeTypes = _container.read(state::excludedCommissionSemsProvider);
    scope.activeRisk = _container.read(state::propRiskPerTradeProvider);
  } catch (const std::exception& e) {
    showSnackBar(this, QStringLiteral("Failed to add column: ") + qs(e.what()), SnackKind::failure);
    return false;
  }
  // Set after the last early return, because only the finished handler clears it. A return added
  // below this point without clearing it would block all further adds.
  _adding = true;

  struct Outcome {
    AddedColumn added;
    QString error;
    bool ok = false;
  };
  const std::optional<int64_t> insertAt = _insertAtSortOrder;
  // Has no parent, so closing the dialog does not destroy it while the worker runs; it deletes
  // itself in the finished handler.
  auto* watcher = new QFutureWatcher<Outcome>;
  QPointer<AddColumnDialog> self(this);
  state::ProviderContainer* container = &_container;
  // The watcher is also the context object, which keeps the connection alive after the dialog is
  // gone. The handler captures the container by pointer for the same reason, and the container
  // must therefore outlive a running add. Connected before setFuture(), so that a quick result is
  // not missed.
  connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self, container, window, request] {
    const Outcome outcome = watcher->result();
    watcher->deleteLater();
    // The column is written whether or not the dialog is still there; so is its undo entry.
    if (outcome.ok && !outcome.added.restored)
      container->notifier(state::undoRedoProvider).recordColumnAdd(outcome.added.id);
    // Everything above runs with or without the dialog; everything below touches its members and
    // may not move up.
    if (!self) return;
    self->_adding = false;
    if (!outcome.ok) {
      debugLog("AddColumn", "add failed: " + ss(outcome.error));
      showSnackBar(self, QStringLiteral("Failed to add column: ") + outcome.error, SnackKind::failure);
      return;
    }
    switch (request.kind) {
      case AddRequest::Kind::registry: {
        // Reloads the columns so that the field just added is drawn as added, which matters when
        // the dialog stays open.
        self->_loadFields();
        const QString text = QStringLiteral(" ") + addColumnDialogQuoted(request.field.defaultDisplayName) +
                             QStringLiteral(" column") + qs(backfillSuffix(outcome.added.backfilled));
        // A restored column gets its message, but the dialog stays open and no undo entry was
        // recorded above. A new one, for example with the message starting Added "Fees" column,
        // closes the dialog.
        if (outcome.added.restored) {
          if (window) showSnackBar(window, QStringLiteral("Restored") + text, kSnackMs, colors::surface);
          return;
        }
        if (window) showSnackBar(window, QStringLiteral("Added") + text, kSnackMs, colors::surface);
        self->_close(std::nullopt);
        return;
      }
      case AddRequest::Kind::saved:
        if (window)
          showSnackBar(window, QStringLiteral("Added ") + addColumnDialogQuoted(request.spec.displayName) + QStringLiteral(" column"),
                       kSnackMs, colors::surface);
        self->_close(std::nullopt);
        return;
      case AddRequest::Kind::form: self->_close(std::nullopt); return;
    }
  });
  // Captures no `this`, as the dialog may be deleted meanwhile. The shared pointer keeps the
  // database object alive until the write has ended.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, templateId, request, insertAt, scope]() -> Outcome {
    try {
      if (request.kind == AddRequest::Kind::registry)
        return {addRegistryFieldColumn(*db, templateId, request.field, insertAt, scope), {}, true};
      // A custom column is neither restored nor backfilled, so these are fixed at false and 0, and
      // a successful add always gets its undo entry.
      return {AddedColumn{addCustomColumn(*db, templateId, request.spec, insertAt), false, 0}, {}, true};
    } catch (const std::exception& e) {
      // Turned into a value here because an exception leaving the task would be thrown again by
      // watcher->result() on the UI thread, where the handler does not catch it.
      return {{}, qs(e.what()), false};
    }
  }));
  return true;
}

// ---------------------------------------------------------------- lookups for callers

KitControl* AddColumnDialog::filterSegment(FieldFilter filter) const {
  // Searches the whole dialog, since the filter bar lies outside the list. The row lookups below
  // search only the current _list, so they give null for rows not built now, and their pointers
  // should not be kept across a rebuild.
  return findChild<KitControl*>(QStringLiteral("field-filter-") + qs(fieldFilterKey(filter)));
}

KitControl* AddColumnDialog::categoryHeader(const std::string& key) const {
  return _list ? _list->findChild<KitControl*>(qs("categoryHeader:" + key)) : nullptr;
}

KitControl* AddColumnDialog::fieldTile(const std::string& semanticType) const {
  return _list ? _list->findChild<KitControl*>(qs("fieldTile:" + semanticType)) : nullptr;
}

KitControl* AddColumnDialog::customFieldTile(const std::string& definitionId) const {
  return _list ? _list->findChild<KitControl*>(qs("customFieldTile:" + definitionId)) : nullptr;
}

KitControl* AddColumnDialog::customFieldDelete(const std::string& definitionId) const {
  return _list ? _list->findChild<KitControl*>(qs("customFieldDelete:" + definitionId)) : nullptr;
}

QStringList AddColumnDialog::shownCategories() const {
  QStringList keys;
  if (!_list) return keys;
  for (auto* header : _list->findChildren<KitControl*>()) {
    const QString name = header->objectName();
    // 15 is the length of "categoryHeader:", so "categoryHeader:fees" yields "fees". The number
    // must change with the prefix.
    if (name.startsWith(QStringLiteral("categoryHeader:"))) keys << name.mid(15);
  }
  return keys;
}

// The container is captured by reference and has to outlive the dialog. `onClosed` may be empty;
// it runs whatever the result, which is ignored because the dialog closes with an empty one even
// after an add.
QWidget* openAddColumnDialog(QWidget* context, state::ProviderContainer& container,
                             std::optional<int64_t> insertAtSortOrder, std::function<void()> onClosed) {
  return showBlurredDialog(
      context,
      [&container, insertAtSortOrder](const DialogClose& close) -> QWidget* {
        return new AddColumnDialog(container, insertAtSortOrder, close);
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
