#include "presentation/screens/groups/roster_collapsible_select.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

namespace {

QFont rosterFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

QString rosterQs(const std::string& s) { return QString::fromStdString(s); }

// The check-box icon of a row: a filled box with a tick, or an empty outline.
void paintRosterCheck(QPainter& p, const QRectF& box, bool ticked) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = box.adjusted(2, 2, -2, -2);
  if (ticked) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    p.drawRoundedRect(inner, 2, 2);
    paintGlyph(p, Glyph::check, inner.adjusted(1, 1, -1, -1), colors::surface);
  } else {
    p.setPen(QPen(colors::secondaryText, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(inner.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
  }
  p.restore();
}

}  // namespace

std::vector<int> rosterSelectMatches(const std::vector<teams::TeamMember>& roster, const QString& query) {
  const QString q = query.trimmed().toLower();
  std::vector<int> out;
  out.reserve(roster.size());
  for (int i = 0; i < int(roster.size()); ++i) {
    const auto& m = roster[i];
    // Plain text, never a pattern: a query of "(.*" finds only those characters.
    if (q.isEmpty() || rosterQs(m.displayName).toLower().contains(q) || rosterQs(m.email).toLower().contains(q))
      out.push_back(i);
  }
  return out;
}

QString rosterSelectSecondLine(const teams::TeamMember& m, bool showRole) {
  QString line = rosterQs(m.email);
  if (showRole)
    line += QStringLiteral(" · ") +
            (m.role == teams::TeamRole::mentor ? QStringLiteral("Mentor") : QStringLiteral("Trader"));
  return line;
}

// ---- the header ----------------------------------------------------------------------------

class RosterSelectHeader : public KitControl {
 public:
  explicit RosterSelectHeader(RosterCollapsibleSelect* owner) : KitControl(owner), _owner(owner) {
    setObjectName(QStringLiteral("rosterSelectHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Heard as it reads: the title and how many are ticked, and whether the list is open.
  QString accessibleLabel() const override { return _owner->params().title + QStringLiteral(", ") + _owner->badgeText(); }
  std::optional<bool> accessibleExpanded() const override { return _owner->isOpen(); }
  QSize sizeHint() const override {
    const int line = std::max(18, QFontMetrics(rosterFont(13, QFont::DemiBold)).height());
    return {240, 10 + line + 10};
  }
  QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::white, 0.04));
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const int cy = height() / 2;
    int x = 10;
    paintGlyph(p, _owner->isOpen() ? Glyph::chevronDown : Glyph::chevronRight, QRectF(x, cy - 9, 18, 18),
               colors::secondaryText);
    x += 18 + 6;
    const QFont tf = rosterFont(13, QFont::DemiBold);
    const QFontMetrics tfm(tf);
    const QFont bf = rosterFont(11, QFont::DemiBold);
    const QFontMetrics bfm(bf);
    const QString badge = _owner->badgeText();
    const int badgeW = bfm.horizontalAdvance(badge) + 14;
    const int titleRoom = std::max(0, width() - 10 - x - 8 - badgeW);
    const QString title = tfm.elidedText(_owner->params().title, Qt::ElideRight, titleRoom);
    p.setFont(tf);
    p.setPen(colors::text);
    p.drawText(QRect(x, 0, titleRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += tfm.horizontalAdvance(title) + 8;
    const QRectF pill(x, cy - (bfm.height() + 4) / 2.0, badgeW, bfm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(_owner->badgeFillColor());
    p.drawRoundedRect(pill, 10, 10);
    p.setFont(bf);
    p.setPen(_owner->badgeTextColor());
    p.drawText(pill, Qt::AlignCenter, badge);
  }
  void tapped() override { _owner->toggleOpen(); }
  double focusRingRadius() const override { return 8; }

 private:
  RosterCollapsibleSelect* _owner;
};

// ---- the list ------------------------------------------------------------------------------

RosterSelectList::RosterSelectList(RosterCollapsibleSelect* owner) : QWidget(nullptr), _owner(owner) {
  setObjectName(QStringLiteral("rosterSelectList"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RosterSelectList::setShown(std::vector<int> shown, QString emptyText) {
  _shown = std::move(shown);
  _emptyText = std::move(emptyText);
  _hover = _pressed = -1;
  setFixedHeight(sizeHint().height());
  update();
}

int RosterSelectList::rowHeight() const {
  return 7 + QFontMetrics(rosterFont(13)).height() + QFontMetrics(rosterFont(11)).height() + 7;
}

QRect RosterSelectList::rowRect(int index) const { return {0, kPad + index * rowHeight(), width(), rowHeight()}; }

QSize RosterSelectList::sizeHint() const {
  if (_shown.empty()) return {240, 18 + QFontMetrics(rosterFont(12)).height() + 18};
  return {240, kPad + int(_shown.size()) * rowHeight() + kPad};
}

int RosterSelectList::_rowAt(QPoint pos) const {
  if (_shown.empty() || pos.y() < kPad) return -1;
  const int r = (pos.y() - kPad) / std::max(1, rowHeight());
  return r < int(_shown.size()) ? r : -1;
}

void RosterSelectList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_shown.empty()) {
    p.setFont(rosterFont(12));
    p.setPen(colors::secondaryText);
    p.drawText(rect(), Qt::AlignCenter, _emptyText);
    return;
  }
  const auto& roster = _owner->params().roster;
  const auto& isSelected = _owner->params().isSelected;
  const bool showRole = _owner->params().showRole;
  const int rh = rowHeight();
  const QFont nf = rosterFont(13), sf = rosterFont(11);
  const QFontMetrics nfm(nf), sfm(sf);
  // Only the rows in the exposed part are painted: a long roster scrolls inside 200 px.
  const int first = std::max(0, (e->rect().top() - kPad) / rh);
  const int last = std::min(int(_shown.size()) - 1, (e->rect().bottom() - kPad) / rh);
  for (int i = first; i <= last; ++i) {
    const auto& m = roster[_shown[i]];
    const QRect row = rowRect(i);
    if (i == _hover) p.fillRect(row, colors::withOpacity(colors::white, 0.04));
    const QRect inner = row.adjusted(12, 7, -12, -7);
    paintRosterCheck(p, QRectF(inner.left(), row.center().y() - 8, 16, 16), isSelected && isSelected(m));
    const int textLeft = inner.left() + 16 + 10;
    const int textWidth = std::max(0, inner.right() - textLeft);
    p.setFont(nf);
    p.setPen(colors::text);
    p.drawText(QRect(textLeft, inner.top(), textWidth, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nfm.elidedText(rosterQs(m.displayName), Qt::ElideRight, textWidth));
    p.setFont(sf);
    p.setPen(colors::secondaryText);
    p.drawText(QRect(textLeft, inner.top() + nfm.height(), textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sfm.elidedText(rosterSelectSecondLine(m, showRole), Qt::ElideRight, textWidth));
  }
}

void RosterSelectList::mouseMoveEvent(QMouseEvent* e) {
  const int r = _rowAt(e->position().toPoint());
  setCursor(r >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (r != _hover) {
    _hover = r;
    update();
  }
}

void RosterSelectList::mousePressEvent(QMouseEvent* e) {
  e->accept();
  _pressed = e->button() == Qt::LeftButton ? _rowAt(e->position().toPoint()) : -1;
}

void RosterSelectList::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  const int r = _rowAt(e->position().toPoint());
  const int pressed = std::exchange(_pressed, -1);
  if (e->button() == Qt::LeftButton && r >= 0 && r == pressed) _owner->tapShown(r);
}

void RosterSelectList::leaveEvent(QEvent*) {
  if (_hover != -1) {
    _hover = -1;
    update();
  }
}

// ---- the control ---------------------------------------------------------------------------

RosterCollapsibleSelect::RosterCollapsibleSelect(RosterSelectParams params, std::shared_ptr<RosterSelectState> state,
                                                 QWidget* parent)
    : QWidget(parent), _params(std::move(params)), _state(state ? std::move(state) : std::make_shared<RosterSelectState>()) {
  setObjectName(QStringLiteral("rosterCollapsibleSelect"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = new RosterSelectHeader(this);
  column->addWidget(_header);

  _openPart = new QWidget(this);
  auto* open = new QVBoxLayout(_openPart);
  open->setContentsMargins(0, 6, 0, 0);
  open->setSpacing(0);
  _search = new QLineEdit(_openPart);
  _search->setObjectName(QStringLiteral("rosterSelectSearch"));
  _search->setPlaceholderText(QStringLiteral("Search by name or email"));
  _search->setAccessibleName(_search->placeholderText());
  _search->setFont(rosterFont(12));
  _search->addAction(glyphIcon(Glyph::search, colors::secondaryText, 15), QLineEdit::LeadingPosition);
  QPalette pal = _search->palette();
  pal.setColor(QPalette::PlaceholderText, colors::disabledText);
  pal.setColor(QPalette::Text, colors::text);
  _search->setPalette(pal);
  _search->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #131519; color: #F5F5F7; border: 1px solid #262A32; border-radius: 8px;"
      " padding: 6px 8px; font-size: 12px; }"
      "QLineEdit:focus { border: 1px solid #4D9C76; }"));
  _search->setText(_state->query);
  connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    _state->query = text;
    _refilter();
  });
  open->addWidget(_search);
  _searchGap = new QWidget(_openPart);
  _searchGap->setFixedHeight(6);
  open->addWidget(_searchGap);

  _scroll = new QScrollArea(_openPart);
  _scroll->setObjectName(QStringLiteral("rosterSelectScroll"));
  makePageScroll(_scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _list = new RosterSelectList(this);
  _scroll->setWidget(_list);
  _list->setAutoFillBackground(false);  // the scroll area turns it on
  open->addWidget(_scroll);
  column->addWidget(_openPart);

  _refilter();
}

RosterCollapsibleSelect::~RosterCollapsibleSelect() = default;

void RosterCollapsibleSelect::setParams(RosterSelectParams params) {
  _params = std::move(params);
  _refilter();
}

void RosterCollapsibleSelect::toggleOpen() {
  _state->open = !_state->open;
  _relayout();
}

void RosterCollapsibleSelect::reset() {
  _state->open = false;
  _search->setText(QString());  // clears the query through textChanged
  _state->query.clear();
  _refilter();
}

QWidget* RosterCollapsibleSelect::header() const { return _header; }

QString RosterCollapsibleSelect::badgeText() const {
  return QString::number(_params.selectedCount) + QStringLiteral(" selected");
}

QColor RosterCollapsibleSelect::badgeTextColor() const {
  return _params.selectedCount >= 1 ? colors::accent : colors::secondaryText;
}

QColor RosterCollapsibleSelect::badgeFillColor() const {
  return _params.selectedCount >= 1 ? colors::withOpacity(colors::accent, 0.14) : colors::elevated;
}

std::vector<teams::TeamMember> RosterCollapsibleSelect::shownMembers() const {
  std::vector<teams::TeamMember> out;
  out.reserve(_list->shown().size());
  for (int i : _list->shown()) out.push_back(_params.roster[i]);
  return out;
}

QString RosterCollapsibleSelect::emptyText() const { return _list->emptyText(); }

void RosterCollapsibleSelect::tapShown(int index) {
  if (index < 0 || index >= int(_list->shown().size())) return;
  // A copy: the owner's toggle may rebuild this control, or delete it.
  const teams::TeamMember member = _params.roster[_list->shown()[index]];
  if (_params.onToggle) _params.onToggle(member);
}

void RosterCollapsibleSelect::_refilter() {
  std::vector<int> shown = rosterSelectMatches(_params.roster, _state->query);
  QString empty;
  if (shown.empty()) empty = _params.roster.empty() ? QStringLiteral("No members") : QStringLiteral("No matches");
  _list->setShown(std::move(shown), std::move(empty));
  _relayout();
}

void RosterCollapsibleSelect::_relayout() {
  const bool open = _state->open;
  const bool searchable = !_params.roster.empty();
  _search->setVisible(open && searchable);
  _searchGap->setVisible(open && searchable);
  _scroll->setFixedHeight(std::min(200, _list->sizeHint().height()));
  _openPart->setVisible(open);
  _header->update();
  int h = _header->sizeHint().height();
  if (open) {
    h += 6 + _scroll->height();
    if (searchable) h += _search->sizeHint().height() + 6;
  }
  setFixedHeight(h);
  updateGeometry();
}

}  // namespace vp
