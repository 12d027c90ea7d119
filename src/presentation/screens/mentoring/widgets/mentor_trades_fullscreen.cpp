/*
 * Shows one trade's first screenshot across the window, with a side toolbar and an optional panel
 * of the trade's cells; arrow keys and the toolbar page through the list. A trade's signed URL is
 * looked up first, then its bytes are downloaded, then a bounded picture is decoded on a worker.
 * The results land in maps keyed by trade id, and _refresh picks the page for _currentTradeId from
 * those maps, so a late answer for another trade is kept without changing what is shown. The data
 * panel also passes its trade to the live session and withdraws it when destroyed.
 */
#include "presentation/screens/mentoring/widgets/mentor_trades_fullscreen.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "presentation/screens/mentoring/widgets/mentor_image_views.h"
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/text_label.h"
#include "presentation/utils/trade_data_renderer.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/live_session/live_session_controller.h"
#include "services/platform/worker_pool.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {

// The margin between the widget's edge and the dialog area. contentRect and _layoutParts both
// apply it, so the card, panel, toolbar and footer stay aligned.
constexpr int kMentorViewerInset = 24;
constexpr int kMentorViewerPanelWidth = 320;
constexpr int kMentorViewerFooterHeight = 34;
// Decoded pictures and finished downloads kept while the viewer is open; earlier ones are
// fetched again on return, so paging through large screenshots does not pile them up.
constexpr size_t kMentorViewerKeptPictures = 6;
// Bounds only the picture decoded for display. The annotation loader and the live session get the
// downloaded bytes as they came, and the live session's pixel size is read from those bytes.
const QSize kMentorViewerPictureBound(2560, 1600);

const QColor kMentorViewerNeutral(0xD4, 0xD4, 0xD4);
const QColor kMentorViewerPositive(0x4D, 0x9C, 0x76);
const QColor kMentorViewerNegative(0xF0, 0x66, 0x66);

// Gives an empty string when the map is no object, the key is missing or the value is not a text,
// so callers need no checks of their own. A numeric id therefore reads as empty.
std::string mentorViewerText(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The value's text with every "," removed, read as a decimal number.
std::optional<double> mentorViewerNumber(const std::string& text) {
  std::string stripped = text;
  std::erase(stripped, ',');
  return parseDouble(stripped);
}

QLabel* mentorViewerLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, font, color, parent);
  label->setWordWrap(true);
  return label;
}

// The pixel size of a picture: from the file's header when it tells, else by decoding it
// once; the decoded picture is let go at once.
QSize mentorViewerPictureSize(const QByteArray& bytes) {
  // QBuffer wants a pointer to a non-const array; this copy shares the caller's data, so opening
  // it for reading does not duplicate the file.
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid()) {
    // setAutoTransform affects read() but not size(), which reports the stored dimensions. A photo
    // stored as 4000x3000 with a quarter turn is shown as 3000x4000, so the sides are swapped
    // here. The 270 degree value contains the same flag, so it is covered too.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
    return size;
  }
  // read() already applies the orientation, so nothing is swapped here. A failed decode gives a
  // null image of size 0x0, which counts as valid but empty; that is why the caller tests isEmpty
  // as well as isValid.
  return reader.read().size();
}

// The centred "No screenshots" block with its hint below.
class MentorViewerNoScreenshots : public QWidget {
 public:
  explicit MentorViewerNoScreenshots(QWidget* parent = nullptr) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* block = new MentorImagePlaceholder(QStringLiteral("image_not_supported"),
                                             QStringLiteral("No screenshots for this trade"), 48, 14, this);
    block->setFixedHeight(96);
    column->addWidget(block);
    auto* hint = mentorViewerLabel(QStringLiteral("Use \u2B06 \u2B07 to keep moving through trades"), menteeTabFont(12),
                             colors::secondaryText, this);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(1);
  }
};

}  // namespace

// ---- cell texts and colours ---------------------------------------------------------------

QString stringifyMentorCellValue(const Json& column, const Json* value, const DateTimeFormatter& formatter) {
  static const QString kDash = QStringLiteral("\u2014");
  // A missing cell, null and an empty text all show the dash, as does an empty array just below.
  // Zero and false are real values and go on to the formatting by type.
  if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())) return kDash;
  if (value->is_array()) {
    if (value->empty()) return kDash;
    QStringList items;
    for (const Json& item : *value) items << QString::fromStdString(db::jsonValueText(item));
    return items.join(QStringLiteral(", "));
  }
  const std::string text = db::jsonValueText(*value);
  const std::string type = mentorViewerText(column, "data_type");
  // The type only selects a formatter. A value that does not fit its type, such as "n/a" in a
  // number column or "maybe" in a boolean one, falls through to the last line and is shown as its
  // own text.
  if (type == "number") {
    if (const auto number = mentorViewerNumber(text)) {
      const std::string semantic = mentorViewerText(column, "semantic_type");
      // The length test comes first because size() - 6 would wrap around on a shorter text and
      // make compare throw. "ENTRY_PRICE" ends in "_PRICE" and gets the price format; a plain
      // "PRICE" has five characters and gets the general one.
      const bool price = semantic.size() >= 6 && semantic.compare(semantic.size() - 6, 6, "_PRICE") == 0;
      return QString::fromStdString(price ? formatPriceSmart(*number) : formatNumberSmart(*number));
    }
  } else if (type == "boolean") {
    const QString lower = QString::fromStdString(text).toLower();
    if (lower == QLatin1String("true")) return QStringLiteral("\u2713");
    if (lower == QLatin1String("false")) return QStringLiteral("\u2717");
  } else if (type == "date" || type == "time" || type == "datetime") {
    // A text without a zone is the wall clock it names.
    const auto ms = parseIso8601Ms(text, formatter.location());
    // A time column whose text is no full ISO moment still goes through the time-string formatter.
    // Date and datetime columns have no such second try: without a parsed moment they show the raw
    // text.
    if (type == "time")
      return QString::fromStdString(ms ? formatter.timeSmart(*ms) : formatter.formatTimeStringSmart(text));
    if (ms && type == "date") return QString::fromStdString(formatter.date(*ms));
    if (ms) return QString::fromStdString(formatter.dateNamedCompact(*ms) + " " + formatter.timeSmart(*ms));
  }
  return QString::fromStdString(text);
}

// Only number columns with one of the four listed semantic types get a colour by sign. "-1,250"
// loses its comma, reads as -1250 and turns red; zero, null and text that is no number stay
// neutral.
QColor resolveMentorValueColor(const Json& column, const Json* value) {
  static const std::string kColoured[] = {"RISK_RESULT", "PNL_NET", "PNL_GROSS", "R_DOLLARS"};
  if (!value || value->is_null() || mentorViewerText(column, "data_type") != "number") return kMentorViewerNeutral;
  const std::string semantic = mentorViewerText(column, "semantic_type");
  if (std::find(std::begin(kColoured), std::end(kColoured), semantic) == std::end(kColoured)) return kMentorViewerNeutral;
  const auto number = mentorViewerNumber(db::jsonValueText(*value));
  if (!number) return kMentorViewerNeutral;
  return *number > 0 ? kMentorViewerPositive : *number < 0 ? kMentorViewerNegative : kMentorViewerNeutral;
}

// ---- the data panel -----------------------------------------------------------------------

MentorTradeDataPanel::MentorTradeDataPanel(state::ProviderContainer& container, Json trade, state::JsonMapList columns,
                                           int indexInList, int totalInList, QWidget* parent)
    : QFrame(parent),
      _container(container),
      _trade(std::move(trade)),
      _columns(std::move(columns)),
      _index(indexInList),
      _total(totalInList) {
  // The style sheet below selects by this name, so the background and border apply to the frame
  // alone and do not spread to the labels inside it.
  setObjectName(QStringLiteral("vpMentorTradeDataPanel"));
  setFixedWidth(kMentorViewerPanelWidth);
  setStyleSheet(
      QStringLiteral("#vpMentorTradeDataPanel { background: #1A1D22; border: 1px solid #262A32; border-radius: 8px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(18);
  setGraphicsEffect(shadow);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  // Must be read before the first _rebuild, which publishes the trade through it. The session may
  // be null; the panel then shows its rows and publishes nothing.
  _session = _container.read(state::liveSessionControllerProvider);
  // The cell texts are formatted once per build, so a change of the date settings needs a whole
  // rebuild to reach the rows.
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const auto&) { _rebuild(); }));
  _rebuild();
}

MentorTradeDataPanel::~MentorTradeDataPanel() {
  // The subscriptions go first, so that no formatter change can start a rebuild while the panel is
  // being torn down. Clearing the trade data then tells the session that no trade is open, which
  // makes deleting the panel enough to withdraw it.
  _subs.clear();
  ++_generation;
  if (_session) _session->setTradeData(std::nullopt);
}

void MentorTradeDataPanel::setTrade(Json trade, int indexInList, int totalInList) {
  _trade = std::move(trade);
  _index = indexInList;
  _total = totalInList;
  _rebuild();
}

QString MentorTradeDataPanel::headerText() const { return _header ? _header->text() : QString(); }

std::string MentorTradeDataPanel::tradeId() const { return mentorTradeId(_trade); }

// An estimate that _layoutParts caps at the free height: the header plus its 1 px divider, 8 px
// for the list's top and bottom margins, and 29 px per row. Ten rows without a header give 8 + 290
// = 298. Rows whose text wraps are taller, and the scroll area takes up the difference.
int MentorTradeDataPanel::preferredHeight() const {
  const int header = _header ? _header->sizeHint().height() + 1 : 0;
  if (_empty) return header + _empty->sizeHint().height();
  return header + 8 + int(_rows.size()) * 29;
}

// Builds everything below the frame anew for the current trade and formatter. The header and empty
// labels are children of _body and die with it, so their pointers are reset at once. Raising the
// generation cancels a publish still queued by the previous build.
void MentorTradeDataPanel::_rebuild() {
  ++_generation;
  delete _body;
  _header = nullptr;
  _empty = nullptr;
  _rows.clear();
  _body = new QWidget(this);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  _layout->addWidget(_body);

  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  // The index counts from 1, so a zero index or total means the position is unknown and the header
  // is left out.
  if (_index > 0 && _total > 0) {
    _header = mentorViewerLabel(QStringLiteral("Trade %1 of %2").arg(_index).arg(_total), tabularFont(menteeTabFont(13, 600)),
                          colors::text, _body);
    _header->setContentsMargins(14, 12, 14, 10);
    body->addWidget(_header);
    auto* divider = new QFrame(_body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #262A32; border: none;"));
    body->addWidget(divider);
  }
  const auto& columns = _columns.rows();
  if (columns.empty()) {
    _empty = mentorViewerLabel(QStringLiteral("No visible columns"), menteeTabFont(12), colors::secondaryText, _body);
    _empty->setContentsMargins(16, 16, 16, 16);
    body->addWidget(_empty);
    body->addStretch(1);
    return;
  }
  auto* scroll = new QScrollArea(_body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget(scroll);
  auto* lines = new QVBoxLayout(list);
  lines->setContentsMargins(0, 4, 0, 4);
  lines->setSpacing(0);
  const Json& cells = mentorTradeCells(_trade);
  for (const Json& column : columns) {
    const std::string id = mentorViewerText(column, "id");
    // Cells are keyed by column id. A trade without a cell for this column still gets a line, with
    // the dash in the neutral colour, so each trade shows the same lines in the same order.
    const auto found = cells.find(id);
    const Json* value = found != cells.end() ? &*found : nullptr;
    MentorDataRow row{QString::fromStdString(sentenceCaseText(mentorViewerText(column, "display_name"))),
                      stringifyMentorCellValue(column, value, formatter), resolveMentorValueColor(column, value)};
    auto* line = new QWidget(list);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(14, 6, 14, 6);
    h->setSpacing(8);
    h->addWidget(mentorViewerLabel(row.label, menteeTabFont(11), colors::secondaryText, line), 4, Qt::AlignVCenter);
    h->addWidget(mentorViewerLabel(row.value, tabularFont(menteeTabFont(12, QFont::Medium)), row.color, line), 6,
                 Qt::AlignVCenter);
    lines->addWidget(line);
    _rows.push_back(std::move(row));
  }
  lines->addStretch(1);
  scroll->setWidget(list);
  body->addWidget(scroll, 1);

  if (!_session) return;
  Json columnList = Json::array();
  for (const Json& column : columns) columnList.push_back(column);
  auto payload = renderFromMentorMap(columnList, formatter, _index, _total, _trade);
  // After the frame, and only while this build is still the one shown.
  QPointer<MentorTradeDataPanel> self(this);
  // Each build has its own number. When three trades are paged through before the event loop runs,
  // three timers fire but only the last one still matches, so the session gets one payload.
  // Waiting also gives the viewer time to show a new panel, since the timer skips a hidden one.
  const int generation = _generation;
  QTimer::singleShot(0, this, [self, generation, payload = std::move(payload)] {
    if (!self || self->_generation != generation || !self->_session || !self->isVisible()) return;
    self->_session->setTradeData(payload);
  });
}

// ---- the viewer ---------------------------------------------------------------------------

MentorTradesFullscreenViewer::MentorTradesFullscreenViewer(state::ProviderContainer& container,
                                                           state::JsonMapList columns,
                                                           std::shared_ptr<const MentorScreenshotsByTrade> screenshots,
                                                           std::string tradeId, std::string menteeId,
                                                           state::JsonMapList trades, std::function<void()> close,
                                                           QWidget* parent)
    : QWidget(parent),
      _container(container),
      _columns(std::move(columns)),
      _screenshots(screenshots ? std::move(screenshots) : std::make_shared<const MentorScreenshotsByTrade>()),
      _currentTradeId(std::move(tradeId)),
      _menteeId(std::move(menteeId)),
      _trades(std::move(trades)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("vpMentorTradesFullscreen"));
  setFocusPolicy(Qt::StrongFocus);
  // Only the rounded card is painted by this widget, so the blurred page behind stays visible
  // around it.
  setAttribute(Qt::WA_TranslucentBackground);
  _session = _container.read(state::liveSessionControllerProvider);

  _content = new QWidget(this);
  _stack = new QStackedLayout(_content);
  _none = nullptr;
  auto* noShots = new MentorViewerNoScreenshots;
  _none = noShots->findChild<MentorImagePlaceholder*>();
  _spinner = new ProgressSpinner;
  _errorView = new MentorImageErrorView({}, [this] { retry(); }, 48, nullptr, QStringLiteral("Click to retry"));
  _imageHost = new QWidget;
  auto* hostLayout = new QStackedLayout(_imageHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  _pictureSpinner = new ProgressSpinner;
  hostLayout->addWidget(_pictureSpinner);
  // The order matters for the first page: _refresh selects the "no screenshots" block by index 0
  // and the others by pointer. The image page is itself a stack, which switches between its
  // spinner and the annotation viewer while _shown stays at image.
  for (QWidget* w : {static_cast<QWidget*>(noShots), static_cast<QWidget*>(_spinner),
                     static_cast<QWidget*>(_errorView), _imageHost})
    _stack->addWidget(w);

  _toolbar = new annotation::AnnotationSideToolbar({}, this);

  const auto& sheets = _container.read(state::menteeSheetsProvider(_menteeId));
  const auto& selected = _container.read(state::menteeSelectedSheetIdProvider(_menteeId));
  // Decided once, when the viewer opens. The footer must exist before the first layout, because
  // _bottomReserve takes its height from the card and the panel.
  if (menteeSheetIsRithmic(sheets, selected)) {
    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("vpMentorViewerFooter"));
    auto* row = new QHBoxLayout(_footer);
    row->setContentsMargins(12, 4, 12, 4);
    row->addStretch();
    row->addWidget(new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, _footer));
    row->addStretch();
  }

  // Focus is asked for from the event loop, after the caller has had the chance to put the widget
  // into its window; without focus the paging keys would not arrive here.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
  // Kept at the end because _refresh touches the widgets built above. loadUrl comes before
  // _refresh, since a trade with a screenshot but neither a loading mark nor a URL would be shown
  // as an error.
  loadUrl(_currentTradeId);
  _refresh();
}

// The viewer and the panel are child widgets, which the QWidget base would delete only after this
// class's own members are gone. Deleting them here keeps the maps and the container reference
// usable during their teardown.
MentorTradesFullscreenViewer::~MentorTradesFullscreenViewer() {
  // Both go while the maps their callbacks read are still here.
  delete _viewer;
  _viewer = nullptr;
  delete _panel;
  _panel = nullptr;
  if (_session) _session->setTradeData(std::nullopt);
}

// Null when the trade has no entry, a null list or an empty one. The pointer leads into the shared
// grouping, which this viewer holds for its whole life.
const Json* MentorTradesFullscreenViewer::_firstImage(const std::string& tradeId) const {
  const auto it = _screenshots->find(tradeId);
  if (it == _screenshots->end() || !it->second || it->second->empty()) return nullptr;
  return &it->second->front();
}

// The place of the current trade in the list, counted from 0, or -1 when it is not there. With -1
// paging is off and no data panel is shown, but the screenshot can still appear, because it is
// found by trade id alone.
int MentorTradesFullscreenViewer::position() const {
  const auto& trades = _trades.rows();
  for (size_t i = 0; i < trades.size(); ++i)
    if (mentorTradeId(trades[i]) == _currentTradeId) return int(i);
  return -1;
}

const Json* MentorTradesFullscreenViewer::_currentTrade() const {
  const int at = position();
  return at < 0 ? nullptr : &_trades.rows()[size_t(at)];
}

QString MentorTradesFullscreenViewer::errorText() const {
  const auto it = _errors.find(_currentTradeId);
  return it != _errors.end() && !it->second.isEmpty() ? it->second : QStringLiteral("Image not available");
}

// All three must hold: the image page is up, a decoded entry exists, and the annotation viewer was
// built for this very trade. The entry may be a null picture, which pictureBroken tells apart.
bool MentorTradesFullscreenViewer::pictureReady() const {
  return _shown == Shown::image && _pictures.count(_currentTradeId) && _viewerTradeId == _currentTradeId;
}

bool MentorTradesFullscreenViewer::pictureBroken() const {
  const auto it = _pictures.find(_currentTradeId);
  // The iterator is read only after pictureReady has shown that the entry exists.
  return pictureReady() && it->second.isNull();
}

// An entry in _urls means the lookup is settled, with a URL or with nullopt for "there is none",
// and is not repeated. A failed request or a missing sign-in leaves an error but no entry, so
// coming back to that trade looks it up again.
void MentorTradesFullscreenViewer::loadUrl(const std::string& tradeId) {
  if (_urls.count(tradeId)) return;
  const Json* first = _firstImage(tradeId);
  if (!first) {
    _urls[tradeId] = std::nullopt;
    return;
  }
  const std::string path = mentorViewerText(*first, "storage_path");
  if (path.empty()) {
    _urls[tradeId] = std::nullopt;
    _errors[tradeId] = QStringLiteral("No image path");
    return;
  }
  _loading[tradeId] = true;
  _errors.erase(tradeId);
  const std::shared_ptr<CloudStorageService> service = _container.read(state::imageViewerCloudProvider);
  if (!service) {
    _loading[tradeId] = false;
    _errors[tradeId] = QStringLiteral("Not signed in");
    return;
  }
  ++_urlLookups;
  QPointer<MentorTradesFullscreenViewer> self(this);
  service->getPresignedUrl(path, [self, tradeId](const std::optional<std::string>& url,
                                                 const std::optional<backend::FunctionError>& error) {
    // The viewer may have been closed before the answer came.
    if (!self) return;
    self->_loading[tradeId] = false;
    if (error) {
      debugLog("MentorTradesFullscreen", "Signed URL failed: status=" + std::to_string(error->status));
      self->_errors[tradeId] = QStringLiteral("Failed to load");
    } else {
      self->_urls[tradeId] = url && !url->empty() ? url : std::nullopt;
      if (!url || url->empty()) self->_errors[tradeId] = QStringLiteral("Image not available");
    }
    // Runs for an answer about another trade too: the result is already stored under that trade's
    // id, and _refresh chooses the page from _currentTradeId alone.
    self->_refresh();
  });
}

void MentorTradesFullscreenViewer::retry() {
  // The settled entry has to go first, or loadUrl would return at once. loadUrl then clears the
  // old error itself when it starts a new lookup.
  _urls.erase(_currentTradeId);
  loadUrl(_currentTradeId);
  _refresh();
}

// The display, the annotation loader and the live session all get their bytes here, so one trade
// is downloaded once. A finished download answers before this call returns, a running one adds the
// caller to its waiters, and otherwise a new one starts.
void MentorTradesFullscreenViewer::loadShareBytes(const std::string& tradeId, BytesDone done) {
  if (const auto it = _shareBytes.find(tradeId); it != _shareBytes.end()) {
    // A counted reference of its own, so the bytes outlive the map entry if the callback causes it
    // to be dropped.
    const std::shared_ptr<ShareDownload> download = it->second;
    if (download->finished) {
      done(download->bytes, {});
    } else {
      download->waiters.push_back(std::move(done));
    }
    return;
  }
  auto download = std::make_shared<ShareDownload>();
  download->waiters.push_back(std::move(done));
  // Stored before the download starts, because a missing URL or service ends it within the call,
  // and _finishDownload must find the entry to forget it.
  _shareBytes[tradeId] = download;
  _downloadShareBytes(tradeId, download);
}

// Needs a settled URL from loadUrl. Each outcome goes through _finishDownload so that no waiter is
// left without an answer; the one exception is a viewer that is already gone.
void MentorTradesFullscreenViewer::_downloadShareBytes(const std::string& tradeId,
                                                       const std::shared_ptr<ShareDownload>& download) {
  const auto url = _urls.find(tradeId);
  const std::shared_ptr<CloudStorageService> service = _container.read(state::imageViewerCloudProvider);
  if (url == _urls.end() || !url->second) {
    _finishDownload(tradeId, download, std::nullopt, QStringLiteral("Screenshot URL not ready"));
    return;
  }
  if (!service) {
    _finishDownload(tradeId, download, std::nullopt, QStringLiteral("Not signed in"));
    return;
  }
  ++_downloads;
  // The service's own client carries the connection and answer time-outs.
  QPointer<MentorTradesFullscreenViewer> self(this);
  service->fetchBytes(*url->second, kMentorImageMaxBytes, [self, tradeId, download](FetchedBytes fetched) {
    if (!self) return;
    if (fetched.error) {
      self->_finishDownload(tradeId, download, std::nullopt, QString::fromStdString(*fetched.error));
    } else if (fetched.tooLarge) {
      self->_finishDownload(tradeId, download, std::nullopt, QStringLiteral("Screenshot is too large"));
    } else if (fetched.status != 200) {
      self->_finishDownload(tradeId, download, std::nullopt,
                            QStringLiteral("Screenshot download failed (HTTP %1)").arg(fetched.status));
    } else {
      self->_finishDownload(tradeId, download, std::move(fetched.body), {});
    }
  });
}

void MentorTradesFullscreenViewer::_finishDownload(const std::string& tradeId,
                                                   const std::shared_ptr<ShareDownload>& download,
                                                   std::optional<QByteArray> bytes, const QString& error) {
  const auto it = _shareBytes.find(tradeId);
  // True while the map still holds this same download. If the entry was dropped or replaced
  // meanwhile, the waiters are answered but the newer entry and the keep order are left alone.
  const bool current = it != _shareBytes.end() && it->second == download;
  if (!bytes) {
    // Forgotten, so that the next request downloads again.
    if (current) _shareBytes.erase(it);
    debugLog("MentorTradesFullscreen", "Screenshot bytes failed: " + error.toStdString());
  } else {
    download->finished = true;
    download->bytes = *bytes;
    if (current) {
      // Removing the id first keeps it in the list once and makes it the newest. With six kept, a
      // seventh finished download pushes out the oldest; the bytes of the trade on screen are
      // spared even when its turn comes.
      std::erase(_finishedOrder, tradeId);
      _finishedOrder.push_back(tradeId);
      while (_finishedOrder.size() > kMentorViewerKeptPictures) {
        const std::string old = _finishedOrder.front();
        _finishedOrder.pop_front();
        if (old != _currentTradeId) _shareBytes.erase(old);
      }
    }
  }
  // The list is emptied before the calls, since a waiter may ask for bytes again or even close the
  // viewer. The check after each call stops the loop in the latter case.
  auto waiters = std::exchange(download->waiters, {});
  QPointer<MentorTradesFullscreenViewer> self(this);
  for (auto& waiter : waiters) {
    waiter(bytes, error);
    if (!self) return;
  }
}

// A null image is a valid entry meaning that the download or the decoding failed. The oldest
// pictures leave by the same rule as the bytes, with the current trade's picture spared.
void MentorTradesFullscreenViewer::_keepPicture(const std::string& tradeId, QImage image) {
  _pictures[tradeId] = std::move(image);
  std::erase(_pictureOrder, tradeId);
  _pictureOrder.push_back(tradeId);
  while (_pictureOrder.size() > kMentorViewerKeptPictures) {
    if (_pictureOrder.front() != _currentTradeId) _pictures.erase(_pictureOrder.front());
    _pictureOrder.pop_front();
  }
}

// Works in stages, each reached through another _refresh: without a decoded picture it shows the
// spinner and starts the load; with one it builds the annotation viewer or gives it the new trade;
// when the viewer already holds this trade it is only brought to the front.
void MentorTradesFullscreenViewer::_showPicture() {
  const std::string tradeId = _currentTradeId;
  auto* hostLayout = static_cast<QStackedLayout*>(_imageHost->layout());
  const auto picture = _pictures.find(tradeId);
  if (picture == _pictures.end()) {
    hostLayout->setCurrentWidget(_pictureSpinner);
    QPointer<MentorTradesFullscreenViewer> self(this);
    loadShareBytes(tradeId, [self, tradeId](std::optional<QByteArray> bytes, QString) {
      if (!self) return;
      if (!bytes) {
        // The failure must be recorded before refreshing. Without an entry _refresh would come
        // back here, find no picture and request the download again without end.
        self->_keepPicture(tradeId, {});
        if (self->_currentTradeId == tradeId) self->_refresh();
        return;
      }
      // Decoded away from the UI thread, within a bound: a huge file never blocks a frame.
      workerPool().start([self, tradeId, bytes = *bytes] {
        // On the worker the QPointer is only carried along; it is tested and used in the queued
        // call, which runs on the application object's thread. That object serves as the target
        // because the viewer may be gone by then.
        QImage image = decodeMentorImage(bytes, kMentorViewerPictureBound);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tradeId, image = std::move(image)]() mutable {
              if (!self) return;
              self->_keepPicture(tradeId, std::move(image));
              if (self->_currentTradeId == tradeId) self->_refresh();
            },
            Qt::QueuedConnection);
      });
    });
    return;
  }
  if (_viewer && _viewerTradeId == tradeId) {
    hostLayout->setCurrentWidget(_viewer);
    return;
  }
  annotation::AnnotatableImageViewerInputs in;
  in.annotationsVisible = true;
  in.hideInlineControls = true;
  in.itemId = tradeId;
  QPointer<MentorTradesFullscreenViewer> self(this);
  // Both read the trade shown at the moment they are asked.
  in.loadImageBytes = annotation::makeImageBytesLoader([self](annotation::ImageBytesDone done) {
    // The request is answered even after closing, so the asker is not left waiting.
    if (!self) return done(annotation::LoadedImageBytes{std::nullopt, QStringLiteral("Viewer closed")});
    self->loadShareBytes(self->_currentTradeId, [done](std::optional<QByteArray> bytes, QString error) {
      done(annotation::LoadedImageBytes{std::move(bytes), std::move(error)});
    });
  });
  in.liveScreenshotSource = [self](annotation::LiveSourceDone done) {
    if (!self) return done(nullptr, QStringLiteral("Viewer closed"));
    self->loadShareBytes(self->_currentTradeId, [done](std::optional<QByteArray> bytes, QString error) {
      if (!bytes) return done(nullptr, error);
      workerPool().start([done, bytes = *bytes] {
        // Measured on a worker because a format whose header gives no size has to be decoded in
        // full. The result returns to the application's thread before done is called.
        const QSize size = mentorViewerPictureSize(bytes);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, bytes, size] {
              if (!size.isValid() || size.isEmpty()) return done(nullptr, QStringLiteral("Screenshot does not decode"));
              done(std::make_shared<live::LiveScreenshotSourceBytes>(bytes, size.width(), size.height()), {});
            },
            Qt::QueuedConnection);
      });
    });
  };
  in.onDrawingModeChanged = [self] {
    if (!self || !self->_viewer) return;
    // The toolbar offers drawing only while it is off, so it is rebuilt when the mode really flips
    // and not on each notification.
    if (self->_drawing != self->_viewer->isDrawing()) {
      self->_drawing = self->_viewer->isDrawing();
      self->_syncToolbar();
    }
  };
  auto* child = new annotation::ContainFitImage(picture->second);
  if (_viewer) {
    _viewer->setInputs(std::move(in));
    _viewer->setChild(child);
  } else {
    _viewer = new annotation::AnnotatableImageViewer(_container, child, std::move(in));
    hostLayout->addWidget(_viewer);
  }
  _viewerTradeId = tradeId;
  hostLayout->setCurrentWidget(_viewer);
}

// The one place that decides the page, in this order: no screenshot, loading, error or missing
// URL, image. Call it after any change to the maps or the current trade; it also brings the
// toolbar and panel into line.
void MentorTradesFullscreenViewer::_refresh() {
  const Json* first = _firstImage(_currentTradeId);
  const bool loading = _loading.count(_currentTradeId) && _loading.at(_currentTradeId);
  const bool hasError = _errors.count(_currentTradeId) != 0;
  const auto url = _urls.find(_currentTradeId);
  const bool hasUrl = url != _urls.end() && url->second;

  std::optional<std::string> shownImageId;
  if (first && !loading && !hasError && hasUrl) shownImageId = mentorViewerText(*first, "id");
  // Publishes again only when the shown image changes, counting "none" as a value of its own. The
  // call waits for the event loop because _showPicture, further down, may still have to create the
  // viewer or switch it to this trade.
  if (shownImageId != _lastPublishedImageId) {
    _lastPublishedImageId = shownImageId;
    QPointer<MentorTradesFullscreenViewer> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->_viewer) self->_viewer->republishLiveScreenshot();
    });
  }

  if (!first) {
    _shown = Shown::none;
    _stack->setCurrentIndex(0);
  } else if (loading) {
    _shown = Shown::loading;
    _stack->setCurrentWidget(_spinner);
  } else if (hasError || !hasUrl) {
    _shown = Shown::error;
    _errorView->setMessage(errorText());
    _stack->setCurrentWidget(_errorView);
  } else {
    _shown = Shown::image;
    _stack->setCurrentWidget(_imageHost);
    _showPicture();
  }
  if (_shown != Shown::image && _viewer) {
    // Without a picture there is no image viewer: it leaves the live session and drawing
    // mode with it, and a new one comes with the next picture.
    delete _viewer;
    _viewer = nullptr;
    _viewerTradeId.clear();
    _drawing = false;
  }
  _syncToolbar();
  _syncPanel();
}

// Hands the toolbar a complete new set of inputs, leaving callbacks unset where they do not apply:
// a trade outside the list gets no number and no panel button, and drawing can be entered only
// with a viewer on screen that is not drawing yet.
void MentorTradesFullscreenViewer::_syncToolbar() {
  annotation::AnnotationSideToolbarInputs in;
  QPointer<MentorTradesFullscreenViewer> self(this);
  in.onClose = [self] {
    if (self && self->_close) self->_close();
  };
  const int at = position();
  in.onPrev = [self] {
    if (self) self->goPrev();
  };
  in.onNext = [self] {
    if (self) self->goNext();
  };
  in.canPrev = at > 0;
  // The first test matters for an unlisted trade: -1 is below the last index and would otherwise
  // allow a step. With three trades, position 0 allows only next and position 2 only previous.
  in.canNext = at >= 0 && at < int(_trades.rows().size()) - 1;
  if (at >= 0) {
    in.currentNumber = at + 1;
    in.onToggleDataPanel = [self] {
      if (self) self->toggleDataPanel();
    };
    in.dataPanelVisible = _dataPanelShown;
  }
  if (_firstImage(_currentTradeId) && _shown == Shown::image && _viewer && !_drawing)
    in.onEnterDrawing = [self] {
      if (self && self->_viewer) self->_viewer->enterDrawing();
    };
  _toolbar->setInputs(std::move(in));
  _layoutParts();
}

void MentorTradesFullscreenViewer::_syncPanel() {
  const Json* trade = _currentTrade();
  if (!_dataPanelShown || !trade) {
    if (_panel) {
      delete _panel;
      _panel = nullptr;
    }
    _layoutParts();
    return;
  }
  const int index = position() + 1;
  const int total = int(_trades.rows().size());
  if (_panel) {
    // _refresh also runs when a URL or a picture arrives. The panel is rebuilt only for another
    // trade, so such arrivals keep its scroll position.
    if (_panel->tradeId() != _currentTradeId) _panel->setTrade(*trade, index, total);
  } else {
    _panel = new MentorTradeDataPanel(_container, *trade, _columns, index, total, this);
    // A child created after its parent became visible stays hidden until shown, and the panel's
    // queued publish needs it visible.
    _panel->show();
  }
  _layoutParts();
}

void MentorTradesFullscreenViewer::toggleDataPanel() {
  _dataPanelShown = !_dataPanelShown;
  _syncPanel();
  _syncToolbar();
}

int MentorTradesFullscreenViewer::_bottomReserve() const { return 16 + (_footer ? kMentorViewerFooterHeight : 0); }

QRect MentorTradesFullscreenViewer::contentRect() const {
  const QRect dialog = rect().adjusted(kMentorViewerInset, kMentorViewerInset, -kMentorViewerInset, -kMentorViewerInset);
  // Room on the right: 52 for the toolbar column, and with the panel also its 320 and a gap of 10,
  // which makes 382. In a 1280 px wide widget the dialog area is 1232, so the card is 1164 wide
  // alone and 834 beside the panel.
  const int right = (_panel ? 382 : 52);
  return QRect(dialog.left() + 16, dialog.top() + 16, std::max(0, dialog.width() - 16 - right),
               std::max(0, dialog.height() - 16 - _bottomReserve()));
}

// Places the parts by hand, since none of them sits in a layout of this widget. contentRect
// depends on whether _panel exists, so create or delete the panel before calling this.
void MentorTradesFullscreenViewer::_layoutParts() {
  const QRect dialog = rect().adjusted(kMentorViewerInset, kMentorViewerInset, -kMentorViewerInset, -kMentorViewerInset);
  _content->setGeometry(contentRect());
  if (_panel) {
    const int maxHeight = std::max(0, dialog.height() - 16 - _bottomReserve());
    const int height = std::min(maxHeight, _panel->preferredHeight());
    // QRect::right() is the last pixel inside the rectangle, so adding 1 gives the true edge from
    // which the toolbar column and the panel's width are taken off.
    _panel->setGeometry(dialog.right() + 1 - 52 - kMentorViewerPanelWidth, dialog.top() + 16, kMentorViewerPanelWidth, height);
    _panel->raise();
  }
  // The toolbar's column is laid out lazily; its buttons are 40 px wide.
  _toolbar->adjustSize();
  const QSize bar(std::max({40, _toolbar->width(), _toolbar->sizeHint().width()}),
                  std::max(_toolbar->height(), _toolbar->sizeHint().height()));
  _toolbar->setGeometry(dialog.right() + 1 - 4 - bar.width(), dialog.top() + 16, bar.width(), bar.height());
  _toolbar->raise();
  if (_footer)
    _footer->setGeometry(dialog.left(), dialog.bottom() + 1 - kMentorViewerFooterHeight, dialog.width(), kMentorViewerFooterHeight);
  // The card behind the picture is painted from contentRect, so it has to be redrawn whenever the
  // panel or the size changes.
  update();
}

void MentorTradesFullscreenViewer::resizeEvent(QResizeEvent*) { _layoutParts(); }

// Stops at both ends without wrapping and does nothing for a trade outside the list. As in the
// constructor, loadUrl runs before _refresh so that a new trade shows the spinner and not the
// error page.
void MentorTradesFullscreenViewer::_go(int step) {
  const int at = position();
  if (at < 0) return;
  const int next = at + step;
  if (next < 0 || next >= int(_trades.rows().size())) return;
  _currentTradeId = mentorTradeId(_trades.rows()[size_t(next)]);
  // A picture that did not come is asked for again on return.
  if (const auto it = _pictures.find(_currentTradeId); it != _pictures.end() && it->second.isNull())
    _pictures.erase(it);
  loadUrl(_currentTradeId);
  _refresh();
}

void MentorTradesFullscreenViewer::goPrev() { _go(-1); }
void MentorTradesFullscreenViewer::goNext() { _go(+1); }

void MentorTradesFullscreenViewer::keyPressEvent(QKeyEvent* e) {
  // A held key moves one trade per press, so it cannot start a lookup for each repeat. Accepting
  // the event keeps the repeats from reaching the parent widget.
  if (e->isAutoRepeat()) {
    e->accept();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      if (_close) _close();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      goPrev();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      goNext();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

void MentorTradesFullscreenViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::tallField);
  p.drawRoundedRect(contentRect(), 8, 8);
}

void showMentorTradesFullscreen(QWidget* context, state::ProviderContainer& container, state::JsonMapList columns,
                                std::shared_ptr<const MentorScreenshotsByTrade> screenshots, const std::string& tradeId,
                                const std::string& menteeId, state::JsonMapList trades,
                                std::function<void()> onClosed) {
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  // The page behind blurred harder than a dialog's, under black at 25 %.
  options.blurSigma = 12;
  options.barrierColor = QColor(0, 0, 0, 64);
  options.position = QPoint(0, 0);
  QWidget* window = context ? context->window() : nullptr;
  const QSize size = window ? window->size() : QSize(1280, 800);
  // The builder captures the arguments and the size by reference, so it has to run before this
  // function returns. The closing callback comes later and therefore holds its own copy of
  // onClosed, which may be empty.
  showBlurredDialog(
      context,
      [&](const DialogClose& close) -> QWidget* {
        auto* viewer = new MentorTradesFullscreenViewer(container, columns, screenshots, tradeId, menteeId, trades,
                                                        [close] { close({}); });
        // The size is taken once, from the window at opening, and each side is raised on its own:
        // a 500x900 window gives 640x900. Without a context the 1280x800 fallback applies.
        viewer->setFixedSize(size.expandedTo(QSize(640, 480)));
        return viewer;
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp
