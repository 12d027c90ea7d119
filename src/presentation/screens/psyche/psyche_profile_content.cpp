#include "presentation/screens/psyche/psyche_profile_content.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "presentation/screens/psyche/psyche_compare_content.h"
#include "presentation/screens/psyche/psyche_painters.h"
#include "presentation/screens/psyche/psyche_profile_sections.h"
#include "presentation/screens/psyche/psyche_radar_section.h"
#include "presentation/screens/psyche/psyche_style.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/psyche_provider.h"
#include "state/providers/required_columns.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_columns.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace st = psyche_style;
namespace pp = psyche_profile;

namespace {

QColor psycheProfileContentFaded(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

QLabel* psycheProfileContentText(const QString& t, const QFont& font, const QColor& color, bool wrap = false,
             Qt::Alignment align = Qt::AlignLeft) {
  auto* l = new QLabel(t);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setWordWrap(wrap);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}

QWidget* vbox(QVBoxLayout** out) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  *out = v;
  return w;
}

// The banners' box: a card with a green edge on the left.
class EdgedBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(clip);
    p.fillRect(rect(), st::card);
    p.fillRect(QRectF(0, 0, 2, height()), st::green);
  }
};

class Spinner : public QWidget {
 public:
  Spinner() {
    setFixedSize(12, 12);
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this] {
      _angle = (_angle + 30) % 360;
      update();
    });
    t->start(80);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(st::green, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(1.5, 1.5, 9, 9), -_angle * 16, 270 * 16);
  }

 private:
  int _angle = 0;
};

// Centred at most `maxWidth` wide. A layout rather than a fixed frame, so wrapped text
// keeps its height for the width it gets and the scroll area scrolls instead of squeezing.
QWidget* centered(QWidget* child, int maxWidth) {
  auto* c = new QWidget;
  auto* h = new QHBoxLayout(c);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  child->setMaximumWidth(maxWidth);
  h->addStretch(0);
  h->addWidget(child, 1);
  h->addStretch(0);
  return c;
}

// The hero's radar: the painter in its box, with room at the sides for the spoke labels
// that reach past it. The room doubles as the gap to the meta column.
class HeroRadar : public QWidget {
 public:
  static constexpr int kSide = 28;
  HeroRadar(std::vector<std::optional<double>> values, int box)
      : _painter(std::move(values)), _box(box, static_cast<int>(std::lround(box / 1.4))) {
    setFixedSize(_box.width() + 2 * kSide, _box.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kSide, 0);
    _painter.paint(p, QSizeF(_box));
  }

 private:
  RadarPainter _painter;
  QSize _box;
};

QString emph(const QString& t) {
  return QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span>").arg(st::css(st::bright), t.toHtmlEscaped());
}

QLabel* richLine(const QString& html, const QString& plain, double px, const QColor& base, const char* name) {
  auto* l = psycheProfileContentText(html, st::font(px, QFont::Normal, true), base, true);
  l->setTextFormat(Qt::RichText);
  l->setObjectName(name);
  l->setProperty("plainText", plain);
  return l;
}

QLabel* tradeCount(const PsycheHonesty& h, bool centered) {
  auto* l = psycheProfileContentText(pp::tradeCountText(h), st::font(12, QFont::Normal, true), st::grey, true,
                 centered ? Qt::AlignHCenter : Qt::AlignLeft);
  l->setObjectName("tradeCount");
  return l;
}

}  // namespace

// ---- AddColumnsButton ----

AddColumnsButton::AddColumnsButton(std::vector<std::string> types, ColumnAdder adder, QWidget* parent)
    : QWidget(parent), _types(std::move(types)), _adder(std::move(adder)) {
  setObjectName("addButton");
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _setAdding(false);
}

QString AddColumnsButton::labelText() const { return _label ? _label->text() : QString(); }

void AddColumnsButton::_setAdding(bool adding) {
  _adding = adding;
  delete layout();
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 7, 14, 7);
  h->setSpacing(7);
  if (adding) {
    h->addWidget(new Spinner);
    _label = psycheProfileContentText(QStringLiteral("Adding…"), st::font(12.5, QFont::DemiBold), st::green);
  } else {
    _label = psycheProfileContentText(QStringLiteral("+"), st::font(14, QFont::DemiBold), st::green);
    h->addWidget(_label);
    _label = psycheProfileContentText(pp::addButtonText(static_cast<int>(_types.size())), st::font(12.5, QFont::DemiBold), st::green);
  }
  h->addWidget(_label);
  setCursor(adding ? Qt::ArrowCursor : Qt::PointingHandCursor);
  adjustSize();
}

void AddColumnsButton::tap() {
  if (_adding) return;
  _setAdding(true);
  QPointer<AddColumnsButton> self(this);
  // Copies: the call may close the page, and this button with it.
  const ColumnAdder adder = _adder;
  const std::vector<std::string> types = _types;
  int added = 0;
  try {
    added = adder ? adder(types) : 0;
  } catch (const std::exception& e) {
    qWarning().noquote() << "[Psyche] Adding columns failed:" << e.what();
    if (self) {
      self->_setAdding(false);
      showSnackBar(self, QStringLiteral("Adding columns failed: ") + QString::fromUtf8(e.what()), SnackKind::failure);
    }
    return;
  } catch (...) {
    qWarning().noquote() << "[Psyche] Adding columns failed";
    if (self) {
      self->_setAdding(false);
      showSnackBar(self, QStringLiteral("Adding columns failed: unknown error"), SnackKind::failure);
    }
    return;
  }
  if (!self) return;
  if (added > 0)
    showSnackBar(self, QString::fromStdString(state::addedColumnsMessage(added)), 2000, st::card);
  self->_setAdding(false);
}

void AddColumnsButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void AddColumnsButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(psycheProfileContentFaded(st::green, 0.12));
  p.drawRoundedRect(QRectF(rect()), 7, 7);
}

// ---- EdgeDial ----

EdgeDial::EdgeDial(std::optional<double> edge, QWidget* parent) : QWidget(parent), _edge(edge) {
  setFixedSize(172, 172);
  setObjectName("edgeDial");
}

QString EdgeDial::centreText() const { return st::scoreText(_edge); }

void EdgeDial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ProfileRingPainter(_edge ? *_edge / 100 : 0).paint(p, size());
  const QFont big = st::font(46, QFont::Bold, true);
  QFont cap = st::font(10, QFont::Normal);
  cap.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
  const double bigH = QFontMetricsF(big).height(), capH = QFontMetricsF(cap).height();
  const double top = (height() - bigH - capH) / 2;
  p.setFont(big);
  p.setPen(st::bright);
  p.drawText(QRectF(0, top, width(), bigH), Qt::AlignCenter, centreText());
  p.setFont(cap);
  p.setPen(st::grey);
  p.drawText(QRectF(0, top + bigH, width(), capH), Qt::AlignCenter, QStringLiteral("EDGE SCORE"));
}

// ---- Hero ----

Hero::Hero(PsycheProfile profile, bool narrativeOpen, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), _profile(std::move(profile)), _narrativeOpen(narrativeOpen), _onToggle(std::move(onToggle)) {
  setObjectName("hero");
  // The width decides the layout, so the current layout must not hold the width up.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  layoutFor(1000);
}

void Hero::layoutFor(int width) {
  const bool oneRow = pp::heroOneRow(width);
  const int box = static_cast<int>(pp::radarBoxWidth(width));
  // Stacked, the meta column wraps under the dial when the two do not fit side by side.
  const bool wrapped = !oneRow && width < 172 + 24 + 240;
  if (_built && oneRow == _oneRow && box == _box && wrapped == _wrapped) return;
  _oneRow = oneRow;
  _box = box;
  _wrapped = wrapped;
  _built = true;
  _build();
}

void Hero::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutFor(this->width());
}

void Hero::setNarrativeOpen(bool open) {
  _narrativeOpen = open;
  if (_chevron) _chevron->setOpen(open);
  if (_link) {
    QPalette p = _link->palette();
    p.setColor(QPalette::WindowText, open ? st::green : st::grey);
    _link->setPalette(p);
  }
}

void Hero::_build() {
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _chevron = nullptr;
  _link = nullptr;
  const bool centered = _oneRow;
  const Qt::Alignment align = centered ? Qt::AlignHCenter : Qt::AlignLeft;
  const ArchetypeResult* arch = _profile.archetypes && _profile.archetypes->primary ? &*_profile.archetypes : nullptr;

  QVBoxLayout* m = nullptr;
  auto* meta = vbox(&m);
  meta->setObjectName("heroMeta");
  QFont eb = st::font(11, QFont::DemiBold);
  eb.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
  auto* eyebrow = psycheProfileContentText(pp::heroEyebrow(_profile), eb, st::green, false, align);
  eyebrow->setObjectName("eyebrow");
  m->addWidget(eyebrow);
  m->addSpacing(6);
  auto* title = psycheProfileContentText(pp::heroTitle(_profile), st::font(26, QFont::DemiBold), st::bright, true, align);
  title->setObjectName("heroTitle");
  m->addWidget(title);
  m->addSpacing(6);
  auto* sub = psycheProfileContentText(pp::heroSubtitle(_profile), st::font(14.5), st::grey, true, align);
  sub->setObjectName("heroSubtitle");
  m->addWidget(sub);
  m->addSpacing(12);
  if (!arch) {
    m->addWidget(tradeCount(_profile.honesty, centered));
  } else {
    auto* row = new QWidget;
    row->setObjectName("heroMetaRow");
    auto* rv = new QVBoxLayout(row);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(10);
    auto* line = new QWidget;
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    if (centered) h->addStretch(1);
    if (arch->secondary) {
      auto* chip = psycheProfileContentText(QStringLiteral("Secondary · ") + emph(QString::fromUtf8(archetypeName(arch->secondary->id).data())) +
                            QStringLiteral(" · ") + pp::confidenceLabel(arch->secondary->confidence),
                        st::font(12), st::grey);
      chip->setTextFormat(Qt::RichText);
      chip->setObjectName("secondaryChip");
      chip->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #262A32; border-radius: 8px; padding: 3px 9px; }"));
      chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      rv->addWidget(chip, 0, centered ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    auto* count = tradeCount(_profile.honesty, false);
    count->setWordWrap(false);
    h->addWidget(count);
    auto* linkRow = new QWidget;
    auto* lh = new QHBoxLayout(linkRow);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(4);
    _link = psycheProfileContentText(QStringLiteral("See more details"), st::font(12, QFont::Medium), _narrativeOpen ? st::green : st::grey);
    lh->addWidget(_link);
    _chevron = new Chevron(13, _narrativeOpen);
    lh->addWidget(_chevron);
    auto* link = new Clickable(linkRow, [this] {
      if (_onToggle) _onToggle();
    });
    link->setObjectName("seeMore");
    link->setCursor(Qt::PointingHandCursor);
    h->addWidget(link);
    h->addStretch(1);
    rv->addWidget(line);
    m->addWidget(row);
  }

  auto* dial = new EdgeDial(_profile.edgeScore);
  auto* radar = new HeroRadar(radarValues(_profile), _box);
  radar->setObjectName("heroRadar");

  _content = new QWidget;
  if (_oneRow) {
    auto* h = new QHBoxLayout(_content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addStretch(0);
    h->addWidget(dial, 0, Qt::AlignVCenter);
    h->addSpacing(28);
    meta->setMinimumWidth(200);
    meta->setMaximumWidth(460);
    h->addWidget(meta, 1, Qt::AlignVCenter);
    h->addWidget(radar, 0, Qt::AlignVCenter);
    h->addStretch(0);
  } else {
    auto* v = new QVBoxLayout(_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QWidget;
    auto* th = new QBoxLayout(_wrapped ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, top);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(_wrapped ? 16 : 24);
    th->addWidget(dial, 0, Qt::AlignTop);
    meta->setMinimumWidth(240);
    meta->setMaximumWidth(420);
    th->addWidget(meta, 1, _wrapped ? Qt::AlignLeft : Qt::AlignVCenter);
    th->addStretch(0);
    v->addWidget(top);
    v->addSpacing(18);
    v->addWidget(radar, 0, Qt::AlignHCenter);
  }
  layout()->addWidget(_content);
}

// ---- PsycheProfileContent ----

PsycheProfileContent::PsycheProfileContent(state::ProviderContainer& container, std::optional<PsycheProfile> profile,
                                           bool mentorView, QWidget* parent)
    : QWidget(parent), _container(container), _given(std::move(profile)), _mentorView(mentorView) {
  setObjectName("psycheProfile");
  _adder = [this](const std::vector<std::string>& types) {
    return state::addRequiredColumns(
        _container, [this](const std::string& m) { showSnackBar(this, QString::fromStdString(m), SnackKind::success); },
        types);
  };
  _outer = new QVBoxLayout(this);
  _outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea;
  makePageScroll(_scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  auto* holder = new QWidget;
  auto* hv = new QVBoxLayout(holder);
  hv->setContentsMargins(0, 0, 0, 0);
  hv->setSpacing(0);
  _scroll->setWidget(holder);
  _outer->addWidget(_scroll);

  auto refresh = [this] {
    _readSources();
    _keepScroll([this] { _rebuildPage(); });
  };
  if (!_given) _subscriptions.push_back(_container.listen(state::psycheProfileProvider, [refresh](const auto&) { refresh(); }));
  _subscriptions.push_back(_container.listen(state::dateTimeFormatterProvider, [refresh](const auto&) { refresh(); }));
  if (!_mentorView) {
    _subscriptions.push_back(_container.listen(state::allColumnsProvider, [refresh](const auto&) { refresh(); }));
    _subscriptions.push_back(
        _container.listen(state::psycheCompareModeProvider, [this](const auto&) { _applyCompareMode(); }));
  }
  _readSources();
  _rebuildPage();
  _applyCompareMode();
}

PsycheProfileContent::~PsycheProfileContent() = default;

void PsycheProfileContent::_readSources() {
  _profile = _given ? *_given : _container.read(state::psycheProfileProvider);
  _use24h = _container.read(state::dateTimeFormatterProvider).timeFormat() == ResolvedTimeFormat::twentyFourHour;
  _missing.clear();
  if (_mentorView) return;
  std::set<std::string> present;
  const auto& columns = _container.read(state::allColumnsProvider);
  // Loading or failed columns count as none: every column is offered.
  if (columns.kind == decltype(columns.kind)::data && columns.value)
    for (const auto& c : *columns.value)
      if (c.semanticType) present.insert(*c.semanticType);
  _missing = pp::missingColumns(present);
}

bool PsycheProfileContent::showsCompare() const { return _compare != nullptr; }

void PsycheProfileContent::_applyCompareMode() {
  const bool on = !_mentorView && _container.read(state::psycheCompareModeProvider);
  if (on && !_compare) {
    _compare = new PsycheCompareContent(_container);
    _outer->addWidget(_compare);
    _scroll->hide();
  } else if (!on && _compare) {
    _compare->hide();
    _compare->deleteLater();
    _compare = nullptr;
    _scroll->show();
  }
}

void PsycheProfileContent::_keepScroll(const std::function<void()>& change) {
  const int at = _scroll->verticalScrollBar()->value();
  change();
  if (auto* l = _scroll->widget()->layout()) l->activate();
  _scroll->verticalScrollBar()->setValue(at);
}

QWidget* PsycheProfileContent::part(const QString& name) const {
  if (_page && _page->objectName() == name) return _page;
  return _page ? _page->findChild<QWidget*>(name) : nullptr;
}

QWidget* PsycheProfileContent::_missingBox(bool banner) {
  auto* box = new EdgedBox;
  box->setObjectName(banner ? "banner" : "missingNote");
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(18, 14, 16, 14);
  v->setSpacing(0);
  const bool offer = !_mentorView && !_missing.empty();
  QStringList labels;
  std::vector<std::string> types;
  for (const auto& m : _missing) {
    labels << m.label;
    types.push_back(m.semanticType);
  }
  const QString joined = labels.join(QStringLiteral(", "));
  auto* title = psycheProfileContentText(banner ? QStringLiteral("Your profile is warming up") : QStringLiteral("A few columns would sharpen this profile"),
                     st::font(14, QFont::DemiBold), st::bright);
  title->setObjectName("bannerTitle");
  v->addWidget(title);
  v->addSpacing(6);
  if (banner) {
    const QString total = QString::number(_profile.honesty.totalTrades);
    const QString plain = QStringLiteral("The full read needs at least 20 trades — you have %1. Everything below is a "
                                         "preview; it fills in as you log more.")
                              .arg(total);
    const QString html = QStringLiteral("The full read needs at least ") + emph(QStringLiteral("20 trades")) +
                         QStringLiteral(" — you have ") + emph(total) +
                         QStringLiteral(". Everything below is a preview; it fills in as you log more.");
    v->addWidget(richLine(html, plain, 13, st::light, "bannerLine"));
    if (offer) {
      v->addSpacing(6);
      v->addWidget(richLine(QStringLiteral("A few columns would also sharpen it — your sheet is missing ") + emph(joined) +
                                QStringLiteral("."),
                            QStringLiteral("A few columns would also sharpen it — your sheet is missing %1.").arg(joined), 13,
                            st::light, "columnSentence"));
    }
  } else {
    const QString plain = QStringLiteral("Your sheet is missing %1. Add them and Composure, Focus and the archetype read "
                                         "get more to work with.")
                              .arg(joined);
    v->addWidget(richLine(plain.toHtmlEscaped(), plain, 13, st::light, "columnSentence"));
  }
  if (offer) {
    v->addSpacing(12);
    auto* button = new AddColumnsButton(types, [this](const std::vector<std::string>& t) {
      const ColumnAdder adder = _adder;
      return adder(t);
    });
    v->addWidget(button, 0, Qt::AlignLeft);
  }
  auto* wrap = new QWidget;
  auto* wv = new QVBoxLayout(wrap);
  wv->setContentsMargins(0, banner ? 12 : 10, 0, 0);
  wv->addWidget(box);
  return wrap;
}

void PsycheProfileContent::_rebuildPage() {
  auto* holder = _scroll->widget()->layout();
  if (_page) {
    _page->hide();
    _page->deleteLater();
  }
  _hero = nullptr;
  _radar = nullptr;
  _narrativeSlot = _hvhSlot = nullptr;
  _narrative = _hvh = nullptr;
  _deeper = nullptr;
  _method = nullptr;

  QVBoxLayout* v = nullptr;
  _page = vbox(&v);
  _page->setObjectName("page");
  v->setContentsMargins(24, 16, 24, 24);
  auto onSpoke = [this](const std::string& k) { selectSpoke(k); };

  if (_profile.insufficient) {
    QVBoxLayout* c = nullptr;
    auto* col = vbox(&c);
    c->addWidget(_missingBox(true));
    c->addSpacing(22);
    QVBoxLayout* pv = nullptr;
    auto* preview = vbox(&pv);
    preview->setObjectName("preview");
    _hero = new Hero(_profile, false, [] {});
    pv->addWidget(_hero);
    pv->addSpacing(24);
    _radar = new RadarSection(_profile, _selectedSpoke, onSpoke);
    pv->addWidget(_radar);
    pv->addWidget(placeholderSections());
    pv->addSpacing(8);
    _method = methodPanel(_expanded.count("method") > 0, [this] { togglePanel("method"); });
    pv->addWidget(methodSection(_method));
    pv->addSpacing(28);
    pv->addWidget(footer());
    auto* dim = new QGraphicsOpacityEffect(preview);
    dim->setOpacity(st::previewOpacity);
    preview->setGraphicsEffect(dim);
    c->addWidget(preview);
    v->addWidget(centered(col, 720));
    v->addStretch(1);
    holder->addWidget(_page);
    return;
  }

  QVBoxLayout* t = nullptr;
  auto* top = vbox(&t);
  if (!_missing.empty()) t->addWidget(_missingBox(false));
  t->addSpacing(22);
  _hero = new Hero(_profile, _showNarrative, [this] { toggleNarrative(); });
  t->addWidget(_hero);
  v->addWidget(centered(top, 1000));
  v->addSpacing(24);

  QVBoxLayout* b = nullptr;
  auto* body = vbox(&b);
  auto* ns = vbox(&_narrativeSlot);
  b->addWidget(ns);
  _rebuildNarrative();
  _radar = new RadarSection(_profile, _selectedSpoke, onSpoke);
  b->addWidget(_radar);
  auto* hs = vbox(&_hvhSlot);
  b->addWidget(hs);
  _rebuildHeadVsHands();
  b->addSpacing(8);
  if (pp::deeperReadsShown(_profile)) {
    _deeper = new DeeperReads(_profile, _expanded, [this](const std::string& k) { togglePanel(k); });
    b->addWidget(_deeper);
  }
  if (auto* energy = energySection(_profile.energy, _use24h)) b->addWidget(energy);
  if (!_profile.recommendations.empty()) {
    b->addSpacing(8);
    b->addWidget(recommendationsSection(_profile.recommendations));
  }
  b->addSpacing(8);
  _method = methodPanel(_expanded.count("method") > 0, [this] { togglePanel("method"); });
  b->addWidget(methodSection(_method));
  b->addSpacing(28);
  b->addWidget(footer());
  v->addWidget(centered(body, 720));
  v->addStretch(1);
  holder->addWidget(_page);
}

void PsycheProfileContent::_rebuildNarrative() {
  if (!_narrativeSlot) return;
  if (_narrative) {
    _narrative->hide();
    _narrative->deleteLater();
    _narrative = nullptr;
  }
  if (_showNarrative && _profile.archetypes && _profile.archetypes->primary) {
    QVBoxLayout* v = nullptr;
    _narrative = vbox(&v);
    v->addWidget(archetypeNarrative(*_profile.archetypes));
    v->addSpacing(16);
    _narrativeSlot->addWidget(_narrative);
  }
}

void PsycheProfileContent::_rebuildHeadVsHands() {
  if (!_hvhSlot) return;
  if (_hvh) {
    _hvh->hide();
    _hvh->deleteLater();
    _hvh = nullptr;
  }
  if (!_profile.headVsHands) return;
  QVBoxLayout* v = nullptr;
  _hvh = vbox(&v);
  v->addSpacing(8);
  v->addWidget(headVsHandsSection(*_profile.headVsHands, _profile.honesty, _hvhSide,
                                  [this](const std::string& s) { selectSide(s); }));
  _hvhSlot->addWidget(_hvh);
}

void PsycheProfileContent::selectSpoke(const std::string& key) {
  if (_selectedSpoke == key) _selectedSpoke.reset();
  else _selectedSpoke = key;
  _keepScroll([this] {
    if (_radar) _radar->setSelectedSpoke(_selectedSpoke);
  });
}

void PsycheProfileContent::selectSide(const std::string& side) {
  if (_hvhSide == side) _hvhSide.reset();
  else _hvhSide = side;
  _keepScroll([this] { _rebuildHeadVsHands(); });
}

void PsycheProfileContent::togglePanel(const std::string& key) {
  if (!_expanded.erase(key)) _expanded.insert(key);
  _keepScroll([this, key] {
    if (key == "method") {
      if (_method) _method->setOpen(_expanded.count(key) > 0);
    } else if (_deeper) {
      _deeper->setExpanded(_expanded);
    }
  });
}

void PsycheProfileContent::toggleNarrative() {
  // The placeholder's hero has no narrative to open.
  if (_profile.insufficient) return;
  _showNarrative = !_showNarrative;
  _keepScroll([this] {
    if (_hero) _hero->setNarrativeOpen(_showNarrative);
    _rebuildNarrative();
  });
}

}  // namespace vp
