/*
 * Shows the form for entering a trade by hand and stores the result. The constructor turns the
 * template's columns into rows. Text is kept in line edits and other values in `_values`, and
 * `_formState()` joins both into the snapshot used for auto-filled fields and for saving.
 * `submit()` checks and copies what it needs on the UI thread, inserts on a worker, then records
 * undo, focuses the new trade's cell and closes; the screenshot and comment follow in a second
 * worker job. That chain holds its own copies, so it finishes even when the dialog has gone.
 * Changes in content height end in `_refit()`, which sizes and centres the dialog.
 */
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include <date/tz.h>

#include "data/database/app_database.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/mentoring/comment_length.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/images/image_service.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "services/push_scope_helper.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"
#include "state/providers/user_setups_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

constexpr int kAddTradeDialogBodyWidth = 392;  // 440 with the panel's padding
// With the gap, this leaves 392 - 110 - 12 = 270 pixels for the editor; `_setScreenshot()` repeats
// that sum to size the thumbnail it decodes.
constexpr int kLabelWidth = 110;
constexpr int kLabelGap = 12;
// Height kept free in the parent, top and bottom together.
constexpr int kAddTradeDialogScreenMargin = 48;
constexpr int kAddTradeDialogScrollBarRoom = 10;

QFont appFont(int px, int weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

// The screenshot row: the drop box, or the cropped thumbnail with a remove badge.
class AddTradeScreenshot : public KitControl {
 public:
  AddTradeScreenshot(std::function<void()> onPick, std::function<void()> onRemove, QWidget* parent)
      : KitControl(parent), _onPick(std::move(onPick)) {
    // The badge must exist before `setImage({})` below, which shows or hides it and moves it.
    setObjectName(QStringLiteral("vpScreenshotBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _remove = new AppIconButton(Glyph::close, std::move(onRemove), 22, 14, this);
    _remove->setObjectName(QStringLiteral("vpScreenshotRemove"));
    _remove->setColor(colors::white);
    setImage({});
  }
  // Also refreshes the height, badge and painting for the current `_hasFile`, so call
  // `setHasFile()` first. A chosen file that gave no picture still gets the tall box and its
  // remove badge.
  void setImage(QImage image) {
    _image = std::move(image);
    const bool has = !_image.isNull() || _hasFile;
    setFixedHeight(has ? 100 : 56);
    _remove->setVisible(has);
    placeBadge();
    update();
  }
  // Only stores the flag; nothing changes on screen until `setImage()` runs.
  void setHasFile(bool has) { _hasFile = has; }
  QWidget* removeBadge() const { return _remove; }

 protected:
  void tapped() override {
    if (_onPick) _onPick();
  }
  void resizeEvent(QResizeEvent*) override { placeBadge(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel border falls on whole pixels and isn't cut at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!_hasFile) {
      p.setPen(QPen(hovered() ? colors::secondaryText : colors::divider, 1, Qt::DashLine));
      p.setBrush(hovered() ? colors::withOpacity(colors::text, 0.03) : QColor(Qt::transparent));
      p.drawRoundedRect(box, 8, 8);
      const QFont f = appFont(13);
      const QString text = QStringLiteral("Add screenshot");
      // Icon, gap and text are centred as one block; the text therefore starts 20 + 8 = 28 pixels
      // after `x`.
      const double w = 20 + 8 + QFontMetrics(f).horizontalAdvance(text);
      const double x = (width() - w) / 2.0;
      // A picture with a plus at its corner.
      beginGlyphGrid(p, QRectF(x, (height() - 20) / 2.0, 20, 20), colors::secondaryText);
      QPainterPath frame;
      frame.moveTo(14, 4);
      frame.lineTo(5, 4);
      frame.quadTo(3, 4, 3, 6);
      frame.lineTo(3, 19);
      frame.quadTo(3, 21, 5, 21);
      frame.lineTo(18, 21);
      frame.quadTo(20, 21, 20, 19);
      frame.lineTo(20, 11);
      p.drawPath(frame);
      p.drawLine(QPointF(6, 17.5), QPointF(10, 13));
      p.drawLine(QPointF(10, 13), QPointF(13, 16));
      p.drawLine(QPointF(13, 16), QPointF(15, 14));
      p.drawLine(QPointF(15, 14), QPointF(17.5, 17.5));
      p.drawLine(QPointF(19, 1.5), QPointF(19, 7.5));
      p.drawLine(QPointF(16, 4.5), QPointF(22, 4.5));
      p.restore();
      // The glyph's grid has ended here, so the text is placed in the widget's own coordinates.
      p.setFont(f);
      p.setPen(colors::secondaryText);
      p.drawText(QRectF(x + 28, 0, w - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
      return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    // A file is chosen but could not be decoded: a plain fill stands in for the picture.
    if (_image.isNull()) {
      p.fillRect(rect(), colors::tallField);
    } else {
      // Cropped to fill the box.
      const QSizeF scaled = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
      // The part that sticks out is split evenly between both sides. A 270 by 151 picture in a 270
      // by 100 box starts at y = -25.5, and the clip hides the rest.
      const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0, scaled.width(),
                          scaled.height());
      p.drawImage(target, _image);
    }
    if (hovered()) p.fillRect(rect(), colors::withOpacity(colors::white, 0.06));
    // The border is centred on the clip's edge, so with the clip still on its outer half would be
    // cut away.
    p.setClipping(false);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
  }

 private:
  // Needed after a width change and after a new picture; `raise()` keeps the badge above its
  // siblings.
  void placeBadge() {
    _remove->move(width() - _remove->width() - 6, 6);
    _remove->raise();
  }
  std::function<void()> _onPick;
  AppIconButton* _remove = nullptr;
  QImage _image;
  // Kept apart from `_image`, because a chosen file may have no readable picture.
  bool _hasFile = false;
};

// ---------------------------------------------------------------- the dialog

AddTradeDialog::AddTradeDialog(state::ProviderContainer& container, std::vector<db::TemplateColumn> columns,
                               DialogClose close, QWidget* parent)
    : FittedDialogSurface(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("addTradeDialog"));

  // Start values. Only editors that hold an instant or a date take "now" for an entry
  // time; the others would show a value of the wrong kind.
  const int64_t now = nowMs();
  // Fills `_rows` and `_formColumns` in the same order. `_row()` hands out pointers into `_rows`,
  // so adding rows after the constructor could leave such pointers dangling.
  for (auto& column : columns) {
    Row row;
    row.column = column;
    row.editor = editorFor(column);
    const std::string sem = column.semanticType.value_or("");
    if (sem == "ENTRY_DATE" || sem == "ENTRY_DATETIME") {
      if (row.editor == Editor::dateTime) {
        _values[column.id] = Instant{now};
      } else if (row.editor == Editor::date) {
        // The calendar day is taken in the local zone, so around midnight it can differ from the
        // UTC day.
        const auto f = fieldsAt(now, localZone());
        _values[column.id] = CalendarDate{f.year, f.month, f.day};
      }
    }
    // Starts as an empty list, so the column has a value of the right kind before anything is
    // chosen.
    if (column.dataType == "multiselect") _values[column.id] = std::vector<std::string>{};
    // Tells the form logic whether the column's content is typed text or an entry in `_values`.
    const bool textField = row.editor == Editor::text || row.editor == Editor::number;
    _formColumns.push_back({column.id, sem, column.dataType, textField});
    _rows.push_back(std::move(row));
  }

  _body = new QWidget;
  // The scroll area's style rule below selects the body by this name; change both together.
  _body->setObjectName(QStringLiteral("addTradeBody"));
  _body->setFixedWidth(kAddTradeDialogBodyWidth);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  // Labels and editors arrive without a parent; the row's widget takes them over here. `column` in
  // this lambda is the body's vertical layout, not a template column.
  auto addRow = [&](QLabel* label, QWidget* editor, Qt::Alignment labelAlign) {
    auto* line = new QWidget(_body);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(kLabelGap);
    label->setParent(line);
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    h->addWidget(label, 0, labelAlign | Qt::AlignLeft);
    editor->setParent(line);
    h->addWidget(editor, 1);
    column->addWidget(line);
    labelField(label, editor);
  };
  auto makeLabel = [](const QString& text) {
    auto* label = dialog_parts::textLabel(text, 12, colors::secondaryText, nullptr);
    label->setObjectName(QStringLiteral("vpAddTradeLabel"));
    return label;
  };

  addRow(makeLabel(QStringLiteral("Trade Context")), _buildContextChips(), Qt::AlignTop);
  _screenshotLabel = makeLabel(QStringLiteral("Screenshot"));
  addRow(_screenshotLabel, _buildScreenshot(), Qt::AlignVCenter);
  addRow(makeLabel(QStringLiteral("Comment")), _buildComment(), Qt::AlignTop);
  // By reference, because the label and widget are stored back into the row, where the refreshes
  // and the lookups by column id find them.
  for (auto& row : _rows) {
    row.label = makeLabel(_displayName(row.column));
    row.widget = _buildField(row);
    addRow(row.label, row.widget, Qt::AlignVCenter);
    _refreshRow(row);
  }

  // Connected once the rows are complete, so text set while building them does not start a
  // recompute over a half-built form.
  for (auto& [id, edit] : _controllers)
    connect(edit, &QLineEdit::textChanged, this, [this] { _recomputeAutoFields(); });

  _scroll = new QScrollArea;
  _scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields in it
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->setFixedWidth(kAddTradeDialogBodyWidth);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#addTradeBody"
                                        " { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _body->setAutoFillBackground(false);
  // The scroll area takes ownership of the body here.
  _scroll->setWidget(_body);

  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(dialog_parts::title(QStringLiteral("Add Trade"), header), 1);
  // Closing with no value means no trade was added; a successful `submit()` closes with the new
  // trade's id instead.
  auto* closeButton = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 28, 18, header);
  closeButton->setObjectName(QStringLiteral("vpAddTradeClose"));
  closeButton->setColor(colors::secondaryText);
  _closeButton = closeButton;
  headerRow->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignVCenter);

  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _addButton = new PrimaryButton(QStringLiteral("Add"), [this] { submit(); });
  dialog_parts::frame(this, header, _scroll, new DialogActionsRow({cancel, _addButton}), kAddTradeDialogBodyWidth);

  // Setups come from a live query: their identifiers and conditions follow it.
  _setupsSub = _container.listen(state::userSetupsProvider, [this](const auto&) { _refreshOptionRows(); });
  // The first real fit. Calls made while the rows were being built returned early, because
  // `_scroll` was still null.
  _refit();
}

AddTradeDialog::~AddTradeDialog() = default;

// Null when no row has this column id.
AddTradeDialog::Row* AddTradeDialog::_row(const std::string& columnId) {
  for (auto& r : _rows)
    if (r.column.id == columnId) return &r;
  return nullptr;
}
const AddTradeDialog::Row* AddTradeDialog::_row(const std::string& columnId) const {
  for (const auto& r : _rows)
    if (r.column.id == columnId) return &r;
  return nullptr;
}

// A datetime column also names the user's zone, so "Entry" becomes "Entry (UTC)" when the
// abbreviation is UTC. The zone is read at the time of the call and not followed afterwards.
QString AddTradeDialog::_displayName(const db::TemplateColumn& column) const {
  QString name = qs(column.displayName);
  if (column.dataType == "datetime")
    name += QStringLiteral(" (") + qs(_container.read(state::userTimezoneAbbrProvider)) + QStringLiteral(")");
  return name;
}

QWidget* AddTradeDialog::_buildContextChips() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Chips are stored in the order of `kTradeContexts`; the tap handler and `contextChip()` match
  // the two by index. A tap updates the whole set, so one chip at a time is selected.
  for (const auto context : db::kTradeContexts) {
    auto* chip = new AddTradeChip(qs(db::tradeContextLabel(context)), [this, context] {
      _tradeContext = context;
      for (size_t i = 0; i < _contextChips.size(); ++i) _contextChips[i]->setSelected(db::kTradeContexts[i] == context);
    }, box);
    chip->setObjectName(QStringLiteral("vpContextChip"));
    chip->setSelected(context == _tradeContext);
    _contextChips.push_back(chip);
    row->addWidget(chip);
  }
  row->addStretch(1);
  return box;
}

QWidget* AddTradeDialog::_buildScreenshot() {
  _screenshotBox = new AddTradeScreenshot([this] { _pickScreenshot(); }, [this] { _setScreenshot(std::nullopt); },
                                          nullptr);
  return _screenshotBox;
}

QWidget* AddTradeDialog::_buildComment() {
  _comment = new QPlainTextEdit;
  _comment->setObjectName(QStringLiteral("vpAddTradeComment"));
  _comment->setPlaceholderText(QStringLiteral("Notes about this trade…"));
  _comment->setFont(appFont(13));
  // Tab moves on to the next field instead of typing a tab into the note.
  _comment->setTabChangesFocus(true);
  QPalette pal = _comment->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  _comment->setPalette(pal);
  // Two lines at first, growing with the text up to five.
  auto fit = [this] {
    const int line = QFontMetrics(_comment->font()).lineSpacing();
    int lines = 0;
    // Counts lines as laid out, wrapping included, and at least one per paragraph. A paragraph
    // wrapped onto three lines plus an empty one gives 4; seven lines are held at 5 and the editor
    // scrolls.
    for (QTextBlock b = _comment->document()->begin(); b.isValid(); b = b.next())
      lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    const int frame = 2 * _comment->frameWidth() + int(_comment->document()->documentMargin() * 2);
    const int h = lines * line + frame;
    // Typing within the same number of lines leaves the dialog's size alone.
    if (_comment->height() != h) {
      _comment->setFixedHeight(h);
      _refit();
    }
  };
  connect(_comment, &QPlainTextEdit::textChanged, this, fit);
  const int line = QFontMetrics(_comment->font()).lineSpacing();
  // The same sum as in `fit` with two lines; keep them in step, or the field jumps at the first
  // keystroke.
  _comment->setFixedHeight(2 * line + 2 * _comment->frameWidth() + int(_comment->document()->documentMargin() * 2));
  return _comment;
}

// Cancelling the picker or an error in it leaves the current screenshot as it was.
void AddTradeDialog::_pickScreenshot() {
  std::optional<std::string> picked;
  try {
    picked = _container.read(state::imageServiceProvider)->pickImage();
  } catch (const std::exception& e) {
    debugLog("AddTrade", std::string("AddTrade: image pick failed: ") + e.what());
    return;
  }
  if (picked) _setScreenshot(picked);
}

// Sets, replaces or, with `nullopt`, removes the screenshot. Only the path is kept for saving; the
// decoded picture is just for display.
void AddTradeDialog::_setScreenshot(std::optional<std::string> path) {
  _screenshot = std::move(path);
  // Must come before `setImage()`, which works out the height and the badge from this flag.
  _screenshotBox->setHasFile(_screenshot.has_value());
  QImage thumb;
  if (_screenshot) {
    QImageReader reader(qs(*_screenshot));
    // Applies the orientation stored in the file, so a photo taken sideways shows upright.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // When the size can't be told from the file, no scaling is set and the picture is read at its
    // own size.
    if (full.isValid() && full.height() > 0) {
      // Only as many pixels as the thumbnail shows.
      const QSize box(kAddTradeDialogBodyWidth - kLabelWidth - kLabelGap, 100);
      // At pixel ratio 1 the box is 270 by 100, so a 1920 by 1080 file is read as 270 by 151: wide
      // enough, with the extra height cropped when painting.
      reader.setScaledSize(full.scaled(box * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding));
    }
    // Gives a null image on failure; the box then shows its plain fill and the path stays chosen.
    thumb = reader.read();
  }
  _screenshotBox->setImage(thumb);
  // The label sits at the top only beside a thumbnail.
  if (auto* layout = _screenshotLabel->parentWidget()->layout())
    layout->setAlignment(_screenshotLabel, (_screenshot ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignLeft);
  // The box is 56 tall when empty and 100 with a file, so the dialog must be fitted again.
  _refit();
}

// Copies the form as it stands now; later edits don't reach a snapshot already taken.
AddTradeFormState AddTradeDialog::_formState() const {
  AddTradeFormState form;
  form.columns = _formColumns;
  for (const auto& [id, edit] : _controllers) form.texts[id] = ss(edit->text());
  form.values = _values;
  return form;
}

void AddTradeDialog::_recomputeAutoFields() {
  // `setText()` below emits `textChanged`, which leads back here; without this guard the fills
  // would start recomputes of their own.
  if (_recomputing) return;
  _recomputing = true;
  // Clears the flag on leaving, also when an exception is thrown; otherwise auto-fill would stay
  // off for the rest of the dialog's life.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{_recomputing};
  // The fills come from one snapshot and are not fed back in this pass, so a fill that builds on
  // another has to come out of the same call.
  const auto fills = recomputeAddTradeFields(_formState());
  for (const auto& fill : fills) {
    // A fill goes where its column keeps its content: `_values` with a redraw of the row, or the
    // line edit. A line-edit fill for an unknown id is skipped.
    if (fill.intoValue) {
      _values[fill.columnId] = fill.text;
      if (Row* r = _row(fill.columnId)) _refreshRow(*r);
    } else if (auto it = _controllers.find(fill.columnId); it != _controllers.end()) {
      it->second->setText(qs(fill.text));
    }
  }
}

void AddTradeDialog::_setSubmitting(bool submitting) {
  _submitting = submitting;
  _addButton->setLoading(submitting);
  _addButton->setEnabled(!submitting);
}

namespace {

// Carries a failure from the worker to the UI thread as a plain value; `error` is empty when `ok`
// is true.
struct InsertOutcome {
  bool ok = false;
  QString error;
};

// The screenshot, then the comment; each failure is logged and the next step still runs.
void attachAfterInsert(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<ImageService> images,
                       std::shared_ptr<MentorService> mentor, std::optional<std::string> screenshot,
                       std::string comment, std::string tradeId, std::string userId) {
  // Without an image service the screenshot is skipped, with no log entry.
  if (screenshot && images) {
    try {
      images->addImageToTrade(*screenshot, tradeId, userId);
    } catch (const std::exception& e) {
      debugLog("AddTrade", std::string("AddTrade: screenshot attach failed: ") + e.what());
    }
  }
  if (!comment.empty()) {
    try {
      // Written here even without a backend, so the comment is never lost.
      const db::TradeComment written = db::MentoringDao::newComment(tradeId, userId, comment);
      db->mentoringDao().insertComment(written);
      if (mentor) {
        // Has its own handler, so a failed push is logged as such and the stored comment stays.
        try {
          mentor->pushComment(written);
        } catch (const std::exception& e) {
          debugLog("AddTrade", std::string("MentorService.postComment push error: ") + e.what());
        }
      }
    } catch (const std::exception& e) {
      debugLog("AddTrade", std::string("AddTrade: comment post failed: ") + e.what());
    }
  }
}

}  // namespace

// Runs on the UI thread in a fixed order: refuse what can't be saved, copy everything needed, lock
// the button, start the insert. The refusals come before the lock, so the form stays usable after
// them.
void AddTradeDialog::submit() {
  // The button is disabled while saving, but this method can also be called directly; a second run
  // would add a second trade.
  if (_submitting) return;
  const auto sheet = state::liveCurrentSheet(_container);
  if (!sheet) {
    showSnackBar(this, QString::fromUtf8(state::kNoSheetForTradeMessage), SnackKind::failure);
    return;
  }
  const std::string sheetId = sheet->id;

  // One instant serves both the trade's data and its timestamps, so they can't disagree.
  const int64_t now = nowMs();
  const Json data = buildManualTradeData(_formState(), now);
  // Held by the callbacks as shared pointers, so the database and services stay alive after the
  // dialog closes.
  auto db = _container.read(state::databaseProvider);
  const std::string userId = _container.read(state::currentUserIdProvider);
  auto images = _container.read(state::imageServiceProvider);
  auto mentor = _container.read(state::mentorServiceProvider);
  const auto screenshot = _screenshot;
  // A comment of nothing but spaces becomes empty here and is later treated as no comment.
  const std::string comment = trimUtf8(ss(_comment->toPlainText()));
  // Refused before the trade is added, so the comment is never dropped after it.
  if (const auto tooLong = mentoring::commentTooLong(comment)) {
    showSnackBar(this, qs(*tooLong), SnackKind::failure);
    return;
  }
  // Made before the insert, because the row, its queue entry, the undo record, the focused cell
  // and the dialog's result all need the same id.
  const std::string tradeId = newUlid();
  // Empty when the template has no columns; then there is no cell to focus.
  const std::optional<std::string> firstColumn =
      _rows.empty() ? std::nullopt : std::optional<std::string>(_rows.front().column.id);

  db::TradesCompanion row;
  row.id = tradeId;
  row.userId = userId;
  row.sheetId = std::optional<std::string>(sheetId);
  row.data = data;
  // Milliseconds to whole seconds: 1700000000123 is stored as 1700000000.
  row.createdAt = now / 1000;
  row.updatedAt = now / 1000;
  row.context = std::string(db::tradeContextValue(_tradeContext));
  row.source = std::string("manual");

  _setSubmitting(true);
  // Has no parent, so closing the dialog does not delete it; its own handler does that.
  auto* watcher = new QFutureWatcher<InsertOutcome>;
  QPointer<AddTradeDialog> self(this);
  // The handler uses the container even after the dialog has gone, so the container must outlive
  // the insert.
  state::ProviderContainer* container = &_container;
  // The watcher, not the dialog, is the context object: with the dialog there, closing it would
  // drop the undo record and the focus change. Connected before `setFuture()`, so the end of the
  // job can't be missed.
  connect(watcher, &QFutureWatcherBase::finished, watcher,
          [watcher, self, container, db, images, mentor, screenshot, comment, tradeId, userId, firstColumn, sheetId,
           data] {
            const InsertOutcome outcome = watcher->result();
            watcher->deleteLater();
            if (!outcome.ok) {
              debugLog("AddTrade", "AddTrade: insert failed: " + ss(outcome.error));
              // With the dialog gone, the failure is only in the log. Otherwise the form keeps its
              // content and the user can try again.
              if (self) {
                self->_setSubmitting(false);
                showSnackBar(self, QStringLiteral("Failed to add trade: ") + outcome.error, SnackKind::failure);
              }
              return;
            }
            // Recorded only after a successful insert, so undo never refers to a trade that was
            // not stored.
            container->notifier(state::undoRedoProvider).recordTradeAdd(tradeId, userId, sheetId, data);
            // The trade exists: the grid follows it even when the dialog has gone.
            if (firstColumn)
              container->notifier(state::focusedCellProvider).set(state::CellAddress{tradeId, *firstColumn});
            // Closing may destroy the dialog, so what follows uses the captured copies and not
            // `self`.
            if (self) self->_close(QVariant(qs(tradeId)));
            // The attachments run after the dialog has closed; their failures are logged and don't
            // undo the trade.
            if (!screenshot && comment.empty()) return;
            (void)QtConcurrent::run(&vp::workerPool(), [db, images, mentor, screenshot, comment, tradeId, userId] {
              attachAfterInsert(db, images, mentor, screenshot, comment, tradeId, userId);
            });
          });
  // The trade and its "create" entry go in together: a trade without its entry would
  // never reach the cloud.
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, row, tradeId, userId]() -> InsertOutcome {
    try {
      // An exception from either write leaves the transaction and becomes the outcome's error text
      // below.
      db->transaction([&] {
        db->tradesDao().insertTrade(row);
        PushScopeHelper::enqueueWithNamespace(*db, tradeId, userId, "create");
      });
      return {true, {}};
    } catch (const std::exception& e) {
      return {false, qs(e.what())};
    }
  }));
}

QLabel* AddTradeDialog::rowLabel(const std::string& columnId) const {
  const Row* r = _row(columnId);
  return r ? r->label : nullptr;
}
QWidget* AddTradeDialog::editorWidget(const std::string& columnId) const {
  const Row* r = _row(columnId);
  return r ? r->widget : nullptr;
}
QLineEdit* AddTradeDialog::textField(const std::string& columnId) const {
  const Row* r = _row(columnId);
  return r ? r->edit : nullptr;
}
FormDropdownField* AddTradeDialog::dropdown(const std::string& columnId) const {
  const Row* r = _row(columnId);
  return r ? r->dropdown : nullptr;
}
AddTradeTrigger* AddTradeDialog::trigger(const std::string& columnId) const {
  const Row* r = _row(columnId);
  return r ? r->trigger : nullptr;
}
AddTradeChip* AddTradeDialog::yesNoChip(const std::string& columnId, TriState which) const {
  const Row* r = _row(columnId);
  // Rows without the three chips give null. The enum's value is the index, so the chips must stay
  // in the order of `TriState`.
  if (!r || r->chips.size() != 3) return nullptr;
  return r->chips[size_t(which)];
}
AddTradeChip* AddTradeDialog::contextChip(db::TradeContext context) const {
  for (size_t i = 0; i < _contextChips.size(); ++i)
    if (db::kTradeContexts[i] == context) return _contextChips[i];
  return nullptr;
}
QWidget* AddTradeDialog::screenshotBox() const { return _screenshotBox; }
QWidget* AddTradeDialog::screenshotRemoveBadge() const { return _screenshotBox->removeBadge(); }
QPlainTextEdit* AddTradeDialog::commentField() const { return _comment; }

// Finds labels by object name, so it lists the fixed rows first, "Trade Context", "Screenshot" and
// "Comment", and then the columns. A label under another name would be left out.
QStringList AddTradeDialog::rowLabels() const {
  QStringList out;
  for (auto* label : _body->findChildren<QLabel*>(QStringLiteral("vpAddTradeLabel"))) out << label->text();
  return out;
}

// As tall as the content, but never taller than the layer allows: then the body scrolls.
void AddTradeDialog::_refit() {
  // Reached during construction, before the scroll area exists.
  if (!_scroll) return;
  // Brings the layout up to date first, so the height measured next includes the latest change.
  if (_body->layout()) _body->layout()->activate();
  // Labels wrap, so the height can depend on the width; it is then measured at the body's full
  // width.
  const int bodyHeight = _body->layout() && _body->layout()->hasHeightForWidth()
                             ? _body->layout()->totalHeightForWidth(kAddTradeDialogBodyWidth)
                             : _body->sizeHint().height();
  auto relayout = [this](int width, int height) {
    _scroll->setFixedSize(width, height);
    // The nested layouts settle now, not at the next event round, so the size is right.
    for (QWidget* w = _scroll->parentWidget(); w; w = w->parentWidget()) {
      // Works outwards from the scroll area and stops at the dialog, leaving the layouts around it
      // alone.
      if (w->layout()) {
        w->layout()->invalidate();
        w->layout()->activate();
      }
      if (w == this) break;
    }
    adjustSize();
  };
  // The panel stays 440 wide: while the body scrolls, it gives up the scroll bar's room.
  _body->setFixedWidth(kAddTradeDialogBodyWidth);
  // Laid out at full height first, because the overflow is measured on the finished dialog with
  // its header and buttons. This also undoes an earlier shrink.
  relayout(kAddTradeDialogBodyWidth, bodyHeight);
  if (QWidget* p = parentWidget()) {
    // In a parent 700 tall there is room for 652. A dialog of 800 is 148 too tall, so a body of
    // 640 is cut to 492.
    const int overflow = height() - (p->height() - kAddTradeDialogScreenMargin);
    if (overflow > 0) {
      _body->setFixedWidth(kAddTradeDialogBodyWidth - kAddTradeDialogScrollBarRoom);
      // At least 80 pixels of the form stay visible; in a very low window the dialog may then
      // exceed its limit.
      relayout(kAddTradeDialogBodyWidth, std::max(80, bodyHeight - overflow));
    }
  }
  // Last, since the position depends on the final size.
  dialog_parts::centreInParent(this);
}

// The container is captured by reference and must outlive the dialog. The closing value is
// dropped: `onClosed` runs the same way after adding and after cancelling, and may be empty.
QWidget* showAddTradeDialogFor(QWidget* context, state::ProviderContainer& container,
                               std::vector<db::TemplateColumn> columns, std::function<void()> onClosed) {
  return showBlurredDialog(
      context,
      [&container, columns = std::move(columns)](const DialogClose& close) -> QWidget* {
        return new AddTradeDialog(container, columns, close);
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
