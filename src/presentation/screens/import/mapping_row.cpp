#include "presentation/screens/import/mapping_row.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/unicode.h"
#include "presentation/screens/import/date_time_split_mapper.h"
#include "presentation/screens/import/value_mappers.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/clickable.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

namespace rules = mapping_rules;

QString joinedSamples(const std::vector<std::string>& samples) {
  QStringList parts;
  for (size_t i = 0; i < samples.size() && i < 2; ++i) parts << qs(samples[i]);
  return parts.join(QStringLiteral(", "));
}

QFont samplesFont(const QWidget* w) { return tabularFont(mappingFont(w->font(), 12, 400, true)); }

// The box showing the row's target; a tap opens the picker.
class TargetBox : public KitControl {
 public:
  TargetBox(QString label, QColor color, bool medium, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(std::move(label)), _color(color), _medium(medium), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpMappingTarget"));
    setFixedSize(MappingRow::kTargetWidth, 30);
  }
  QString label() const { return _label; }
  // A screen reader hears the field the column goes to, as a list to pick from.
  KitRole accessibleRole() const override { return KitRole::comboBox; }
  QString accessibleLabel() const override { return QStringLiteral("Maps to: ") + _label; }
  QColor color() const { return _color; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hovered() ? colors::hoveredBorder : colors::divider, 1));
    p.setBrush(colors::tallField);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(_medium ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(_color);
    const QRect box = rect().adjusted(10, 0, -28, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(oneLineText(_label), Qt::ElideRight, box.width()));
    paintMappingGlyph(p, MappingGlyph::unfoldMore, QRectF(width() - 24, (height() - 16) / 2.0, 16, 16),
                      colors::secondaryText);
  }

 private:
  QString _label;
  QColor _color;
  bool _medium;
  std::function<void()> _onTap;
};

class MappingRowSearchField : public QLineEdit {
 public:
  MappingRowSearchField(std::function<void()> onEnter) : _onEnter(std::move(onEnter)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      e->accept();
      auto onEnter = _onEnter;
      if (onEnter) onEnter();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void()> _onEnter;
};

QWidget* divider() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  line->setStyleSheet(QStringLiteral("background: #262A32;"));
  return line;
}

// The panel's geometry against its trigger box, as the flip places it.
QRect placeByFlip(const QRect& box, int width, int height, bool alignRight, const DropdownFlip& flip) {
  const int x = alignRight ? box.left() + box.width() - width : box.left();
  const int y = flip.opensAbove() ? int(box.top() + flip.offsetY) - height : int(box.top() + box.height() + flip.offsetY);
  return {x, y, width, height};
}

}  // namespace

// ---- SearchableDropdownOverlay ----

SearchableDropdownOverlay::SearchableDropdownOverlay(const std::vector<db::TemplateColumn>* columns,
                                                     const std::vector<db::FieldRegistryData>* registry,
                                                     const std::vector<OrderFieldSpec>* orderSpecs,
                                                     std::function<void(const rules::TargetChoice&)> onChoose,
                                                     std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent),
      _columns(columns),
      _registry(registry),
      _orderSpecs(orderSpecs),
      _onChoose(std::move(onChoose)),
      _onDismiss(std::move(onDismiss)) {
  setObjectName(QStringLiteral("vpTargetPicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QPointer<SearchableDropdownOverlay> self(this);
  _search = new MappingRowSearchField([self] {
    if (self && self->_onDismiss) {
      auto dismiss = self->_onDismiss;
      dismiss();
    }
  });
  _search->setFrame(false);
  _search->setPlaceholderText(QStringLiteral("Search\u2026"));
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #F5F5F7;"
                                        " padding: 8px 8px; font-size: 13px; }"));
  column->addWidget(_search);
  column->addWidget(divider());
  _list = new QWidget;
  new QVBoxLayout(_list);
  _list->layout()->setContentsMargins(0, 4, 0, 4);
  _list->layout()->setSpacing(0);
  column->addWidget(popupScroll(_list), 1);
  connect(_search, &QLineEdit::textEdited, this, [this](const QString& text) {
    _query = text.toLower().toStdString();
    rebuild();
  });
  rebuild();
  // The field takes the keyboard once the picker is on screen.
  QTimer::singleShot(0, this, [self] { if (self) self->_search->setFocus(Qt::PopupFocusReason); });
}

void SearchableDropdownOverlay::rebuild() {
  auto* layout = static_cast<QVBoxLayout*>(_list->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();  // edits come from the field, never from an entry
    delete item;
  }
  const bool orders = _orderSpecs && !_orderSpecs->empty();
  static const std::vector<db::TemplateColumn> noColumns;
  static const std::vector<db::FieldRegistryData> noRegistry;
  const auto entries = orders ? rules::orderPickerEntries(_query, *_orderSpecs)
                              : rules::tradePickerEntries(_query, _columns ? *_columns : noColumns,
                                                          _registry ? *_registry : noRegistry);
  QPointer<SearchableDropdownOverlay> self(this);
  for (const auto& entry : entries) {
    if (entry.kind == rules::PickerEntryKind::header) {
      auto* holder = popupSectionHeader(qs(entry.text));
      holder->setObjectName(qs(entry.text));
      layout->addWidget(holder);
      continue;
    }
    auto* text = new ElidedText(qs(entry.text), colors::withOpacity(entry.color, entry.opacity));
    text->setObjectName(qs(entry.text));
    text->setWeight(entry.weight);
    text->setItalic(entry.italic);
    const auto choice = entry.choice;
    auto onTap = [self, choice] {
      if (self && self->_onChoose) {
        auto choose = self->_onChoose;
        choose(choice);
      }
    };
    if (entry.kind == rules::PickerEntryKind::orderField) {
      auto* content = new QWidget;
      auto* line = new QHBoxLayout(content);
      line->setContentsMargins(8, 5, 8, 5);
      line->addWidget(text, 1);
      auto* info = new GlyphView(MappingGlyph::info, colors::secondaryText, 14);
      info->setToolTip(qs(entry.help));
      line->addWidget(info);
      auto* item = new AppInkWell(content, onTap, 4);
      item->setObjectName(qs(entry.text));
      layout->addWidget(item);
      continue;
    }
    auto* item = new HoverItem(text, onTap);
    item->setObjectName(qs(entry.text));
    layout->addWidget(item);
  }
  layout->addStretch();
}

QStringList SearchableDropdownOverlay::entryTexts() const {
  QStringList out;
  const auto* layout = _list->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget(); w && !w->objectName().isEmpty()) out << w->objectName();
  return out;
}

QWidget* SearchableDropdownOverlay::entryWidget(const QString& text) const {
  const auto* layout = _list->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget(); w && w->objectName() == text) return w;
  return nullptr;
}

int SearchableDropdownOverlay::contentHeight() const {
  return _search->sizeHint().height() + 1 + _list->sizeHint().height();
}

// ---- AutoCreateTypePicker ----

namespace {

class TypeTrigger : public KitControl {
 public:
  TypeTrigger(QString label, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("vpTypeTrigger"));
    setFixedSize(110, 26);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hovered() ? colors::hoveredBorder : colors::divider, 1));
    p.setBrush(colors::tallField);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(rules::tones::amber);
    p.drawText(rect().adjusted(8, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, _label);
    paintMappingGlyph(p, MappingGlyph::unfoldMore, QRectF(width() - 20, (height() - 14) / 2.0, 14, 14),
                      colors::secondaryText);
  }

 private:
  QString _label;
  std::function<void()> _onTap;
};

}  // namespace

AutoCreateTypePicker::AutoCreateTypePicker(std::string dataType, std::vector<std::string> samples,
                                           std::function<void(std::string)> onChosen, QWidget* parent)
    : QWidget(parent), _dataType(std::move(dataType)), _samples(joinedSamples(samples)), _onChosen(std::move(onChosen)) {
  QPointer<AutoCreateTypePicker> self(this);
  _trigger = new TypeTrigger(qs(rules::typeOptionLabel(_dataType)), [self] {
    if (!self) return;
    if (self->_popup.isOpen()) self->_popup.close();
    else self->open();
  }, this);
  _trigger->move(0, 2);
  setFixedHeight(30);
}

void AutoCreateTypePicker::paintEvent(QPaintEvent*) {
  if (_samples.isEmpty()) return;
  QPainter p(this);
  const int x = _trigger->width() + 8;
  paintOneLine(p, QRect(x, 0, width() - x, height()), _samples, samplesFont(this), colors::secondaryText);
}

void AutoCreateTypePicker::open() {
  QPointer<AutoCreateTypePicker> self(this);
  QWidget* panel = _popup.open(_trigger, [self] { if (self) self->_popup.close(); });
  for (const auto& option : rules::autoCreateTypeOptions()) {
    const bool current = option.key == _dataType;
    auto* text = new ElidedText(qs(option.label), current ? rules::tones::green : colors::text);
    text->setWeight(current ? 600 : 400);
    const std::string key = option.key;
    auto* item = new HoverItem(text, [self, key] {
      if (!self) return;
      self->_popup.close();
      auto onChosen = self->_onChosen;
      if (onChosen) onChosen(key);  // the current type too
    });
    item->setObjectName(qs(option.label));
    panel->layout()->addWidget(item);
  }
  const int height = panel->layout()->sizeHint().height();
  _popup.follow(_trigger, [height](const QRect& trigger, const QSize&) {
    return QRect(trigger.left(), trigger.top() + trigger.height() + 4, 140, height);
  });
}

// ---- GreenHoverDropdown ----

GreenHoverDropdown::GreenHoverDropdown(QVariant value, QList<StyledDropdownItem> items,
                                       std::function<void(const QVariant&)> onChanged, QString hint, QColor background,
                                       QWidget* parent)
    : KitControl(parent),
      _value(std::move(value)),
      _items(std::move(items)),
      _onChanged(std::move(onChanged)),
      _hint(std::move(hint)),
      _background(background) {
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString GreenHoverDropdown::shownText() const {
  for (const auto& item : _items)
    if (item.value == _value) return item.label;
  if (!_hint.isEmpty()) return _hint;
  return _value.toString();
}

QSize GreenHoverDropdown::sizeHint() const {
  QFont f = font();
  f.setPixelSize(13);
  return {QFontMetrics(f).horizontalAdvance(oneLineText(shownText())) + 40, 30};
}

void GreenHoverDropdown::tapped() {
  if (_popup.isOpen()) {
    _popup.close();
    return;
  }
  if (!isLaidOutAndVisible(this)) return;
  QPointer<GreenHoverDropdown> self(this);
  QWidget* panel = _popup.open(this, [self] { if (self) self->_popup.close(); });
  auto* entries = new QWidget;
  auto* column = new QVBoxLayout(entries);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const auto& item : _items) {
    const bool current = item.value == _value;
    auto* text = new ElidedText(item.label, current ? rules::tones::green : colors::text);
    text->setWeight(current ? 600 : 400);
    const QVariant value = item.value;
    auto* entry = new HoverItem(text, [self, value] {
      if (!self) return;
      self->_popup.close();
      if (value == self->_value) return;
      auto onChanged = self->_onChanged;
      if (onChanged) onChanged(value);
    });
    entry->setObjectName(item.label);
    column->addWidget(entry);
  }
  column->addStretch();
  panel->layout()->addWidget(popupScroll(entries));
  const int wanted = entries->sizeHint().height() + 8;
  _popup.follow(this, [wanted](const QRect& trigger, const QSize&) {
    const int width = std::clamp(trigger.width(), 160, 480);
    return QRect(trigger.left(), trigger.top() + trigger.height() + 4, width, std::min(320, wanted));
  });
  update();
}

void GreenHoverDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool lit = hovered() || _popup.isOpen();
  p.setPen(QPen(lit ? rules::tones::green : colors::divider, 1));
  p.setBrush(_background);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QFont f = font();
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(colors::text);
  const QRect box = rect().adjusted(10, 0, -28, 0);
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QFontMetrics(f).elidedText(oneLineText(shownText()), Qt::ElideRight, box.width()));
  paintGlyph(p, Glyph::dropDown, QRectF(width() - 24, (height() - 18) / 2.0, 18, 18),
             lit ? rules::tones::green : colors::secondaryText);
}

// ---- MappingRow ----

MappingRow::MappingRow(MappingRowData data, MappingRowCallbacks callbacks, QWidget* parent)
    : QWidget(parent), _data(std::move(data)), _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("vpMappingRow"));
  if (!_data.templateColumns) _data.templateColumns = std::make_shared<const std::vector<db::TemplateColumn>>();
  if (!_data.registry) _data.registry = std::make_shared<const std::vector<db::FieldRegistryData>>();
  if (!_data.orderSpecs) _data.orderSpecs = std::make_shared<const std::vector<OrderFieldSpec>>();
  _context = {_data.templateColumns.get(), _data.registry.get(), _data.orderSpecs.get()};
  const ColumnMapping& m = _data.mapping;
  _unmapped = rules::isUnmapped(m, _context.orderMode());

  _header = qs(m.sourceHeader);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(0);
  // The first line is painted here, its controls placed by resizeEvent.
  column->addItem(new QSpacerItem(kHeaderWidth + kGap + kTargetWidth, kLineHeight, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed));
  QPointer<MappingRow> self(this);
  _targetBox = new TargetBox(qs(rules::displayLabel(m, _context)), rules::displayColor(m, _unmapped), m.isAutoCreate,
                             [self] {
                               if (!self) return;
                               if (self->_popup.isOpen()) self->_popup.close();
                               else self->showSearchableDropdown();
                             },
                             this);
  if (!_context.orderMode() && m.isAutoCreate && !_unmapped) {
    _typePicker = new AutoCreateTypePicker(m.dataType.value_or("text"), _data.samples, [self](std::string type) {
      if (self && self->_callbacks.onDataTypeChosen) {
        auto report = self->_callbacks.onDataTypeChosen;
        report(std::move(type));
      }
    }, this);
  } else {
    _samples = joinedSamples(_data.samples);
  }

  const int indent = kHeaderWidth + kGap;
  const auto values = rules::rowValueList(_data.distinctValues, _data.samples);
  if (rules::isBooleanTarget(m, _unmapped, *_data.templateColumns)) {
    _booleanMapper = new BooleanValueMapper(values, m.booleanMap.value_or(std::map<std::string, bool>{}),
                                            [self](std::map<std::string, bool> map) {
                                              if (self && self->_callbacks.onBooleanMapChanged) {
                                                auto report = self->_callbacks.onBooleanMapChanged;
                                                report(std::move(map));
                                              }
                                            },
                                            indent, this);
    column->addWidget(_booleanMapper);
  }
  if (rules::isDropdownTarget(m, _unmapped, *_data.templateColumns)) {
    auto options = rules::dropdownTargetOptions(m, *_data.templateColumns, *_data.registry);
    if (!options.empty() || !_data.distinctValues.empty()) {
      if (options.empty()) options = _data.distinctValues;
      _dropdownMapper = new DropdownValueMapper(values, options,
                                                m.valueMap.value_or(std::map<std::string, std::string>{}),
                                                [self](std::map<std::string, std::string> map) {
                                                  if (self && self->_callbacks.onValueMapChanged) {
                                                    auto report = self->_callbacks.onValueMapChanged;
                                                    report(std::move(map));
                                                  }
                                                },
                                                m.targetSemanticType, indent, this);
      column->addWidget(_dropdownMapper);
    }
  }
  if (rules::isDateTimeSplitTarget(m, _unmapped)) {
    _splitMapper = new DateTimeSplitMapper(_data.samples, *rules::pairedTimeSemanticType(m),
                                           m.timeSplitTargetSemanticType, _data.timeMappedElsewhere,
                                           [self](std::optional<std::string> type) {
                                             if (self && self->_callbacks.onTimeSplitChanged) {
                                               auto report = self->_callbacks.onTimeSplitChanged;
                                               report(std::move(type));
                                             }
                                           },
                                           indent, this);
    column->addWidget(_splitMapper);
  }
  if (_unmapped) {
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setOpacity(0.45);
    setGraphicsEffect(dim);
  }
}

QString MappingRow::targetLabel() const { return static_cast<TargetBox*>(_targetBox)->label(); }
QColor MappingRow::targetColor() const { return static_cast<TargetBox*>(_targetBox)->color(); }

void MappingRow::resizeEvent(QResizeEvent*) {
  const int boxTop = (kLineHeight - _targetBox->height()) / 2;
  _targetBox->move(kHeaderWidth + kGap, boxTop);
  if (_typePicker) {
    const int x = kHeaderWidth + kGap + kTargetWidth + kGap;
    _typePicker->setGeometry(x, (kLineHeight - 30) / 2, std::max(0, width() - x), 30);
  }
}

void MappingRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintOneLine(p, QRect(0, 0, kHeaderWidth, kLineHeight), _header, mappingFont(font(), 13),
               _unmapped ? rules::tones::grey : rules::tones::text);
  if (!_samples.isEmpty()) {
    const int x = kHeaderWidth + kGap + kTargetWidth + kGap;
    paintOneLine(p, QRect(x, 0, std::max(0, width() - x), kLineHeight), _samples, samplesFont(this),
                 colors::secondaryText);
  }
}

SearchableDropdownOverlay* MappingRow::picker() const {
  return _popup.panel() ? _popup.panel()->findChild<SearchableDropdownOverlay*>() : nullptr;
}

void MappingRow::showSearchableDropdown() {
  const QWidget* screen = window();
  std::optional<double> measured;
  if (isLaidOutAndVisible(_targetBox)) measured = _targetBox->width();
  const double width = rules::pickerWidth(measured);
  const QPoint topLeft = _targetBox->mapTo(screen, QPoint(0, 0));
  _alignedRight = rules::pickerAlignsRight(topLeft.x(), width, screen->width());
  const double top = topLeft.y(), bottom = topLeft.y() + _targetBox->height();
  _flip = resolveDropdownFlip(_alignedRight, 240, screen->height(), bottom, top);

  QPointer<MappingRow> self(this);
  QWidget* panel = _popup.open(_targetBox, [self] { if (self) self->_popup.close(); });
  auto* picker = new SearchableDropdownOverlay(
      _data.templateColumns.get(), _data.registry.get(), _data.orderSpecs.get(),
      [self](const rules::TargetChoice& choice) { if (self) self->choose(choice); },
      [self] { if (self) self->_popup.close(); });
  panel->layout()->addWidget(picker);
  const int panelWidth = int(std::clamp(width, 220.0, 400.0));
  const bool right = _alignedRight;
  const DropdownFlip flip = *_flip;
  QPointer<SearchableDropdownOverlay> list(picker);
  _popup.follow(_targetBox, [list, panelWidth, right, flip](const QRect& box, const QSize& layer) {
    const int wanted = (list ? list->contentHeight() : 0) + 8;
    const int height = std::min({wanted, 240, layer.height() / 2, int(flip.maxHeight)});
    return placeByFlip(box, panelWidth, height, right, flip);
  });
  // The list's height follows the query.
  connect(picker->searchField(), &QLineEdit::textEdited, panel, [self] {
    if (!self) return;
    QTimer::singleShot(0, self.data(), [self] {
      if (!self || !self->_popup.layer()) return;
      if (auto* f = self->_popup.layer()->findChild<AnchorFollower*>()) f->refresh();
    });
  });
}

void MappingRow::choose(const rules::TargetChoice& choice) {
  _popup.close();
  auto report = _callbacks.onTargetChosen;
  if (report) report(choice.columnId, choice.semanticType, choice.isAutoCreate);
}

}  // namespace vp
