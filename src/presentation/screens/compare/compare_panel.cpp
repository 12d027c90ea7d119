#include "presentation/screens/compare/compare_panel.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/dual_calendar_popover.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

using state::CompareConfig;

namespace {

const QColor kComparePanelMuted = colors::tertiaryText;
const QColor kValue{0xD4, 0xD4, 0xD4};

QColor rgb(uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

QFont comparePanelSized(QFont f, int px, QFont::Weight w = QFont::Normal) {
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

QLabel* comparePanelLabel(const QString& text, const QColor& color, QFont::Weight weight, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(comparePanelSized(l->font(), 11, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

QString previousText(Period p) {
  switch (p) {
    case Period::today:
      return "Previous day";
    case Period::thisWeek:
      return "Previous week";
    case Period::thisQuarter:
      return "Previous quarter";
    default:
      return "Previous month";
  }
}

QString periodShortName(Period p) {
  switch (p) {
    case Period::today:
      return "Today";
    case Period::thisWeek:
      return "Week";
    case Period::thisQuarter:
      return "Quarter";
    default:
      return "Month";
  }
}

QList<LabeledDropdownItem> periodItems(Period current) {
  QList<LabeledDropdownItem> items;
  for (Period p : {Period::today, Period::thisWeek, Period::thisMonth, Period::thisQuarter})
    items.append(LabeledDropdownItem(static_cast<int>(p), periodShortName(p), p == current));
  return items;
}

}  // namespace

QString _fmt(int64_t epochMs) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto f = fieldsAt(epochMs, localZone());
  return QString("%1 %2 %3").arg(f.day, 2, 10, QChar('0')).arg(kMonths[f.month - 1]).arg(f.year);
}

std::optional<int64_t> parseCount(const QString& text, int64_t maximum) {
  if (text.isEmpty()) return std::nullopt;
  for (QChar c : text)
    if (c < '0' || c > '9') return std::nullopt;
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);  // false on overflow
  if (!ok || n < 1 || n > maximum) return std::nullopt;
  return n;
}

CompareMode compareModeOf(const CompareConfig& config) { return static_cast<CompareMode>(config.index()); }

// ---- tabs --------------------------------------------------------------------------

CompareModeTab::CompareModeTab(QString label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
  setFont(comparePanelSized(font(), 12, QFont::DemiBold));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CompareModeTab::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QSize CompareModeTab::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(_label) + 28, fm.height() + 16};
}

void CompareModeTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  p.setPen(_selected ? colors::accent : colors::secondaryText);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- count field -------------------------------------------------------------------

CompareCountFilter::CompareCountFilter(int64_t value, QString unit, int64_t maximum,
                                       std::function<void(int64_t)> onChanged, QWidget* parent)
    : QWidget(parent), _value(value), _maximum(maximum), _onChanged(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(comparePanelLabel("Last", kComparePanelMuted, QFont::Normal, this));
  row->addSpacing(8);
  _field = new QLineEdit(QString::number(value), this);
  _field->setObjectName("compareCountField");
  _field->setFixedWidth(56);
  _field->setAlignment(Qt::AlignCenter);
  _field->setFrame(false);
  _field->setFont(tabularFont(comparePanelSized(_field->font(), 11)));
  _field->setInputMethodHints(Qt::ImhDigitsOnly);
  _field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), _field));
  _field->setStyleSheet("QLineEdit#compareCountField { background: #1A1D22; color: #F5F5F7; border: none;"
                        " border-radius: 8px; padding: 4px 6px; }");
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::returnPressed, this, &CompareCountFilter::commit);
  row->addWidget(_field);
  row->addSpacing(8);
  row->addWidget(comparePanelLabel(unit, colors::text, QFont::Normal, this));
  row->addSpacing(10);
  row->addWidget(comparePanelLabel("vs", kComparePanelMuted, QFont::Normal, this));
  row->addSpacing(8);
  _prev = comparePanelLabel("Prev " + QString::number(value), colors::text, QFont::Normal, this);
  row->addWidget(_prev);
}

void CompareCountFilter::setValue(int64_t value) {
  if (value == _value) return;
  _value = value;
  _prev->setText("Prev " + QString::number(value));
  if (!_field->hasFocus()) _field->setText(QString::number(value));
}

void CompareCountFilter::commit() {
  const auto n = parseCount(_field->text(), _maximum);
  if (!n) {
    _field->setText(QString::number(_value));
    return;
  }
  if (*n != _value && _onChanged) _onChanged(*n);
}

bool CompareCountFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::FocusOut) commit();
  return QWidget::eventFilter(watched, event);
}

// ---- range pill --------------------------------------------------------------------

CompareRangePill::CompareRangePill(std::optional<DateRange> range, std::function<void(DateRange)> onChanged,
                                   QWidget* parent)
    : KitControl(parent), _range(range), _onChanged(std::move(onChanged)) {
  setFont(tabularFont(comparePanelSized(font(), 10)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CompareRangePill::setRange(std::optional<DateRange> range) {
  if (_range == range) return;
  _range = range;
  updateGeometry();
  update();
}

QString CompareRangePill::text() const {
  if (!_range) return QStringLiteral("From – To");
  return _fmt(_range->start) + " – " + _fmt(_range->end);
}

QSize CompareRangePill::sizeHint() const {
  const QFontMetrics fm(font());
  return {std::max(180, fm.horizontalAdvance(text()) + 28), fm.height() + 16};
}

void CompareRangePill::tapped() {
  QPointer<CompareRangePill> self(this);
  DualCalendarPopover::show(this, _range, [self](DateRange picked) {
    if (self && self->_onChanged) self->_onChanged(picked);
  });
}

void CompareRangePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setPen(_range ? colors::text : colors::secondaryText);
  p.setFont(font());
  p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignCenter, text());
}

// ---- table -------------------------------------------------------------------------

namespace {
constexpr int kLabelColumn = 100;
constexpr int kComparePanelHeaderHeight = 52;
constexpr int kComparePanelRowHeight = 44;
}  // namespace

CompareTransposedTable::CompareTransposedTable(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto again = [this](const auto&) { refresh(); };
  _subscriptions.push_back(_container.listen(state::compareSummary1Provider, again));
  _subscriptions.push_back(_container.listen(state::compareSummary2Provider, again));
  _subscriptions.push_back(_container.listen(state::compareConfigProvider, again));
  _subscriptions.push_back(_container.listen(state::compareMetricModeProvider, again));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, again));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, again));
  refresh();
}

void CompareTransposedTable::refresh() {
  const bool money = _container.read(state::compareMetricModeProvider) == MetricMode::pnl;
  _columns = compare::_buildColumns(_container.read(state::compareSummary1Provider),
                                    _container.read(state::compareSummary2Provider), money,
                                    _container.read(state::activeCurrencySymbolProvider),
                                    _container.read(state::timeAnalysisColumnsProvider));
  const auto& config = _container.read(state::compareConfigProvider);
  _label1 = QString::fromStdString(state::compareLabel1(config));
  _label2 = QString::fromStdString(state::compareLabel2(config));
  update();
}

QSize CompareTransposedTable::sizeHint() const { return {1000, kComparePanelHeaderHeight + 3 * kComparePanelRowHeight}; }

void CompareTransposedTable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor faint = colors::withOpacity(colors::white, 0.02);
  const int w = width();
  p.fillRect(QRect(0, 0, w, kComparePanelHeaderHeight), faint);
  const int n = static_cast<int>(_columns.size());
  const double colW = n ? double(w - kLabelColumn) / n : 0;
  auto colRect = [&](int i, int top, int h) {
    const double left = kLabelColumn + i * colW;
    const double right = i == n - 1 ? 16 : 2;
    return QRectF(left + 4, top, colW - 4 - right, h);
  };

  p.setPen(kComparePanelMuted);
  p.setFont(comparePanelSized(font(), 11, QFont::Bold));
  p.drawText(QRectF(16, 0, kLabelColumn - 20, kComparePanelHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft, "Period");
  const QFont headerFont = comparePanelSized(font(), 11, QFont::DemiBold);
  p.setFont(headerFont);
  p.setPen(colors::secondaryText);
  const QFontMetricsF hm(headerFont);
  for (int i = 0; i < n; ++i) {
    const QRectF r = colRect(i, 12, kComparePanelHeaderHeight - 24);
    // At most two lines: the words that fit on the first, the rest elided on the second.
    const QString label = QString::fromStdString(_columns[i].label);
    QString first = label, second;
    if (hm.horizontalAdvance(label) > r.width()) {
      const QStringList words = label.split(' ');
      first.clear();
      int k = 0;
      for (; k < words.size(); ++k) {
        const QString next = first.isEmpty() ? words[k] : first + ' ' + words[k];
        if (hm.horizontalAdvance(next) > r.width() && !first.isEmpty()) break;
        first = next;
      }
      second = hm.elidedText(QStringList(words.mid(k)).join(' '), Qt::ElideRight, r.width());
      first = hm.elidedText(first, Qt::ElideRight, r.width());
    }
    if (second.isEmpty()) {
      p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, first);
    } else {
      const double lh = hm.height() * 1.2;
      const double top = r.center().y() - lh;
      p.drawText(QRectF(r.left(), top, r.width(), lh), Qt::AlignVCenter | Qt::AlignLeft, first);
      p.drawText(QRectF(r.left(), top + lh, r.width(), lh), Qt::AlignVCenter | Qt::AlignLeft, second);
    }
  }

  const QFont rowFont = comparePanelSized(font(), 11, QFont::DemiBold);
  const QFont valueFont = tabularFont(comparePanelSized(font(), 11));
  for (int row = 0; row < 3; ++row) {
    const int top = kComparePanelHeaderHeight + row * kComparePanelRowHeight;
    p.setFont(rowFont);
    p.setPen(colors::text);
    const QFontMetricsF rm(rowFont);
    p.drawText(QRectF(16, top, kLabelColumn - 20, kComparePanelRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
               rm.elidedText(rowLabel(row), Qt::ElideRight, kLabelColumn - 20));
    p.setFont(valueFont);
    const QFontMetricsF vm(valueFont);
    for (int i = 0; i < n; ++i) {
      const auto& cell = row == 0 ? _columns[i].slice1 : row == 1 ? _columns[i].slice2 : _columns[i].delta;
      const QRectF r = colRect(i, top, kComparePanelRowHeight);
      p.setPen(rgb(cell.color));
      p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                 vm.elidedText(QString::fromStdString(cell.text), Qt::ElideRight, r.width()));
    }
    if (row < 2) p.fillRect(QRect(0, top + kComparePanelRowHeight - 1, w, 1), faint);
  }
}

// ---- panel -------------------------------------------------------------------------

CompareUnifiedPanel::CompareUnifiedPanel(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(4);
  const struct {
    const char* label;
    CompareConfig start;
  } tabs[] = {
      {"Period", state::ComparePeriodConfig{}},
      {"Trading Days", state::CompareTradingDaysConfig{}},
      {"Trades", state::CompareTradesConfig{}},
      {"Custom", state::CompareCustomConfig{}},
  };
  for (const auto& t : tabs) {
    const CompareConfig start = t.start;
    auto* tab = new CompareModeTab(t.label, [this, start] { _write(start); }, header);
    _tabs.push_back(tab);
    row->addWidget(tab);
  }
  row->addStretch(1);
  _filterSlot = new QHBoxLayout();
  _filterSlot->setContentsMargins(0, 0, 0, 0);
  row->addLayout(_filterSlot);
  column->addWidget(header);

  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, colors::divider);
  divider->setPalette(pal);
  column->addWidget(divider);

  _table = new CompareTransposedTable(container, this);
  column->addWidget(_table);

  _subscriptions.push_back(
      _container.listen(state::compareConfigProvider, [this](const CompareConfig& c) { _onConfig(c); }));
  _onConfig(_container.read(state::compareConfigProvider));
}

void CompareUnifiedPanel::_write(CompareConfig config) {
  _container.notifier(state::compareConfigProvider).set(std::move(config));
}

void CompareUnifiedPanel::_onConfig(const CompareConfig& config) {
  const CompareMode mode = compareModeOf(config);
  for (size_t i = 0; i < _tabs.size(); ++i) _tabs[i]->setSelected(static_cast<size_t>(mode) == i);
  if (_filterMode != mode) {
    _buildFilters(config);
    return;
  }
  // Same kind: update in place, so a focused count field keeps what is being typed.
  if (const auto* c = std::get_if<state::CompareTradingDaysConfig>(&config)) _count->setValue(c->days);
  if (const auto* c = std::get_if<state::CompareTradesConfig>(&config)) _count->setValue(c->count);
  if (const auto* c = std::get_if<state::CompareCustomConfig>(&config)) {
    _pill1->setRange(c->range1);
    _pill2->setRange(c->range2);
  }
  if (const auto* c = std::get_if<state::ComparePeriodConfig>(&config)) {
    _periodDropdown->setValueText(periodShortName(c->period));
    _periodDropdown->setItems(periodItems(c->period));
    _previousLabel->setText(previousText(c->period));
  }
}

void CompareUnifiedPanel::_buildFilters(const CompareConfig& config) {
  if (_filters) {
    _filters->hide();
    _filters->deleteLater();
  }
  _count = nullptr;
  _pill1 = _pill2 = nullptr;
  _periodDropdown = nullptr;
  _previousLabel = nullptr;
  _filterMode = compareModeOf(config);
  _filters = new QWidget(this);
  auto* row = new QHBoxLayout(_filters);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (const auto* c = std::get_if<state::ComparePeriodConfig>(&config)) {
    _periodDropdown = new LabeledDropdown("Period", periodShortName(c->period), periodItems(c->period),
                                          [this](const QVariant& v) {
                                            _write(state::ComparePeriodConfig{static_cast<Period>(v.toInt())});
                                          },
                                          _filters);
    row->addWidget(_periodDropdown);
    row->addSpacing(10);
    row->addWidget(comparePanelLabel("vs", kComparePanelMuted, QFont::Normal, _filters));
    row->addSpacing(8);
    _previousLabel = comparePanelLabel(previousText(c->period), colors::text, QFont::Medium, _filters);
    row->addWidget(_previousLabel);
  } else if (const auto* c = std::get_if<state::CompareTradingDaysConfig>(&config)) {
    _count = new CompareCountFilter(c->days, "days", 30,
                                    [this](int64_t n) { _write(state::CompareTradingDaysConfig{n}); }, _filters);
    row->addWidget(_count);
  } else if (const auto* c = std::get_if<state::CompareTradesConfig>(&config)) {
    _count = new CompareCountFilter(c->count, "trades", 999,
                                    [this](int64_t n) { _write(state::CompareTradesConfig{n}); }, _filters);
    row->addWidget(_count);
  } else if (const auto* c = std::get_if<state::CompareCustomConfig>(&config)) {
    // Each pill keeps the other range as the configuration holds it when it is picked.
    auto pick = [this](int which) {
      return [this, which](DateRange r) {
        auto next = std::get_if<state::CompareCustomConfig>(&_container.read(state::compareConfigProvider));
        state::CompareCustomConfig out = next ? *next : state::CompareCustomConfig{};
        (which == 1 ? out.range1 : out.range2) = r;
        _write(out);
      };
    };
    row->addWidget(comparePanelLabel("R1", kComparePanelMuted, QFont::Normal, _filters));
    row->addSpacing(6);
    _pill1 = new CompareRangePill(c->range1, pick(1), _filters);
    row->addWidget(_pill1);
    row->addSpacing(10);
    row->addWidget(comparePanelLabel("vs R2", kComparePanelMuted, QFont::Normal, _filters));
    row->addSpacing(6);
    _pill2 = new CompareRangePill(c->range2, pick(2), _filters);
    row->addWidget(_pill2);
  }
  _filterSlot->addWidget(_filters);
}

void CompareUnifiedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
}

void CompareUnifiedPanel::mousePressEvent(QMouseEvent* e) {
  // A tap outside the count field takes its focus, which commits what was typed.
  if (_count && _count->field()->hasFocus()) _count->field()->clearFocus();
  QWidget::mousePressEvent(e);
}

}  // namespace vp
