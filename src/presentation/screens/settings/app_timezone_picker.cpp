/*
 * Shows a searchable time-zone list in an overlay popup and gives the caller one answer. Rows run
 * across two sources: the caller's leading options, then the zones whose indices the search left
 * in _filtered. The body holds that data, and the model and delegate only read it, so a search
 * replaces _filtered first, then resets the model, then refits the height. A click on a row and a
 * click outside the popup end in the same finish closure, which calls the caller back at most
 * once.
 */
#include "presentation/screens/settings/app_timezone_picker.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/popup_shadow.h"

namespace vp {

namespace {

constexpr int kBodyWidth = 320;
constexpr int kListMaxHeight = 320;
constexpr int kRowHeight = 28;

enum Role { idRole = Qt::UserRole, subtitleRole, selectedRole };

QFont rowFont(const QFont& base, bool selected) {
  QFont f = tabularFont(base);
  f.setPixelSize(12);
  f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
  return f;
}

// As tall as its rows, up to the most; the popup follows.
void fitList(TimezonePickerBody* body) {
  // The count is floored at one, so a search with no hits keeps 1 * 28 + 4 = 32 px. Five rows give
  // 144 px, eleven give 312, and from twelve (340) the 320 cap holds and the list scrolls.
  body->listView()->setFixedHeight(std::min(kListMaxHeight, std::max(1, body->rowCount()) * kRowHeight + 4));
  body->adjustSize();
  // The panel around the body does not shrink or grow by itself. Only its size follows here; the
  // position chosen at opening stays.
  if (QWidget* popup = body->parentWidget()) popup->adjustSize();
}

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kBodyWidth, kRowHeight}; }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = index.data(selectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(4, 0, -4, 0);
    if (selected || hovered) {
      p->setPen(Qt::NoPen);
      p->setBrush(colors::withOpacity(colors::accent, selected ? 0.3 : 0.1));
      p->drawRoundedRect(box, 4, 4);
    }
    // A selected row gives up 28 px on the right for the check mark, which starts 24 px from the
    // box's edge, so text stops 4 px before it.
    QRectF text = box.adjusted(8, 0, selected ? -28 : -8, 0);
    const QString label = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(subtitleRole).toString();
    const QFont labelFont = rowFont(option.font, selected);
    p->setFont(labelFont);
    p->setPen(selected ? colors::accent : colors::text);
    const QFontMetricsF labelMetrics(labelFont);
    const QString shownLabel = labelMetrics.elidedText(label, Qt::ElideRight, text.width());
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shownLabel);
    // The subtitle is drawn only when the label fits whole; an elided label has already used the
    // width.
    if (!subtitle.isEmpty() && shownLabel == label) {
      const QFont subFont = rowFont(option.font, false);
      const QRectF rest = text.adjusted(labelMetrics.horizontalAdvance(label), 0, 0, 0);
      p->setFont(subFont);
      p->setPen(selected ? colors::withOpacity(colors::accent, 0.75) : colors::secondaryText);
      p->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetricsF(subFont).elidedText(QStringLiteral(" · ") + subtitle, Qt::ElideRight, rest.width()));
    }
    if (selected) {
      const QRectF check(box.right() - 24, box.center().y() - 8, 16, 16);
      paintGlyph(*p, Glyph::check, check, colors::accent);
    }
    p->restore();
  }
};

}  // namespace

// Holds no rows of its own: as a nested class it reads the body's private vectors directly. Rows
// below the lead count come from _leading; the rest go through _filtered into _allZones.
class TimezonePickerBody::Model : public QAbstractListModel {
 public:
  explicit Model(TimezonePickerBody* body) : QAbstractListModel(body), _body(body) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : _body->rowCount(); }
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    const int lead = static_cast<int>(_body->_leading.size());
    switch (role) {
      case Qt::DisplayRole:
        return QString::fromStdString(row < lead ? _body->_leading[row].label
                                                 : _body->_allZones[_body->_filtered[row - lead]].label);
      case subtitleRole:
        return row < lead ? QString::fromStdString(_body->_leading[row].subtitle) : QString();
      case idRole:
        return QString::fromStdString(_body->rowId(row));
      case selectedRole:
        return _body->rowSelected(row);
      default:
        return {};
    }
  }
  // The body has already swapped _filtered when this runs, so the empty pair just makes the view
  // drop what it knew and read all rows again.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  TimezonePickerBody* _body;
};

TimezonePickerBody::TimezonePickerBody(std::optional<std::string> currentId, std::vector<TimezonePickerLeading> leading,
                                       std::function<void(const std::string&)> onChosen, QWidget* parent)
    : QWidget(parent),
      _currentId(std::move(currentId)),
      _leading(std::move(leading)),
      _allZones(buildTimezoneZoneList(nowMs())),
      _onChosen(std::move(onChosen)) {
  // An empty query fills the first list. This must come before the model is attached, since the
  // row count is read from _filtered.
  _filtered = filterTimezoneZones(_allZones, {});
  setFixedWidth(kBodyWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(0);

  _search = new QLineEdit(this);
  _search->setObjectName(QStringLiteral("vpTimezoneSearch"));
  _search->setPlaceholderText(QStringLiteral("Search…"));
  _search->setFrame(false);
  QFont searchFont = font();
  searchFont.setPointSize(12);
  _search->setFont(searchFont);
  _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #F5F5F7;"
                                        " padding: 10px 12px; }"));
  column->addWidget(_search);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QStringLiteral("background: #262A32;"));
  column->addWidget(divider);

  _list = new QListView(this);
  _list->setObjectName(QStringLiteral("vpTimezoneList"));
  _list->setFrameShape(QFrame::NoFrame);
  // Holds because the delegate answers the same size for each row.
  _list->setUniformItemSizes(true);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  // Keyboard focus stays in the search field while the user scrolls or clicks the list.
  _list->setFocusPolicy(Qt::NoFocus);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, the delegate would not see the mouse-over state that paints the hover
  // background.
  _list->setMouseTracking(true);
  _list->viewport()->setAttribute(Qt::WA_Hover);
  _list->viewport()->setCursor(Qt::PointingHandCursor);
  _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: 0; }"));
  _list->viewport()->setAutoFillBackground(false);
  _list->setItemDelegate(new RowDelegate(_list));
  _model = new Model(this);
  _list->setModel(_model);
  column->addWidget(_list);
  fitList(this);

  // The id is looked up at click time, through the filter then in force.
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (_onChosen) _onChosen(rowId(index.row()));
  });
  connect(_search, &QLineEdit::textChanged, this, [this] { _onSearchChanged(); });
}

TimezonePickerBody::~TimezonePickerBody() = default;

int TimezonePickerBody::rowCount() const { return static_cast<int>(_leading.size() + _filtered.size()); }

// With two leading options, row 1 is _leading[1] and row 5 is _allZones[_filtered[3]]. A row out
// of range gives an empty id.
std::string TimezonePickerBody::rowId(int row) const {
  const int lead = static_cast<int>(_leading.size());
  if (row < 0 || row >= rowCount()) return {};
  return row < lead ? _leading[row].id : std::string(_allZones[_filtered[row - lead]].id);
}

// Reads through the model, so the text matches what is painted before eliding. An out-of-range row
// yields an invalid index and thus an empty text.
QString TimezonePickerBody::rowText(int row) const {
  const QModelIndex index = _model->index(row);
  QString text = index.data(Qt::DisplayRole).toString();
  const QString subtitle = index.data(subtitleRole).toString();
  if (!subtitle.isEmpty()) text += QStringLiteral(" · ") + subtitle;
  return text;
}

// Compared by id, not by row, so the mark follows its zone through a search. With no current id
// nothing is marked.
bool TimezonePickerBody::rowSelected(int row) const { return _currentId && *_currentId == rowId(row); }

QRect TimezonePickerBody::rowRect(int row) const { return _list->visualRect(_model->index(row)); }

void TimezonePickerBody::_onSearchChanged() {
  _filtered = filterTimezoneZones(_allZones, _search->text().toStdString());
  _model->reset();
  _list->scrollToTop();
  fitList(this);
}



void showAppTimezonePicker(QWidget* anchor, std::optional<std::string> currentId,
                           std::vector<TimezonePickerLeading> leading,
                           std::function<void(std::optional<std::string>)> onDone) {
  // The caller still gets its one answer here, before this function returns.
  if (!anchor || !isLaidOutAndVisible(anchor)) {
    if (onDone) onDone(std::nullopt);
    return;
  }
  auto* layer = new OverlayLayer(anchor);
  layer->setObjectName(QStringLiteral("vpTimezonePickerLayer"));
  // Shared, because finish is copied into both the outside-click handler and the body; emptying it
  // through one copy must be seen by the other.
  auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(onDone));
  QPointer<OverlayLayer> weak(layer);
  auto finish = [weak, done](std::optional<std::string> id) {
    if (!*done) return;
    // Emptied before anything else happens, so a second click or a re-entrant call finds nothing
    // to run.
    auto callback = std::exchange(*done, nullptr);
    if (weak) {
      weak->hide();
      // Deferred, since this closure may be running inside a signal of a widget that the layer
      // owns.
      weak->deleteLater();
    }
    callback(std::move(id));
  };
  layer->setOutsideClickHandler([finish] { finish(std::nullopt); });

  auto* panel = new QWidget(layer);
  panel->setObjectName(QStringLiteral("vpTimezonePicker"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#vpTimezonePicker { background: #131519; border: 1px solid #262A32;"
                                      " border-radius: 8px; }"));
  applyPopupShadow(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(1, 1, 1, 1);
  auto* body = new TimezonePickerBody(std::move(currentId), std::move(leading),
                                      [finish](const std::string& id) { finish(id); }, panel);
  column->addWidget(body);
  panel->adjustSize();

  // Under the caller's left edge, kept inside the window.
  const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height() + 2));
  // The inner max keeps the upper bound at zero or more when the panel is wider than the layer;
  // std::clamp requires its bounds in order.
  const int x = std::clamp(at.x(), 0, std::max(0, layer->width() - panel->width()));
  int y = at.y();
  // Too low, it is moved up to leave 8 px below: in a 700 px layer, a 400 px panel at y 500 goes
  // to 292. A panel too tall for that starts at 8.
  if (y + panel->height() > layer->height() - 8) y = std::max(8, layer->height() - 8 - panel->height());
  panel->move(x, y);
  panel->show();
  body->searchField()->setFocus();
}

}  // namespace vp
