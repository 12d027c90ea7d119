#include "presentation/screens/setups/widgets/conditions_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/metrics/flow_layout.h"

namespace vp::setups {

namespace {

constexpr std::array<ConditionGroup, 3> kConditionsSectionGroups = {ConditionGroup::mustHave, ConditionGroup::good,
                                                                    ConditionGroup::avoid};

QColor conditionsSectionColor(ConditionGroup g) {
  switch (g) {
    case ConditionGroup::mustHave: return kMustHaveColor;
    case ConditionGroup::good: return kGoodColor;
    case ConditionGroup::avoid: return kAvoidColor;
  }
  return kMustHaveColor;
}

QString conditionsSectionLabel(ConditionGroup g) {
  switch (g) {
    case ConditionGroup::mustHave: return QStringLiteral("Must have");
    case ConditionGroup::good: return QStringLiteral("Good conditions");
    case ConditionGroup::avoid: return QStringLiteral("Avoid conditions");
  }
  return {};
}

const std::vector<std::string>& conditionsSectionList(const SetupConditions& c, ConditionGroup g) {
  switch (g) {
    case ConditionGroup::mustHave: return c.mustHave;
    case ConditionGroup::good: return c.good;
    case ConditionGroup::avoid: return c.avoid;
  }
  return c.mustHave;
}

std::string conditionsSectionJson(const SetupConditions& c) { return c.toJsonString().value_or(""); }

// The condition text in the group colour on a 15 % tint of it.
class ConditionChip : public QWidget {
 public:
  ConditionChip(QString text, QColor color, QWidget* parent) : QWidget(parent), _text(std::move(text)), _color(color) {
    setFont(setupFont(12, 500));
    const QFontMetrics fm(font());
    setFixedSize(fm.horizontalAdvance(_text) + 20, fm.height() + 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(_color, 0.15));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

class ConditionDot : public QWidget {
 public:
  ConditionDot(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _color;
};

}  // namespace

ConditionsSection::ConditionsSection(ConditionsSectionInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("vpConditionsSection"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(6);
  _seedFromValue();
  // The focus scope: focus moving into or out of the section's own widgets, not between them.
  _focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { _onFocusChanged(now); });
  _rebuild();
}

ConditionsSection::~ConditionsSection() {
  disconnect(_focusWatch);
  _disposeAll();
}

void ConditionsSection::setInputs(ConditionsSectionInputs inputs) {
  const bool modeChanged = inputs.readOnly != _in.readOnly;
  const std::string oldJson = conditionsSectionJson(_in.conditions);
  _in = std::move(inputs);
  if (_in.readOnly) {
    if (modeChanged) _editing = false;
    if (modeChanged || conditionsSectionJson(_in.conditions) != oldJson) {
      _seedFromValue();
      _rebuild();
    }
    return;
  }
  if (_hasFocus && !modeChanged) return;
  if (modeChanged || conditionsSectionJson(_in.conditions) != _currentJson()) {
    _seedFromValue();
    _rebuild();
  }
}

SetupConditions ConditionsSection::displayed() const { return _in.readOnly ? _in.conditions : _build(); }

// ---------------------------------------------------------------- the rows

void ConditionsSection::_disposeAll() {
  for (auto& rows : _rows) {
    for (auto& r : rows)
      if (r.widget) {
        r.widget->hide();
        r.widget->deleteLater();
      }
    rows.clear();
  }
}

void ConditionsSection::_seedFromValue() {
  _disposeAll();
  for (const auto g : kConditionsSectionGroups)
    for (const auto& name : conditionsSectionList(_in.conditions, g)) _append(g, QString::fromStdString(name));
}

void ConditionsSection::_append(ConditionGroup group, const QString& text) {
  Row row;
  row.text = std::make_shared<SetupTextBuffer>(text);
  _rows[index(group)].push_back(std::move(row));
}

std::vector<std::string> ConditionsSection::_read(ConditionGroup group) const {
  std::vector<std::string> out;
  for (const auto& r : _rows[index(group)]) {
    const QString t = r.text->text().trimmed();
    if (!t.isEmpty()) out.push_back(t.toStdString());
  }
  return out;
}

SetupConditions ConditionsSection::_build() const {
  SetupConditions c;
  c.mustHave = _read(ConditionGroup::mustHave);
  c.good = _read(ConditionGroup::good);
  c.avoid = _read(ConditionGroup::avoid);
  return c;
}

std::string ConditionsSection::_currentJson() const { return conditionsSectionJson(_build()); }

void ConditionsSection::_commit() {
  if (_in.onChanged) _in.onChanged(_build());
}

void ConditionsSection::_enterEdit() {
  _editing = true;
  _rebuild();
}

void ConditionsSection::_exitEdit() {
  _commit();
  _editing = false;
  // The rows' fields go with the editing state, and so does the focus they held.
  _hasFocus = false;
  _rebuild();
}

void ConditionsSection::_add(ConditionGroup group) {
  _append(group, QString());
  auto& row = _rows[index(group)].back();
  if (_editing && _rowColumns[index(group)]) {
    _makeRowWidget(group, row, _rowColumns[index(group)]->parentWidget());
    _rowColumns[index(group)]->addWidget(row.widget);
  }
  QPointer<ConditionsSection> self(this);
  QTimer::singleShot(0, this, [self, group] {
    if (!self || !self->isVisible()) return;
    auto& rows = self->_rows[index(group)];
    if (!rows.empty() && rows.back().field) rows.back().field->setFocus(Qt::OtherFocusReason);
  });
}

void ConditionsSection::_remove(ConditionGroup group, const SetupTextBufferPtr& text) {
  auto& rows = _rows[index(group)];
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (it->text != text) continue;
    if (it->widget) {
      // Keep the focus inside the section when the removed row held it.
      if (it->field && it->field->hasFocus()) setFocus(Qt::OtherFocusReason);
      it->widget->hide();
      it->widget->deleteLater();  // the close icon being tapped is one of its children
    }
    rows.erase(it);
    break;
  }
  _commit();
}

void ConditionsSection::_startFromEmpty() {
  _editing = true;
  _rebuild();
  _add(ConditionGroup::mustHave);
}

void ConditionsSection::_onFocusChanged(QWidget* now) {
  if (!_editing || _in.readOnly) return;
  const bool inside = now && (now == this || isAncestorOf(now));
  if (inside == _hasFocus) return;
  _hasFocus = inside;
  if (!inside) _commit();
}

// ---------------------------------------------------------------- drawing

void ConditionsSection::_makeRowWidget(ConditionGroup group, Row& row, QWidget* parent) {
  const QColor color = conditionsSectionColor(group);
  row.widget = new QWidget(parent);
  row.widget->setObjectName(QStringLiteral("vpConditionRow"));
  auto* h = new QHBoxLayout(row.widget);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  row.field = setupCompactField(QStringLiteral("Condition..."), row.widget, 13, color);
  row.field->setObjectName(QStringLiteral("vpConditionField"));
  bindToBuffer(row.field, row.text);
  connect(row.field, &QLineEdit::returnPressed, this, [this] { _commit(); });
  h->addWidget(row.field, 1);
  QPointer<ConditionsSection> self(this);
  std::weak_ptr<SetupTextBuffer> weak = row.text;
  row.remove = new SetupIconTap(Glyph::close, 14, colors::secondaryText,
                                [self, group, weak] {
                                  if (auto text = weak.lock(); self && text) self->_remove(group, text);
                                },
                                row.widget);
  row.remove->setObjectName(QStringLiteral("vpConditionRemove"));
  h->addWidget(row.remove);
}

QWidget* ConditionsSection::_group(ConditionGroup group, const SetupConditions& shown) {
  const QColor color = conditionsSectionColor(group);
  auto* box = new QWidget(_content);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  auto* title = new QWidget(box);
  auto* th = new QHBoxLayout(title);
  th->setContentsMargins(0, 0, 0, 0);
  th->setSpacing(6);
  th->addWidget(new ConditionDot(color, title), 0, Qt::AlignVCenter);
  th->addWidget(setupLabel(conditionsSectionLabel(group), 12, color, title, 600), 0, Qt::AlignVCenter);
  th->addStretch();
  v->addWidget(title);

  const bool editingHere = _editing && !_in.readOnly;
  if (editingHere) {
    auto* rowsBox = new QWidget(box);
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(6);
    for (auto& r : _rows[index(group)]) {
      _makeRowWidget(group, r, rowsBox);
      rowsColumn->addWidget(r.widget);
    }
    _rowColumns[index(group)] = rowsColumn;
    v->addWidget(rowsBox);
    QPointer<ConditionsSection> self(this);
    _addButtons[index(group)] = new SetupLink(Glyph::plus, QStringLiteral("Add condition"), color,
                                              [self, group] {
                                                if (self) self->_add(group);
                                              },
                                              box, 12);
    _addButtons[index(group)]->setObjectName(QStringLiteral("vpAddCondition"));
    v->addWidget(_addButtons[index(group)]);
    return box;
  }
  const auto& names = conditionsSectionList(shown, group);
  if (names.empty()) {
    v->addWidget(setupLabel(QStringLiteral("\u2014"), 13, colors::secondaryText, box));
    _dashes << conditionsSectionLabel(group);
    return box;
  }
  auto* chips = new QWidget(box);
  auto* flow = new FlowLayout(6, 6, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& n : names) {
    const QString text = QString::fromStdString(n);
    flow->addWidget(new ConditionChip(text, color, chips));
    _chips[index(group)] << text;
  }
  v->addWidget(chips);
  return box;
}

void ConditionsSection::_rebuild() {
  // Row widgets belong to the content about to go: detach them from their rows first.
  for (auto& rows : _rows)
    for (auto& r : rows) {
      r.widget = nullptr;
      r.field = nullptr;
      r.remove = nullptr;
    }
  for (QWidget* part : {_header, _content})
    if (part) {
      _column->removeWidget(part);
      part->hide();
      part->deleteLater();
    }
  _header = _content = nullptr;
  _headerAction = nullptr;
  _emptyCta = nullptr;
  _rowColumns = {};
  _addButtons = {};
  for (auto& c : _chips) c.clear();
  _dashes.clear();

  const SetupConditions shown = displayed();
  QPointer<ConditionsSection> self(this);

  _header = new QWidget(this);
  _header->setFixedHeight(24);
  auto* hh = new QHBoxLayout(_header);
  hh->setContentsMargins(0, 0, 0, 0);
  hh->setSpacing(8);
  hh->addWidget(setupLabel(QStringLiteral("Conditions"), 14, colors::text, _header, 600));
  hh->addStretch();
  if (!_in.readOnly) {
    if (_editing) {
      _headerAction = new SetupLink(Glyph::check, QStringLiteral("Done"), colors::accent,
                                    [self] {
                                      if (self) self->_exitEdit();
                                    },
                                    _header, 12, true);
    } else if (!shown.isEmpty()) {
      _headerAction = new SetupLink(Glyph::edit, QStringLiteral("Edit"), colors::secondaryText,
                                    [self] {
                                      if (self) self->_enterEdit();
                                    },
                                    _header, 12, true);
    }
    if (_headerAction) {
      _headerAction->setObjectName(QStringLiteral("vpConditionsHeaderAction"));
      hh->addWidget(_headerAction);
    }
  }
  _column->addWidget(_header);

  _content = new QWidget(this);
  auto* cv = new QVBoxLayout(_content);
  cv->setContentsMargins(0, 0, 0, 0);
  cv->setSpacing(12);
  if (!_in.readOnly && !_editing && shown.isEmpty()) {
    _emptyCta = new SetupLink(Glyph::plus, QStringLiteral("Add conditions"), colors::accent,
                              [self] {
                                if (self) self->_startFromEmpty();
                              },
                              _content, 13);
    _emptyCta->setObjectName(QStringLiteral("vpConditionsEmptyCta"));
    cv->addWidget(_emptyCta);
  } else {
    for (const auto g : kConditionsSectionGroups) cv->addWidget(_group(g, shown));
  }
  _column->addWidget(_content);
}

// ---------------------------------------------------------------- read-outs

std::vector<QLineEdit*> ConditionsSection::rowFields(ConditionGroup group) const {
  std::vector<QLineEdit*> out;
  for (const auto& r : _rows[index(group)])
    if (r.field) out.push_back(r.field);
  return out;
}

std::vector<SetupIconTap*> ConditionsSection::removeButtons(ConditionGroup group) const {
  std::vector<SetupIconTap*> out;
  for (const auto& r : _rows[index(group)])
    if (r.remove) out.push_back(r.remove);
  return out;
}

QStringList ConditionsSection::chipTexts(ConditionGroup group) const { return _chips[index(group)]; }
QStringList ConditionsSection::dashGroups() const { return _dashes; }

}  // namespace vp::setups
