#include "presentation/screens/trades/widgets/trade_images_panel.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/trade_images_panel_cells.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "services/live_session/live_session_controller.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/user_setups_provider.h"

namespace vp {

namespace {

QFont geist(int px, int weight) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

class ChipPill : public QWidget {
 public:
  ChipPill(QString text, QColor color, QWidget* parent) : QWidget(parent), _text(std::move(text)), _color(color) {
    setFont(geist(11, 500));
    const QFontMetrics fm(font());
    setFixedSize(fm.horizontalAdvance(_text) + 16, fm.height() + 4);
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = _color;
    bg.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(rect(), 10, 10);
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  QColor _color;
};

// A filled check or cancel mark in a circle, 16 across.
class BoolMark : public QWidget {
 public:
  BoolMark(bool yes, QColor color, QWidget* parent) : QWidget(parent), _yes(yes), _color(color) {
    setFixedSize(16, 16);
    setObjectName(yes ? QStringLiteral("vpCheckMark") : QStringLiteral("vpCancelMark"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPen pen(QColor(0x1A, 0x1D, 0x22), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (_yes) {
      p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.6), QPointF(11.5, 5.6)}));
    } else {
      p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
  }

 private:
  bool _yes;
  QColor _color;
};

QWidget* valueWidget(const CellValueDisplay& d, QWidget* parent) {
  if (d.icon != CellValueDisplay::Icon::none) {
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new BoolMark(d.icon == CellValueDisplay::Icon::check, d.color, box));
    l->addStretch();
    return box;
  }
  if (!d.chips.empty()) {
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(4, 4, box);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& c : d.chips) flow->addWidget(new ChipPill(c.label, c.color, box));
    return box;
  }
  QFont f = geist(12, d.numeric ? 500 : 400);
  if (d.numeric) f = tabularFont(f);
  return label(d.text, f, d.color, parent);
}

}  // namespace

TradeDataPanel::TradeDataPanel(state::ProviderContainer& container, db::Trade trade, int indexInList, int totalInList,
                               QWidget* parent)
    : QFrame(parent), _container(container), _trade(std::move(trade)), _index(indexInList), _total(totalInList) {
  setObjectName(QStringLiteral("vpTradeDataPanel"));
  setFixedWidth(320);
  setStyleSheet(QStringLiteral("#vpTradeDataPanel { background: #1A1D22; border: 1px solid #262A32; border-radius: 8px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(18);
  setGraphicsEffect(shadow);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _session = _container.read(state::liveSessionControllerProvider);
  auto again = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::templateColumnsProvider, again));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, again));
  _subs.push_back(_container.listen(state::excludedCommissionSemsProvider, again));
  _subs.push_back(_container.listen(state::propRiskPerTradeProvider, again));
  _subs.push_back(_container.listen(state::userSetupsProvider, again));
  _subs.push_back(_container.listen(state::currentSheetIsRithmicProvider, again));
  _rebuild();
}

TradeDataPanel::~TradeDataPanel() {
  _subs.clear();
  if (_session) _session->setTradeData(std::nullopt);
}

void TradeDataPanel::setTrade(db::Trade trade, int indexInList, int totalInList) {
  _trade = std::move(trade);
  _index = indexInList;
  _total = totalInList;
  _rebuild();
}

void TradeDataPanel::_rebuild() {
  ++_generation;
  if (_body) {
    _layout->removeWidget(_body);
    delete _body;
  }
  _header = nullptr;
  _empty = nullptr;
  _rowCount = 0;
  _body = new QWidget(this);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  _layout->addWidget(_body);

  const auto& columnsValue = _container.read(state::templateColumnsProvider);
  const state::ColumnList columns = columnsValue.hasValue() ? *columnsValue.value : state::ColumnList{};
  const auto& formatter = _container.read(state::dateTimeFormatterProvider);
  const auto& setupsValue = _container.read(state::userSetupsProvider);
  const std::vector<db::Setup> setups = setupsValue.valueOrNull() ? *setupsValue.valueOrNull() : std::vector<db::Setup>{};
  const bool rithmic = _container.read(state::currentSheetIsRithmicProvider);
  const SetupConditions conditions = _resolveSetupConditions(columns, _trade.data, setups);

  if (_index > 0 && _total > 0) {
    _header = label(QStringLiteral("Trade %1 of %2").arg(_index).arg(_total), geist(13, 600), QColor(0xF5, 0xF5, 0xF7),
                    _body);
    _header->setContentsMargins(14, 12, 14, 10);
    body->addWidget(_header);
    auto* divider = new QFrame(_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #262A32; border: none;"));
    body->addWidget(divider);
  }
  if (columns.empty()) {
    _empty = label(QStringLiteral("No visible columns"), geist(12, 400), QColor(0x9E, 0x9E, 0xA3), _body);
    _empty->setContentsMargins(16, 16, 16, 16);
    body->addWidget(_empty);
  } else {
    auto* scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const double risk = _container.read(state::propRiskPerTradeProvider);
    const auto& excluded = _container.read(state::excludedCommissionSemsProvider);
    for (const auto& column : columns) {
      const Json* value = nullptr;
      if (_trade.data.is_object()) {
        auto it = _trade.data.find(column.id);
        if (it != _trade.data.end()) value = &*it;
      }
      const auto display = _buildCellValueWidget(column, value, formatter, conditions, _trade.data, columns, risk,
                                                 excluded);
      auto* row = new QWidget(list);
      row->setObjectName(QStringLiteral("vpTradeDataRow"));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(14, 6, 14, 6);
      h->setSpacing(8);
      QFont lf = geist(11, 500);
      lf.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
      h->addWidget(label(sentenceCaseLabel(column.displayName), lf, QColor(0x9E, 0x9E, 0xA3), row), 4,
                   Qt::AlignVCenter);
      h->addWidget(valueWidget(display, row), 6, Qt::AlignVCenter);
      rows->addWidget(row);
      ++_rowCount;
    }
    rows->addStretch();
    scroll->setWidget(list);
    body->addWidget(scroll, 1);
  }

  if (_session) _session->rithmicAttribution = rithmic;
  if (!columns.empty() && _session) {
    auto payload = renderFromTrade(formatter, _index, conditions,
                                   rithmic ? std::optional<std::string>("rithmic") : std::nullopt, _total, _trade,
                                   columns);
    QPointer<TradeDataPanel> self(this);
    const int generation = _generation;
    QTimer::singleShot(0, this, [self, generation, payload = std::move(payload)] {
      if (!self || self->_generation != generation || !self->_session) return;
      self->_session->setTradeData(payload);
    });
  }
}

}  // namespace vp
