/*
 * Lists the trades an import held back as duplicates and lets the user tick those to load anyway.
 * The dialog owns the set of chosen keys, the model reads it through a pointer to answer for check
 * states, and the delegate paints what the model reports. A click therefore changes the set first,
 * then tells the model to signal the view, then refreshes the button. Candidates already merged
 * into another row are shown but can't be ticked. The result leaves through the close callback as
 * a list of keys, or as nothing on cancel, and showImportDuplicatesDialog turns it back into a key
 * set.
 */
#include "presentation/screens/import/import_duplicates_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/theme/app_colors.h"
#include "domain/utils/time_utils.h"
#include "services/import/statement/statement_import_runner.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

constexpr int kImportDuplicatesDialogRowHeight = 30;
constexpr int kImportDuplicatesDialogRowGap = 2;
constexpr int kCheckSize = 18;
constexpr int kImportDuplicatesDialogDialogWidth = 600;
constexpr int kImportDuplicatesDialogListMaxHeight = 340;  // keeps the whole dialog under 600 high
const char* kMergedTooltip =
    "This trade was already merged into another row. Re-importing would create a ghost copy — skipping.";
const char* kMergedTag = "Already merged";

QLabel* importDuplicatesDialogTextLabel(const QString& value, int pixelSize, const QColor& color, QWidget* parent, bool italic = false) {
  auto* label = new QLabel(value, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setItalic(italic);
  label->setFont(f);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return label;
}

// Paints a whole row itself: background, round check box, optional tag and elided text. It holds
// no state and takes everything from the model's roles and the view's option.
class CandidateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kImportDuplicatesDialogRowHeight}; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool merged = index.data(ImportDuplicatesModel::kMergedRole).toBool();
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRect r = option.rect;
    // Merged rows get no hover tint, since a click on them does nothing.
    const bool hovered = !merged && (option.state & QStyle::State_MouseOver);
    p->setPen(Qt::NoPen);
    p->setBrush(hovered ? colors::withOpacity(colors::accent, 0.10) : colors::withOpacity(colors::divider, 0.35));
    p->drawRoundedRect(QRectF(r).adjusted(0, 0, 0, -0.5), 6, 6);

    // The round check box: accent ring and dot when ticked, a faint ring when disabled.
    const QRectF box(r.left() + 10, r.top() + (r.height() - kCheckSize) / 2.0, kCheckSize, kCheckSize);
    const QColor ring = ticked ? colors::accent : merged ? colors::disabledText : colors::secondaryText;
    p->setPen(QPen(ring, 1.5));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    if (ticked) {
      p->setPen(Qt::NoPen);
      p->setBrush(colors::accent);
      // The dot is half the ring's size, 9 px across, around the same centre.
      const double d = kCheckSize / 2.0;
      p->drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    }

    QFont f = option.font;
    f.setPixelSize(13);
    // Tracks where the text must stop. It starts 10 px inside the row and moves left past the tag
    // when there is one.
    int right = r.right() - 10;
    if (merged) {
      QFont tagFont = f;
      tagFont.setPixelSize(11);
      const QFontMetrics tm(tagFont);
      const int tagWidth = tm.horizontalAdvance(QString::fromUtf8(kMergedTag)) + 14;
      const QRectF tag(right - tagWidth, r.top() + (r.height() - 20) / 2.0, tagWidth, 20);
      p->setPen(QPen(colors::hoveredBorder, 1));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(tag.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      p->setFont(tagFont);
      p->setPen(colors::secondaryText);
      p->drawText(tag, Qt::AlignCenter, QString::fromUtf8(kMergedTag));
      right = static_cast<int>(tag.left()) - 10;
    }
    // In a row 552 wide starting at x 0, without a tag, the check box ends at 28, so the text
    // starts at 38 and is 503 wide.
    const QRect textRect(static_cast<int>(box.right()) + 10, r.top(), right - static_cast<int>(box.right()) - 10,
                         r.height());
    p->setFont(f);
    p->setPen(merged ? colors::secondaryText : colors::text);
    // A long tag in a narrow row could make the width negative, so it is held at 0 before eliding.
    const QString line = QFontMetrics(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    std::max(0, textRect.width()));
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, line);
    p->restore();
  }
};

}  // namespace

// ---- model ----

ImportDuplicatesModel::ImportDuplicatesModel(DuplicateCandidateList candidates, const ChosenDuplicateKeys* chosen,
                                             QObject* parent, const date::time_zone* displayZone)
    : QAbstractListModel(parent), _candidates(std::move(candidates)), _chosen(chosen), _displayZone(displayZone) {}

// Rewrites the leading entry time for the display zone and keeps the rest of the line. Without a
// display zone or an entry time the stored line is returned as it is.
QString ImportDuplicatesModel::lineOf(const ImportDuplicateCandidate& c) const {
  if (!_displayZone || !c.entryTimeMs) return QString::fromStdString(c.displayLine);
  // Importers write the entry on the computer's clock; only that leading part changes.
  const std::string written = displayMonthDayTime(*c.entryTimeMs, localZone());
  // Replaces the start only if it is exactly the text the local clock gives for this entry. Any
  // other line stays untouched, so no characters are cut from a text of another form.
  if (c.displayLine.compare(0, written.size(), written) != 0) return QString::fromStdString(c.displayLine);
  return QString::fromStdString(displayMonthDayTime(*c.entryTimeMs, _displayZone) +
                                c.displayLine.substr(written.size()));
}

int ImportDuplicatesModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(_candidates->size());
}

QVariant ImportDuplicatesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ImportDuplicateCandidate& c = candidate(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return lineOf(c);
    case Qt::ToolTipRole:
      return c.mergedAnchorId ? QVariant(QString::fromUtf8(kMergedTooltip)) : QVariant();
    case Qt::CheckStateRole:
      // The merged test comes first, so such a row reads as unticked even if its key is in the
      // set.
      return !c.mergedAnchorId && _chosen->contains(c.key) ? Qt::Checked : Qt::Unchecked;
    case kMergedRole:
      return c.mergedAnchorId.has_value();
    default:
      return {};
  }
}

Qt::ItemFlags ImportDuplicatesModel::flags(const QModelIndex& index) const {
  // Merged rows are disabled altogether; the others are enabled but not selectable, because the
  // tick is the only state a row has.
  if (!index.isValid() || candidate(index.row()).mergedAnchorId) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled;
}

// The set changes outside the model, so the view learns of it only through this signal. Call it
// after the change, or the row is repainted with its old state.
void ImportDuplicatesModel::rowChanged(int row) {
  const QModelIndex i = index(row);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

void ImportDuplicatesModel::allRowsChanged() {
  // An empty list has no first or last index to build the range from.
  if (rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

// ---- dialog ----

QString ImportDuplicatesDialog::summaryLine(int64_t total, int64_t existing, int64_t merged) {
  // The two counts must not overlap: `existing` leaves out the merged ones. With 40 trades to
  // import and 5 candidates, 2 of them merged, this reads "Found 45 trades", 3 existing and 2
  // merged.
  const QString found = QStringLiteral("Found %1 trades. ").arg(total);
  if (merged > 0 && existing > 0)
    return found + QStringLiteral("%1 already exist (matched by trade ID or fingerprint); %2 were previously merged "
                                  "into another row.")
                       .arg(existing)
                       .arg(merged);
  if (merged > 0)
    return found +
           QStringLiteral("%1 were previously merged into another row and can't be re-imported.").arg(merged);
  return found +
         QStringLiteral("%1 already exist in this sheet (matched by trade ID or full trade fingerprint).").arg(existing);
}

QString ImportDuplicatesDialog::mergedNote(int64_t merged) {
  return QStringLiteral("%1 trade%2 already merged into another row — auto-skipped.")
      .arg(merged)
      .arg(merged == 1 ? QString() : QStringLiteral("s"));
}

// `imported` counts only the trades that go in anyway, so the ticked ones are added on top. With
// 40 and none ticked the button offers 40; with 2 ticked it reads "Import 42 (incl. 2 dup)".
QString ImportDuplicatesDialog::primaryLabel(int64_t imported, int64_t chosen) {
  if (chosen == 0) return QStringLiteral("Skip duplicates · Import %1").arg(imported);
  return QStringLiteral("Import %1 (incl. %2 dup)").arg(imported + chosen).arg(chosen);
}

ImportDuplicatesDialog::ImportDuplicatesDialog(DuplicateCandidateList candidates, int64_t imported, DialogClose close,
                                               QWidget* parent, const date::time_zone* displayZone)
    : QWidget(parent), _candidates(std::move(candidates)), _imported(imported), _close(std::move(close)),
      _displayZone(displayZone) {
  setObjectName(QStringLiteral("vpImportDuplicatesDialog"));
  setFixedWidth(kImportDuplicatesDialogDialogWidth);
  // Counted once here, since the summary, the links and the note all depend on it and the
  // candidates stay the same while the dialog is open.
  for (const auto& c : *_candidates)
    if (c.mergedAnchorId) ++_merged;
  const int64_t count = static_cast<int64_t>(_candidates->size());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(10);
  QLabel* title = importDuplicatesDialogTextLabel(QStringLiteral("Duplicate trades found"), 16, colors::text, this);
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  column->addWidget(title);
  _summary = importDuplicatesDialogTextLabel(summaryLine(_imported + count, count - _merged, _merged), 13, colors::secondaryText, this);
  column->addWidget(_summary);
  column->addWidget(importDuplicatesDialogTextLabel(
      QStringLiteral("Tick a row if you want it loaded into the sheet anyway. Unchecked rows will be skipped."), 12,
      colors::secondaryText, this, /*italic=*/true));

  // A re-import can hold back dozens of rows: tick or untick them all at once.
  if (count > _merged) {
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(16);
    links->addStretch(1);
    _selectAll = new TextLink(QStringLiteral("Select all"), 12, QFont::Medium, [this] { selectAll(); }, this);
    _clear = new TextLink(QStringLiteral("Clear"), 12, QFont::Medium, [this] { clearChosen(); }, this);
    links->addWidget(_selectAll);
    links->addWidget(_clear);
    column->addLayout(links);
  }

  // The model gets the address of the set, not a copy, so the dialog stays the one place where
  // ticks are changed.
  _model = new ImportDuplicatesModel(_candidates, &_chosen, this, _displayZone);
  _list = new QListView(this);
  _list->setModel(_model);
  // The view does not take ownership of a delegate, so it is made a child of the list to be
  // deleted with it.
  _list->setItemDelegate(new CandidateDelegate(_list));
  // Lets the view measure one row for all of them, which holds because the delegate's size hint is
  // constant.
  _list->setUniformItemSizes(true);
  _list->setSpacing(0);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFocusPolicy(Qt::NoFocus);
  _list->setMouseTracking(true);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item { margin-bottom: %1px; }")
                           .arg(kImportDuplicatesDialogRowGap));
  _list->viewport()->setAutoFillBackground(false);
  // Three candidates give 3 * 32 = 96 px; from 11 on, 352 would pass the limit, so the list stays
  // at 340 and scrolls. An empty list still gets the height of one row.
  const int listHeight = static_cast<int>(std::min<int64_t>(kImportDuplicatesDialogListMaxHeight, std::max<int64_t>(1, count) * (kImportDuplicatesDialogRowHeight + kImportDuplicatesDialogRowGap)));
  _list->setFixedHeight(listHeight);
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { toggle(index.row()); });
  column->addWidget(_list);

  _note = importDuplicatesDialogTextLabel(mergedNote(_merged), 12, colors::secondaryText, this, /*italic=*/true);
  _note->setVisible(_merged > 0);
  column->addWidget(_note);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 8, 0, 0);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); }, this);
  // Importing with nothing ticked still passes a value, an empty list, which means skip all
  // duplicates. Cancel passes no value at all, and the two must stay distinct.
  _primary = new PrimaryButton(primaryLabel(_imported, 0), [this] {
    QStringList keys;
    for (const auto& key : _chosen) keys << QString::fromStdString(key);
    _close(QVariant(keys));
  }, this);
  footer->addWidget(_cancel);
  footer->addStretch(1);
  footer->addWidget(_primary);
  column->addLayout(footer);
  setMaximumHeight(600);
}

// Checks the row and the merged mark itself instead of relying on the item flags, so a direct call
// can't tick a merged row either.
void ImportDuplicatesDialog::toggle(int row) {
  if (row < 0 || row >= _model->rowCount()) return;
  const ImportDuplicateCandidate& c = _model->candidate(row);
  if (c.mergedAnchorId) return;
  // Erase returns 0 when the key was not in the set, and only then is it added, so one line flips
  // the tick.
  if (!_chosen.erase(c.key)) _chosen.insert(c.key);
  _model->rowChanged(row);
  refresh();
}

void ImportDuplicatesDialog::selectAll() {
  // Keys ticked earlier simply stay in the set, while merged candidates are passed over so that
  // they never reach the result.
  for (const ImportDuplicateCandidate& c : *_candidates)
    if (!c.mergedAnchorId) _chosen.insert(c.key);
  _model->allRowsChanged();
  refresh();
}

void ImportDuplicatesDialog::clearChosen() {
  _chosen.clear();
  _model->allRowsChanged();
  refresh();
}

// Has to follow every change to the set, as the button's count comes from its size and nothing
// else updates it.
void ImportDuplicatesDialog::refresh() {
  _primary->setLabel(primaryLabel(_imported, static_cast<int64_t>(_chosen.size())));
  if (parentWidget()) {
    // Keep the footer's right edge in place when the button grows.
    adjustSize();
  }
}

QRect ImportDuplicatesDialog::rowRect(int row) {
  const QModelIndex index = _model->index(row);
  // Scrolls first, because the rectangle of a row out of view would lie outside the visible list.
  // The result is then mapped from the viewport to the dialog's coordinates.
  _list->scrollTo(index);
  const QRect r = _list->visualRect(index);
  return QRect(_list->viewport()->mapTo(this, r.topLeft()), r.size());
}

void showImportDuplicatesDialog(QWidget* window, DuplicateCandidateList candidates, int64_t imported,
                                std::function<void(std::optional<ChosenDuplicateKeys>)> onDone,
                                const date::time_zone* displayZone) {
  // With no window or no candidate list there is nothing to show, and the caller gets the same
  // answer as on cancel, so it is never left waiting.
  if (!window || !candidates) {
    if (onDone) onDone(std::nullopt);
    return;
  }
  BlurredDialogOptions options;
  // A click beside the dialog must not close it; the user has to choose between the two buttons.
  options.barrierDismissible = false;
  showBlurredDialog(
      window,
      [candidates, imported, displayZone](const DialogClose& close) {
        auto* dialog = new ImportDuplicatesDialog(candidates, imported, close, nullptr, displayZone);
        dialog->setAttribute(Qt::WA_StyledBackground);
        dialog->setStyleSheet(QStringLiteral("#vpImportDuplicatesDialog { background: #131519; border-radius: 16px; }"));
        return dialog;
      },
      [onDone = std::move(onDone)](std::optional<QVariant> value) {
        if (!onDone) return;
        // No value means cancelled and is passed on as such, not as an empty set, which would tell
        // the caller to import without the duplicates.
        if (!value) return onDone(std::nullopt);
        ChosenDuplicateKeys keys;
        for (const QString& key : value->toStringList()) keys.insert(key.toStdString());
        onDone(std::move(keys));
      },
      options);
}

}  // namespace vp
