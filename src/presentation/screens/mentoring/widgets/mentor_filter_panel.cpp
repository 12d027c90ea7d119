/*
 * Lists a mentee's filters as tappable rows, one for the Last N filter and one per column on view,
 * with a count and a link that clears them. The panel keeps no filter state: it reads the mentee's
 * map from the container, and the popups opened beside a row write to that map. Its subscription
 * then calls _rebuild, which throws the rows away and makes new ones. Columns and trades are
 * pushed in by the owner; only new columns need a rebuild.
 */
#include "presentation/screens/mentoring/widgets/mentor_filter_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/mentoring/mentor_filter.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_popup.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {

bool mentorPanelActive(const mentoring::MentorFilterState& filters, const std::string& key) {
  // A key stored with an empty text is as inactive as a missing key; the text is not decoded.
  auto it = filters.find(key);
  return it != filters.end() && !it->second.empty();
}

// The popup's top-left corner: 4 px right of the row, level with its top, in window
// coordinates.
QPoint mentorBesideRow(QWidget* row) {
  return row->mapTo(row->window(), QPoint(row->width() + 4, 0));
}

QLabel* mentorPanelLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(filterFont(parent, size, weight));
  // QColor::name() gives #RRGGBB without alpha, so a translucent colour comes out opaque here.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

}  // namespace

// ---- MentorFilterRow --------------------------------------------------------------------

MentorFilterRow::MentorFilterRow(const QString& label, bool active, std::function<void(MentorFilterRow*)> onTap,
                                 QWidget* parent)
    : KitControl(parent), _label(label), _active(active), _onTap(std::move(onTap)) {
  setFixedHeight(28);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
}

void MentorFilterRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const double cy = height() / 2.0;
  if (_active) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    p.drawEllipse(QRectF(8, cy - 3, 6, 6));
  }
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(_active ? QFont::DemiBold : QFont::Normal);
  p.setFont(f);
  p.setPen(_active ? colors::accent : colors::text);
  // The text starts at 20 px, right of the dot that ends at 14, and stops 8 px before the edge: a
  // 184 px row leaves 156 px. The max() keeps a row under 28 px from giving a negative width.
  const QRectF room(20, 0, std::max(0, width() - 28), height());
  p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(f).elidedText(_label, Qt::ElideRight, room.width()));
}

// ---- MentorFilterPanel -------------------------------------------------------------------

MentorFilterPanel::MentorFilterPanel(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMentorFilterPanel"));
  setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 10, 8, 8);
  outer->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  header->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap::fromImage(renderMaterialIcon(QStringLiteral("filter_alt_outlined"), colors::secondaryText, 16,
                                                        devicePixelRatioF())));
  header->addWidget(icon);
  header->addWidget(mentorPanelLabel(QStringLiteral("Filters"), 13, QFont::DemiBold, colors::text, this));
  header->addStretch(1);
  // Only sets the open flag in the container; the panel does not hide itself.
  auto* close = new AppIconButton(Glyph::close, [this] {
    _container.notifier(state::mentorFilterPanelOpenProvider(_menteeId)).set(false);
  }, 24, 14, this);
  close->setObjectName(QStringLiteral("vpMentorFilterPanelClose"));
  close->setTooltipText(QStringLiteral("Close filters"));
  close->setColor(colors::secondaryText);
  header->addWidget(close);
  outer->addLayout(header);
  outer->addSpacing(6);

  auto* summary = new QHBoxLayout;
  summary->setContentsMargins(4, 0, 4, 0);
  _summary = mentorPanelLabel({}, 11, QFont::Normal, colors::secondaryText, this);
  _summary->setObjectName(QStringLiteral("vpMentorFilterSummary"));
  summary->addWidget(_summary);
  summary->addStretch(1);
  // The Last N entry lives in the same map, so it goes too.
  auto* clearAll = new TextLink(QStringLiteral("Clear all"), 11, QFont::Medium, [this] {
    _container.notifier(state::mentorFilterStateProvider(_menteeId)).set({});
  }, this);
  clearAll->setObjectName(QStringLiteral("vpMentorFilterClearAll"));
  _clearAll = clearAll;
  summary->addWidget(clearAll);
  outer->addLayout(summary);
  outer->addSpacing(6);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _list = new QWidget;
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(0);
  scroll->setWidget(_list);
  outer->addWidget(scroll, 1);

  // Has to come after the summary label, the link and the list layout exist, since _rebuild uses
  // all three. The direct call fills the panel with the Last N row before setColumns brings any
  // columns.
  _filtersSub = _container.listen(state::mentorFilterStateProvider(_menteeId), [this](const auto&) { _rebuild(); });
  _rebuild();
}

MentorFilterPanel::~MentorFilterPanel() = default;

void MentorFilterPanel::setColumns(std::vector<Json> columns) {
  _columns = std::move(columns);
  _rebuild();
}

// No rebuild: the rows do not depend on the trades. A popup reads them when it opens, so one
// already open keeps the values it started with.
void MentorFilterPanel::setTrades(state::JsonMapList trades) { _trades = std::move(trades); }

std::vector<MentorFilterRow*> MentorFilterPanel::rows() const {
  std::vector<MentorFilterRow*> out;
  // The stretch at the end has no widget, so the cast skips it.
  for (int i = 0; i < _listLayout->count(); ++i)
    if (auto* row = qobject_cast<MentorFilterRow*>(_listLayout->itemAt(i)->widget())) out.push_back(row);
  return out;
}

void MentorFilterPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

void MentorFilterPanel::_rebuild() {
  const auto& filters = _container.read(state::mentorFilterStateProvider(_menteeId));
  int active = 0;
  // Counts the whole map, including entries of hidden columns, so the number can exceed the marked
  // rows.
  for (const auto& [key, text] : filters)
    if (!text.empty()) ++active;
  _summary->setText(active == 0 ? QStringLiteral("No filters") : QString::number(active) + QStringLiteral(" active"));
  _clearAll->setVisible(active > 0);

  // takeAt gives up the layout item, but the row stays a child of _list. It is hidden at once, or
  // it would stay visible among the new rows until the deferred delete runs.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();  // a tap inside may be what rebuilds the list
    }
    delete item;
  }
  const auto lastN = filters.find(mentoring::kLastNTradesKey);
  const bool lastNActive = lastN != filters.end() && !lastN->second.empty();
  auto* lastNRow = new MentorFilterRow(
      lastNActive ? QStringLiteral("Last %1 trades").arg(qs(lastN->second)) : QStringLiteral("Last N trades"),
      lastNActive, [this](MentorFilterRow* row) {
        // The popup hangs on the panel, not on the row, which only gives the position: applying
        // the filter rebuilds the list and deletes the row.
        showMentorLastNTradesPopup(this, _container, mentorBesideRow(row), _menteeId);
      }, _list);
  lastNRow->setObjectName(QStringLiteral("vpMentorLastNRow"));
  _listLayout->addWidget(lastNRow);
  for (const Json& column : _columns) {
    const Json& visible = jsonMember(column, "is_visible");
    // A missing or non-boolean is_visible counts as visible.
    if (visible.is_boolean() && !visible.get<bool>()) continue;
    // The column is captured by value, so the row does not refer into _columns, which setColumns
    // replaces.
    auto* row = new MentorFilterRow(qs(mentorColumnName(column)), mentorPanelActive(filters, mentorColumnId(column)),
                                    [this, column](MentorFilterRow* r) { _openColumn(column, r); }, _list);
    row->setObjectName(QStringLiteral("vpMentorFilterColumnRow"));
    _listLayout->addWidget(row);
  }
  _listLayout->addStretch(1);
}

void MentorFilterPanel::_openColumn(const Json& column, QWidget* row) {
  showMentorFilterPopupAt(this, _container, mentorBesideRow(row), column, _menteeId, _trades);
}

}  // namespace vp
