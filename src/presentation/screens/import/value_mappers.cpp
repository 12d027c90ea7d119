/*
 * Draws the controls that translate values found in an import into yes/no or into one of a list of
 * options. A trigger shows the current choice and opens a popup of hoverable entries; a tapped
 * entry closes the popup and reports to the mapper that built the trigger. The mapper has
 * mapping_rules work out a new map and passes it to the owner's callback, without assigning it to
 * its own _map. The owner is therefore expected to take the new map and build the mapper anew.
 * Suggested prefills take the same callback, one event loop turn after construction.
 */
#include "presentation/screens/import/value_mappers.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/import/mapping_row_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

constexpr int kTriggerWidth = 130;
const QString kValueMappersKeepAsIs = QStringLiteral("\u2014 Keep as-is \u2014");

std::string valueMappersSs(const QString& s) { return s.toStdString(); }

// Entries of a popup list in a scroll area no taller than `maxHeight`.
QScrollArea* entryList(QWidget* panel, QWidget* entries) {
  auto* scroll = new QScrollArea(panel);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the entries stretch to the viewport's width, so each row's hover area spans the popup.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  entries->setAutoFillBackground(false);
  scroll->setWidget(entries);
  return scroll;
}

}  // namespace

HoverItem::HoverItem(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _content(content), _onTap(std::move(onTap)) {
  _content->setParent(this);
  // The content covers most of the item, so it must let mouse events through; otherwise it would
  // take the hover and clicks meant for the item.
  _content->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  refreshInteractivity();
}

QSize HoverItem::sizeHint() const {
  const QSize inner = _content->sizeHint();
  // Adds the 8 pixels on each side that resizeEvent leaves free, and keeps a row at least 28 high:
  // content 17 high gives 28, content 24 high gives 32.
  return {inner.width() + 16, std::max(28, inner.height() + 8)};
}

void HoverItem::tapped() {
  if (_onTap) _onTap();
}

void HoverItem::resizeEvent(QResizeEvent*) { _content->setGeometry(rect().adjusted(8, 0, -8, 0)); }

void HoverItem::paintEvent(QPaintEvent*) {
  if (!hovered()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(mapping_rules::tones::green, 0.1));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
}

// An empty current choice makes the trigger show the placeholder in italics. With omitKeepAsIs
// set, the popup has no entry that reports an empty choice.
ValueMapTrigger::ValueMapTrigger(std::optional<QString> current, QStringList options,
                                 std::function<void(std::optional<QString>)> onChosen, bool omitKeepAsIs,
                                 QString placeholder, QWidget* parent)
    : KitControl(parent),
      _current(std::move(current)),
      _options(std::move(options)),
      _onChosen(std::move(onChosen)),
      _omitKeepAsIs(omitKeepAsIs),
      _placeholder(std::move(placeholder)) {
  setFixedSize(kTriggerWidth, 26);
}

// The same tap opens and closes: a second one on an open popup just closes it.
void ValueMapTrigger::tapped() {
  if (_popup.isOpen()) {
    _popup.close();
    return;
  }
  showOverlay();
}

void ValueMapTrigger::showOverlay() {
  const QWidget* screen = window();
  // Stays empty while the trigger has no usable position on screen; computeDirection then gets the
  // previous direction along with the missing position.
  std::optional<double> top;
  if (isLaidOutAndVisible(this)) top = mapTo(screen, QPoint(0, 0)).y();
  _upward = mapping_rules::computeDirection(top, screen->height(), _upward);

  // The popup's callbacks may run after the owner has deleted this trigger, so they go through a
  // guarded pointer instead of this.
  QPointer<ValueMapTrigger> self(this);
  QWidget* panel = _popup.open(this, [self] { if (self) self->_popup.close(); });
  auto* entries = new QWidget;
  auto* column = new QVBoxLayout(entries);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!_omitKeepAsIs) {
    auto* text = new ElidedText(kValueMappersKeepAsIs, colors::secondaryText);
    text->setItalic(true);
    column->addWidget(new HoverItem(text, [self] { if (self) self->choose(std::nullopt); }));
  }
  for (const QString& option : _options) {
    auto* text = new ElidedText(option, colors::text);
    // Marks the current choice in the list by weight alone; a current value that is not among the
    // options marks nothing.
    if (_current && *_current == option) text->setWeight(600);
    column->addWidget(new HoverItem(text, [self, option] { if (self) self->choose(option); }));
  }
  column->addStretch();
  panel->layout()->addWidget(entryList(panel, entries));
  // Measured once, after the rows are in. Five rows of 28 give 148, while twelve give 344, which
  // is held to 240 below and scrolls.
  const int wanted = entries->sizeHint().height() + 8;
  const bool upward = _upward;
  _popup.follow(this, [wanted, upward](const QRect& trigger, const QSize&) {
    const int height = std::min(240, wanted);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 puts the popup flush below.
    // For a trigger at 300 and 26 high, bottom() is 325 and a popup 148 high starts at 326, or at
    // 152 when it opens upwards.
    const int y = upward ? trigger.top() - height : trigger.bottom() + 1;
    return QRect(trigger.left(), y, 160, height);
  });
  // Repaints the trigger because its border takes the highlighted colour while the popup is open.
  update();
}

void ValueMapTrigger::choose(std::optional<QString> choice) {
  _popup.close();
  // The owner may rebuild and delete this trigger; nothing of it is used after the report.
  auto onChosen = _onChosen;
  // Calls the local copy, since deleting the trigger inside the callback would also destroy
  // _onChosen while it was still running.
  if (onChosen) onChosen(std::move(choice));
}

void ValueMapTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(hovered() || _popup.isOpen() ? colors::hoveredBorder : colors::divider, 1));
  p.setBrush(colors::tallField);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QFont f = font();
  f.setPixelSize(12);
  f.setItalic(!_current);
  p.setFont(f);
  p.setPen(_current ? colors::text : colors::secondaryText);
  // Keeps the text clear of the glyph: at a width of 130 the text covers 8 to 106 and the glyph
  // 109 to 125.
  const QRect textBox = rect().adjusted(8, 0, -24, 0);
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetrics(f).elidedText(oneLineText(_current ? *_current : _placeholder), Qt::ElideRight,
                                        textBox.width()));
  paintMappingGlyph(p, MappingGlyph::unfoldMore, QRectF(width() - 21, (height() - 16) / 2.0, 16, 16),
                    colors::secondaryText);
}

namespace {

constexpr int kLineHeight = 30;
const QString kYes = QStringLiteral("Yes = ");
const QString kNo = QStringLiteral("No = ");

QFont valueMappersLabelFont(const QWidget* w) { return mappingFont(w->font(), 12); }

}  // namespace

BooleanValueMapper::BooleanValueMapper(std::vector<std::string> values, std::map<std::string, bool> map,
                                       std::function<void(std::map<std::string, bool>)> onChanged, int indent,
                                       QWidget* parent)
    : QWidget(parent), _indent(indent), _map(std::move(map)), _onChanged(std::move(onChanged)) {
  QStringList options;
  for (const auto& v : values) options << qs(v);
  // Looks up which value now stands for the given side; with none, the trigger shows "Select…".
  auto side = [&](bool s) -> std::optional<QString> {
    auto key = mapping_rules::booleanSideChoice(_map, s);
    return key ? std::optional<QString>(qs(*key)) : std::nullopt;
  };
  QPointer<BooleanValueMapper> self(this);
  // Both triggers leave out the keep-as-is entry, so a side can be moved to another value but not
  // emptied from the popup.
  _yes = new ValueMapTrigger(side(true), options,
                             [self](std::optional<QString> v) { if (self && v) self->pick(*v, true); }, true,
                             QStringLiteral("Select\u2026"), this);
  _no = new ValueMapTrigger(side(false), options,
                            [self](std::optional<QString> v) { if (self && v) self->pick(*v, false); }, true,
                            QStringLiteral("Select\u2026"), this);
  const QFontMetrics m(valueMappersLabelFont(this));
  const int top = (kLineHeight - _yes->height()) / 2;
  int x = indent + m.horizontalAdvance(kYes) + 4;
  _yes->move(x, top);
  // Steps over the first trigger, a gap of 16 and the second label. With indent 0 and labels 32
  // and 28 wide, the triggers sit at 36 and 214.
  x += kTriggerWidth + 16 + m.horizontalAdvance(kNo) + 4;
  _no->move(x, top);
  setFixedHeight(kLineHeight);
  setMinimumWidth(x + kTriggerWidth);

  if (auto prefill = mapping_rules::booleanPrefill(values, _map)) {
    // Waits until the constructor is done, so the owner is not called back while still building
    // this widget. With this as the timer's context, the call is dropped if the mapper is deleted
    // first.
    QTimer::singleShot(0, this, [this, result = *prefill] { if (_onChanged) _onChanged(result); });
  }
}

void BooleanValueMapper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = valueMappersLabelFont(this);
  const QFontMetrics m(f);
  paintOneLine(p, QRect(_indent, 0, m.horizontalAdvance(kYes) + 2, kLineHeight), kYes, f, colors::secondaryText);
  // Finds the end of the gap laid out in the constructor: right() is one less than the edge, so 17
  // stands for 16 pixels. A trigger at 36 has right() 165 and puts the label at 182.
  const int noX = _yes->geometry().right() + 17;
  paintOneLine(p, QRect(noX, 0, m.horizontalAdvance(kNo) + 2, kLineHeight), kNo, f, colors::secondaryText);
}

void BooleanValueMapper::pick(const QString& value, bool side) {
  auto next = mapping_rules::chooseBooleanValue(_map, valueMappersSs(value), side);
  // The owner may delete this mapper during the call, so the callable is copied to outlive it.
  auto onChanged = _onChanged;
  if (onChanged) onChanged(std::move(next));
}

DropdownValueMapper::DropdownValueMapper(std::vector<std::string> values, std::vector<std::string> options,
                                         std::map<std::string, std::string> map,
                                         std::function<void(std::map<std::string, std::string>)> onChanged,
                                         std::optional<std::string> semanticType, int indent, QWidget* parent)
    : QWidget(parent), _indent(indent), _map(std::move(map)), _onChanged(std::move(onChanged)) {
  // With 21 or more values no rows are built and the widget hides; _values stays empty, so
  // paintEvent has nothing to draw.
  if (values.size() <= 20) {
    QStringList choices;
    for (const auto& o : options) choices << qs(o);
    QPointer<DropdownValueMapper> self(this);
    int y = 0;
    for (const auto& value : values) {
      _values << qs(value);
      const auto found = _map.find(value);
      std::optional<QString> current;
      // A value missing from the map keeps an empty choice, which the trigger shows as the
      // keep-as-is text.
      if (found != _map.end()) current = qs(found->second);
      auto* trigger = new ValueMapTrigger(
          current, choices,
          [self, value](std::optional<QString> option) {
            if (!self) return;
            // Choosing keep-as-is arrives as an empty option and is passed on as such, leaving it
            // to the rule to work out the resulting map.
            auto next = mapping_rules::chooseDropdownValue(
                self->_map, value, option ? std::optional<std::string>(valueMappersSs(*option)) : std::nullopt);
            auto onChanged = self->_onChanged;
            if (onChanged) onChanged(std::move(next));
          },
          false, kValueMappersKeepAsIs, this);
      // Leaves 100 for the value's label and 26 for the arrow, and centres the 26 high trigger in
      // its 30 high row. The third row's trigger therefore starts at y = 62.
      trigger->move(indent + 100 + 26, y + (kLineHeight - trigger->height()) / 2);
      _triggers << trigger;
      y += kLineHeight;
    }
    setFixedHeight(y);
    setMinimumWidth(indent + 126 + kTriggerWidth);
  } else {
    hide();
  }
  // The prefill runs even when the list is too long to show.
  if (auto prefill = mapping_rules::dropdownPrefill(values, options, _map, semanticType)) {
    QTimer::singleShot(0, this, [this, result = *prefill] { if (_onChanged) _onChanged(result); });
  }
}

void DropdownValueMapper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = valueMappersLabelFont(this);
  for (int i = 0; i < _values.size(); ++i) {
    // Repeats the row positions of the constructor, where row i starts at i times kLineHeight;
    // labels and triggers drift apart if just one side changes. The arrow covers 106 to 120 past
    // the indent, between the label and the trigger at 126.
    const int y = i * kLineHeight;
    paintOneLine(p, QRect(_indent, y, 100, kLineHeight), _values[i], f, colors::secondaryText);
    paintMappingGlyph(p, MappingGlyph::arrow, QRectF(_indent + 106, y + (kLineHeight - 14) / 2.0, 14, 14),
                      colors::secondaryText);
  }
}

}  // namespace vp
