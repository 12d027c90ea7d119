#include "presentation/screens/psyche/psyche_compare_content.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/psyche/psyche_compare_texts.h"
#include "presentation/screens/psyche/psyche_painters.h"
#include "presentation/screens/psyche/psyche_style.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace st = psyche_style;
using state::PsycheCompareBlock;
using state::PsycheCompareConfig;
using state::PsycheCompareResult;
using state::PsycheSliceAxis;
using Blocks = std::vector<PsycheCompareBlock>;

namespace {

QLabel* text(const QString& t, const QFont& font, const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
  auto* l = new QLabel(t);
  l->setFont(font);
  l->setAlignment(align | Qt::AlignVCenter);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QString span(const QString& t, const QColor& c, bool bold = false) {
  return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
      .arg(st::css(c), bold ? QStringLiteral("font-weight:700;") : QString(), t.toHtmlEscaped());
}

// A section heading: upper-cased small grey spaced capitals.
QLabel* kicker(const QString& title) {
  QFont f = st::font(10.5, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  auto* l = text(title.toUpper(), f, st::grey);
  l->setContentsMargins(0, 18, 0, 8);
  return l;
}

// A box with a fill and corner radius, painted behind its layout.
class Box : public QWidget {
 public:
  Box(QColor fill, double radius, std::optional<QColor> leftEdge = std::nullopt)
      : _fill(fill), _radius(radius), _edge(leftEdge) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    if (_edge) {
      p.setBrush(*_edge);
      p.drawRect(QRectF(0, 0, 3, height()));
    }
  }

 private:
  QColor _fill;
  double _radius;
  std::optional<QColor> _edge;
};

// The flow's dot: green with a soft halo for the best block, amber for the low one.
class FlowDot : public QWidget {
 public:
  explicit FlowDot(Tone tone) : _tone(tone) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c(width() / 2.0, height() / 2.0);
    if (_tone == Tone::best) {
      QColor halo = st::green;
      halo.setAlphaF(0.22f);
      p.setBrush(halo);
      p.drawEllipse(c, 10, 10);
    }
    p.setBrush(_tone == Tone::best ? st::green : _tone == Tone::low ? st::middling : st::darkDot);
    p.drawEllipse(c, 5, 5);
  }

 private:
  Tone _tone;
};

// A one-line label whose font shrinks until its text fits the width it gets.
class FitLabel : public QLabel {
 public:
  FitLabel(const QString& html, QString plain, QFont font) : _plain(std::move(plain)), _base(std::move(font)) {
    setTextFormat(Qt::RichText);
    setText(html);
    setFont(_base);
    setMinimumWidth(1);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QFont f = _base;
    for (double pt = _base.pointSizeF(); pt > 6; pt -= 0.5) {
      f.setPointSizeF(pt);
      if (QFontMetricsF(f).horizontalAdvance(_plain) <= width()) break;
    }
    if (f != font()) setFont(f);
    QLabel::resizeEvent(e);
  }

 private:
  QString _plain;
  QFont _base;
};

QWidget* clickableText(const QString& label, const QFont& font, const QColor& color, std::function<void()> onTap,
                       const QString& name) {
  auto* l = text(label, font, color, Qt::AlignCenter);
  l->setContentsMargins(8, 4, 8, 4);
  auto* c = new Clickable(l, std::move(onTap));
  c->setObjectName(name);
  c->setCursor(Qt::PointingHandCursor);
  return c;
}

}  // namespace

// ---- CompareRing ----

CompareRing::CompareRing(std::optional<double> edgeScore, bool highlighted, QWidget* parent)
    : QWidget(parent), _score(edgeScore), _highlighted(highlighted), _text(qs(compareScoreText(edgeScore))) {
  setFixedSize(120, 120);
}

void CompareRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  CompareRingPainter(_score ? *_score / 100 : 0, _highlighted).paint(p, size());
  p.setPen(_highlighted ? st::good : st::dim);
  p.setFont(st::font(28, QFont::Bold, true));
  p.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- the parts ----

namespace {

QWidget* sliceControls(const PsycheCompareConfig& config, PsycheCompareContent* screen) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  for (PsycheSliceAxis axis : state::kPsycheSliceAxes) {
    const bool selected = axis == config.axis;
    const QString label = qs(std::string(state::psycheSliceAxisTab(axis)));
    auto* tab = new Box(selected ? QColor(0x4D, 0x9C, 0x76, 31) : QColor(Qt::transparent), 8);
    auto* th = new QHBoxLayout(tab);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(clickableText(label, st::font(12.5, QFont::Medium), selected ? st::green : st::grey,
                                [screen, config, axis] { screen->writeConfig(tabTap(config, axis)); },
                                "tab-" + label));
    h->addWidget(tab);
  }
  h->addStretch(1);

  auto stepper = [&](const QString& name, const QString& caption, PsycheCompareConfig minus, PsycheCompareConfig plus) {
    auto* box = new QWidget;
    auto* sh = new QHBoxLayout(box);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(2);
    sh->addWidget(clickableText(QStringLiteral("\u2212"), st::font(15, QFont::Medium), st::light,
                                [screen, minus] { screen->writeConfig(minus); }, name + "-minus"));
    auto* cap = text(caption, st::font(12.5, QFont::Normal, true), st::light, Qt::AlignCenter);
    cap->setObjectName(name + "-caption");
    sh->addWidget(cap);
    sh->addWidget(clickableText(QStringLiteral("+"), st::font(15, QFont::Medium), st::light,
                                [screen, plus] { screen->writeConfig(plus); }, name + "-plus"));
    return box;
  };
  if (config.axis == PsycheSliceAxis::everyNDays || config.axis == PsycheSliceAxis::everyNTrades) {
    h->addWidget(stepper("chunk", qs(state::chunkUnit(config.axis, config.chunkN)), chunkStep(config, -1),
                         chunkStep(config, 1)));
    h->addSpacing(12);
  }
  h->addWidget(stepper("period", QString::number(config.periodCount) + " periods", periodStep(config, -1),
                       periodStep(config, 1)));
  return row;
}

QWidget* ringColumn(const PsycheCompareBlock& block, bool last) {
  auto* col = new QWidget;
  auto* v = new QVBoxLayout(col);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto* ring = new CompareRing(block.profile.edgeScore, last);
  ring->setObjectName(last ? "lastRing" : "firstRing");
  v->addWidget(ring, 0, Qt::AlignHCenter);
  v->addSpacing(4);
  v->addWidget(text(qs(block.label) + (last ? QStringLiteral(" \u00b7 now") : QString()), st::font(11.5), st::grey,
                    Qt::AlignHCenter));
  v->addWidget(text(qs(archName(block.profile)), st::font(13, QFont::Medium), last ? st::bright : st::light,
                    Qt::AlignHCenter));
  return col;
}

QWidget* hero(const Blocks& blocks) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(kicker(QStringLiteral("Edge score")));
  auto* row = new QHBoxLayout;
  row->addWidget(ringColumn(blocks.front(), false), 1);
  auto* mid = new QVBoxLayout;
  const EdgeChange change = edgeChange(blocks);
  auto* d = text(qs(change.text), st::font(30, QFont::Bold, true), st::good, Qt::AlignHCenter);
  d->setObjectName("heroChange");
  mid->addStretch(1);
  mid->addWidget(d);
  auto* rule = new Box(st::darkDot, 0);
  rule->setFixedSize(28, 1);
  mid->addWidget(rule, 0, Qt::AlignHCenter);
  auto* word = text(qs(change.word.value_or("")), st::font(12), st::grey, Qt::AlignHCenter);
  word->setObjectName("heroWord");
  mid->addWidget(word);
  mid->addStretch(2);
  row->addLayout(mid, 1);
  row->addWidget(ringColumn(blocks.back(), true), 1);
  v->addLayout(row);
  return w;
}

constexpr CompareRow kScaleRows[] = {CompareRow::discipline, CompareRow::composure, CompareRow::stability,
                                     CompareRow::focus, CompareRow::fearGreed};

QWidget* scalesFromTo(const Blocks& blocks) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 16, 0, 0);
  h->setSpacing(8);
  for (CompareRow row : kScaleRows) {
    auto* cell = new Box(st::card, 10);
    auto* v = new QVBoxLayout(cell);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(4);
    v->addWidget(text(qs(compareRowLabel(row)), st::font(11), st::grey));
    const auto first = rowScore(blocks.front().profile, row), last = rowScore(blocks.back().profile, row);
    const QString a = qs(compareScoreText(first)), b = qs(compareScoreText(last));
    auto* values = new FitLabel(span(a, st::grey) + span(QStringLiteral(" \u2192 "), st::grey) + span(b, st::good),
                                a + QStringLiteral(" \u2192 ") + b, st::font(15, QFont::DemiBold, true));
    values->setObjectName("fromTo-" + qs(compareRowLabel(row)));
    v->addWidget(values);
    if (row == CompareRow::fearGreed) {
      auto* note = text(qs(fgNote(first, last).value_or("")), st::font(11), st::grey);
      note->setObjectName("fgNote");
      v->addWidget(note);
    }
    v->addStretch(1);
    h->addWidget(cell, 1);
  }
  return w;
}

QWidget* flow(const Blocks& blocks) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  const BlockRoles roles = blockRoles(blocks);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Tone tone = toneOf(i, roles);
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("flow-%1").arg(i));
    col->setProperty("tone", static_cast<int>(tone));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(text(qs(blocks[i].label), st::font(11, QFont::Normal, true), st::grey, Qt::AlignHCenter));
    v->addWidget(new FlowDot(tone), 0, Qt::AlignHCenter);
    auto* name = text(qs(archName(blocks[i].profile)), st::font(12, QFont::Medium),
                      tone == Tone::best ? st::bright : tone == Tone::low ? st::light : st::dim, Qt::AlignHCenter);
    name->setWordWrap(true);
    v->addWidget(name);
    v->addWidget(text(QString::number(blocks[i].tradeCount) + " trades", st::font(10.5, QFont::Normal, true), st::dim,
                      Qt::AlignHCenter));
    h->addWidget(col, 1);
  }
  return w;
}

QWidget* scoreCell(std::optional<double> score, double intensity) {
  if (!score) {
    auto* dash = text(QStringLiteral("\u2014"), st::font(12.5, QFont::Normal, true), st::dim, Qt::AlignCenter);
    dash->setMinimumHeight(30);
    return dash;
  }
  QColor tint = st::green;
  tint.setAlphaF(static_cast<float>(std::clamp(intensity, 0.0, 100.0) / 100 * 0.5 + 0.05));
  auto* box = new Box(tint, 6);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 6, 0, 6);
  l->addWidget(text(qs(compareScoreText(score)), st::font(12.5, QFont::Medium, true), st::light, Qt::AlignCenter));
  return box;
}

QWidget* gradation(const Blocks& blocks) {
  auto* w = new QWidget;
  w->setObjectName("gradation");
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(6);
  g->setVerticalSpacing(6);
  const int n = static_cast<int>(blocks.size());
  const QFont small = st::font(11.5, QFont::Normal, true);
  g->setColumnMinimumWidth(0, 96);
  for (int i = 0; i < n; ++i) {
    g->setColumnStretch(i + 1, 1);
    g->addWidget(text(qs(blocks[static_cast<size_t>(i)].label), small, st::grey, Qt::AlignCenter), 0, i + 1);
  }
  g->setColumnMinimumWidth(n + 1, 56);
  g->addWidget(text(QStringLiteral("net"), small, st::grey, Qt::AlignCenter), 0, n + 1);

  g->addWidget(text(QStringLiteral("Trades"), st::font(12), st::grey), 1, 0);
  int total = 0;
  for (int i = 0; i < n; ++i) {
    total += blocks[static_cast<size_t>(i)].tradeCount;
    g->addWidget(text(QString::number(blocks[static_cast<size_t>(i)].tradeCount), small, st::grey, Qt::AlignCenter), 1,
                 i + 1);
  }
  auto* totalCell = text(QString::number(total), small, st::grey, Qt::AlignCenter);
  totalCell->setObjectName("net-Trades");
  g->addWidget(totalCell, 1, n + 1);

  int r = 2;
  for (CompareRow row : {CompareRow::edge, CompareRow::discipline, CompareRow::composure, CompareRow::stability,
                         CompareRow::focus, CompareRow::fearGreed}) {
    g->addWidget(text(qs(compareRowLabel(row)), st::font(12), st::light), r, 0);
    for (int i = 0; i < n; ++i) {
      const auto score = rowScore(blocks[static_cast<size_t>(i)].profile, row);
      const double intensity = score ? (row == CompareRow::fearGreed ? fgBalance(*score) : *score) : 0;
      g->addWidget(scoreCell(score, intensity), r, i + 1);
    }
    const NetCell net = netCell(blocks, row);
    auto* cell = text(qs(net.text), st::font(12, QFont::DemiBold, true),
                      net.missing ? st::dim : net.gain ? st::good : st::middling, Qt::AlignCenter);
    cell->setObjectName("net-" + qs(compareRowLabel(row)));
    g->addWidget(cell, r, n + 1);
    ++r;
  }
  return w;
}

QString richText(const std::vector<TextSpan>& spans, const QColor& base) {
  QString html;
  for (const auto& s : spans) {
    const QString t = qs(s.text);
    switch (s.look) {
      case TextSpan::Look::plain: html += span(t, base); break;
      case TextSpan::Look::lighter: html += span(t, st::light); break;
      case TextSpan::Look::amber: html += span(t, st::middling); break;
      case TextSpan::Look::bold: html += span(t, st::bright, true); break;
      case TextSpan::Look::green: html += span(t, st::ringGreen); break;
    }
  }
  return html;
}

QLabel* paragraph(const std::vector<TextSpan>& spans, const QColor& base, double px, const QString& name) {
  auto* l = text(richText(spans, base), st::font(px), base);
  l->setTextFormat(Qt::RichText);
  l->setWordWrap(true);
  l->setObjectName(name);
  l->setProperty("plainText", qs(joined(spans)));
  return l;
}

QWidget* compareBody(const Blocks& blocks, int skipped) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(hero(blocks));
  v->addWidget(scalesFromTo(blocks));
  v->addWidget(kicker(QStringLiteral("Who you were, block by block")));
  v->addWidget(flow(blocks));
  v->addWidget(kicker(QStringLiteral("The gradation")));
  v->addWidget(gradation(blocks));
  v->addSpacing(10);
  v->addWidget(paragraph(legendSpans(blocks, skipped), st::grey, 11.5, "legend"));
  v->addSpacing(14);
  v->addWidget(paragraph(storySpans(blocks), st::light, 14, "story"));
  return w;
}

QWidget* notEnough() {
  auto* box = new Box(st::card, 8, st::green);
  box->setObjectName("notEnough");
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(16, 12, 14, 12);
  auto* t = text(QStringLiteral("Not enough blocks to compare yet \u2014 this is a preview. Widen the period or lower "
                                "the chunk size so there are at least two."),
                 st::font(12.5), st::light);
  t->setWordWrap(true);
  l->addWidget(t);
  return box;
}

}  // namespace

// ---- PsycheCompareContent ----

PsycheCompareContent::PsycheCompareContent(state::ProviderContainer& container,
                                           std::optional<state::PsycheCompareResult> result, QWidget* parent)
    : QWidget(parent), _container(container), _watching(!result) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* column = new QWidget;
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(0, 16, 0, 24);
  _column->setSpacing(0);
  scroll->setWidget(new CenteredContent(column, 720));
  outer->addWidget(scroll);

  if (_watching) {
    _result = _container.read(state::psycheCompareProvider);
    _subscriptions.push_back(_container.listen(state::psycheCompareProvider, [this](const PsycheCompareResult& r) {
      _result = r;
      _rebuild();
    }));
  } else {
    _result = std::move(*result);
  }
  _rebuild();
}

PsycheCompareContent::~PsycheCompareContent() = default;

void PsycheCompareContent::setResult(state::PsycheCompareResult result) {
  _result = std::move(result);
  _rebuild();
}

void PsycheCompareContent::writeConfig(const state::PsycheCompareConfig& config) {
  _container.notifier(state::psycheCompareConfigProvider).set(config);
  emit configWritten(config);
}

QWidget* PsycheCompareContent::part(const QString& name) const {
  return _body ? _body->findChild<QWidget*>(name) : nullptr;
}

void PsycheCompareContent::_rebuild() {
  // The tap that caused this may still be on the stack of an old control.
  if (_body) {
    _body->hide();
    _body->deleteLater();
  }
  _body = new QWidget;
  auto* v = new QVBoxLayout(_body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(sliceControls(_result.config, this));
  v->addSpacing(14);
  _preview = _result.blocks.size() < 2;
  if (!_preview) {
    v->addWidget(compareBody(_result.blocks, _result.skipped));
  } else {
    v->addWidget(notEnough());
    QWidget* preview = compareBody(placeholderBlocks(_result.config), 0);
    preview->setObjectName("preview");
    auto* dim = new QGraphicsOpacityEffect(preview);
    dim->setOpacity(st::previewOpacity);
    preview->setGraphicsEffect(dim);
    v->addWidget(preview);
  }
  v->addStretch(1);
  _column->addWidget(_body);
}

}  // namespace vp
