#include "presentation/screens/oversight/oversight_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/oversight/oversight_rules.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using oversight::StatLine;

// The five columns' flex shares, shared by the header and the rows so that they line up.
constexpr int kOversightFlex[5] = {28, 10, 10, 10, 18};
constexpr int kOversightColumnGap = 12;

QFont oversightFont(int px, QFont::Weight weight = QFont::Normal, bool tabular = false) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return tabular ? tabularFont(f) : f;
}

QLabel* oversightLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align) {
  auto* l = new QLabel(text);
  l->setFont(font);
  l->setAlignment(align | Qt::AlignVCenter);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

// Lays `cells` out over the five columns by their flex shares; a cell's own width never
// pushes a column wider.
void oversightGrid(QWidget* row, const std::vector<QWidget*>& cells, const QMargins& margins) {
  auto* grid = new QHBoxLayout(row);
  grid->setContentsMargins(margins);
  grid->setSpacing(kOversightColumnGap);
  for (size_t i = 0; i < cells.size(); ++i) {
    QSizePolicy policy = cells[i]->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setRetainSizeWhenHidden(true);
    cells[i]->setSizePolicy(policy);
    grid->addWidget(cells[i], kOversightFlex[i]);
  }
}

QWidget* oversightStatCell(const std::vector<StatLine>& lines) {
  auto* cell = new QWidget;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const auto& line : lines)
    column->addWidget(oversightLabel(line.text, oversightFont(12, QFont::Normal, true), line.color, Qt::AlignHCenter));
  return cell;
}

// A row that tints itself while hovered and answers a click.
class OversightHoverRow : public HoverTapSurface {
 public:
  OversightHoverRow(double tintAlpha, double radius, std::function<void()> onClick)
      : HoverTapSurface(std::move(onClick)), _tint(tintAlpha), _radius(radius) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_hovered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = colors::white;
    c.setAlphaF(_tint);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }

 private:
  double _tint;
  double _radius;
};

// The initials in a green circle of radius 14.
class OversightAvatar : public QWidget {
 public:
  explicit OversightAvatar(QString initials) : _initials(std::move(initials)) { setFixedSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors::accent;
    fill.setAlphaF(0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    p.setPen(colors::accent);
    p.setFont(oversightFont(11, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, _initials);
  }

 private:
  QString _initials;
};

class OversightIcon : public QWidget {
 public:
  OversightIcon(QString name, QColor color, int size) : _name(std::move(name)), _color(color) {
    setFixedSize(size, size);
  }
  void setName(const QString& name) { _name = name; update(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, _name, QRectF(rect()), _color);
  }

 private:
  QString _name;
  QColor _color;
};

QWidget* oversightNameCell(const teams::TeamMember& m) {
  auto* cell = new QWidget;
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new OversightAvatar(oversight::_initials(QString::fromStdString(m.displayName))));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(new ElidedLabel(QString::fromStdString(m.displayName), oversightFont(13, QFont::Medium),
                                   colors::text));
  texts->addWidget(new ElidedLabel(QString::fromStdString(m.email), oversightFont(11), colors::secondaryText));
  row->addLayout(texts, 1);
  return cell;
}

QWidget* oversightEmptyState(bool hasGroups) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(10);
  QColor eye = colors::secondaryText;
  eye.setAlphaF(0.5);
  auto* icon = new OversightIcon(QStringLiteral("visibility_outlined"), eye, 56);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = oversightLabel(hasGroups ? QStringLiteral("No members to oversee yet")
                                         : QStringLiteral("Oversight starts with a group"),
                               oversightFont(17, QFont::DemiBold), colors::text, Qt::AlignHCenter);
  title->setObjectName(QStringLiteral("oversightEmptyTitle"));
  column->addWidget(title);
  const QString lines[] = {
      hasGroups ? QStringLiteral("Once Access-only members redeem an access code, they appear here with live trading "
                                 "stats. Each cohort gets its own collapsible section.")
                : QStringLiteral("Create an Access-only group in the Groups screen, then share its access codes — "
                                 "Oversight will fill with the company's read-only members."),
      QStringLiteral("Click a row to open that member's live sheets, trades and setups — only once they have "
                     "accepted, and while their access lasts."),
  };
  for (const QString& text : lines) {
    auto* l = oversightLabel(text, oversightFont(13), colors::secondaryText, Qt::AlignHCenter);
    l->setWordWrap(true);
    l->setFixedWidth(520);
    // Centred between stretches rather than by alignment: a vertical layout asks an aligned
    // item its height for the layout's full width, which wraps the text at 520 short.
    auto* centred = new QHBoxLayout;
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(l);
    centred->addStretch(1);
    column->addLayout(centred);
  }
  return box;
}

}  // namespace

OversightGroupSection::OversightGroupSection(QWidget* header, std::vector<QWidget*> rows,
                                             std::vector<QWidget*> captions, bool expanded,
                                             std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent),
      _header(header),
      _rows(std::move(rows)),
      _captions(std::move(captions)),
      _expanded(expanded),
      _onToggle(std::move(onToggle)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_header);
  _rowBox = new QWidget(this);
  auto* rowColumn = new QVBoxLayout(_rowBox);
  rowColumn->setContentsMargins(0, 4, 0, 4);
  rowColumn->setSpacing(0);
  for (auto* r : _rows) rowColumn->addWidget(r);
  column->addWidget(_rowBox);
  _rowBox->setVisible(_expanded);
  for (auto* c : _captions) c->setVisible(_expanded);
}

void OversightGroupSection::toggle() {
  _expanded = !_expanded;
  _rowBox->setVisible(_expanded);
  for (auto* c : _captions) c->setVisible(_expanded);
  if (auto* arrow = _header->findChild<QWidget*>(QStringLiteral("oversightArrow"))) arrow->update();
  if (_onToggle) _onToggle(_expanded);
}

OversightScreen::OversightScreen(state::ProviderContainer& container, std::function<void(const std::string&)> navigate,
                                 QWidget* parent)
    : QWidget(parent), _container(container), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("oversightScreen"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 24, 0, 0);
  column->setSpacing(16);
  auto* title = oversightLabel(QStringLiteral("Oversight"), oversightFont(22, QFont::DemiBold), colors::text,
                               Qt::AlignLeft);
  column->addWidget(title);
  _scroll = new QScrollArea;
  makePageScroll(_scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(new WorkspaceCanvas(_scroll, false), 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->addWidget(new CenteredContent(body, 1000));

  _subs.push_back(_container.listen(state::teamProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::teamOversightSummaryProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const auto&) { rebuild(); }));
  rebuild();
}

OversightScreen::~OversightScreen() = default;

void OversightScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) state::refreshTeamLive(_container);
}

QString OversightScreen::emptyTitle() const {
  if (!_empty) return {};
  const auto* l = _empty->findChild<QLabel*>(QStringLiteral("oversightEmptyTitle"));
  return l ? l->text() : QString();
}

void OversightScreen::rebuild() {
  const auto groups = oversight::oversightGroups(_container.read(state::teamMembersProvider),
                                                 _container.read(state::teamGroupsProvider));
  const auto& summary = _container.read(state::teamOversightSummaryProvider);
  // Loading or failed: no figures, every stat cell shows "—".
  static const std::map<std::string, teams::TeamOversightStat> kNoStats;
  const auto& stats = summary.hasValue() ? *summary.value : kNoStats;
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);

  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 24);
  list->setSpacing(8);
  _sections.clear();
  _empty = nullptr;
  for (const auto& og : groups) {
    if (og.members.empty()) continue;
    const std::string groupId = og.group.id;
    // The header is made before the section it folds; the click finds the section through this.
    auto fold = std::make_shared<std::function<void()>>();
    auto* header = new OversightHoverRow(0.03, 6, [fold] {
      if (*fold) (*fold)();
    });
    header->setObjectName(QStringLiteral("oversightSectionHeader"));
    auto* nameCell = new QWidget;
    auto* nameRow = new QHBoxLayout(nameCell);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(8);
    const bool expanded = !_collapsed[groupId];
    auto* arrow = new OversightIcon(expanded ? QStringLiteral("keyboard_arrow_down") : QStringLiteral("keyboard_arrow_right"),
                                    colors::secondaryText, 18);
    arrow->setObjectName(QStringLiteral("oversightArrow"));
    nameRow->addWidget(arrow);
    nameRow->addWidget(new ElidedLabel(QString::fromStdString(og.group.name), oversightFont(14, QFont::DemiBold),
                                       colors::text),
                       1);
    auto* count = oversightLabel(QString::number(og.members.size()), oversightFont(11, QFont::Medium, true),
                                 colors::secondaryText, Qt::AlignHCenter);
    count->setObjectName(QStringLiteral("oversightMemberCount"));
    count->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.06); border-radius: 8px; padding: 1px 7px;"));
    nameRow->addWidget(count);
    std::vector<QWidget*> captions;
    for (const char* caption : {"Trades", "Net P&L", "Total R"}) {
      QFont f = oversightFont(10, QFont::Medium);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
      captions.push_back(oversightLabel(QString::fromUtf8(caption).toUpper(), f, colors::secondaryText, Qt::AlignHCenter));
    }
    auto* period = new ElidedLabel(oversight::_periodLabel(og.group, formatter), oversightFont(12), colors::secondaryText);
    period->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    oversightGrid(header, {nameCell, captions[0], captions[1], captions[2], period}, QMargins(8, 8, 12, 8));

    std::vector<QWidget*> rows;
    const QString since = oversight::sinceLabel(og.group, formatter);
    for (const auto& m : og.members) {
      const auto it = stats.find(m.userId);
      const teams::TeamOversightStat* stat = it == stats.end() ? nullptr : &it->second;
      const std::string target = "/oversight/" + m.userId;
      auto* row = new OversightHoverRow(0.025, 0, [this, target] {
        if (_navigate) _navigate(target);
      });
      row->setObjectName(QStringLiteral("oversightMemberRow"));
      row->setProperty("userId", QString::fromStdString(m.userId));
      auto* sinceCell = new ElidedLabel(since, oversightFont(12), colors::secondaryText);
      sinceCell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      oversightGrid(row,
                    {oversightNameCell(m), oversightStatCell({oversight::tradesLine(stat)}),
                     oversightStatCell(oversight::netPnlLines(stat)), oversightStatCell({oversight::totalRLine(stat)}),
                     sinceCell},
                    QMargins(8, 8, 12, 8));
      rows.push_back(row);
    }
    auto* section = new OversightGroupSection(header, std::move(rows), captions, expanded, [this, groupId, arrow](bool open) {
      _collapsed[groupId] = !open;
      arrow->setName(open ? QStringLiteral("keyboard_arrow_down") : QStringLiteral("keyboard_arrow_right"));
    });
    *fold = [section] { section->toggle(); };
    _sections.push_back(section);
    list->addWidget(section);
  }
  if (_sections.empty()) {
    const bool hasGroups = !groups.empty();
    _empty = oversightEmptyState(hasGroups);
    list->addWidget(_empty, 1);
  } else {
    list->addStretch(1);
  }
  delete _scroll->takeWidget();
  _scroll->setWidget(content);
}

}  // namespace vp
