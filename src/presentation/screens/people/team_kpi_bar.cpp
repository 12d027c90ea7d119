#include "presentation/screens/people/team_kpi_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

const QColor kTeamKpiAmber{0xF5, 0xB9, 0x45};

// A small tap target painted as a text link or an icon.
class ExpiringBannerTap : public KitControl {
 public:
  ExpiringBannerTap(QString text, QString icon, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _text(std::move(text)), _icon(std::move(icon)), _onTap(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    if (!_icon.isEmpty()) return {24, 24};
    const QFontMetrics fm(font13());
    return {fm.horizontalAdvance(_text) + 12, fm.height() + 4};
  }
  // The icon is the banner's dismiss cross.
  QString accessibleLabel() const override { return _icon.isEmpty() ? _text : QStringLiteral("Close"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_icon.isEmpty()) {
      paintMaterialIcon(p, _icon, QRectF(4, 4, 16, 16), colors::secondaryText);
      return;
    }
    p.setFont(font13());
    p.setPen(kTeamKpiAmber);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }
  void tapped() override {
    if (_onTap) _onTap();
  }

 private:
  static QFont font13() {
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
  }
  QString _text, _icon;
  std::function<void()> _onTap;
};

QFont teamKpiValueFont() {
  QFont f;
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  return tabularFont(f);
}

QFont teamKpiLabelFont() {
  QFont f;
  f.setPixelSize(11);
  f.setWeight(QFont::Medium);
  return f;
}

}  // namespace

teams::TeamPeopleFilter applyKpiFilter(teams::TeamPeopleFilter current, teams::TeamPeopleFilter tapped) {
  return current == tapped ? teams::TeamPeopleFilter::active : tapped;
}

QString expiringBannerText(int count, int thresholdDays) {
  return QString::number(count) + QStringLiteral(" ") +
         (count == 1 ? QStringLiteral("member loses") : QStringLiteral("members lose")) +
         QStringLiteral(" access within the next ") + QString::number(thresholdDays) + QStringLiteral(" days.");
}

// ---- the cards ----------------------------------------------------------------------------------

KpiCard::KpiCard(QString label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("kpiCard"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KpiCard::setValue(int value, bool selected, bool warning) {
  _value = QString::number(value);
  _selected = selected;
  _warning = warning;
  updateGeometry();
  update();
}

QColor KpiCard::accent() const { return _warning ? kTeamKpiAmber : colors::accent; }

QSize KpiCard::sizeHint() const {
  const int w = 12 + QFontMetrics(teamKpiValueFont()).horizontalAdvance(_value) + 6 +
                QFontMetrics(teamKpiLabelFont()).horizontalAdvance(_label) + (_warning ? 4 + 13 : 0) + 12;
  return {w, 34};
}

void KpiCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor a = accent();
  QColor fill = Qt::transparent;
  if (_selected) fill = colors::withOpacity(a, 0.16);
  else if (hovered()) fill = colors::elevated;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(rect(), 8, 8);
  const QFont vf = teamKpiValueFont();
  const QFont lf = teamKpiLabelFont();
  int x = 12;
  p.setFont(vf);
  p.setPen(_selected ? a : colors::text);
  const int vw = QFontMetrics(vf).horizontalAdvance(_value);
  p.drawText(QRect(x, 0, vw, height()), Qt::AlignLeft | Qt::AlignVCenter, _value);
  x += vw + 6;
  p.setFont(lf);
  p.setPen(_selected ? a : colors::secondaryText);
  const int lw = QFontMetrics(lf).horizontalAdvance(_label);
  p.drawText(QRect(x, 0, lw, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
  x += lw + 4;
  if (_warning)
    paintMaterialIcon(p, QStringLiteral("warning_amber"), QRectF(x, height() / 2.0 - 6.5, 13, 13),
                      _selected ? a : kTeamKpiAmber);
}

void KpiCard::tapped() {
  if (_onTap) _onTap();
}

// ---- the bar ------------------------------------------------------------------------------------------

TeamKpiBar::TeamKpiBar(state::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("teamKpiBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  using F = teams::TeamPeopleFilter;
  const std::pair<const char*, F> cards[] = {
      {"Users", F::active}, {"Mentors", F::mentors}, {"Traders", F::traders}, {"Expiring", F::expiring}};
  for (const auto& [label, value] : cards) {
    const F v = value;
    auto* card = new KpiCard(QString::fromUtf8(label), [this, v] {
      auto& filter = _container.notifier(state::teamPeopleFilterProvider);
      filter.set(applyKpiFilter(filter.state(), v));
    }, this);
    _cards.push_back(card);
    row->addWidget(card);
  }
  row->addStretch(1);
  _subs.push_back(_container.listen(state::teamKpiProvider, [this](const auto&) { _refresh(); }));
  _subs.push_back(_container.listen(state::teamPeopleFilterProvider, [this](const auto&) { _refresh(); }));
  _refresh();
}

void TeamKpiBar::_refresh() {
  const teams::TeamKpis k = _container.read(state::teamKpiProvider);
  const auto f = _container.read(state::teamPeopleFilterProvider);
  using F = teams::TeamPeopleFilter;
  _cards[0]->setValue(k.active, f == F::active, false);
  _cards[1]->setValue(k.mentors, f == F::mentors, false);
  _cards[2]->setValue(k.traders, f == F::traders, false);
  _cards[3]->setValue(k.expiring, f == F::expiring, k.expiring > 0);
}

// ---- the banner ----------------------------------------------------------------------------------------

ExpiringBanner::ExpiringBanner(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("expiringBanner"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  outer->setSpacing(0);
  _box = new QWidget(this);
  _box->setAttribute(Qt::WA_TranslucentBackground);
  outer->addWidget(_box);
  auto* row = new QHBoxLayout(_box);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(10);
  auto* icon = new QLabel(_box);
  icon->setPixmap(QPixmap::fromImage(renderMaterialIcon(QStringLiteral("warning_amber"), kTeamKpiAmber, 18,
                                                        devicePixelRatioF())));
  icon->setFixedSize(18, 18);
  row->addWidget(icon);
  _text = new QLabel(_box);
  _text->setObjectName(QStringLiteral("expiringBannerText"));
  QFont f = _text->font();
  f.setPixelSize(13);
  _text->setFont(f);
  _text->setStyleSheet(QStringLiteral("color: #F5F5F7; background: transparent;"));
  row->addWidget(_text, 1);
  _review = new ExpiringBannerTap(QStringLiteral("Review"), {}, [this] { review(); }, _box);
  row->addWidget(_review);
  _close = new ExpiringBannerTap({}, QStringLiteral("close"), [this] { dismiss(); }, _box);
  _close->setToolTip(QStringLiteral("Close"));
  row->addWidget(_close);
  _subs.push_back(_container.listen(state::teamKpiProvider, [this](const auto&) { _refresh(); }));
  _subs.push_back(_container.listen(state::teamExpiringBannerDismissedProvider, [this](const auto&) { _refresh(); }));
  _refresh();
}

QString ExpiringBanner::text() const { return _showing ? _text->text() : QString(); }

void ExpiringBanner::review() { _container.notifier(state::teamPeopleFilterProvider).set(teams::TeamPeopleFilter::expiring); }

void ExpiringBanner::dismiss() { _container.notifier(state::teamExpiringBannerDismissedProvider).set(true); }

void ExpiringBanner::_refresh() {
  const int count = _container.read(state::teamKpiProvider).expiring;
  const bool dismissed = _container.read(state::teamExpiringBannerDismissedProvider);
  _showing = count > 0 && !dismissed;
  _text->setText(expiringBannerText(count, _container.read(state::teamExpiringThresholdProvider)));
  setVisible(_showing);
}

QSize ExpiringBanner::sizeHint() const { return _showing ? QWidget::sizeHint() : QSize(0, 0); }

void ExpiringBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colors::withOpacity(kTeamKpiAmber, 0.35), 1));
  p.setBrush(colors::withOpacity(kTeamKpiAmber, 0.10));
  p.drawRoundedRect(box, 8, 8);
}

}  // namespace vp
