#include "presentation/screens/prop_calc/prop_calc_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/prop_calc/prop_calc_texts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/stream_faces.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/prop_calc_collapse_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

const QColor kPropCalcScreenMuted{0x6B, 0x6B, 0x70};
const QColor kGood{0x6F, 0xB9, 0x96};
const QColor kPropCalcScreenAmber{0xF5, 0xB9, 0x45};
const QColor kPropCalcScreenChipText{0xD5, 0xD0, 0xF0};
const QColor kPropCalcScreenChipFill{0x3C, 0x2B, 0x85};
constexpr const char* kPropCalcScreenDash = "\u2014";
constexpr int kFillGapMs = 12;

QFont propCalcScreenSized(QFont f, int px, QFont::Weight weight = QFont::Normal, double spacing = 0) {
  f.setPixelSize(px);
  f.setWeight(weight);
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

QLabel* propCalcScreenLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

QLabel* sectionLabel(const QString& text, const QFont& base) {
  return propCalcScreenLabel(text.toUpper(), propCalcScreenSized(base, 10, QFont::Medium, 0.6), kPropCalcScreenMuted);
}

QWidget* hline(QWidget* parent = nullptr) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(1);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, colors::divider);
  w->setPalette(pal);
  return w;
}

// A painted chip: "Net R", "Stop Ticks" ...
class PropCalcScreenChip : public QWidget {
 public:
  PropCalcScreenChip(const QString& text, const QFont& font, int padX, int padY, QWidget* parent = nullptr)
      : QWidget(parent), _text(text), _padX(padX), _padY(padY) {
    setFont(font);
    const QFontMetrics fm(font);
    setFixedSize(fm.horizontalAdvance(text) + 2 * padX, fm.height() + 2 * padY);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kPropCalcScreenChipFill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(kPropCalcScreenChipText);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
  int _padX, _padY;
};

// "No data, needs:" and one chip per name, "+" between them.
QWidget* needColumnsPill(const QStringList& names, const QFont& base) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(propCalcScreenLabel(QStringLiteral("No data, needs:"), propCalcScreenSized(base, 10), colors::withOpacity(colors::secondaryText, 0.7)));
  for (int i = 0; i < names.size(); ++i) {
    if (i > 0) row->addWidget(propCalcScreenLabel(QStringLiteral("+"), propCalcScreenSized(base, 10), colors::withOpacity(colors::secondaryText, 0.5)));
    row->addWidget(new PropCalcScreenChip(names[i], propCalcScreenSized(base, 10), 6, 2));
  }
  row->addStretch(1);
  w->setObjectName(QStringLiteral("propNeedColumns"));
  w->setProperty("names", names);
  return w;
}

struct Kv2Row {
  QString label;
  QString value;
  QString suffix;
  std::optional<QColor> color;
};

QWidget* kv2Table(const std::vector<Kv2Row>& rows, const QFont& base) {
  auto* w = new QWidget;
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(12);
  grid->setColumnStretch(0, 14);
  grid->setColumnStretch(1, 16);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const auto& r = rows[static_cast<size_t>(i)];
    auto* name = propCalcScreenLabel(r.label, propCalcScreenSized(base, 12), colors::secondaryText);
    name->setObjectName(QStringLiteral("propKvLabel"));
    grid->addWidget(name, i, 0);
    auto* valueBox = new QWidget;
    auto* line = new QHBoxLayout(valueBox);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* value = propCalcScreenLabel(r.value, tabularFont(propCalcScreenSized(base, 12, QFont::Medium)), r.color.value_or(colors::text));
    value->setObjectName(QStringLiteral("propKvValue"));
    line->addWidget(value, 0, Qt::AlignBaseline);
    if (!r.suffix.isEmpty()) {
      auto* suffix = propCalcScreenLabel(r.suffix, propCalcScreenSized(base, 11), kPropCalcScreenMuted);
      suffix->setObjectName(QStringLiteral("propKvSuffix"));
      line->addWidget(suffix, 0, Qt::AlignBaseline);
    }
    line->addStretch(1);
    grid->addWidget(valueBox, i, 1);
  }
  return w;
}

struct DataRow {
  QStringList cells;
  int highlighted = -1;
};

QWidget* dataTable(const QStringList& headers, const std::vector<DataRow>& rows, const std::vector<bool>& left,
                   const QFont& base) {
  auto* w = new QWidget;
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(14);
  const std::vector<int> stretch = headers.size() == 5 ? std::vector<int>{20, 12, 15, 12, 16}
                                                       : std::vector<int>{20, 15, 15, 16};
  for (int c = 0; c < headers.size(); ++c) {
    grid->setColumnStretch(c, stretch[static_cast<size_t>(c)]);
    auto* h = propCalcScreenLabel(headers[c].toUpper(), propCalcScreenSized(base, 10, QFont::Medium, 0.5), kPropCalcScreenMuted);
    h->setAlignment((left[static_cast<size_t>(c)] ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    grid->addWidget(h, 0, c);
  }
  grid->addWidget(hline(), 1, 0, 1, static_cast<int>(headers.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto& row = rows[static_cast<size_t>(r)];
    for (int c = 0; c < row.cells.size(); ++c) {
      QColor ink = c == 0 ? colors::secondaryText : colors::text;
      if (c == row.highlighted) ink = colors::accent;
      auto* cell = propCalcScreenLabel(row.cells[c], tabularFont(propCalcScreenSized(base, 12, QFont::Medium)), ink);
      cell->setObjectName(QStringLiteral("propCell"));
      cell->setProperty("highlighted", c == row.highlighted);
      cell->setAlignment((left[static_cast<size_t>(c)] ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      grid->addWidget(cell, r + 2, c);
    }
  }
  return w;
}

QColor signColor(double x, const QColor& zero) { return x > 0 ? kGood : (x < 0 ? colors::error : zero); }

QString statusText(PropCalcStatus s) {
  switch (s) {
    case PropCalcStatus::passed: return QStringLiteral("Passed");
    case PropCalcStatus::ddFail: return QStringLiteral("DD failed");
    case PropCalcStatus::dllFail: return QStringLiteral("DLL failed");
    case PropCalcStatus::inProgress: break;
  }
  return QStringLiteral("In progress");
}

// A chevron pointing down when open, turned a quarter anticlockwise when folded.
class PropCalcScreenChevron : public QWidget {
 public:
  explicit PropCalcScreenChevron(bool folded, QWidget* parent = nullptr) : QWidget(parent), _angle(folded ? -90 : 0) {
    setFixedSize(16, 16);
  }
  void turnTo(bool folded) {
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(150);
    anim->setStartValue(_angle);
    anim->setEndValue(folded ? -90.0 : 0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _angle = v.toDouble();
      update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(8, 8);
    p.rotate(_angle);
    QPen pen(kPropCalcScreenMuted, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(-4, -2);
    path.lineTo(0, 2);
    path.lineTo(4, -2);
    p.drawPath(path);
  }

 private:
  double _angle;
};

// The outlined "i" beside the page title.
class PropCalcScreenInfoIcon : public QWidget {
 public:
  PropCalcScreenInfoIcon() { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::secondaryText, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(colors::secondaryText);
    p.drawEllipse(QRectF(7.2, 4.2, 1.6, 1.6));
    p.drawRoundedRect(QRectF(7.25, 6.9, 1.5, 5), 0.7, 0.7);
  }
};

// A section whose whole area folds it on a tap.
class FoldableSection : public QWidget {
 public:
  explicit FoldableSection(std::function<void()> onToggle) : _onToggle(std::move(onToggle)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onToggle) _onToggle();
  }

 private:
  std::function<void()> _onToggle;
};

}  // namespace

// ---- field ----

PropCalcNumberField::PropCalcNumberField(double value, double scale, int decimals, int pixelSize, QWidget* parent)
    : QLineEdit(parent) {
  setFrame(false);
  setFont(tabularFont(propCalcScreenSized(font(), pixelSize, QFont::Medium)));
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; padding: 0; }")
                    .arg(colors::text.name()));
  setTextMargins(0, 0, 0, 0);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this));
  setText(qs(propFieldText(value * scale, decimals)));
  _fitWidth();
  connect(this, &QLineEdit::textChanged, this, [this, scale](const QString& text) {
    _fitWidth();
    if (auto v = parsePropField(text.toStdString()); v && onValue) onValue(*v / scale);
  });
}

void PropCalcNumberField::_fitWidth() {
  // The line edit keeps a few pixels of its own around the text and the cursor.
  setFixedWidth(std::max(14, QFontMetrics(font()).horizontalAdvance(text()) + 10));
}

// ---- sections ----

class PropCalcSections : public QWidget {
 public:
  PropCalcSections(state::ProviderContainer& container, QWidget* roundingTrailing)
      : _container(container), _roundingTrailing(roundingTrailing) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
  }

  void rebuild() {
    // The first fill after the spinner (a first visit) comes in two turns, the figures at the
    // top and then the sections below, each about a frame's work; later changes fill all at
    // once, so that nothing below blinks out while the user types.
    const bool staged = waiting();
    QVBoxLayout* col = _freshContent();
    buildTop(col);
    if (!staged) {
      buildBelow(col);
      return;
    }
    QTimer::singleShot(kFillGapMs, this, [this, made = _made, col] {
      if (made == _made) buildBelow(col);
    });
  }

  // A spinner in the sections' place while the trades' facts are worked out.
  void showWaiting() {
    if (waiting()) return;
    QVBoxLayout* col = _freshContent();
    col->setContentsMargins(0, 48, 0, 0);
    col->addWidget(new ProgressSpinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    col->addStretch(1);
    _content->setProperty("waiting", true);
  }
  bool waiting() const { return _content && _content->property("waiting").toBool(); }

 private:
  // What both parts of the sections are made from.
  struct Facts {
    bool noTrades, isEmpty, needsNetR;
    const PropCalcResult& result;
    std::optional<std::string> currency;
  };
  Facts facts() const {
    auto& c = _container;
    const bool noTrades = c.read(state::domainTradeStatsProvider)->empty();
    const PropCalcResult& result = c.read(state::propCalcResultProvider);
    return {noTrades, noTrades || result.rTradeCount == 0, !noTrades && result.rTradeCount == 0, result,
            c.read(state::singleEffectiveCurrencyProvider)};
  }

  void buildTop(QVBoxLayout* col) {
    const Facts known = facts();
    const PropCalcResult& result = known.result;
    const std::optional<std::string>& currency = known.currency;
    const bool isEmpty = known.isEmpty, needsNetR = known.needsNetR;
    const QFont base = font();

    // Explanation line.
    if (isEmpty || result.verdict == PropCalcVerdict::insufficientData) {
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("propVerdictRow"));
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 18, 0, 0);
      row->setSpacing(4);
      const QFont f = propCalcScreenSized(base, 13);
      if (needsNetR) {
        row->addWidget(propCalcScreenLabel(QStringLiteral("Add a"), f, colors::secondaryText));
        row->addWidget(new PropCalcScreenChip(QStringLiteral("Net R"), propCalcScreenSized(base, 12, QFont::DemiBold), 7, 2), 0, Qt::AlignVCenter);
        auto* rest = propCalcScreenLabel(QStringLiteral("column to the table to forecast the drawdown, recommended risk level, and "
                                          "likelihood of passing the test."),
                           f, colors::secondaryText);
        rest->setWordWrap(true);
        row->addWidget(rest, 1);
      } else {
        const QString text = known.noTrades
                                 ? QStringLiteral("No trades yet \u2014 add trades in the Trades tab to use the Prop "
                                                  "Calculator.")
                                 : qs(result.verdictReason);
        auto* l = propCalcScreenLabel(text, f, colors::secondaryText);
        l->setWordWrap(true);
        row->addWidget(l, 1);
      }
      col->addWidget(line);
      col->addSpacing(18);
    } else {
      col->addSpacing(12);
    }

    // Risk and Progress side by side.
    auto* pair = new QWidget;
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(32);
    pairRow->addWidget(shell(QStringLiteral("Risk"), riskTable(result, currency, isEmpty, base)), 1, Qt::AlignTop);
    pairRow->addWidget(shell(QStringLiteral("Progress"), progressTable(result, currency, isEmpty, base)), 1,
                       Qt::AlignTop);
    col->addWidget(pair);
    col->addSpacing(26);
  }

  void buildBelow(QVBoxLayout* col) {
    const Facts known = facts();
    const PropCalcResult& result = known.result;
    const std::optional<std::string>& currency = known.currency;
    const bool isEmpty = known.isEmpty;
    const QFont base = font();
    auto* lower = new QWidget;
    lower->setMaximumWidth(720);
    auto* lowerCol = new QVBoxLayout(lower);
    lowerCol->setContentsMargins(0, 0, 0, 0);
    lowerCol->setSpacing(0);
    lowerCol->addWidget(roundingSection(result, currency, isEmpty, base));
    lowerCol->addSpacing(28);
    lowerCol->addWidget(instrumentsSection(result, currency, isEmpty, base));
    lowerCol->addSpacing(24);
    lowerCol->addWidget(streaksSection(result, isEmpty, base));
    lowerCol->addSpacing(24);
    // Beside a stretch rather than aligned left, so the column takes its width from the
    // page and wrapped texts get their height for it.
    auto* lowerRow = new QHBoxLayout;
    lowerRow->setContentsMargins(0, 0, 0, 0);
    lowerRow->addWidget(lower, 1);
    lowerRow->addStretch(0);
    col->addLayout(lowerRow);
    col->addStretch(1);
    _roundingTrailing->show();
  }

  QWidget* shell(const QString& title, QWidget* child, QWidget* pill = nullptr, QWidget* trailing = nullptr) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("propSection_") + title);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionLabel(title, font()));
    if (pill) header->addWidget(pill);
    header->addStretch(1);
    if (trailing) header->addWidget(trailing);
    v->addLayout(header);
    v->addWidget(child);
    return w;
  }

  QWidget* foldable(const QString& title, const QString& subtitle, bool folded, std::function<void()> onToggle,
                    QWidget* child, QWidget* pill) {
    auto* w = new FoldableSection(std::move(onToggle));
    w->setObjectName(QStringLiteral("propSection_") + title);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionLabel(title, font()));
    if (pill) header->addWidget(pill);
    header->addStretch(1);
    if (!subtitle.isEmpty()) {
      auto* sub = propCalcScreenLabel(subtitle, propCalcScreenSized(font(), 10), kPropCalcScreenMuted);
      sub->setObjectName(QStringLiteral("propSubtitle"));
      header->addWidget(sub);
      header->addSpacing(2);
    }
    header->addWidget(new PropCalcScreenChevron(folded));
    v->addLayout(header);
    if (!folded) v->addWidget(child);
    else delete child;
    return w;
  }

  QWidget* riskTable(const PropCalcResult& r, const std::optional<std::string>& currency, bool isEmpty,
                     const QFont& base) {
    auto& c = _container;
    const double mdd = c.read(state::propMaxDrawdownProvider);
    const double dll = c.read(state::propDailyLossLimitProvider);
    const double s = std::clamp(c.read(state::propSafetyMarginProvider), 0.0, 1.0);
    const double risk = c.read(state::propRiskPerTradeProvider);
    const double target = c.read(state::propProfitTargetProvider);
    const double rec = r.recommendedRisk;
    const bool recUsable = std::isfinite(rec) && rec > 0;
    auto m = [&](double x) { return qs(propMoney(currency, x)); };
    auto finiteMoney = [&](double x) { return std::isfinite(x) ? m(x) : QString::fromUtf8(kPropCalcScreenDash); };
    auto losses = [&](double amount) -> QString {
      if (!recUsable) return {};
      const double n = std::floor(amount / rec);
      if (!(n >= 1)) return {};
      return QStringLiteral("\u00b7 %1 losses").arg(qs(stripTrailingZeros(0, n)));
    };
    std::optional<double> buffer;
    if (risk > 0 && std::isfinite(mdd / risk)) buffer = mdd / risk - r.strategyDrawdownR;
    QString bufferText = QString::fromUtf8(kPropCalcScreenDash);
    std::optional<QColor> bufferColor;
    if (buffer) {
      bufferText = QString(*buffer < 0 ? "-" : "") + qs(stripTrailingZeros(1, std::abs(*buffer))) + " R";
      bufferColor = *buffer >= 3 ? kGood : (*buffer >= 0 ? kPropCalcScreenAmber : colors::error);
    }
    QString tradesToTarget = QString::fromUtf8(kPropCalcScreenDash);
    if (recUsable && r.expectancyR > 0)
      tradesToTarget = qs(std::to_string(saturatingInt64(std::ceil(target / (r.expectancyR * rec))))) + " trades";

    std::vector<Kv2Row> rows = {
        {QStringLiteral("Recommended risk"), finiteMoney(rec), {}, colors::accent},
        {QStringLiteral("DLL-based cap"), finiteMoney(r.dllRiskCap), {}, std::nullopt},
        {QStringLiteral("Effective DLL"), m(dll * (1 - s)), losses(dll * (1 - s)), std::nullopt},
        {QStringLiteral("DD-based cap"), finiteMoney(r.ddRiskCap), {}, std::nullopt},
        {QStringLiteral("Effective MDD"), m(mdd * (1 - s)), losses(mdd * (1 - s)), std::nullopt},
        {QStringLiteral("Buffer to MDD"), bufferText, {}, bufferColor},
        {QStringLiteral("Trades to hit target"), tradesToTarget, {}, std::nullopt},
    };
    if (isEmpty)
      for (auto& row : rows) row = {row.label, QString::fromUtf8(kPropCalcScreenDash), {}, std::nullopt};
    return kv2Table(rows, base);
  }

  QWidget* progressTable(const PropCalcResult& r, const std::optional<std::string>& currency, bool isEmpty,
                         const QFont& base) {
    auto& c = _container;
    const double target = c.read(state::propProfitTargetProvider);
    const double risk = c.read(state::propRiskPerTradeProvider);
    const double rec = r.recommendedRisk;
    const QString dash = QString::fromUtf8(kPropCalcScreenDash);
    if (isEmpty) {
      return kv2Table({{QStringLiteral("Target"), dash, {}, std::nullopt},
                       {QStringLiteral("Realized"), dash, {}, std::nullopt},
                       {QStringLiteral("Strategy drawdown"), dash, {}, std::nullopt},
                       {QStringLiteral("At your risk (\u2014)"), dash, {}, std::nullopt},
                       {QStringLiteral("At recommended (\u2014)"), dash, {}, std::nullopt}},
                      base);
    }
    const QString targetText = risk > 0 ? qs(stripTrailingZeros(1, target / risk)) + " R" : dash;
    std::vector<Kv2Row> rows = {
        {QStringLiteral("Target"), targetText, {}, std::nullopt},
        {QStringLiteral("Realized"), qs(propSignedR(r.totalR)) + " R", {},
         r.totalR != 0 ? std::optional<QColor>(signColor(r.totalR, colors::text)) : std::nullopt},
        {QStringLiteral("Strategy drawdown"), qs(stripTrailingZeros(2, r.strategyDrawdownR)) + " R", {}, std::nullopt},
        {QStringLiteral("At your risk (") + qs(propMoney(currency, risk)) + ")", qs(propSignedMoney(currency, r.pnlAtRisk)),
         statusText(r.statusAtRisk), signColor(r.pnlAtRisk, colors::text)},
    };
    if (std::isfinite(rec))
      rows.push_back({QStringLiteral("At recommended (") + qs(propMoney(currency, rec)) + ")",
                      qs(propSignedMoney(currency, r.pnlAtRecommended)), statusText(r.statusAtRecommended),
                      signColor(r.pnlAtRecommended, colors::text)});
    else
      rows.push_back({QStringLiteral("At recommended (\u2014)"), dash, {}, std::nullopt});
    return kv2Table(rows, base);
  }

  QWidget* roundingSection(const PropCalcResult& r, const std::optional<std::string>& currency, bool isEmpty,
                           const QFont& base) {
    const RoundingAnalysisResult& ra = r.rounding;
    const bool hasData = !isEmpty && ra.tradesAnalysed > 0;
    QWidget* pill = nullptr;
    if (!hasData)
      pill = needColumnsPill(ra.tradesWithRequiredFields != 0 ? QStringList{QStringLiteral("Raise Risk per Trade")}
                                                              : QStringList{QStringLiteral("Net R"), QStringLiteral("Risk $")},
                             base);
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(14);
    const int stretch[] = {24, 14, 14, 14};
    const QString headers[] = {QStringLiteral("STRATEGY"), QStringLiteral("+ IMPACT"), QStringLiteral("\u2212 IMPACT"),
                               QStringLiteral("NET")};
    for (int col = 0; col < 4; ++col) {
      grid->setColumnStretch(col, stretch[col]);
      auto* h = propCalcScreenLabel(headers[col], propCalcScreenSized(base, 10, QFont::Medium, 0.4), kPropCalcScreenMuted);
      h->setAlignment((col == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      grid->addWidget(h, 0, col);
    }
    grid->addWidget(hline(), 1, 0, 1, 4);
    const QString tolerance = qs(propFieldText(ra.toleranceFraction * 100, 1));
    struct Line {
      QString name;
      double plus, minus, net;
    } lines[] = {{QStringLiteral("Floor \u00b7 current"), ra.floorSaved, -ra.floorMissed, ra.floorNet},
                 {QStringLiteral("Smart \u00b7 ") + tolerance + QStringLiteral("% tol"), ra.smartExtraGain,
                  -ra.smartExtraLoss, ra.smartNet}};
    for (int i = 0; i < 2; ++i) {
      auto* name = propCalcScreenLabel(lines[i].name, propCalcScreenSized(base, 11), colors::secondaryText);
      name->setObjectName(QStringLiteral("propRoundingLabel"));
      grid->addWidget(name, i + 2, 0);
      const double values[] = {lines[i].plus, lines[i].minus, lines[i].net};
      for (int col = 0; col < 3; ++col) {
        const double v = values[col];
        auto* cell = propCalcScreenLabel(hasData ? qs(propSignedMoney(currency, v)) : QString::fromUtf8(kPropCalcScreenDash),
                           tabularFont(propCalcScreenSized(base, 12, QFont::Medium)), hasData ? signColor(v, colors::text) : colors::text);
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(cell, i + 2, col + 1);
      }
    }
    return shell(QStringLiteral("Rounding analysis"), table, pill, _roundingTrailing);
  }

  QWidget* instrumentsSection(const PropCalcResult& r, const std::optional<std::string>& currency, bool isEmpty,
                              const QFont& base) {
    auto& c = _container;
    const double risk = c.read(state::propRiskPerTradeProvider);
    QStringList missing;
    if (!c.read(state::tickerColumnIdProvider)) missing << QStringLiteral("Ticker");
    if (!c.read(state::stopTicksColumnIdProvider)) missing << QStringLiteral("Stop Ticks");
    if (!c.read(state::utilizationColumnIdProvider)) missing << QStringLiteral("Utilization $");
    if (!c.read(state::riskLoadColumnIdProvider)) missing << QStringLiteral("Risk Load");
    const bool present = missing.isEmpty();
    const QString perTrade = QStringLiteral("contracts at ") + qs(propMoney(currency, risk)) + " risk/trade";
    const QStringList headers = {QStringLiteral("Ticker"), QStringLiteral("Trades"),
                                 QStringLiteral("Avg risk / contract"), QStringLiteral("Contracts"),
                                 QStringLiteral("Utilization")};
    const std::vector<bool> left = {true, false, false, false, false};
    QWidget* body = nullptr;
    QString subtitle;
    if (present && !isEmpty && !r.instruments.empty()) {
      subtitle = perTrade;
      std::vector<DataRow> rows;
      for (const auto& i : r.instruments) {
        char pct[64];
        std::snprintf(pct, sizeof pct, "%.1f%%", i.utilizationPct);
        rows.push_back({{qs(i.ticker), QString::number(i.trades), qs(propMoney(currency, i.avgRiskPerContract)),
                         QString::number(i.contracts), QString::fromLatin1(pct)},
                        i.utilizationPct >= 80 ? 4 : -1});
      }
      body = dataTable(headers, rows, left, base);
    } else if (present && isEmpty) {
      subtitle = QString::fromUtf8(kPropCalcScreenDash);
      const QString d = QString::fromUtf8(kPropCalcScreenDash);
      body = dataTable(headers, {{{d, d, d, d, d}, -1}}, left, base);
    } else {
      subtitle = present ? perTrade : QStringLiteral("setup");
      body = instrumentsHelp(base);
    }
    const bool folded = c.read(state::propCalcInstrumentsCollapsedProvider);
    return foldable(QStringLiteral("Instruments"), subtitle, folded,
                    [&c] { c.notifier(state::propCalcInstrumentsCollapsedProvider).toggle(); }, body,
                    present ? nullptr : needColumnsPill(missing, base));
  }

  QWidget* instrumentsHelp(const QFont& base) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("propInstrumentsHelp"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(8, 12, 8, 12);
    row->setSpacing(10);
    row->addWidget(propCalcScreenLabel(QStringLiteral("\u0192"), propCalcScreenSized(base, 16), colors::withOpacity(colors::secondaryText, 0.7)),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QFont body = propCalcScreenSized(base, 12);
    auto text = [&](const QString& t, const QFont& f, const QColor& ink) {
      auto* l = propCalcScreenLabel(t, f, ink);
      l->setWordWrap(true);
      texts->addWidget(l);
    };
    auto bullet = [&](const QString& t) {
      auto* l = propCalcScreenLabel(QStringLiteral("\u2022  ") + t, body, colors::text);
      l->setWordWrap(true);
      l->setContentsMargins(4, 1, 0, 1);
      texts->addWidget(l);
    };
    const QFont heading = propCalcScreenSized(base, 11, QFont::Medium, 0.4);
    text(QStringLiteral("See how many contracts fit safely inside your Risk per trade (set above) for each US futures "
                        "symbol \u2014 plus the cost of an aggressive (+1 contract) overshoot."),
         body, colors::text);
    texts->addSpacing(10);
    text(QStringLiteral("Add 4 columns to your Trades table:"), body, colors::text);
    texts->addSpacing(8);
    text(QStringLiteral("INPUTS"), heading, colors::secondaryText);
    texts->addSpacing(2);
    bullet(QStringLiteral("Ticker \u2014 futures symbol (ES, NQ, CL, GC, MNQ, MES, \u2026)"));
    bullet(QStringLiteral("Stop Ticks \u2014 stop size in ticks"));
    texts->addSpacing(8);
    text(QStringLiteral("OUTPUTS"), heading, colors::secondaryText);
    texts->addSpacing(2);
    bullet(QStringLiteral("Utilization $ \u2014 safe vs aggressive contract cost ($48 / $52)"));
    bullet(QStringLiteral("Risk Load \u2014 utilisation % with safe / aggressive lots (96% (12) / +$2 (13))"));
    texts->addSpacing(10);
    QFont italic = propCalcScreenSized(base, 11);
    italic.setItalic(true);
    text(QStringLiteral("The table below groups the outputs by symbol. US futures only."), italic, kPropCalcScreenMuted);
    row->addLayout(texts, 1);
    return w;
  }

  QWidget* streaksSection(const PropCalcResult& r, bool isEmpty, const QFont& base) {
    auto& c = _container;
    const QStringList headers = {QStringLiteral("Loss streak"), QStringLiteral("MDD eaten"),
                                 QStringLiteral("Probability"), QStringLiteral("Once per ~ trades")};
    const std::vector<bool> left = {true, false, false, false};
    const std::optional<std::string> currency = c.read(state::singleEffectiveCurrencyProvider);
    QString subtitle;
    std::vector<DataRow> rows;
    if (isEmpty || r.streakTable.empty()) {
      subtitle = QString::fromUtf8(kPropCalcScreenDash);
      const QString d = QString::fromUtf8(kPropCalcScreenDash);
      rows.push_back({{d, d, d, d}, -1});
    } else {
      subtitle = QStringLiteral("over %1 trades \u00b7 WR %2%")
                     .arg(r.rTradeCount)
                     .arg(qs(stripTrailingZeros(0, r.winRate * 100)));
      for (const auto& s : r.streakTable) {
        const QString streak = QString::number(s.length) + (s.length == 1 ? " loss" : " losses");
        const QString eaten = qs(stripTrailingZeros(0, std::round(s.mddPercent))) + "% (" +
                              qs(propMoney(currency, s.lossAmount)) + ")";
        const QString once = s.oncePerTrades <= 1'000'000
                                 ? qs(formatNumberSeparated(0, static_cast<double>(s.oncePerTrades)))
                                 : QString::fromUtf8(kPropCalcScreenDash);
        rows.push_back({{streak, eaten, qs(propPercentSmart(s.probability)), once}, -1});
      }
    }
    const bool folded = c.read(state::propCalcStreaksCollapsedProvider);
    return foldable(QStringLiteral("Streak probability"), subtitle, folded,
                    [&c] { c.notifier(state::propCalcStreaksCollapsedProvider).toggle(); },
                    dataTable(headers, rows, left, base), nullptr);
  }

  QVBoxLayout* _freshContent() {
    // The tolerance field lives on across rebuilds: its text is the user's typing.
    _roundingTrailing->setParent(this);
    _roundingTrailing->hide();
    if (_content) delete _content;
    ++_made;
    _content = new QWidget(this);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _layout->addWidget(_content);
    return col;
  }

  state::ProviderContainer& _container;
  QWidget* _roundingTrailing;
  QVBoxLayout* _layout;
  QWidget* _content = nullptr;
  uint64_t _made = 0;  // contents made so far: a part still to come belongs to the latest
};

// ---- page ----

PropCalcScreen::PropCalcScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("propCalcScreen"));
  const QFont base = font();
  // Made from the outside in: each part goes into a tree that already has its place, so the
  // style sheet polishes it once rather than again at every level it is moved under.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  outer->addWidget(new CenteredContent(page, 1000));
  auto* pageCol = new QVBoxLayout(page);
  pageCol->setContentsMargins(0, 0, 0, 0);
  pageCol->setSpacing(0);

  auto* header = new QWidget;
  pageCol->addWidget(header);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 24, 12);
  headerRow->setSpacing(8);
  headerRow->addWidget(propCalcScreenLabel(QStringLiteral("Prop Firm Calculator"), propCalcScreenSized(base, 24, QFont::DemiBold), colors::text));
  auto* info = new PropCalcScreenInfoIcon;
  info->setObjectName(QStringLiteral("propInfoIcon"));
  info->setToolTip(
      QStringLiteral("Evaluates your strategy based on real trades to plan a successful prop firm challenge."));
  headerRow->addWidget(info);
  headerRow->addStretch(1);

  auto* stackHost = new QWidget;
  pageCol->addWidget(new WorkspaceCanvas(stackHost, false), 1);
  _stack = new QStackedLayout(stackHost);
  _error = addStreamWaitFaces(_stack, propCalcScreenSized(base, 13));

  auto* scroll = new QScrollArea;
  _stack->addWidget(scroll);
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setMaximumWidth(1000 + 48);
  scroll->setWidget(content);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(24, 12, 24, 24);
  body->setSpacing(0);

  // Input strip: created once, so the fields keep what the user types.
  auto* strip = new QWidget;
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(0, 4, 0, 14);
  stripRow->setSpacing(22);
  struct Spec {
    const char* label;
    const state::NotifierProvider<state::ValueNotifier<double>>* holder;
    bool dollar;
    double scale;
  };
  const Spec specs[] = {{"Target", &state::propProfitTargetProvider, true, 1},
                        {"MDD", &state::propMaxDrawdownProvider, true, 1},
                        {"DLL", &state::propDailyLossLimitProvider, true, 1},
                        {"Safety", &state::propSafetyMarginProvider, false, 100},
                        {"Risk/trade", &state::propRiskPerTradeProvider, true, 1}};
  for (const auto& spec : specs) {
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(0);
    QLabel* caption = propCalcScreenLabel(QString::fromLatin1(spec.label), propCalcScreenSized(base, 11), colors::secondaryText);
    fieldRow->addWidget(caption);
    fieldRow->addSpacing(6);
    if (spec.dollar) {
      fieldRow->addWidget(propCalcScreenLabel(QStringLiteral("$"), propCalcScreenSized(base, 11), kPropCalcScreenMuted));
      fieldRow->addSpacing(4);
    }
    auto* field = new PropCalcNumberField(container.read(*spec.holder), spec.scale, 2, 12);
    const auto* holder = spec.holder;
    field->onValue = [this, holder](double v) { _container.notifier(*holder).set(v); };
    labelField(caption, field);
    fieldRow->addWidget(field);
    if (!spec.dollar) fieldRow->addWidget(propCalcScreenLabel(QStringLiteral("%"), propCalcScreenSized(base, 11), kPropCalcScreenMuted));
    _fields.emplace_back(QString::fromLatin1(spec.label), field);
    stripRow->addWidget(fieldBox);
  }
  stripRow->addStretch(1);
  _counts = propCalcScreenLabel({}, propCalcScreenSized(base, 11), kPropCalcScreenMuted);
  _counts->setObjectName(QStringLiteral("propCounts"));
  stripRow->addWidget(_counts);
  body->addWidget(strip);
  body->addWidget(hline());

  // The tolerance field of the rounding section, kept across rebuilds like the inputs.
  auto* tolerance = new QWidget;
  auto* tolRow = new QHBoxLayout(tolerance);
  tolRow->setContentsMargins(0, 0, 0, 0);
  tolRow->setSpacing(0);
  QLabel* toleranceCaption =
      propCalcScreenLabel(QStringLiteral("TOLERANCE"), propCalcScreenSized(base, 10, QFont::Medium, 0.6), kPropCalcScreenMuted);
  tolRow->addWidget(toleranceCaption);
  tolRow->addSpacing(6);
  _tolerance = new PropCalcNumberField(container.read(state::propRoundingToleranceProvider), 100, 1, 11);
  _tolerance->onValue = [this](double v) {
    _container.notifier(state::propRoundingToleranceProvider).set(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0));
  };
  tolRow->addWidget(_tolerance);
  labelField(toleranceCaption, _tolerance);
  tolRow->addWidget(propCalcScreenLabel(QStringLiteral("%"), propCalcScreenSized(base, 11), kPropCalcScreenMuted));

  _sections = new PropCalcSections(container, tolerance);
  body->addWidget(_sections);
  body->addStretch(1);

  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(container.listen(state::tradeStatsStreamProvider, [this](const auto&) { _onStream(); }));
  _subscriptions.push_back(container.listen(state::propCalcResultProvider, refresh));
  _subscriptions.push_back(container.listen(state::singleEffectiveCurrencyProvider, refresh));
  _subscriptions.push_back(container.listen(state::propCalcInputProvider, refresh));
  _subscriptions.push_back(container.listen(state::propCalcStreaksCollapsedProvider, refresh));
  _subscriptions.push_back(container.listen(state::propCalcInstrumentsCollapsedProvider, refresh));
  _subscriptions.push_back(container.listen(state::availableSemanticTypesProvider, refresh));
  _onStream();
}

PropCalcScreen::~PropCalcScreen() = default;

void PropCalcScreen::_onStream() {
  const auto& stream = _container.read(state::tradeStatsStreamProvider);
  if (stream.isLoading() && !stream.value) {
    _stack->setCurrentIndex(0);
    return;
  }
  if (stream.hasError() && !stream.value) {
    showStreamError(_stack, _error, stream.error);
    return;
  }
  _stack->setCurrentIndex(2);
  _refresh();
}

void PropCalcScreen::_refresh() {
  if (_stack->currentIndex() != 2) return;
  // A large list's facts come from a worker; the result is made again when they land.
  const auto& facts = _container.read(state::propCalcTradeFactsWorkProvider);
  if (facts.hasError() && !facts.value) {
    showStreamError(_stack, _error, facts.error);
    return;
  }
  if (facts.isLoading() && !facts.value) {
    _counts->clear();
    _sections->showWaiting();
    return;
  }
  if (_sections->waiting() && !_filling) {
    // Ready while the page is still going up: filled after a rest of about a frame, so the
    // page's paint and the making of the sections never run back to back.
    if (!_fillQueued) {
      _fillQueued = true;
      QTimer::singleShot(kFillGapMs, this, [this] {
        _fillQueued = false;
        _filling = true;
        _refresh();
        _filling = false;
      });
    }
    return;
  }
  const PropCalcResult& r = _container.read(state::propCalcResultProvider);
  _counts->setText(QStringLiteral("%1 trades \u00b7 %2 days").arg(r.tradeCount).arg(r.dayCount));
  _sections->rebuild();
}

PropCalcNumberField* PropCalcScreen::field(const QString& label) const {
  for (const auto& [name, f] : _fields)
    if (name == label) return f;
  return nullptr;
}

}  // namespace vp
