#include "presentation/screens/psyche/psyche_profile_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "presentation/screens/psyche/psyche_profile_texts.h"
#include "presentation/screens/psyche/psyche_style.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/metrics/flow_layout.h"

namespace vp {

namespace st = psyche_style;
namespace pp = psyche_profile;

namespace {

const QColor kOrange{0xE0, 0xA8, 0x5B};
const QColor kBlue{0x4E, 0x86, 0xC7};
const QColor kBorder{0x26, 0x2A, 0x32};
const QColor kAmberDot{0xF5, 0xB9, 0x45};

QColor psycheProfileSectionsFaded(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

QLabel* psycheProfileSectionsText(const QString& t, const QFont& font, const QColor& color, bool wrap = false) {
  auto* l = new QLabel(t);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(wrap);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A plain text whose single line is cut with an ellipsis at the width it gets.
class PsycheProfileSectionsElidedLabel : public QLabel {
 public:
  PsycheProfileSectionsElidedLabel(QString full, const QFont& font, const QColor& color) : _full(std::move(full)) {
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(_full);
    setToolTip(_full);
  }
  QString full() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    QLabel::resizeEvent(e);
  }

 private:
  QString _full;
};

QWidget* psycheProfileSectionsVbox(QVBoxLayout** out, int spacing = 0) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(spacing);
  *out = v;
  return w;
}

class RoundBox : public QWidget {
 public:
  RoundBox(QColor fill, double radius, std::optional<QColor> border = std::nullopt)
      : _fill(fill), _radius(radius), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_border ? QPen(*_border, 1) : Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  QColor _fill;
  double _radius;
  std::optional<QColor> _border;
};

class PsycheProfileSectionsDot : public QWidget {
 public:
  PsycheProfileSectionsDot(int size, QColor c) : _c(c) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_c);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _c;
};

QWidget* badge(const pp::Badge& b) {
  auto* box = new RoundBox(b.background, 6);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(8, 3, 8, 3);
  auto* t = psycheProfileSectionsText(b.text, st::font(10.5, QFont::DemiBold), b.color);
  t->setObjectName("badge");
  l->addWidget(t);
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return box;
}

QWidget* callout(const QString& title, const QString& body) {
  auto* box = new RoundBox(st::card, 10);
  box->setObjectName("callout");
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(0);
  auto* t = psycheProfileSectionsText(title, st::font(13, QFont::DemiBold), st::bright, true);
  t->setObjectName("calloutTitle");
  v->addWidget(t);
  if (!body.isEmpty()) {
    v->addSpacing(6);
    auto* b = psycheProfileSectionsText(body, st::font(13.5), st::light, true);
    b->setObjectName("calloutBody");
    v->addWidget(b);
  }
  return box;
}

QWidget* findingRow(const QString& title, const QString& detail, const pp::Badge& b) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 9, 0, 9);
  h->setSpacing(12);
  QVBoxLayout* v = nullptr;
  auto* col = psycheProfileSectionsVbox(&v, 3);
  v->addWidget(psycheProfileSectionsText(title, st::font(13, QFont::Medium), st::bright, true));
  v->addWidget(psycheProfileSectionsText(detail, st::font(12), st::grey, true));
  h->addWidget(col, 1);
  h->addWidget(badge(b), 0, Qt::AlignTop);
  return w;
}

QLabel* sectionLabel(const QString& t) {
  QFont f = st::font(11, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  return psycheProfileSectionsText(t, f, st::dimText);
}

class SplitBar : public QWidget {
 public:
  SplitBar(int psychWeight, int techWeight, QColor left, QColor right)
      : _pw(psychWeight), _tw(techWeight), _l(left), _r(right) {
    setFixedHeight(10);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double free = std::max(0.0, width() - 5.0);
    const double lw = free * _pw / double(_pw + _tw);
    p.setBrush(_l);
    p.drawRoundedRect(QRectF(0, 0, lw, 10), 5, 5);
    p.setBrush(_r);
    p.drawRoundedRect(QRectF(lw + 5, 0, free - lw, 10), 5, 5);
  }

 private:
  int _pw, _tw;
  QColor _l, _r;
};

QString side(const std::string& key) { return key == "psy" ? QStringLiteral("Psychology") : QStringLiteral("Technique"); }

}  // namespace

// ---- Chevron ----

Chevron::Chevron(int size, bool open, QWidget* parent) : QWidget(parent), _open(open), _turn(open ? 1 : 0) {
  setFixedSize(size, size);
}

void Chevron::setOpen(bool open) {
  if (open == _open) return;
  _open = open;
  if (!_anim) {
    _anim = new QVariantAnimation(this);
    _anim->setDuration(180);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _turn = v.toDouble();
      update();
    });
  }
  _anim->stop();
  _anim->setStartValue(_turn);
  _anim->setEndValue(open ? 1.0 : 0.0);
  _anim->start();
}

void Chevron::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(90 * _turn);
  const double s = width() / 5.0;
  p.setPen(QPen(_open ? st::green : st::dim, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  path.moveTo(-s * 0.6, -s * 1.2);
  path.lineTo(s * 0.6, 0);
  path.lineTo(-s * 0.6, s * 1.2);
  p.drawPath(path);
}

// ---- Expandable ----

Expandable::Expandable(const QString& title, const QString& trailing, bool open, std::function<void()> onTap,
                       std::function<QWidget*()> makeBody, QWidget* parent)
    : QWidget(parent), _open(false), _makeBody(std::move(makeBody)) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 11, 0, 11);
  h->setSpacing(8);
  _chevron = new Chevron(16, false);
  h->addWidget(_chevron);
  auto* t = psycheProfileSectionsText(title, st::font(14, QFont::Medium), st::bright);
  t->setObjectName("panelTitle");
  h->addWidget(t, 1);
  if (!trailing.isNull()) {
    _trailing = psycheProfileSectionsText(trailing, st::font(12), st::grey);
    _trailing->setObjectName("trailing");
    h->addWidget(_trailing);
  }
  _header = new Clickable(row, std::move(onTap));
  _header->setObjectName("panelHeader");
  _header->setCursor(Qt::PointingHandCursor);
  _layout->addWidget(_header);
  setOpen(open);
}

QString Expandable::trailingText() const { return _trailing ? _trailing->text() : QString(); }

void Expandable::setOpen(bool open) {
  if (open == _open && (_body != nullptr) == open) return;
  _open = open;
  _chevron->setOpen(open);
  if (_body) {
    _body->hide();
    _body->deleteLater();
    _body = nullptr;
  }
  if (open && _makeBody) {
    _body = new QWidget;
    _body->setObjectName("panelBody");
    auto* v = new QVBoxLayout(_body);
    v->setContentsMargins(24, 0, 0, 16);
    v->addWidget(_makeBody());
    _layout->addWidget(_body);
  }
}

// ---- building blocks ----

QWidget* sectionHeader(const QString& title) {
  auto* l = sectionLabel(title.toUpper());
  l->setContentsMargins(0, 36, 0, 14);
  l->setObjectName("sectionHeader");
  return l;
}

QWidget* archetypeNarrative(const ArchetypeResult& r) {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("narrative");
  w->setContentsMargins(0, 22, 0, 4);
  auto header = [&](QColor dot, ArchetypeId id, const char* name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new PsycheProfileSectionsDot(9, dot));
    h->addWidget(psycheProfileSectionsText(QString::fromUtf8(archetypeName(id).data()), st::font(14.5, QFont::Bold), st::bright), 1);
    v->addWidget(row);
    v->addSpacing(8);
  };
  auto prose = [&](const QString& t) {
    auto* l = psycheProfileSectionsText(t, st::font(14.5), st::light, true);
    v->addWidget(l);
  };
  auto read = [&](ArchetypeId id) {
    const auto c = pp::readCallout(id);
    v->addSpacing(12);
    v->addWidget(callout(c.title, c.body));
  };
  header(st::green, r.primary->id, "primaryHeader");
  prose(QString::fromStdString(r.description));
  read(r.primary->id);
  if (r.secondary) {
    v->addSpacing(18);
    header(kAmberDot, r.secondary->id, "secondaryHeader");
    prose(pp::secondaryNarrative(r));
    read(r.secondary->id);
  }
  if (!r.primary->confirmed) {
    v->addSpacing(14);
    v->addWidget(callout(QStringLiteral("The numbers lean this way — the tags don’t confirm it yet"),
                         QStringLiteral("Add Exit Reason / Emotion / mistake tags or a Trade Context tag and this read either "
                                        "confirms or clears. Until then it stays a watch item, not a verdict.")));
  }
  if (r.comboTitle) {
    v->addSpacing(14);
    v->addWidget(callout(QString::fromStdString(*r.comboTitle), QString::fromStdString(r.comboBody.value_or(""))));
  }
  if (!r.traits.empty()) {
    v->addSpacing(16);
    auto* chips = new QWidget;
    chips->setObjectName("traits");
    auto* h = new FlowLayout(7, 7, chips);
    h->setContentsMargins(0, 0, 0, 0);
    for (const auto& t : r.traits) {
      auto* chip = new RoundBox(Qt::transparent, 7, kBorder);
      auto* cl = new QHBoxLayout(chip);
      cl->setContentsMargins(9, 4, 9, 4);
      cl->addWidget(psycheProfileSectionsText(QString::fromStdString(t), st::font(11.5), st::grey));
      h->addWidget(chip);
    }
    v->addWidget(chips);
  }
  return w;
}

// ---- head versus hands ----

QWidget* headVsHandsSection(const HeadVsHands& hvh, const PsycheHonesty& honesty,
                            const std::optional<std::string>& open, std::function<void(const std::string&)> onSide) {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("headVsHands");
  w->setContentsMargins(0, 32, 0, 0);
  v->addWidget(sectionLabel(QStringLiteral("WHAT LIMITS YOUR EDGE · HEAD VS HANDS")));
  v->addSpacing(11);
  if (hvh.verdict == HeadVsHandsVerdict::insufficient) {
    auto* l = psycheProfileSectionsText(QStringLiteral("Not enough classified losses yet to split psychology from technique. Tag Exit Reason, "
                                  "mistakes or Trade Context and this read appears."),
                   st::font(13.5), st::grey, true);
    l->setObjectName("hvhInsufficient");
    v->addWidget(l);
    return w;
  }
  const auto [pw, tw] = pp::splitWeights(hvh.psychLossR, hvh.techLossR);
  auto* bar = new SplitBar(pw, tw, kOrange, kBlue);
  bar->setObjectName("splitBar");
  bar->setProperty("weights", QStringLiteral("%1:%2").arg(pw).arg(tw));
  v->addWidget(bar);
  v->addSpacing(9);

  auto* legend = new QWidget;
  auto* lh = new QHBoxLayout(legend);
  lh->setContentsMargins(0, 0, 0, 0);
  for (const std::string key : {"psy", "tec"}) {
    const double share = key == "psy" ? hvh.psychShare() : hvh.techShare();
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const bool isOpen = open && *open == key;
    auto* label = new QLabel(QStringLiteral("<span style=\"color:%1\">%2</span> <span style=\"color:%3;font-weight:600\">%4</span>")
                                 .arg(st::css(key == "psy" ? kOrange : kBlue), side(key), st::css(st::light),
                                      pp::sharePercent(share)));
    label->setFont(st::font(13, QFont::Normal, true));
    label->setObjectName("share");
    label->setProperty("plainText", side(key) + " " + pp::sharePercent(share));
    h->addWidget(label);
    h->addWidget(new Chevron(13, isOpen));
    auto* c = new Clickable(row, [onSide, key] { onSide(key); });
    c->setObjectName(QString::fromStdString("side-" + key));
    c->setCursor(Qt::PointingHandCursor);
    lh->addWidget(c);
    if (key == "psy") lh->addStretch(1);
  }
  v->addWidget(legend);
  v->addSpacing(11);

  const auto verdict = pp::verdict(hvh.verdict);
  auto* vl = new QLabel(QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span><span style=\"color:%3\">%4</span>")
                            .arg(st::css(verdict.color), verdict.lead.toHtmlEscaped(), st::css(st::light),
                                 verdict.rest.toHtmlEscaped()));
  vl->setWordWrap(true);
  vl->setFont(st::font(14));
  vl->setObjectName("verdict");
  vl->setProperty("plainText", verdict.lead + verdict.rest);
  v->addWidget(vl);
  v->addSpacing(14);

  const auto cov = pp::coverage(honesty);
  auto num = [](int n) { return QStringLiteral("<span style=\"color:%1\">%2%</span>").arg(st::css(st::grey)).arg(n); };
  auto* cl = new QLabel(QStringLiteral("Classified %1 of trades — psychology from your tags (%2) · technique from broker "
                                       "data (%3). The rest we don’t guess.")
                            .arg(num(cov.classified), num(cov.psych), num(cov.tech)));
  cl->setWordWrap(true);
  cl->setFont(st::font(11.5, QFont::Normal, true));
  QPalette cp = cl->palette();
  cp.setColor(QPalette::WindowText, st::dimText);
  cl->setPalette(cp);
  cl->setObjectName("coverage");
  cl->setProperty("plainText", pp::coverageText(cov));
  v->addWidget(cl);
  if (hvh.noiseStopNote) {
    v->addSpacing(10);
    auto* n = psycheProfileSectionsText(QString::fromStdString(*hvh.noiseStopNote), st::font(12.5), kBlue, true);
    n->setObjectName("noiseStopNote");
    v->addWidget(n);
  }
  if (open) {
    v->addSpacing(12);
    QVBoxLayout* dv = nullptr;
    auto* drill = psycheProfileSectionsVbox(&dv);
    drill->setObjectName("tagDrill");
    dv->addWidget(psycheProfileSectionsText(side(*open) + QStringLiteral(" tags · R on the trades carrying each — green helps, red hurts"),
                       st::font(11.5), st::dimText, true));
    dv->addSpacing(6);
    const auto rows = pp::drillImpacts(hvh, *open);
    for (const auto& t : rows) {
      auto* row = new QWidget;
      row->setObjectName("tagRow");
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 4, 0, 4);
      h->setSpacing(0);
      h->addWidget(new PsycheProfileSectionsElidedLabel(QString::fromStdString(t.tag), st::font(12.5), st::light), 1);
      h->addWidget(psycheProfileSectionsText(QStringLiteral("%1×").arg(t.count), st::font(11, QFont::Normal, true), st::dimText));
      h->addSpacing(12);
      auto* total = psycheProfileSectionsText(pp::tagTotalText(t.totalR), st::font(12.5, QFont::DemiBold, true), pp::tagTotalColor(t.totalR));
      total->setObjectName("tagTotal");
      total->setFixedWidth(52);
      total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      h->addWidget(total);
      dv->addWidget(row);
    }
    if (rows.empty()) {
      QFont f = st::font(12.5);
      f.setItalic(true);
      auto* note = psycheProfileSectionsText(*open == "psy"
                            ? QStringLiteral("No psychology tags yet — add Trade Context or mistake tags and they show here.")
                            : QStringLiteral("No technique tags yet — mechanical drag here is read from your broker exit data."),
                        f, st::dimText, true);
      note->setObjectName("drillNote");
      dv->addWidget(note);
    }
    v->addWidget(drill);
  }
  return w;
}

// ---- deeper reads ----

DeeperReads::DeeperReads(const PsycheProfile& p, const std::set<std::string>& expanded,
                         std::function<void(const std::string&)> onToggle, QWidget* parent)
    : QWidget(parent) {
  setObjectName("deeperReads");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(sectionHeader(QStringLiteral("Deeper reads")));
  auto add = [&](const std::string& key, const QString& title, const QString& trailing, std::function<QWidget*()> body) {
    auto* panel = new Expandable(title, trailing, expanded.count(key) > 0, [onToggle, key] { onToggle(key); },
                                 std::move(body));
    panel->setObjectName(QString::fromStdString("panel-" + key));
    v->addWidget(panel);
    _panels.emplace_back(key, panel);
  };
  if (!p.tilt.empty()) {
    add("tilt", QStringLiteral("Tilt profile"), pp::tiltTrailing(p.tilt), [tilt = p.tilt] {
      QVBoxLayout* b = nullptr;
      auto* w = psycheProfileSectionsVbox(&b);
      b->addWidget(psycheProfileSectionsText(QStringLiteral("Tilt is when a result knocks you off process. Each pattern is counted, never "
                                       "inferred from a single event."),
                        st::font(13.5), st::light, true));
      b->addSpacing(6);
      for (const auto& f : tilt)
        b->addWidget(findingRow(QString::fromStdString(f.title), QString::fromStdString(f.detail), pp::tiltBadge(f)));
      return w;
    });
  }
  if (p.cycle) {
    add("cycle", QStringLiteral("Confidence cycle"), pp::phaseLabel(p.cycle->phase), [t = p.cycle->text] {
      auto* l = psycheProfileSectionsText(QString::fromStdString(t), st::font(13.5), st::light, true);
      l->setObjectName("cycleText");
      return l;
    });
  }
  if (!p.traps.empty()) {
    add("traps", QStringLiteral("Cognitive traps"), QStringLiteral("top %1").arg(p.traps.size()), [traps = p.traps] {
      QVBoxLayout* b = nullptr;
      auto* w = psycheProfileSectionsVbox(&b);
      b->addWidget(psycheProfileSectionsText(QStringLiteral("Patterns that quietly cost R. Named only when the numbers — and your own tags — "
                                       "agree."),
                        st::font(13.5), st::light, true));
      b->addSpacing(6);
      for (const auto& t : traps)
        b->addWidget(findingRow(QString::fromStdString(t.title), QString::fromStdString(t.detail), pp::trapBadge(t.severity)));
      return w;
    });
  }
  if (p.emotional && !p.emotional->abstained()) {
    add("emotional", QStringLiteral("Emotional profile"), QStringLiteral("from your tags"),
        [e = *p.emotional] { return new EmotionalBody(e); });
  }
}

Expandable* DeeperReads::panel(const std::string& key) const {
  for (const auto& [k, p] : _panels)
    if (k == key) return p;
  return nullptr;
}

void DeeperReads::setExpanded(const std::set<std::string>& expanded) {
  for (const auto& [k, p] : _panels) p->setOpen(expanded.count(k) > 0);
}

// ---- emotions ----

NetBar::NetBar(std::optional<double> netR, double maxNet, QWidget* parent) : QWidget(parent), _net(netR), _max(maxNet) {
  setFixedSize(92, 14);
}

std::optional<double> NetBar::length() const { return pp::netBarLength(_net, _max, width()); }

void NetBar::paintEvent(QPaintEvent*) {
  const auto len = length();
  if (!len) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double mid = width() / 2.0;
  p.setBrush(kBorder);
  p.drawRect(QRectF(mid - 0.5, 0, 1, height()));
  p.setBrush(*_net >= 0 ? st::good : st::poor);
  p.drawRoundedRect(*_net >= 0 ? QRectF(mid, 3, *len, 8) : QRectF(mid - *len, 3, *len, 8), 2, 2);
}

EmotionalBody::EmotionalBody(EmotionalProfile profile, QWidget* parent) : QWidget(parent), _profile(std::move(profile)) {
  setObjectName("emotionalBody");
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _rebuild();
}

void EmotionalBody::setBefore(bool before) {
  if (before == _before) return;
  _before = before;
  _rebuild();
}

void EmotionalBody::_rebuild() {
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  QVBoxLayout* v = nullptr;
  _content = psycheProfileSectionsVbox(&v);
  const auto& rows = _before ? _profile.before : _profile.after;
  const double maxNet = pp::emotionMaxNet(rows);

  auto* chips = new QWidget;
  auto* ch = new QHBoxLayout(chips);
  ch->setContentsMargins(0, 0, 0, 0);
  ch->setSpacing(4);
  for (bool b : {true, false}) {
    const bool selected = b == _before;
    auto* box = new RoundBox(selected ? psycheProfileSectionsFaded(st::green, 0.12) : QColor(Qt::transparent), 8);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(10, 5, 10, 5);
    l->addWidget(psycheProfileSectionsText(b ? QStringLiteral("Before entry") : QStringLiteral("After exit"), st::font(12, QFont::DemiBold),
                      selected ? st::green : st::grey));
    auto* c = new Clickable(box, [this, b] { setBefore(b); });
    c->setObjectName(b ? "chip-before" : "chip-after");
    c->setCursor(Qt::PointingHandCursor);
    ch->addWidget(c);
  }
  ch->addStretch(1);
  v->addWidget(chips);
  v->addSpacing(14);

  if (rows.empty()) {
    auto* l = psycheProfileSectionsText(QStringLiteral("No emotion tags on these trades yet."), st::font(13), st::dimText);
    l->setObjectName("noEmotions");
    v->addWidget(l);
  } else {
    QFont hf = st::font(10, QFont::DemiBold);
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    auto cell = [](QHBoxLayout* h, QLabel* l, int width) {
      l->setFixedWidth(width);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      h->addWidget(l);
    };
    auto* head = new QWidget;
    auto* hh = new QHBoxLayout(head);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(0);
    hh->addWidget(psycheProfileSectionsText(QStringLiteral("EMOTION"), hf, st::dimText), 1);
    cell(hh, psycheProfileSectionsText("N", hf, st::dimText), 52);
    cell(hh, psycheProfileSectionsText("WIN", hf, st::dimText), 62);
    cell(hh, psycheProfileSectionsText("AVG R", hf, st::dimText), 68);
    cell(hh, psycheProfileSectionsText("NET R", hf, st::dimText), 68);
    hh->addSpacing(12 + 92);
    v->addWidget(head);
    for (const auto& s : rows) {
      auto* row = new QWidget;
      row->setObjectName("emotionRow");
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 8, 0, 8);
      h->setSpacing(0);
      auto* dot = new PsycheProfileSectionsDot(7, pp::emotionDotColor(s.netR));
      dot->setObjectName("dot");
      dot->setProperty("color", pp::emotionDotColor(s.netR).name());
      h->addWidget(dot);
      h->addSpacing(9);
      auto* name = new PsycheProfileSectionsElidedLabel(pp::emotionName(s.emotion), st::font(13.5, QFont::Medium), st::bright);
      name->setObjectName("emotion");
      h->addWidget(name, 1);
      const QFont num = st::font(13, QFont::Normal, true);
      cell(h, psycheProfileSectionsText(QString::number(s.count), num, st::dimText), 52);
      cell(h, psycheProfileSectionsText(s.winPct ? QStringLiteral("%1%").arg(std::lround(*s.winPct)) : QStringLiteral("—"), num, st::light), 62);
      auto* avg = psycheProfileSectionsText(s.avgR ? pp::fmtR(*s.avgR, 2) : QStringLiteral("—"), num, pp::emotionValueColor(s.avgR));
      avg->setObjectName("avgR");
      cell(h, avg, 68);
      auto* net = psycheProfileSectionsText(s.netR ? pp::fmtR(*s.netR, 1) : QStringLiteral("—"), st::font(13, QFont::DemiBold, true),
                       pp::emotionValueColor(s.netR));
      net->setObjectName("netR");
      cell(h, net, 68);
      h->addSpacing(12);
      auto* bar = new NetBar(s.netR, maxNet);
      bar->setObjectName("netBar");
      h->addWidget(bar);
      v->addWidget(row);
    }
  }
  if (_before && _profile.insight) {
    v->addSpacing(16);
    auto* box = new RoundBox(psycheProfileSectionsFaded(st::green, 0.12), 11, psycheProfileSectionsFaded(st::green, 0.14));
    box->setObjectName("insight");
    auto* b = new QVBoxLayout(box);
    b->setContentsMargins(16, 14, 16, 14);
    b->setSpacing(0);
    auto* top = new QWidget;
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(8);
    th->addWidget(new PsycheProfileSectionsDot(6, st::green));
    QFont lf = st::font(10, QFont::Bold);
    lf.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    th->addWidget(psycheProfileSectionsText(QStringLiteral("WHAT YOUR EMOTIONS COST YOU"), lf, st::green), 1);
    b->addWidget(top);
    b->addSpacing(9);
    b->addWidget(psycheProfileSectionsText(QString::fromStdString(*_profile.insight), st::font(13.5), st::light, true));
    b->addSpacing(8);
    QFont nf = st::font(12);
    nf.setItalic(true);
    b->addWidget(psycheProfileSectionsText(QStringLiteral("Generated from your trades — it names your best and worst states, and re-writes "
                                     "itself as the journal grows."),
                      nf, st::dimText, true));
    v->addWidget(box);
  }
  if (_profile.euphoriaNote) {
    v->addSpacing(16);
    auto* n = psycheProfileSectionsText(QString::fromStdString(*_profile.euphoriaNote), st::font(12.5), st::grey, true);
    n->setObjectName("euphoriaNote");
    v->addWidget(n);
  }
  _layout->addWidget(_content);
}

// ---- energy ----

EnergyChart::EnergyChart(std::vector<EnergyBar> bars, bool use24h, QWidget* parent)
    : QWidget(parent), _bars(std::move(bars)), _use24h(use24h) {
  setFixedHeight(96);
  setMinimumWidth(1);
}

void EnergyChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int n = _bars.empty() ? 12 : static_cast<int>(_bars.size());
  const double colW = width() / double(n);
  const QFont f = st::font(9.5, QFont::Normal, true);
  p.setFont(f);
  const double labelH = QFontMetricsF(f).height();
  const double base = height() - labelH - 6;
  for (int i = 0; i < n; ++i) {
    const double x = i * colW + 3, w = std::max(1.0, colW - 6);
    const double h = _bars.empty() ? 28.12 : pp::energyBarHeight(_bars, i);
    const QColor c = _bars.empty() ? st::track : pp::energyBarColor(_bars, i);
    QPainterPath path;
    path.addRoundedRect(QRectF(x, base - h, w, h + 3), 3, 3);  // the bottom corners hide under the clip
    p.save();
    p.setClipRect(QRectF(x, 0, w, base));
    p.fillPath(path, c);
    p.restore();
    p.setPen(st::dimText);
    p.drawText(QRectF(i * colW, base + 6, colW, labelH), Qt::AlignHCenter | Qt::AlignTop,
               _bars.empty() ? QStringLiteral("—") : pp::energyHourLabel(_bars[i].hour, _use24h));
  }
}

QWidget* energySection(const std::vector<EnergyBar>& bars, bool use24h) {
  if (bars.empty()) return nullptr;
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("energy");
  v->addWidget(sectionHeader(QStringLiteral("Where your edge lives")));
  v->addWidget(new EnergyChart(bars, use24h));
  v->addSpacing(14);
  auto* cap = psycheProfileSectionsText(pp::energyCaption(bars, use24h), st::font(13.5), st::light, true);
  cap->setObjectName("energyCaption");
  v->addWidget(cap);
  return w;
}

QWidget* recommendationsSection(const std::vector<Recommendation>& recs) {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("recommendations");
  v->addWidget(sectionHeader(QStringLiteral("Do this next")));
  for (const auto& r : recs) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(13);
    auto* b = new RoundBox(psycheProfileSectionsFaded(st::green, 0.1), 7);
    b->setFixedSize(22, 22);
    auto* bl = new QHBoxLayout(b);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* n = psycheProfileSectionsText(QString::number(r.rank), st::font(12, QFont::Bold, true), st::green);
    n->setAlignment(Qt::AlignCenter);
    bl->addWidget(n);
    h->addWidget(b, 0, Qt::AlignTop);
    h->addWidget(psycheProfileSectionsText(QString::fromStdString(r.text), st::font(13.5), st::light, true), 1);
    v->addWidget(row);
  }
  return w;
}

Expandable* methodPanel(bool open, std::function<void()> onToggle) {
  auto* panel = new Expandable(QStringLiteral("How we read this — and avoid mislabeling you"), QString(), open,
                               std::move(onToggle), [] {
                                 QVBoxLayout* v = nullptr;
                                 auto* w = psycheProfileSectionsVbox(&v, 10);
                                 for (const char* para : {
                                          "Edge blends your expectancy with five behavioral spokes — discipline, composure, "
                                          "stability, focus and fear/greed balance. A spoke with no data is skipped, not "
                                          "counted as zero.",
                                          "Two keys before a label. A psychological pattern is never asserted on a number "
                                          "alone — it needs the signal and a corroborating intent tag. Number only, with a "
                                          "mechanical explanation available, is called technical, not psychological.",
                                          "Technique vs emotion. A fast loss can be a tight stop, not panic. A held loss can "
                                          "be a gap through your stop. A low win rate can be a style. Each is checked before "
                                          "anything is said.",
                                          "We abstain, not guess. Missing column or small sample → “not scored.” Confidence "
                                          "rises as you tag more.",
                                      })
                                   v->addWidget(psycheProfileSectionsText(QString::fromUtf8(para), st::font(13.5), st::light, true));
                                 return w;
                               });
  panel->setObjectName("panel-method");
  return panel;
}

QWidget* methodSection(Expandable* panel) {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("method");
  v->addWidget(sectionHeader(QStringLiteral("Method")));
  v->addWidget(panel);
  return w;
}

QWidget* footer() {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v, 12);
  w->setObjectName("footer");
  v->addWidget(psycheProfileSectionsText(QStringLiteral("Built entirely from your journal — no broker terminal or market data required. To "
                                   "sharpen it: tag Exit Reason and Emotion, log Planned Target and MAE."),
                    st::font(12), st::grey, true));
  v->addWidget(psycheProfileSectionsText(QStringLiteral("These reads are built only from our own calculations on your statistics — guidance, "
                                   "not instructions. You manage your own trading: take them in, ignore them, or try "
                                   "adjusting and watch the result. The decision, and the responsibility, are yours."),
                    st::font(12), st::dimText, true));
  return w;
}

QWidget* placeholderSections() {
  QVBoxLayout* v = nullptr;
  auto* w = psycheProfileSectionsVbox(&v);
  w->setObjectName("placeholderSections");
  v->addSpacing(32);
  v->addWidget(sectionLabel(QStringLiteral("WHAT LIMITS YOUR EDGE · HEAD VS HANDS")));
  v->addSpacing(11);
  v->addWidget(new SplitBar(1, 1, st::track, st::track));
  v->addSpacing(9);
  auto* legend = new QWidget;
  auto* lh = new QHBoxLayout(legend);
  lh->setContentsMargins(0, 0, 0, 0);
  lh->addWidget(psycheProfileSectionsText(QStringLiteral("Psychology —"), st::font(13), st::grey));
  lh->addStretch(1);
  lh->addWidget(psycheProfileSectionsText(QStringLiteral("Technique —"), st::font(13), st::grey));
  v->addWidget(legend);
  v->addSpacing(11);
  v->addWidget(psycheProfileSectionsText(QStringLiteral("The psychology-vs-technique split appears once enough trades are classified."),
                    st::font(13.5), st::light, true));
  v->addWidget(sectionHeader(QStringLiteral("Deeper reads")));
  for (const char* title : {"Tilt profile", "Confidence cycle", "Cognitive traps", "Emotional profile"}) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 11, 0, 11);
    h->setSpacing(8);
    h->addWidget(new Chevron(16, false));
    h->addWidget(psycheProfileSectionsText(QString::fromUtf8(title), st::font(14, QFont::Medium), st::bright), 1);
    h->addWidget(psycheProfileSectionsText(QStringLiteral("—"), st::font(12), st::grey));
    v->addWidget(row);
  }
  v->addWidget(sectionHeader(QStringLiteral("Where your edge lives")));
  v->addWidget(new EnergyChart({}, false));
  v->addSpacing(14);
  v->addWidget(psycheProfileSectionsText(QStringLiteral("Your hourly edge map appears here once there are timestamped trades."), st::font(13.5),
                    st::light, true));
  return w;
}

}  // namespace vp
