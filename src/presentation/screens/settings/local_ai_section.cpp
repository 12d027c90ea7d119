/*
 * Builds the settings section that switches a local MCP server on and off and guides the user
 * through connecting an AI client to it. The service's status signal drives the display: the
 * accordion updates its summary and passes the status to the body, which rebuilds the client cards
 * only when its layout key changes and otherwise just refreshes their marks. A tapped card opens a
 * detail dialog with its own copy of the config; the dialog writes or removes the client's entry
 * on a worker thread and has the body rescan before it reports success. Callbacks that may run
 * after a widget is gone hold a QPointer and test it first.
 */
#include "presentation/screens/settings/local_ai_section.h"


#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/key_dismiss_surface.h"
#include "services/platform/clipboard.h"
#include "services/platform/url_launcher.h"
#include "services/platform/worker_pool.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/mcp_connection_service_provider.h"
#include "state/providers/url_launcher_provider.h"

namespace vp {

namespace {

const QColor kLocalAiGrey{0x8A, 0x8A, 0x90};
constexpr const char* kNodeJsUrl = "https://nodejs.org/en/download";

QString qsLocalAi(const std::string& s) { return QString::fromStdString(s); }

// Work off the UI thread; `done` runs on the UI thread while `context` lives.
template <class T>
void runOffUiThread(QObject* context, std::function<T()> work, std::function<void(T)> done) {
  // The watcher is a child of context, and context is also the receiver, so once context is
  // destroyed the result is dropped and done is not called. The work itself still runs to its end
  // in the pool, so it must own copies of what it uses and not touch widgets.
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done] {
    watcher->deleteLater();
    // The watcher is still alive here because deleteLater waits for the event loop. An exception
    // that left the work would be rethrown by result() on this thread.
    if (done) done(watcher->result());
  });
  // Set after the connection, so that work which ends at once still has its finish delivered.
  watcher->setFuture(QtConcurrent::run(&workerPool(), std::move(work)));
}

QLabel* localAiText(const QString& text, int px, const QColor& color, QWidget* parent,
                    QFont::Weight weight = QFont::Normal, bool wrap = true) {
  // Without a parent the size and weight are applied to the application's default font.
  QLabel* label = textLabel(text, settingsFont(parent ? parent->font() : QFont(), px, weight), color, parent);
  label->setWordWrap(wrap);
  return label;
}

// A rounded box in the section's inner colour around `child`.
QWidget* localAiBox(QWidget* child, QWidget* parent) {
  // The style rule selects by object name, so the border and background apply to the box and are
  // not inherited by the labels inside it.
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("localAiBox"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(QStringLiteral("#localAiBox { background: #131519; border: 1px solid #262A32; border-radius: 8px; }"));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->setSpacing(8);
  // Callers may pass a child made without a parent; from here the box owns it.
  child->setParent(box);
  layout->addWidget(child, 1);
  return box;
}

// Position in the preferred card order: "cursor" gives 2. An unlisted id gives 6 and so sorts
// after the known ones. The loop limit and the final value must follow the length of the array.
int rankOfClient(const std::string& id) {
  static const char* kOrder[] = {"claude-desktop", "claude-code", "cursor", "lm-studio", "windsurf", "gemini-cli"};
  for (int i = 0; i < 6; ++i)
    if (id == kOrder[i]) return i;
  return 6;
}

// Cards in rows, as many per row as fit, 10 px apart both ways.
class TileWrap : public QWidget {
 public:
  using QWidget::QWidget;
  // Takes the tile over as a child. The tile is given its place in the next resize event, not
  // here, and the minimum height is raised at once so that the layout above makes room for a new
  // row.
  void add(QWidget* tile) {
    tile->setParent(this);
    _tiles.push_back(tile);
    tile->show();
    _fitHeight();
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  // Rounds the row count up: seven tiles at three per row give (7 + 3 - 1) / 3 = 3 rows, which is
  // three tile heights and two gaps.
  int heightForWidth(int w) const override {
    if (_tiles.empty()) return 0;
    const int rows = (static_cast<int>(_tiles.size()) + perRow(w) - 1) / perRow(w);
    return rows * AiClientTile::kHeight + (rows - 1) * kGap;
  }
  // Before the first layout the width is 0, so 470 px stands in for it; _fitHeight uses the same
  // number, which keeps hint and minimum in agreement.
  QSize sizeHint() const override { return {width() > 0 ? width() : 470, heightForWidth(width() > 0 ? width() : 470)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The height depends on the width alone, so the resize that a new minimum causes computes the
    // same value and the cycle ends.
    _fitHeight();
    const int n = perRow(width());
    for (size_t i = 0; i < _tiles.size(); ++i) {
      const int row = static_cast<int>(i) / n, col = static_cast<int>(i) % n;
      _tiles[i]->setGeometry(col * (AiClientTile::kWidth + kGap), row * (AiClientTile::kHeight + kGap),
                             AiClientTile::kWidth, AiClientTile::kHeight);
    }
  }

 private:
  static constexpr int kGap = 10;
  // A row of n tiles has n - 1 gaps, so one gap is added to the width before dividing by tile plus
  // gap; a width of exactly two tiles and 10 px gives 2. The floor of one keeps a narrow widget
  // from causing a division by zero in the callers.
  static int perRow(int w) { return std::max(1, (w + kGap) / (AiClientTile::kWidth + kGap)); }
  // Layouts above (the section's fold, the page's column) size by hints, not by
  // height-for-width: the rows the current width needs are asked for as a minimum.
  void _fitHeight() {
    const int h = heightForWidth(width() > 0 ? width() : 470);
    if (minimumHeight() != h) setMinimumHeight(h);
  }
  std::vector<QWidget*> _tiles;
};

class MiniCloseButton : public KitControl {
 public:
  MiniCloseButton(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setFixedSize(24, 24);
  }

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(QColor(Qt::transparent), colors::withOpacity(colors::white, 0.08), hoverProgress()));
    p.drawEllipse(QRectF(rect()));
    paintGlyph(p, Glyph::close, QRectF(rect()).adjusted(5, 5, -5, -5), mix(colors::secondaryText, colors::text, hoverProgress()));
  }

 private:
  std::function<void()> _onTap;
};

// The consent question: as tall as its text needs, at most the window's height less a
// margin, the text scrolling inside; kept centred when the window changes size.
class ConsentSurface : public KeyDismissSurface {
 public:
  static constexpr int kWidth = 420, kMarginX = 22, kMarginTop = 20, kMarginBottom = 16, kSpacing = 12;
  static constexpr int kWindowMargin = 24;
  using KeyDismissSurface::KeyDismissSurface;
  // Call it once the dialog's layout is filled: fit() measures these labels. Until then fit()
  // returns early, so a change of parent before this point does nothing to the size.
  void setParts(QLabel* title, QLabel* text, QScrollArea* scroll, int buttonsHeight) {
    _title = title;
    _text = text;
    _scroll = scroll;
    _buttonsHeight = buttonsHeight;
    setFixedWidth(kWidth);
    fit();
  }
  // The chrome is everything but the text: margins, title, two gaps and the buttons. With a 20 px
  // title and 30 px buttons it is 20 + 16 + 20 + 24 + 30 = 110. In a 200 px window 152 are
  // available, so the text area gets 42 px and scrolls.
  void fit() {
    if (!_text) return;
    const int inner = kWidth - 2 * kMarginX;
    const int chrome = kMarginTop + kMarginBottom + _title->heightForWidth(inner) + 2 * kSpacing + _buttonsHeight;
    const int textHeight = _text->heightForWidth(inner);
    const QWidget* room = parentWidget();
    // Without a parent there is no window to fit into, so the text gets its full height; the
    // parent change later measures again.
    const int available = room ? room->height() - 2 * kWindowMargin : chrome + textHeight;
    // At least 40 px of text stays visible, even if that makes the surface taller than the margins
    // allow.
    const int shown = std::max(40, std::min(textHeight, available - chrome));
    _scroll->setFixedHeight(shown);
    setFixedHeight(chrome + shown);
    // When the surface is taller than the window, its top is held at 0 so that the title stays in
    // view.
    if (room) move((room->width() - width()) / 2, std::max(0, (room->height() - height()) / 2));
  }

 protected:
  bool event(QEvent* e) override {
    // At this event parentWidget() is still the old parent, and at ParentChange it is the new one.
    // The filter has to be taken off and put on in these two steps, or the old parent would go on
    // reporting its resizes.
    if (e->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
    if (e->type() == QEvent::ParentChange && parentWidget()) {
      parentWidget()->installEventFilter(this);
      fit();
    }
    return KeyDismissSurface::event(e);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The resize is only observed; the event goes on to the base class.
    if (watched == parentWidget() && e->type() == QEvent::Resize) fit();
    return KeyDismissSurface::eventFilter(watched, e);
  }

 private:
  QLabel* _title = nullptr;
  QLabel* _text = nullptr;
  QScrollArea* _scroll = nullptr;
  int _buttonsHeight = 30;
};

}  // namespace

// ---- small pieces -----------------------------------------------------------------------

GhostButton::GhostButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  // Fixed both ways, so a row layout keeps the button at its size hint and does not stretch it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GhostButton::sizeHint() const {
  // The text's width plus 10 px on each side. The font must be the one paintEvent uses, or the
  // label is clipped.
  return {QFontMetrics(settingsFont(font(), 11, QFont::DemiBold)).horizontalAdvance(_label) + 20, 26};
}

void GhostButton::tapped() {
  if (_onTap) _onTap();
}

void GhostButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(mix(colors::withOpacity(colors::white, 0.05), colors::withOpacity(colors::white, 0.10), hoverProgress()));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setFont(settingsFont(font(), 11, QFont::DemiBold));
  p.setPen(mix(colors::secondaryText, colors::text, hoverProgress()));
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// A stopped server reads "Stopped" while the setting is on and "Off" when it is off. A running one
// without a known port keeps the wording with no number after it.
QString localAiSummary(const mcp::McpServerStatus& status) {
  switch (status.state) {
    case mcp::McpRunState::stopped: return status.enabled ? QStringLiteral("Stopped") : QStringLiteral("Off");
    case mcp::McpRunState::starting: return QStringLiteral("Starting…");
    case mcp::McpRunState::running:
      return QStringLiteral("Active · port ") + (status.port ? QString::number(*status.port) : QString());
    case mcp::McpRunState::error: return QStringLiteral("Error");
  }
  // Reached only by a state value outside the four above.
  return QStringLiteral("Off");
}

// One bullet for each UTF-16 unit, so the masked text has the same length as the input;
// maskedSnippet depends on that.
QString maskedToken(const QString& token) { return QString(token.size(), QChar(0x2022)); }

// Hides each token that follows "Bearer " for display: "Bearer abc123" becomes "Bearer " and six
// bullets. The token ends at a quote, at white space or at the end of the text, so the quoting
// around it is kept. The copy actions use the unmasked snippet.
QString maskedSnippet(const QString& snippet) {
  static const QString kBearer = QStringLiteral("Bearer ");
  QString out = snippet;
  for (qsizetype at = out.indexOf(kBearer); at >= 0; at = out.indexOf(kBearer, at)) {
    at += kBearer.size();
    qsizetype end = at;
    while (end < out.size() && out[end] != u'"' && out[end] != u'\'' && !out[end].isSpace()) ++end;
    out.replace(at, end - at, maskedToken(out.mid(at, end - at)));
    // The replacement kept the length, so end is still the first position after this token and the
    // search goes on from there.
    at = end;
  }
  return out;
}

// ---- client card ------------------------------------------------------------------------

AiClientTile::AiClientTile(mcp::McpClientConfig config, bool installed, bool live, std::function<void()> onTap,
                           QWidget* parent)
    : KitControl(parent), _config(std::move(config)), _installed(installed), _live(live), _onTap(std::move(onTap)) {
  // The tile's size must not vary: TileWrap computes columns, rows and its own height from these
  // two constants.
  setFixedSize(kWidth, kHeight);
  setObjectName(QStringLiteral("aiClientTile_") + qsLocalAi(_config.id));
}

// Runs on status changes that leave the cards in place, so unchanged marks return early and cause
// no repaint.
void AiClientTile::setMarks(bool installed, bool live) {
  if (installed == _installed && live == _live) return;
  _installed = installed;
  _live = live;
  update();
}

// A live connection takes precedence over a written config; with neither the text is empty and
// paintEvent draws no mark.
QString AiClientTile::markText() const {
  if (_live) return QStringLiteral("Connected");
  if (_installed) return QStringLiteral("Set up");
  return {};
}

// Splits at the middle dot and trims, so "Desktop · Free" gives two lines. Empty parts are dropped
// and leave no blank line on the card.
QStringList AiClientTile::subtitleLines() const {
  QStringList lines;
  for (const QString& part : qsLocalAi(_config.subtitle).split(QChar(0x00B7))) {
    const QString t = part.trimmed();
    if (!t.isEmpty()) lines << t;
  }
  return lines;
}

void AiClientTile::tapped() {
  if (_onTap) _onTap();
}

void AiClientTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool over = hovered();
  p.setPen(QPen(over ? colors::hoveredBorder : colors::divider, 1));
  p.setBrush(over ? colors::elevated : colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

  const QRect inner = rect().adjusted(12, 12, -12, -10);
  const QFont nameFont = settingsFont(font(), 13, QFont::DemiBold);
  QFontMetrics nfm(nameFont);
  p.setFont(nameFont);
  p.setPen(colors::text);
  // At most two lines, the second elided.
  QStringList nameLines;
  {
    const QStringList words = qsLocalAi(_config.name).split(u' ');
    QString line;
    for (int i = 0; i < words.size(); ++i) {
      const QString tryLine = line.isEmpty() ? words[i] : line + u' ' + words[i];
      // The first word on a line is accepted even when it is wider than the card; otherwise a long
      // word could not be placed at all.
      if (nfm.horizontalAdvance(tryLine) <= inner.width() || line.isEmpty()) {
        line = tryLine;
      } else {
        nameLines << line;
        line = words[i];
        // At the first overflow all remaining words are joined into the second line and elided
        // there. If "Alpha Beta Gamma" breaks after "Alpha", the second line is "Beta Gamma",
        // shortened as needed.
        if (nameLines.size() == 1) {
          QString rest = words.mid(i).join(u' ');
          nameLines << nfm.elidedText(rest, Qt::ElideRight, inner.width());
          // Cleared so that the check after the loop does not add the word a second time.
          line.clear();
          break;
        }
      }
    }
    if (!line.isEmpty()) nameLines << nfm.elidedText(line, Qt::ElideRight, inner.width());
  }
  int y = inner.top();
  for (const QString& l : nameLines) {
    p.drawText(QRect(inner.left(), y, inner.width(), nfm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += nfm.height();
  }
  y += 4;
  const QFont subFont = settingsFont(font(), 11);
  QFontMetrics sfm(subFont);
  p.setFont(subFont);
  p.setPen(colors::secondaryText);
  for (const QString& l : subtitleLines()) {
    p.drawText(QRect(inner.left(), y, inner.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sfm.elidedText(l, Qt::ElideRight, inner.width()));
    y += sfm.height();
  }
  const QString mark = markText();
  if (mark.isEmpty()) return;
  const QFont markFont = settingsFont(font(), 11, QFont::DemiBold);
  QFontMetrics mfm(markFont);
  // Measured up from the bottom edge, so the mark stays put however many lines the name and
  // subtitle take. The 1 is there because QRect::bottom() is the last row inside the rectangle.
  const int my = inner.bottom() - mfm.height() + 1;
  // A dot stands for connected and a check for set up; both lie within the 14 px left free before
  // the text.
  if (_live) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    p.drawEllipse(QPointF(inner.left() + 4, my + mfm.height() / 2.0), 3.5, 3.5);
  } else {
    paintGlyph(p, Glyph::check, QRectF(inner.left() - 1, my + (mfm.height() - 12) / 2.0, 12, 12), colors::accent);
  }
  p.setFont(markFont);
  p.setPen(colors::accent);
  p.drawText(QRect(inner.left() + 14, my, inner.width() - 14, mfm.height()), Qt::AlignLeft | Qt::AlignVCenter, mark);
}

// ---- detail dialog ----------------------------------------------------------------------

AiClientDetailDialog::AiClientDetailDialog(state::ProviderContainer& container, mcp::McpClientConfig config,
                                           bool installed, std::function<void(std::function<void()>)> refresh,
                                           std::function<void()> close, QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _config(std::move(config)),
      _installed(installed),
      _refresh(std::move(refresh)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("aiClientDetailDialog"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#aiClientDetailDialog { background: #1A1D22; border: 1px solid #262A32; border-radius: 14px; }"));
  setFixedWidth(480);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  outer->addWidget(scroll);
  // Made without a parent; the scroll area takes ownership in setWidget. _rebuild refills its
  // layout, while the scroll area around it stays for the dialog's life.
  _body = new QWidget;
  _content = new QVBoxLayout(_body);
  _content->setContentsMargins(20, 18, 20, 18);
  _content->setSpacing(0);
  scroll->setWidget(_body);
  _rebuild();
}

AiClientDetailDialog::~AiClientDetailDialog() { *_alive = false; }

// Looks under three key names in this order, and the first one present decides: if "url" exists
// but is not a string, the others are not tried. The result fills the Server URL field of the LM
// Studio form.
std::optional<std::string> AiClientDetailDialog::_serverUrl() const {
  if (!_config.entry || !_config.entry->is_object()) return std::nullopt;
  for (const char* key : {"url", "serverUrl", "httpUrl"}) {
    auto it = _config.entry->find(key);
    if (it != _config.entry->end()) {
      if (it->is_string()) return it->get<std::string>();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Each level is checked for presence and type, so a config without headers, or with another
// authorization scheme, gives no token instead of throwing.
std::optional<std::string> AiClientDetailDialog::_bearerToken() const {
  if (!_config.entry || !_config.entry->is_object()) return std::nullopt;
  auto headers = _config.entry->find("headers");
  if (headers == _config.entry->end() || !headers->is_object()) return std::nullopt;
  auto auth = headers->find("Authorization");
  if (auth == headers->end() || !auth->is_string()) return std::nullopt;
  const std::string value = auth->get<std::string>();
  if (value.rfind("Bearer ", 0) != 0) return std::nullopt;
  // The prefix "Bearer " has seven characters, so "Bearer abc" gives "abc".
  return value.substr(7);
}

QStringList AiClientDetailDialog::stepTexts() const { return _stepTexts; }

// The status line is part of the rebuilt content, so each message replaces all the widgets in the
// dialog. Callers must not hold on to any of them across this call.
void AiClientDetailDialog::_setStatus(const QString& message, bool failed) {
  _status = message;
  _statusFailed = failed;
  _rebuild();
}

// Copies the real value even when the field shows bullets.
void AiClientDetailDialog::_copyValue(const std::string& value, const QString& label) {
  if (auto clipboard = _container.read(state::clipboardProvider)) clipboard->setText(value);
  _setStatus(label + QStringLiteral(" copied."));
}

void AiClientDetailDialog::_copy() {
  if (auto clipboard = _container.read(state::clipboardProvider)) clipboard->setText(_config.snippet);
  _setStatus(QStringLiteral("Copied to clipboard."));
}

// Writes the client's config on a worker. On success the body rescans first and the message comes
// after, so the cards and the dialog agree; on failure the error is shown at once without a
// rescan. If the dialog is gone when the work ends, done is not called.
void AiClientDetailDialog::_install(std::function<void()> done) {
  // A copy for the worker thread, which must not read the dialog's members.
  const mcp::McpClientConfig config = _config;
  std::weak_ptr<bool> alive = _alive;
  QPointer<AiClientDetailDialog> self(this);
  runOffUiThread<std::optional<std::string>>(
      this,
      [config]() -> std::optional<std::string> {
        // The failure is turned into a text on the worker, so the UI thread gets a value to show
        // and no exception.
        try {
          mcp::installClientConfig(config);
          return std::nullopt;
        } catch (const std::exception& e) {
          return std::string(e.what());
        }
      },
      [self, done](std::optional<std::string> error) {
        // The dialog may have been closed while the file was being written.
        if (!self) return;
        if (error) {
          self->_setStatus(QStringLiteral("Could not write config: ") + qsLocalAi(*error), /*failed=*/true);
          if (done) done();
          return;
        }
        // The rescan is asynchronous too, so self is tested again inside; done runs either way.
        auto after = [self, done] {
          if (self) {
            self->_installed = true;
            self->_setStatus(QStringLiteral("Config written. Now fully restart ") + qsLocalAi(self->_config.name) +
                             QStringLiteral("."));
          }
          if (done) done();
        };
        // Without a refresh callback the success is reported directly.
        if (self->_refresh) self->_refresh(after);
        else after();
      });
}

// Works as _install does, except that a failure also goes through the rescan before it is
// reported. _installed is cleared only on success, so after a failure the Remove button remains
// for another try.
void AiClientDetailDialog::_remove(std::function<void()> done) {
  const mcp::McpClientConfig config = _config;
  QPointer<AiClientDetailDialog> self(this);
  // A removal that did not happen is said so: the entry is still in the file.
  runOffUiThread<std::optional<std::string>>(
      this,
      [config]() -> std::optional<std::string> {
        try {
          mcp::removeClientConfig(config);
          return std::nullopt;
        } catch (const std::exception& e) {
          return std::string(e.what());
        }
      },
      [self, done](std::optional<std::string> error) {
        if (!self) return;
        auto after = [self, done, error] {
          // The error text was captured by value and survives until the rescan has finished.
          if (self && error) {
            self->_setStatus(QStringLiteral("Could not remove the entry: ") + qsLocalAi(*error), /*failed=*/true);
          } else if (self) {
            self->_installed = false;
            self->_setStatus(QStringLiteral("Removed — ") + qsLocalAi(self->_config.name) +
                             QStringLiteral(" no longer points to Vorn Plix."));
          }
          if (done) done();
        };
        if (self->_refresh) self->_refresh(after);
        else after();
      });
}

void AiClientDetailDialog::_openUrl(const std::string& address) {
  if (auto launcher = _container.read(state::urlLauncherProvider)) launcher->openUrl(address);
}

void AiClientDetailDialog::_openNodeJs() { _openUrl(kNodeJsUrl); }

namespace {

// The steps name the computer, its terminal and its quit keys as this build's system has them.
#if defined(Q_OS_MACOS)
const char* const kThisComputer = "your Mac";
const char* const kTerminalApp = "the Terminal app";
const char* const kTerminalName = "the Terminal";
const char* const kReturnKey = "Return";
const char* const kQuitKeys = "Cmd+Q on Mac";
#elif defined(Q_OS_WIN)
const char* const kThisComputer = "your PC";
const char* const kTerminalApp = "a terminal (PowerShell)";
const char* const kTerminalName = "the terminal";
const char* const kReturnKey = "Enter";
const char* const kQuitKeys = "from its system-tray icon on Windows";
#else
const char* const kThisComputer = "your Linux computer";
const char* const kTerminalApp = "a terminal";
const char* const kTerminalName = "the terminal";
const char* const kReturnKey = "Enter";
const char* const kQuitKeys = "Ctrl+Q on Linux";
#endif

}  // namespace

// Puts the steps together from the config's traits: getting the app, Node.js if a bridge is
// needed, adding the connection, a sign-in note for one client, restarting, and a first question.
// The numbers are added in _rebuild by position, so a step can be left out without renumbering.
// Actions hold a QPointer because buttons keep them beyond this call.
std::vector<AiClientDetailDialog::Step> AiClientDetailDialog::_buildSteps() {
  const QString x = qsLocalAi(_config.appName);
  const bool terminal = _config.runsInTerminal;
  std::vector<Step> steps;
  QPointer<AiClientDetailDialog> self(this);
  const std::string page = _config.downloadUrl;
  steps.push_back({terminal ? x + QStringLiteral(" must already be installed on ") + QString::fromUtf8(kThisComputer) +
                                 QStringLiteral(" — it runs in ") + QString::fromUtf8(kTerminalName) +
                                 QStringLiteral(", not as a window. Get it here if you don’t have it.")
                            : QStringLiteral("Download and install ") + x + QStringLiteral(", then open it."),
                   {{QStringLiteral("Get ") + x, [self, page] { if (self) self->_openUrl(page); }}}});
  if (_config.needsBridge) {
    steps.push_back({QStringLiteral("Install Node.js (one-time). Download the LTS version and run the installer, then come "
                                    "back here."),
                     {{QStringLiteral("Download Node.js"), [self] { if (self) self->_openNodeJs(); }}}});
  }
  auto copy = [self] { if (self) self->_copy(); };
  // The command format is tested first, so such a client gets the terminal step even if it also
  // has a config path. Install is offered only when both a path and an entry exist; otherwise the
  // user pastes the text by hand.
  if (_config.format == mcp::McpConfigFormat::command) {
    steps.push_back({QStringLiteral("Open ") + QString::fromUtf8(kTerminalApp) +
                         QStringLiteral(", then copy the command below and paste it in (press ") +
                         QString::fromUtf8(kReturnKey) + QStringLiteral(" to run it once)."),
                     {{QStringLiteral("Copy command"), copy}}});
  } else if (_config.configPath && _config.entry) {
    steps.push_back({QStringLiteral("Add the connection — we can write the config file for you."),
                     {{QStringLiteral("Install"), [self] { if (self) self->_install(); }}, {QStringLiteral("Copy instead"), copy}}});
  } else {
    steps.push_back({QStringLiteral("Copy the config below into ") + x + QStringLiteral("’s MCP settings."),
                     {{QStringLiteral("Copy"), copy}}});
  }
  if (_config.id == "gemini-cli") {
    steps.push_back({QStringLiteral("Gemini needs its own Google sign-in to reply (a Google login or an AI Studio API key). "
                                    "That’s Gemini’s own step, separate from this connection — if it fails, our link still "
                                    "works."),
                     {}});
  }
  // Terminal apps are tested before the bridge, so one that has both traits is told to run again
  // in the terminal, not to quit a window.
  if (terminal)
    steps.push_back({QStringLiteral("Restart ") + x + QStringLiteral(" (close ") + QString::fromUtf8(kTerminalName) +
                         QStringLiteral(" and run it again)."),
                     {}});
  else if (_config.needsBridge)
    steps.push_back({QStringLiteral("Fully quit ") + x + QStringLiteral(" (") + QString::fromUtf8(kQuitKeys) +
                         QStringLiteral(") and open it again."),
                     {}});
  else steps.push_back({QStringLiteral("Restart ") + x + QStringLiteral("."), {}});
  steps.push_back({QStringLiteral("Ask in a new chat — e.g. “What’s my win rate in Futures Apr?” or “Show my most "
                                  "profitable symbol.”"),
                   {}});
  return steps;
}

// A fixed list for an app that is set up through its own form. The steps that say "below" refer to
// the three copy fields which _rebuild places under the list, so the two must change together.
std::vector<AiClientDetailDialog::Step> AiClientDetailDialog::_lmStudioSteps() {
  QPointer<AiClientDetailDialog> self(this);
  const std::string page = _config.downloadUrl;
  return {
      {QStringLiteral("Download and install LM Studio (free), then open it."),
       {{QStringLiteral("Get LM Studio"), [self, page] { if (self) self->_openUrl(page); }}}},
      {QStringLiteral("In LM Studio open Settings, then Connected Apps (under Program)."), {}},
      {QStringLiteral("Find “Manual MCP server” and tap Setup → Add Custom MCP."), {}},
      {QStringLiteral("Turn the status toggle ON — it should read “Ready to connect”."), {}},
      {QStringLiteral("Name — paste the name below."), {}},
      {QStringLiteral("Connection — pick “Web address”, then paste the Server URL below."), {}},
      {QStringLiteral("Authentication — pick “Access token”, then paste the token below."), {}},
      {QStringLiteral("Tap Save. When the status shows “Connected”, you’re done."), {}},
  };
}

// Builds a labelled value with its own Copy button. An empty value is shown as a dash. The widget
// has no parent yet; the layout it is added to gives it one.
QWidget* AiClientDetailDialog::_copyField(const QString& label, const std::string& value, bool secret) {
  auto* field = new QWidget;
  auto* column = new QVBoxLayout(field);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(localAiText(label, 11, kLocalAiGrey, field, QFont::DemiBold));
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  // A secret of eight characters is shown as eight bullets.
  const QString shown = value.empty() ? QStringLiteral("—") : (secret ? maskedToken(qsLocalAi(value)) : qsLocalAi(value));
  QLabel* text = localAiText(shown, 11, colors::text, row);
  text->setObjectName(QStringLiteral("copyFieldValue_") + label);
  text->setWordWrap(true);
  // Selecting a secret would copy only bullets, so it can be taken by the button alone.
  if (!secret) text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(text, 1);
  QPointer<AiClientDetailDialog> self(this);
  auto* copy = new GhostButton(QStringLiteral("Copy"), [self, value, label] { if (self) self->_copyValue(value, label); }, row);
  copy->setObjectName(QStringLiteral("copyField_") + label);
  line->addWidget(copy, 0, Qt::AlignVCenter);
  column->addWidget(localAiBox(row, field));
  return field;
}

// Empties the content and builds it again from the config, the installed flag and the status. It
// runs from the constructor and from each status message, so any state that must survive a message
// belongs in a member, not in a widget.
void AiClientDetailDialog::_rebuild() {
  while (QLayoutItem* item = _content->takeAt(0)) {
    // Deferred, because the rebuild can be running inside the tap of one of these buttons. Spacers
    // have no widget, and only their layout item is deleted.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* host = _body;
  QPointer<AiClientDetailDialog> self(this);

  auto* header = new QWidget(host);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  headerRow->addWidget(localAiText(qsLocalAi(_config.name), 15, colors::text, header, QFont::DemiBold, false), 1);
  if (_installed) {
    auto* remove = new GhostButton(QStringLiteral("Remove"), [self] { if (self) self->_remove(); }, header);
    remove->setObjectName(QStringLiteral("aiClientRemove"));
    headerRow->addWidget(remove);
  }
  auto* closeButton = new MiniCloseButton([self] { if (self && self->_close) self->_close(); }, header);
  closeButton->setObjectName(QStringLiteral("aiClientClose"));
  headerRow->addWidget(closeButton);
  _content->addWidget(header);
  _content->addSpacing(14);

  _content->addWidget(localAiText(QStringLiteral("How to connect"), 12, colors::text, host, QFont::DemiBold));
  _content->addSpacing(10);
  const bool lm = _isLmStudio();
  const std::vector<Step> steps = lm ? _lmStudioSteps() : _buildSteps();
  // Collected afresh, so stepTexts() matches the steps on screen.
  _stepTexts.clear();
  for (size_t i = 0; i < steps.size(); ++i) {
    _stepTexts << steps[i].text;
    auto* step = new QWidget(host);
    auto* grid = new QVBoxLayout(step);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    QLabel* number = localAiText(QString::number(i + 1) + u'.', 12, kLocalAiGrey, step, QFont::DemiBold, false);
    number->setFixedWidth(18);
    number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(number, 0, Qt::AlignTop);
    line->addWidget(localAiText(steps[i].text, 12, colors::text, step), 1);
    grid->addLayout(line);
    if (!steps[i].actions.empty()) {
      auto* actions = new QHBoxLayout;
      actions->setContentsMargins(18, 0, 0, 0);
      actions->setSpacing(6);
      for (const auto& [label, run] : steps[i].actions) {
        auto* b = new GhostButton(label, run, step);
        b->setObjectName(QStringLiteral("aiStepAction_") + label);
        actions->addWidget(b);
      }
      actions->addStretch(1);
      grid->addLayout(actions);
    }
    _content->addWidget(step);
    // Only between steps; the blocks below add their own distance.
    if (i + 1 < steps.size()) _content->addSpacing(lm ? 8 : 10);
  }

  // LM Studio gets the form fields and a note on models, and command clients get the command
  // itself. Clients set up through a file show neither, since the steps above carry their actions.
  if (lm) {
    _content->addSpacing(16);
    _content->addWidget(localAiText(QStringLiteral("Copy these into the form"), 12, colors::text, host, QFont::DemiBold));
    _content->addSpacing(8);
    _content->addWidget(_copyField(QStringLiteral("Name"), "Vorn Plix", false));
    _content->addSpacing(10);
    _content->addWidget(_copyField(QStringLiteral("Server URL"), _serverUrl().value_or(""), false));
    _content->addSpacing(10);
    _content->addWidget(_copyField(QStringLiteral("Access token"), _bearerToken().value_or(""), true));
    _content->addSpacing(16);
    _content->addWidget(localAiText(QStringLiteral("No model yet?"), 12, colors::text, host, QFont::DemiBold));
    _content->addSpacing(6);
    _content->addWidget(localAiBox(
        localAiText(QStringLiteral("LM Studio needs a local model to chat. Open Discover (the search), install "
                                   "“Qwen2.5-7B-Instruct” and pick the MLX · 4-bit version on Mac (more memory? "
                                   "Qwen2.5-14B works too). Load it in a new chat, then ask — e.g. “How many trades are "
                                   "in my Futures sheet?”"),
                    11, colors::secondaryText, nullptr),
        host));
  } else if (_config.format == mcp::McpConfigFormat::command) {
    _content->addSpacing(16);
    _content->addWidget(localAiText(QStringLiteral("Command"), 12, colors::text, host, QFont::DemiBold));
    _content->addSpacing(6);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // Only the label is masked. Text selected here holds bullets, while the button beside it
    // copies the working command.
    QLabel* snippet = localAiText(maskedSnippet(qsLocalAi(_config.snippet)), 10, colors::text, row);
    snippet->setObjectName(QStringLiteral("aiClientSnippet"));
    snippet->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(snippet, 1);
    auto* copy = new GhostButton(QStringLiteral("Copy"), [self] { if (self) self->_copy(); }, row);
    copy->setObjectName(QStringLiteral("aiClientSnippetCopy"));
    line->addWidget(copy, 0, Qt::AlignTop);
    _content->addWidget(localAiBox(row, host));
  }
  _content->addSpacing(16);
  _content->addWidget(localAiBox(localAiText(QStringLiteral("Keep Vorn Plix open — the connection lives inside the app and "
                                                            "starts automatically each time you launch it."),
                                             11, colors::secondaryText, nullptr),
                                 host));
  if (_status) {
    _content->addSpacing(10);
    QLabel* status = localAiText(*_status, 11, _statusFailed ? colors::error : colors::accent, host);
    status->setObjectName(QStringLiteral("aiClientStatus"));
    _content->addWidget(status);
  }
  // Measured at the dialog's width: wrapped steps grow downwards. Widgets added to a shown
  // layout appear a moment later, so the height is taken again then.
  auto fit = [this] {
    // Drops the sizes cached by the layout before measuring the new content.
    _content->invalidate();
    const int wanted = _content->hasHeightForWidth() ? _content->heightForWidth(width() > 0 ? width() : 480)
                                                     : _content->sizeHint().height();
    // Held between 120 and 560 px: content of 700 px gives a 560 px dialog that scrolls, and 80 px
    // gives 120.
    setFixedHeight(std::min(560, std::max(120, wanted)));
  };
  fit();
  // With the dialog as context the second measurement is cancelled if the dialog is destroyed
  // first.
  QTimer::singleShot(0, this, fit);
}

// ---- section body -----------------------------------------------------------------------

LocalAiBody::LocalAiBody(state::ProviderContainer& container, std::shared_ptr<mcp::McpConnectionService> service,
                         QWidget* parent)
    : QWidget(parent), _container(container), _service(std::move(service)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(localAiText(
      QStringLiteral("Talk to an AI about your statistics using your own account — Claude, Cursor, LM Studio, Gemini CLI "
                     "and more. Read-only and fully local. Connect once — it stays set up; just keep this app open."),
      11, kLocalAiGrey, this));
  auto* switchRow = new QWidget(this);
  auto* line = new QHBoxLayout(switchRow);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(localAiText(QStringLiteral("Connection"), 13, colors::secondaryText, switchRow, QFont::Medium, false));
  _switch = new SegRow(switchRow);
  QPointer<LocalAiBody> self(this);
  // Off is just the starting position; the setStatus call below selects the real one.
  _switch->addButton(QStringLiteral("Off"), true, [self] { if (self) self->_toggle(false); });
  _switch->addButton(QStringLiteral("On"), false, [self] { if (self) self->_toggle(true); });
  line->addWidget(_switch, 1);
  column->addWidget(switchRow);
  _error = localAiText({}, 12, colors::error, this);
  _error->setObjectName(QStringLiteral("localAiError"));
  column->addWidget(_error);
  _cards = new QWidget(this);
  _cardsColumn = new QVBoxLayout(_cards);
  _cardsColumn->setContentsMargins(0, 0, 0, 0);
  _cardsColumn->setSpacing(8);
  column->addWidget(_cards);
  // Without a service a default status is shown. This comes before the scan, so the cards can
  // appear first and get their "Set up" marks when the worker answers.
  setStatus(_service ? _service->status() : mcp::McpServerStatus{});
  _loadInstalled();
}

LocalAiBody::~LocalAiBody() { *_alive = false; }

// Matches the names that clients report, in lower case and by substring, so "Claude Code CLI"
// marks the claude-code card through "claude code". A client id that is missing from the table is
// not shown as live, so a new card needs an entry here.
bool LocalAiBody::_isClientLive(const std::string& clientId, const std::set<std::string>& connectedNames) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kAliases = {
      {"lm-studio", {"lmstudio", "lm studio", "lm-studio"}},
      {"cursor", {"cursor"}},
      {"claude-code", {"claude-code", "claude code", "claudecode"}},
      {"claude-desktop", {"mcp-remote", "claude-ai", "claudeai", "claude desktop"}},
      {"windsurf", {"windsurf", "codeium"}},
      {"gemini-cli", {"gemini"}},
  };
  if (connectedNames.empty()) return false;
  auto it = std::find_if(kAliases.begin(), kAliases.end(), [&](const auto& a) { return a.first == clientId; });
  if (it == kAliases.end()) return false;
  for (const std::string& name : connectedNames) {
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    for (const std::string& alias : it->second)
      if (lower.find(alias) != std::string::npos) return true;
  }
  return false;
}

// Empty until the service has both an endpoint and a token, since each config is built from the
// two. Callers treat an empty list as nothing to show or scan.
std::vector<mcp::McpClientConfig> LocalAiBody::_allConfigs() const {
  if (!_service) return {};
  const auto endpoint = _service->endpoint();
  const auto& token = _service->token();
  if (!endpoint || !token) return {};
  std::vector<mcp::McpClientConfig> configs = mcp::buildClientConfigs(*endpoint, *token);
  // Stable, so clients of equal rank keep the order in which they were built.
  std::stable_sort(configs.begin(), configs.end(),
                   [](const auto& a, const auto& b) { return rankOfClient(a.id) < rankOfClient(b.id); });
  return configs;
}

// Finds on a worker which clients already have the entry, then updates the marks. With no configs
// there is nothing to scan, and done runs before this returns. If the body is destroyed during the
// scan, done is not called.
void LocalAiBody::_loadInstalled(std::function<void()> done) {
  const std::vector<mcp::McpClientConfig> configs = _allConfigs();
  if (configs.empty()) {
    if (done) done();
    return;
  }
  // Scans can overlap, for example after an install and on closing the dialog. If scans 4 and 5
  // are both running, the result of 4 is ignored whenever it arrives, so old marks cannot replace
  // newer ones.
  const int generation = ++_loadGeneration;
  QPointer<LocalAiBody> self(this);
  runOffUiThread<std::set<std::string>>(
      this,
      [configs] {
        std::set<std::string> ids;
        for (const auto& c : configs)
          if (mcp::isClientConfigInstalled(c)) ids.insert(c.id);
        return ids;
      },
      [self, generation, done](std::set<std::string> ids) {
        if (self && generation == self->_loadGeneration) {
          self->_installed = std::move(ids);
          self->_updateMarks();
        }
        // Runs for an outdated scan as well, because a dialog may be waiting on it to show its
        // message.
        if (done) done();
      });
}

// Stores the status before the key is computed, since _layoutKey reads it from the member.
void LocalAiBody::setStatus(const mcp::McpServerStatus& status) {
  _status = status;
  // Every authorised request moves the request time: the cards stay, only marks change.
  if (_layoutKey() == _builtFor) {
    _updateMarks();
    return;
  }
  _rebuild();
}

// Joins all that decides which cards exist and what their configs contain. The connected clients
// are left out on purpose: they change only marks. While the server runs, a new endpoint or token
// changes the key, so cards holding old configs are replaced.
std::string LocalAiBody::_layoutKey() const {
  std::string key = std::to_string(_status.enabled) + "|" + std::to_string(static_cast<int>(_status.state)) + "|" +
                    _status.error.value_or("") + "|";
  if (_status.state == mcp::McpRunState::running && _service) {
    key += _service->endpoint().value_or("") + "|" + (_service->token() ? *_service->token() : std::string("-"));
  }
  return key;
}

void LocalAiBody::_updateMarks() {
  // Null entries are skipped, so a card that no longer exists does no harm here.
  for (const auto& tile : _tiles)
    if (tile)
      tile->setMarks(_installed.count(tile->config().id) > 0,
                     _isClientLive(tile->config().id, _status.connectedClients));
}

// Returns the cards in reading order, by row and then by column. The order comes from their
// positions, so it is meaningful only after TileWrap has laid them out.
std::vector<AiClientTile*> LocalAiBody::tiles() const {
  std::vector<AiClientTile*> out;
  if (!_tilesHost) return out;
  for (auto* t : _tilesHost->findChildren<AiClientTile*>()) out.push_back(t);
  std::sort(out.begin(), out.end(), [](AiClientTile* a, AiClientTile* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  return out;
}

void LocalAiBody::_rebuild() {
  // Recorded first, so a later status with the same key takes the marks-only path.
  _builtFor = _layoutKey();
  _tiles.clear();
  // The switch shows what the service reports, not what was last clicked.
  _switch->select(_status.enabled ? 1 : 0);
  const bool showError = _status.state == mcp::McpRunState::error && _status.error;
  _error->setText(showError ? QStringLiteral("Error: ") + qsLocalAi(*_status.error) : QString());
  _error->setVisible(showError);
  while (QLayoutItem* item = _cardsColumn->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop; without hiding, the old cards could be seen beside the
      // new ones until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The old host is about to be deleted, so tiles() must not search it when the function returns
  // early below.
  _tilesHost = nullptr;
  // Cards are shown only while the server runs; in the other states the column is emptied and
  // hidden.
  const std::vector<mcp::McpClientConfig> configs =
      _status.state == mcp::McpRunState::running ? _allConfigs() : std::vector<mcp::McpClientConfig>{};
  _cards->setVisible(!configs.empty());
  if (configs.empty()) return;
  _cardsColumn->addWidget(localAiText(QStringLiteral("Choose your app"), 13, colors::text, _cards, QFont::DemiBold));
  _cardsColumn->addWidget(localAiText(QStringLiteral("Tap a card to set it up. You can connect several."), 11, kLocalAiGrey, _cards));
  auto* wrap = new TileWrap(_cards);
  _tilesHost = wrap;
  QPointer<LocalAiBody> self(this);
  for (const auto& config : configs) {
    // The closure copies the config because the list it comes from ends with this function.
    auto* tile = new AiClientTile(config, _installed.count(config.id) > 0,
                                  _isClientLive(config.id, _status.connectedClients),
                                  [self, config] { if (self) self->_openDetail(config); });
    wrap->add(tile);
    _tiles.emplace_back(tile);
  }
  _cardsColumn->addWidget(wrap);
  _cardsColumn->addWidget(localAiText(QStringLiteral("ChatGPT and Claude’s “Connectors” tab cannot reach a local connection — "
                                                     "use one of the apps above."),
                                      11, kLocalAiGrey, _cards));
}

// Off takes effect at once, On only after the consent dialog is answered with yes. Both go through
// the same run closure.
void LocalAiBody::_toggle(bool on) {
  if (_busy) return;
  QPointer<LocalAiBody> self(this);
  auto run = [self, on] {
    // Tested again because the consent dialog is answered later: the body may be gone by then, or
    // another change may be under way.
    if (!self || self->_busy) return;
    self->_busy = true;
    // A copy of the shared pointer keeps the service alive through the call even if the body is
    // destroyed during it.
    auto service = self->_service;
    if (service) {
      if (on) service->enable();
      else service->disable();
    }
    // The call can send status signals to other code, so self is tested once more before the flag
    // is cleared.
    if (self) self->_busy = false;
  };
  if (!on) {
    run();
    return;
  }
  _showConsentDialog([run](bool yes) {
    if (yes) run();
  });
}

// Asks before the connection is turned on. Only the Enable button gives true; Cancel, the
// surface's key dismissal and a close without a value all give false. Clicks on the barrier do not
// dismiss it, so consent is an explicit choice.
void LocalAiBody::_showConsentDialog(std::function<void(bool)> answer) {
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  showBlurredDialog(
      this,
      [](const DialogClose& close) -> QWidget* {
        auto* dialog = new ConsentSurface([close] { close(QVariant(false)); });
        dialog->setObjectName(QStringLiteral("localAiConsentDialog"));
        dialog->setAttribute(Qt::WA_StyledBackground, true);
        dialog->setStyleSheet(QStringLiteral("#localAiConsentDialog { background: #1A1D22; border: 1px solid #262A32; "
                                             "border-radius: 14px; }"));
        auto* column = new QVBoxLayout(dialog);
        column->setContentsMargins(ConsentSurface::kMarginX, ConsentSurface::kMarginTop, ConsentSurface::kMarginX,
                                   ConsentSurface::kMarginBottom);
        column->setSpacing(ConsentSurface::kSpacing);
        QLabel* title = localAiText(QStringLiteral("Local AI Connection"), 16, colors::text, dialog, QFont::DemiBold);
        column->addWidget(title);
        QLabel* text = localAiText(
            QStringLiteral("When you turn this on, your AI client (Claude, Cursor, LM Studio and others) gets read-only "
                           "access to your trading statistics — it cannot change your journal. Query results are sent to "
                           "your AI provider's cloud under their retention terms. Everything runs locally on this computer "
                           "and is protected by a personal token. Continue?"),
            13, colors::secondaryText, nullptr);
        text->setObjectName(QStringLiteral("localAiConsentText"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The text scrolls when the window is too short for it; title and buttons stay.
        auto* scroll = new QScrollArea(dialog);
        scroll->setObjectName(QStringLiteral("localAiConsentScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QLabel "
                                             "{ background: transparent; border: none; }"));
        scroll->viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        // The text was made without a parent and belongs to the scroll area from here on.
        scroll->setWidget(text);
        column->addWidget(scroll);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new GhostButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); }, dialog);
        cancel->setObjectName(QStringLiteral("localAiConsentCancel"));
        buttons->addWidget(cancel);
        // "Enable" in green.
        class EnableButton : public KitControl {
         public:
          EnableButton(std::function<void()> tap, QWidget* parent) : KitControl(parent), _tap(std::move(tap)) {
            setFixedSize(84, 30);
          }

         protected:
          int hoverAnimationMs() const override { return 150; }
          void tapped() override { _tap(); }
          void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(mix(colors::accent, colors::accent.lighter(115), hoverProgress()));
            p.drawRoundedRect(QRectF(rect()), 7, 7);
            p.setFont(settingsFont(font(), 12, QFont::DemiBold));
            p.setPen(colors::white);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Enable"));
          }

         private:
          std::function<void()> _tap;
        };
        auto* enableButton = new EnableButton([close] { close(QVariant(true)); }, dialog);
        enableButton->setObjectName(QStringLiteral("localAiConsentEnable"));
        buttons->addWidget(enableButton);
        column->addLayout(buttons);
        // The last step, as it measures the finished parts. The row is as high as its taller
        // button: Cancel asks for 26 px and Enable is 30, so 30 is passed.
        dialog->setParts(title, text, scroll, std::max(cancel->sizeHint().height(), 30));
        return dialog;
      },
      [answer](std::optional<QVariant> value) { answer(value && value->toBool()); }, options);
}

// Opens the set-up dialog for one client with copies of its config and of the installed flag as
// they are at this moment; the dialog tracks its own flag afterwards. Closing it starts another
// scan, which brings the card's mark up to date.
void LocalAiBody::_openDetail(const mcp::McpClientConfig& config) {
  QPointer<LocalAiBody> self(this);
  // A plain pointer is captured, so the container must outlive the dialog.
  state::ProviderContainer* container = &_container;
  const bool installed = _installed.count(config.id) > 0;
  showBlurredDialog(
      this,
      [self, container, config, installed](const DialogClose& close) -> QWidget* {
        auto refresh = [self](std::function<void()> done) {
          if (self) self->_loadInstalled(std::move(done));
          else if (done) done();
        };
        return new AiClientDetailDialog(*container, config, installed, refresh, [close] { close(std::nullopt); });
      },
      [self](std::optional<QVariant>) {
        if (self) self->_loadInstalled();
      });
}

// ---- section ----------------------------------------------------------------------------

LocalAiAccordion::LocalAiAccordion(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _service(container.read(state::mcpConnectionServiceProvider)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _body = new LocalAiBody(container, _service);
  _item = new AccordionItem(QStringLiteral("Local AI Connection"),
                            localAiSummary(_service ? _service->status() : mcp::McpServerStatus{}), _body, this);
  column->addWidget(_item);
  // The accordion is the receiver, so the connection ends with it even though the service is
  // shared and may live longer.
  if (_service) connect(_service.get(), &mcp::McpConnectionService::statusChanged, this, &LocalAiAccordion::_refresh);
}

// The summary is shown on the accordion item itself, so it is set here and not by the body. Both
// read the service's current status, not one carried by the signal.
void LocalAiAccordion::_refresh() {
  if (!_service) return;
  _item->setSubtitle(localAiSummary(_service->status()));
  _body->setStatus(_service->status());
}

}  // namespace vp
