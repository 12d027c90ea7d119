/*
 * Offers the catalogue entries whose preset id resolves in the preset table as a searchable list
 * and reports the one that was picked. showAddFileImportDialog filters and sorts the entries,
 * gives the result to the dialog and keeps a copy for the closing callback. Only the entry's id
 * travels back, as a string in a QVariant, and that callback looks the entry up again by it. Rows
 * are built up front; typing in the search field only hides or shows them.
 */
#include "presentation/screens/connections/widgets/add_file_import_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/connections/broker_mark.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/presets/import_preset_definitions.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

constexpr int kAddFileImportDialogBodyWidth = 400;
constexpr int kAddFileImportDialogRowHeight = 48;
// Six rows of 48 plus the list layout's 4 px margins above and below: 6 * 48 + 8 = 296, so exactly
// six rows show before the list scrolls.
constexpr int kAddFileImportDialogListHeight = 6 * kAddFileImportDialogRowHeight + 8;
constexpr int kAddFileImportDialogMarkSize = 28;

// getImportPreset returns a reference, so an unknown id cannot come back as null; comparing the
// returned key with the requested id rejects a preset that belongs to another id. The result
// points at the preset itself, not at a copy. Null means the entry has no usable preset.
const ImportPresetInfo* presetOf(const BrokerCatalogEntry& entry) {
  if (!entry.csvPresetId) return nullptr;
  const ImportPresetInfo& preset = getImportPreset(*entry.csvPresetId);
  return preset.key == *entry.csvPresetId ? &preset : nullptr;
}

// The search field with a magnifier inside its left edge.
class AddFileImportDialogSearchField : public QLineEdit {
 public:
  explicit AddFileImportDialogSearchField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("addFileImportSearch"));
    setPlaceholderText(QStringLiteral("Search brokers"));
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    setFixedHeight(36);
    // The magnifier covers x 10 to 26, so typed text starts where it ends.
    setTextMargins(26, 0, 0, 0);
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
    pal.setColor(QPalette::Text, colors::text);
    setPalette(pal);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first because it draws the field's own background and text; a glyph
    // drawn before it could be covered.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, Glyph::search, QRectF(10, (height() - 16) / 2.0, 16, 16), colors::secondaryText);
  }
};

}  // namespace

std::vector<BrokerCatalogEntry> fileImportBrokers(const std::vector<BrokerCatalogEntry>& catalog) {
  std::vector<BrokerCatalogEntry> out;
  for (const auto& e : catalog)
    if (presetOf(e)) out.push_back(e);
  // The stable sort leaves entries whose names differ only in case in catalogue order.
  std::stable_sort(out.begin(), out.end(), [](const BrokerCatalogEntry& a, const BrokerCatalogEntry& b) {
    return qs(a.name).compare(qs(b.name), Qt::CaseInsensitive) < 0;
  });
  return out;
}

bool brokerMatchesQuery(const BrokerCatalogEntry& entry, const QString& query) {
  const QString q = query.trimmed();
  // The query is trimmed first, so one made only of spaces also matches every entry.
  if (q.isEmpty()) return true;
  if (qs(entry.name).contains(q, Qt::CaseInsensitive)) return true;
  const ImportPresetInfo* preset = presetOf(entry);
  return preset && qs(preset->title).contains(q, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- row

BrokerPickRow::BrokerPickRow(const BrokerCatalogEntry& entry, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _entry(entry), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("addFileImportRow"));
  // Without a resolved preset the title stays empty and the row's second line is blank.
  if (const ImportPresetInfo* preset = presetOf(entry)) _presetTitle = qs(preset->title);
  setFixedHeight(kAddFileImportDialogRowHeight);
  auto* mark = new BrokerMark(qs(entry.id), qs(entry.name),
                              entry.logo ? std::optional<QString>(qs(*entry.logo)) : std::nullopt, kAddFileImportDialogMarkSize, this);
  mark->move(10, (kAddFileImportDialogRowHeight - kAddFileImportDialogMarkSize) / 2);
}

QSize BrokerPickRow::sizeHint() const { return {kAddFileImportDialogBodyWidth, kAddFileImportDialogRowHeight}; }

void BrokerPickRow::tapped() {
  // Nothing touches the row after this call, since the callback may close the dialog that holds
  // it.
  if (_onTap) _onTap();
}

void BrokerPickRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.04 * hoverProgress()));
    // The 1 px inset above and below keeps the highlights of neighbouring rows 2 px apart.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
  }
  // Both text lines share one span: with a row width of 400, left is 10 + 28 + 12 = 50 and right
  // is 400 - 36 = 364, which leaves 314 px before the text is elided.
  const int left = 10 + kAddFileImportDialogMarkSize + 12;
  const int right = width() - 12 - 16 - 8;
  QFont nameFont = font();
  nameFont.setPixelSize(13);
  nameFont.setWeight(QFont::Medium);
  QFont titleFont = font();
  titleFont.setPixelSize(11);
  const QFontMetrics nm(nameFont), tm(titleFont);
  // The two lines and the 2 px between them are centred as one block, so the row stays balanced
  // whatever heights the font reports.
  const int block = nm.height() + 2 + tm.height();
  const int top = (height() - block) / 2;
  p.setFont(nameFont);
  p.setPen(colors::text);
  p.drawText(QRect(left, top, right - left, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nm.elidedText(qs(_entry.name), Qt::ElideRight, right - left));
  p.setFont(titleFont);
  p.setPen(colors::secondaryText);
  p.drawText(QRect(left, top + nm.height() + 2, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(_presetTitle, Qt::ElideRight, right - left));
  paintGlyph(p, Glyph::chevronRight, QRectF(width() - 12 - 16, (height() - 16) / 2.0, 16, 16),
             colors::withOpacity(colors::secondaryText, 0.4 + 0.6 * hoverProgress()));
}

// ---------------------------------------------------------------- dialog

AddFileImportDialog::AddFileImportDialog(std::vector<BrokerCatalogEntry> brokers, DialogClose close,
                                         QWidget* parent)
    : DialogSurface(parent), _brokers(std::move(brokers)), _close(std::move(close)) {
  setObjectName(QStringLiteral("addFileImportDialog"));
  auto* body = new QWidget;
  body->setFixedWidth(kAddFileImportDialogBodyWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* lead = dialog_parts::textLabel(
      QStringLiteral("Choose your broker. Its statement files go into a sheet of their own."), 13,
      colors::secondaryText, body);
  lead->setWordWrap(true);
  column->addWidget(lead);
  column->addSpacing(14);
  _search = new AddFileImportDialogSearchField(body);
  column->addWidget(_search);
  column->addSpacing(8);

  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("addFileImportList"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (const auto& entry : _brokers) {
    // The id is copied so that the tap handler holds its own string rather than a reference into
    // the loop.
    const std::string id = entry.id;
    auto* row = new BrokerPickRow(entry, [this, id] { _close(QVariant(qs(id))); }, list);
    rows->addWidget(row);
    _rows << row;
  }
  // The label sits in the same layout as the rows, so it takes their place when they are all
  // hidden.
  _noMatch = dialog_parts::textLabel({}, 13, colors::secondaryText, list);
  _noMatch->setObjectName(QStringLiteral("addFileImportNoMatch"));
  _noMatch->setAlignment(Qt::AlignCenter);
  _noMatch->setWordWrap(true);
  _noMatch->setContentsMargins(12, 24, 12, 24);
  _noMatch->hide();
  rows->addWidget(_noMatch);
  // The resizable scroll area stretches the list to its own height; this stretch takes up the
  // spare room and keeps a few matches at the top.
  rows->addStretch(1);

  _scroll = new QScrollArea(body);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setFixedHeight(kAddFileImportDialogListHeight);
  _scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  _scroll->setWidget(list);
  column->addWidget(_scroll);

  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Add file import"), nullptr), body,
                       new DialogActionsRow({new SecondaryButton(QStringLiteral("Cancel"),
                                                                 [this] { _close(std::nullopt); })}),
                       kAddFileImportDialogBodyWidth);
  connect(_search, &QLineEdit::textChanged, this, &AddFileImportDialog::_filter);
  // Focus given to the dialog goes on to the search field.
  setFocusProxy(_search);
}

QList<BrokerPickRow*> AddFileImportDialog::visibleRows() const {
  QList<BrokerPickRow*> out;
  for (auto* row : _rows)
    if (!row->isHidden()) out << row;
  return out;
}

// Searches hidden rows too; gives the first match, or null when no row has that id.
BrokerPickRow* AddFileImportDialog::rowFor(const std::string& entryId) const {
  for (auto* row : _rows)
    if (row->entry().id == entryId) return row;
  return nullptr;
}

void AddFileImportDialog::_filter(const QString& query) {
  int shown = 0;
  // Every row is tested again on each change, so shortening the query brings rows back.
  for (auto* row : _rows) {
    const bool match = brokerMatchesQuery(row->entry(), query);
    row->setHidden(!match);
    shown += match ? 1 : 0;
  }
  _noMatch->setText(QStringLiteral("No broker matches \u201C") + query.trimmed() + QStringLiteral("\u201D."));
  _noMatch->setVisible(shown == 0);
}

void showAddFileImportDialog(QWidget* context, const std::vector<BrokerCatalogEntry>& catalog,
                             std::function<void(std::optional<BrokerCatalogEntry>)> onChosen) {
  // Both closures below copy this list, so neither depends on the caller's catalogue staying
  // alive.
  std::vector<BrokerCatalogEntry> brokers = fileImportBrokers(catalog);
  showBlurredDialog(
      context,
      [brokers](const DialogClose& close) -> QWidget* {
        auto* dialog = new AddFileImportDialog(brokers, close);
        return dialog;
      },
      [brokers, onChosen = std::move(onChosen)](std::optional<QVariant> value) {
        if (!onChosen) return;
        // A missing value, an invalid one and an id that is not in the list all end in the final
        // call with none. A match returns at once, so onChosen runs once per closing.
        if (value && value->isValid()) {
          const std::string id = value->toString().toStdString();
          for (const auto& e : brokers)
            if (e.id == id) return onChosen(e);
        }
        onChosen(std::nullopt);
      });
}

}  // namespace vp
