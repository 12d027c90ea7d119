#include "presentation/screens/psyche/psyche_radar_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/psyche/psyche_style.h"
#include "presentation/theme/app_colors.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace st = psyche_style;

namespace {

QLabel* psycheRadarSectionLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QString roundedInt(double v) { return QString::number(static_cast<long long>(std::round(v))); }

}  // namespace

std::vector<Spoke> psycheSpokes(const PsycheProfile& p) {
  const auto& labels = RadarPainter::spokeLabels();
  std::vector<Spoke> out;
  out.push_back({"disc", labels[0], p.discipline.score, p.discipline});
  out.push_back({"comp", labels[1], p.composure ? p.composure->score : std::nullopt, p.composure});
  out.push_back({"stab", labels[2], p.stability.score, p.stability});
  out.push_back({"focus", labels[3], p.focus ? p.focus->score : std::nullopt, p.focus});
  out.push_back({"fg", labels[4], PsycheEngine::fearGreedBalance(p.fearGreed.score), p.fearGreed});
  return out;
}

std::vector<std::optional<double>> radarValues(const PsycheProfile& profile) {
  std::vector<std::optional<double>> out;
  for (const auto& s : psycheSpokes(profile)) out.push_back(s.value);
  return out;
}

QString scaleExplainer(const std::string& key) {
  if (key == "discipline")
    return QStringLiteral("Discipline \u00b7 how closely your trades match the plan you set before entry. A component "
                          "with no data is skipped, not counted as zero.");
  if (key == "composure")
    return QStringLiteral("Composure \u00b7 how well you stay on process after a loss \u2014 folded from your tilt "
                          "signals (higher = calmer). This feeds Edge.");
  if (key == "stability")
    return QStringLiteral("Stability \u00b7 how consistent you are trade-to-trade. Lower variation = higher score.");
  if (key == "focus")
    return QStringLiteral("Focus \u00b7 how much of your edge sits in your best hours vs bleeding into dead time "
                          "\u2014 folded from your energy map. This feeds Edge.");
  if (key == "fearGreed")
    return QStringLiteral("Fear \u2194 Greed \u00b7 your personal sizing balance \u2014 100 = perfectly even; lower "
                          "means you shrink after losses (fear) or push after wins (greed).");
  return {};
}

QColor readColor(const std::optional<std::string>& note) {
  if (!note) return st::light;
  const auto has = [&](const char* s) { return note->find(s) != std::string::npos; };
  if (has("Greed") || has("Fear")) return st::middling;
  if (has("Healthy") || has("Runs winners")) return st::good;
  if (has("Cuts")) return st::middling;
  return st::light;
}

QColor meterColor(double value) { return value >= 60 ? st::green : st::middling; }

CompRowView compRowView(const ScaleComponent& c) {
  CompRowView v;
  v.label = qs(c.label);
  if (c.weight > 0) v.weight = roundedInt(c.weight * 100) + "%";
  if (!c.value) {
    v.kind = CompRowView::Kind::note;
    v.text = c.note ? qs(*c.note) : QStringLiteral("not scored");
    v.textColor = st::grey;
  } else if (c.weight > 0) {
    v.kind = CompRowView::Kind::meter;
    v.meterValue = *c.value;
    v.text = c.note ? qs(*c.note) : roundedInt(*c.value);
    v.textColor = st::bandColor(*c.value);
  } else {
    v.kind = CompRowView::Kind::reading;
    v.text = c.note ? qs(*c.note) : QString();
    v.textColor = readColor(c.note);
  }
  return v;
}

// ---- RadarChart ----

RadarChart::RadarChart(QWidget* parent) : QWidget(parent), _painter(std::vector<std::optional<double>>(5)) {
  setMinimumSize(220, 200);
}

void RadarChart::setValues(std::vector<std::optional<double>> values) {
  RadarPainter next(std::move(values));
  const bool changed = next.shouldRepaint(_painter);
  _painter = std::move(next);
  if (changed) update();
}

void RadarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _painter.paint(p, size());
}

// ---- Meter ----

Meter::Meter(double value, QWidget* parent) : QWidget(parent), _value(value) { setFixedSize(70, 5); }

void Meter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(st::track);
  p.drawRoundedRect(QRectF(0, 0, 70, 5), 3, 3);
  const double share = std::clamp(_value / 100, 0.0, 1.0);
  if (share > 0) {
    p.setBrush(meterColor(_value));
    p.drawRoundedRect(QRectF(0, 0, 70 * share, 5), 3, 3);
  }
}

// ---- CompRow ----

CompRow::CompRow(const ScaleComponent& component, QWidget* parent) : QWidget(parent), _view(compRowView(component)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(0);
  QString left = _view.label.toHtmlEscaped();
  if (!_view.weight.isEmpty())
    left += QStringLiteral("<span style=\"color:%1; font-size:10px\">&nbsp;&nbsp;%2</span>")
                .arg(st::css(st::grey), _view.weight);
  auto* name = psycheRadarSectionLabel(left, st::font(12.5), st::light);
  name->setTextFormat(Qt::RichText);
  name->setObjectName("compLabel");
  row->addWidget(name, 1);

  auto* text = psycheRadarSectionLabel(_view.text, st::font(12, QFont::Normal, true), _view.textColor);
  text->setObjectName("compText");
  text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  switch (_view.kind) {
    case CompRowView::Kind::note: {
      QFont f = st::font(12);
      f.setItalic(true);
      text->setFont(f);
      row->addWidget(text);
      break;
    }
    case CompRowView::Kind::meter: {
      auto* meter = new Meter(*_view.meterValue);
      meter->setObjectName("compMeter");
      row->addWidget(meter, 0, Qt::AlignVCenter);
      row->addSpacing(10);
      text->setFixedWidth(60);
      row->addWidget(text);
      break;
    }
    case CompRowView::Kind::reading:
      text->setFont(st::font(12));
      row->addWidget(text);
      break;
  }
}

// ---- ScaleDrill ----

ScaleDrill::ScaleDrill(const ScaleResult& scale, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* explainer = psycheRadarSectionLabel(scaleExplainer(scale.key), st::font(12), st::grey);
  explainer->setObjectName("drillExplainer");
  explainer->setWordWrap(true);
  col->addWidget(explainer);
  if (!scale.components.empty()) col->addSpacing(6);
  for (const auto& c : scale.components) col->addWidget(new CompRow(c));
}

// ---- LegendButton ----

LegendButton::LegendButton(const Spoke& spoke, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _selected(selected), _onTap(std::move(onTap)), _fill(selected ? 1 : 0) {
  setCursor(Qt::PointingHandCursor);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(6, 8, 6, 8);
  col->setSpacing(2);
  _label = psycheRadarSectionLabel(spoke.label, st::font(11), st::grey);
  _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _label->setWordWrap(true);
  _label->setMinimumWidth(1);
  _label->setMaximumHeight(QFontMetrics(_label->font()).lineSpacing() * 2);
  _fullLabel = spoke.label;
  col->addWidget(_label);
  _value = psycheRadarSectionLabel(st::scoreText(spoke.value), st::font(16, QFont::Bold, true), st::light);
  _value->setAlignment(Qt::AlignHCenter);
  col->addWidget(_value);
  _hint = psycheRadarSectionLabel(QString(), st::font(9.5), st::dimText);
  _hint->setAlignment(Qt::AlignHCenter);
  col->addWidget(_hint);
  _applyColors();

  _fade = new QVariantAnimation(this);
  _fade->setDuration(150);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _fill = v.toDouble();
    update();
  });
}

void LegendButton::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  _applyColors();
  _fade->stop();
  _fade->setStartValue(_fill);
  _fade->setEndValue(selected ? 1.0 : 0.0);
  _fade->start();
}

void LegendButton::_applyColors() {
  QPalette p = _value->palette();
  p.setColor(QPalette::WindowText, _selected ? st::ringGreen : st::light);
  _value->setPalette(p);
  _hint->setText(_selected ? QStringLiteral("hide") : QStringLiteral("detail \u203a"));
  QPalette h = _hint->palette();
  h.setColor(QPalette::WindowText, _selected ? colors::accent : st::dimText);
  _hint->setPalette(h);
}

QString LegendButton::hintText() const { return _hint->text(); }

void LegendButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _label->setText(twoLineElided(_fullLabel, _label->font(), std::max(1, width() - 12)));
}

QString twoLineElided(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList lines;
  int consumed = 0;
  while (lines.size() < 2) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == 1) {
      // The last allowed line takes the rest of the text, cut with an ellipsis.
      lines << QFontMetrics(font).elidedText(text.mid(consumed).trimmed(), Qt::ElideRight, width);
      consumed = static_cast<int>(text.size());
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
    consumed = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return lines.join('\n');
}

QString LegendButton::valueText() const { return _value->text(); }

void LegendButton::paintEvent(QPaintEvent*) {
  if (_fill <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor bg = st::card;
  bg.setAlphaF(static_cast<float>(_fill));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void LegendButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

// ---- RadarSection ----

RadarSection::RadarSection(PsycheProfile profile, std::optional<std::string> selectedSpoke,
                           std::function<void(const std::string&)> onSelect, QWidget* parent)
    : QWidget(parent), _profile(std::move(profile)), _selected(std::move(selectedSpoke)), _onSelect(std::move(onSelect)) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _row = new QWidget(this);
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const auto& s : psycheSpokes(_profile)) {
    const std::string key = s.spokeKey;
    auto* b = new LegendButton(s, _selected == key, [this, key] {
      if (_onSelect) _onSelect(key);
    });
    b->setObjectName(QString::fromStdString("legend-" + key));
    row->addWidget(b, 1);
    _buttons.emplace_back(key, b);
  }
  _layout->addWidget(_row);
  _rebuildDetail();
}

void RadarSection::setSelectedSpoke(std::optional<std::string> key) {
  _selected = std::move(key);
  for (auto& [k, b] : _buttons) b->setSelected(_selected == k);
  _rebuildDetail();
}

LegendButton* RadarSection::legendButton(const std::string& key) const {
  for (const auto& [k, b] : _buttons)
    if (k == key) return b;
  return nullptr;
}

void RadarSection::_rebuildDetail() {
  while (_layout->count() > 1) delete _layout->takeAt(1);
  if (_detail) {
    _detail->hide();
    _detail->deleteLater();
    _detail = nullptr;
  }
  const std::vector<Spoke> spokes = psycheSpokes(_profile);
  const Spoke* chosen = nullptr;
  for (const auto& s : spokes)
    if (_selected && s.spokeKey == *_selected) {
      chosen = &s;
      break;
    }
  if (chosen) {
    if (chosen->scale && chosen->scale->score) {
      _layout->addSpacing(10);
      _detail = new ScaleDrill(*chosen->scale, this);
    } else {
      auto* note = psycheRadarSectionLabel(QStringLiteral("Not scored yet \u2014 this spoke needs more data before it reads."),
                         st::font(12), st::grey, this);
      QFont f = note->font();
      f.setItalic(true);
      note->setFont(f);
      note->setContentsMargins(0, 10, 0, 0);
      _detail = note;
    }
    _detail->setObjectName("spokeDetail");
    _layout->addWidget(_detail);
  }
  _layout->addStretch();
}

}  // namespace vp
