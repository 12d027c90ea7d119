#include "presentation/screens/analytics_hub/hyper_edge_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/analytics_hub/edge_card.h"
#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/hyper_edge_provider.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {
QLabel* label(const QString& s, int pt, const QColor& color, QWidget* parent, QFont::Weight w = QFont::Normal) {
  auto* l = new QLabel(s, parent);
  QFont f = l->font();
  f.setPointSizeF(pt);
  f.setWeight(w);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}
}  // namespace

HyperEdgeView::HyperEdgeView(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(24, 0, 24, 24);
  _column->setSpacing(0);
  _slider = new MinTradesSlider(container, this);
  _column->addWidget(_slider);
  _column->addSpacing(16);
  _show(_container.read(state::hyperEdgeProvider));
  _subscription = _container.listen(state::hyperEdgeProvider,
                                    [this](const state::AsyncValue<CombinatorialResult>& v) { _show(v); });
}

QWidget* makeHyperEdgeLoadingBox(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setAlignment(Qt::AlignCenter);
  auto* spinner = new ProgressSpinner(box);
  col->addWidget(spinner, 0, Qt::AlignHCenter);
  col->addSpacing(12);
  col->addWidget(label(QStringLiteral("Analyzing combinations..."), 14, colors::secondaryText, box), 0, Qt::AlignHCenter);
  return box;
}

void addHyperEdgeCards(QVBoxLayout* column, const std::vector<CombinatorialEdge>& edges, bool positive, QWidget* parent) {
  int rank = 1;
  for (const auto& e : edges) {
    column->addWidget(new EdgeCard(e, rank++, positive, parent));
    column->addSpacing(8);
  }
}

QStringList hyperEdgeResultTexts(const QWidget* result) {
  QStringList out;
  if (!result) return out;
  if (auto* own = qobject_cast<const QLabel*>(result)) out << own->text();
  for (auto* l : result->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

QList<EdgeCard*> HyperEdgeView::cards() const {
  return _result ? _result->findChildren<EdgeCard*>() : QList<EdgeCard*>();
}

QStringList HyperEdgeView::texts() const { return hyperEdgeResultTexts(_result); }

void HyperEdgeView::_show(const state::AsyncValue<CombinatorialResult>& value) {
  if (_result) {
    _column->removeWidget(_result);
    _result->deleteLater();
    _result = nullptr;
  }
  if (value.isLoading()) {
    _shown = Shown::loading;
    _result = makeHyperEdgeLoadingBox(this);
  } else if (value.hasError()) {
    _shown = Shown::error;
    auto* l = label(QStringLiteral("Error: ") + QString::fromStdString(value.error), 13, colors::error, this);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    _result = l;
  } else if (!value.value || (value.value->edges.empty() && value.value->holes.empty())) {
    _shown = Shown::empty;
    _result = new HubEmptyState(HubEmptyIcon::sparkle, QStringLiteral("Not enough data"),
                                QStringLiteral("Add more trades to discover your edge"), this);
  } else {
    _shown = Shown::list;
    const auto& r = *value.value;
    auto* scroll = new QScrollArea(this);
    makePageScroll(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!r.edges.empty()) {
      col->addWidget(label(QStringLiteral("YOUR BEST EDGE"), 16, colors::accent, body));
      col->addSpacing(8);
      addHyperEdgeCards(col, r.edges, true, body);
    }
    col->addSpacing(16);
    if (!r.holes.empty()) {
      col->addWidget(label(QStringLiteral("AVOID"), 16, colors::error, body));
      col->addSpacing(8);
      addHyperEdgeCards(col, r.holes, false, body);
    }
    col->addSpacing(16);
    col->addWidget(label(hyperEdgeFooter(r), 12, colors::secondaryText, body));
    col->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    _result = scroll;
  }
  _column->addWidget(_result, 1);
}

}  // namespace vp
