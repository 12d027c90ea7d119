/*
 * Draws a setup as a fixed-height card with identifier, name, description, summary line and image
 * strip, and offers an options menu. Two provider subscriptions feed it: images by setup id, the
 * summary by setup identifier. Each update stores new state and asks for a repaint, so painting
 * works from members alone. Elided and wrapped texts are cached in _texts, and setting its width
 * to -1 forces them to be laid out again. Thumbnails arrive through callbacks into _thumbs, keyed
 * by local path. Menu choices and taps go out through the callbacks given at construction.
 */
#include "presentation/screens/setups/setup_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "services/platform/qt_text.h"
#include "state/providers/setups_provider.h"

namespace vp {
namespace {

constexpr int kSetupStripHeight = 32;
constexpr int kSetupThumbGap = 6;
// Bounds thumbnail requests, the test read-outs and painting alike, so all of them look at the
// same leading images.
constexpr int kSetupShownThumbs = 3;

QFont setupCardFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// At most `maxLines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList setupCardWrapped(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList lines;
  QString flat = text;
  // One character replaces one character, so the offsets taken from the layout still index `flat`.
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QTextLayout layout(flat, font);
  layout.beginLayout();
  int consumed = 0;
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines << flat.mid(line.textStart(), line.textLength());
    consumed = line.textStart() + line.textLength();
  }
  layout.endLayout();
  // Text is left over when the line limit stopped the loop. With two lines covering characters
  // 0-39 and 40-79 of 100, consumed is 80, so the rest is appended to the second line to make it
  // overflow and get its ellipsis.
  if (!lines.isEmpty() && consumed < flat.size()) {
    const QFontMetrics fm(font);
    lines.last() = fm.elidedText(lines.last().trimmed() + flat.mid(consumed), Qt::ElideRight, width);
  }
  return lines;
}

}  // namespace

// The ids given here are the strings SetupCard::choose compares against, so both must change
// together. Without a mentor, neither sharing entry nor the divider appears.
QList<AppMenuItem> setupCardMenuItems(bool hasMentor, bool shared) {
  QList<AppMenuItem> items;
  if (hasMentor) {
    if (shared)
      items << AppMenuItem(QStringLiteral("_disconnect"), QStringLiteral("Disconnect"), Glyph::linkOff);
    else
      items << AppMenuItem(QStringLiteral("_share"), QStringLiteral("Share to mentor"), Glyph::personAdd);
    items << AppMenuItem::divider();
  }
  items << AppMenuItem(QStringLiteral("_edit"), QStringLiteral("Edit Setup"), Glyph::edit);
  items << AppMenuItem(QStringLiteral("_delete"), QStringLiteral("Delete Setup"), Glyph::trash, true, true);
  return items;
}

QString setupCardSummaryText(const SummaryMetrics& summary) {
  // An empty result tells paintEvent to leave the line out.
  if (summary.tradesCount < 1) return {};
  // The rate is taken as a percentage already: 12 trades, 9 of them decided, at 66.7 give "12
  // trades  67% win rate". With no decided trade there is no rate to show, hence the dash.
  const QString rate = summary.decidedTradesCount > 0
                           ? QString::number(summary.winRateTrades, 'f', 0) + QStringLiteral("%")
                           : QStringLiteral("—");
  return QString::number(summary.tradesCount) + QStringLiteral(" trades  ") + rate + QStringLiteral(" win rate");
}

// Only exactly one is singular: 0 gives "0 images", 1 gives "1 image".
QString setupCardImageCountText(size_t count) {
  return QString::number(qulonglong(count)) + QStringLiteral(" image") + (count == 1 ? QString() : QStringLiteral("s"));
}

SetupCard::SetupCard(state::ProviderContainer& container, db::Setup setup, bool shared, bool hasMentor,
                     Callbacks callbacks, QWidget* parent)
    : KitControl(parent),
      _container(container),
      _setup(std::move(setup)),
      _shared(shared),
      _hasMentor(hasMentor),
      _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("setupCard:") + qs(_setup.id));
  setFixedHeight(kHeight);
  setMinimumWidth(120);
  setMaximumWidth(kMaxWidth);

  _menu = new AppKebabButton(this);
  _menu->setObjectName(QStringLiteral("setupCardMenu"));
  _menu->setIcon(Glyph::moreHoriz);
  _menu->setTooltipText(QStringLiteral("Setup options"));
  _menu->setItems(setupCardMenuItems(_hasMentor, _shared));
  _menu->setOnSelected([this](const QVariant& value) { choose(value.toString()); });

  // This subscription stays bound to the id given at construction. setState does not renew it, so
  // a card must keep serving the same setup id.
  const auto imagesProvider = state::setupImagesProvider(_setup.id);
  // Reading first fills the strip at once; the listener then handles later changes.
  _setImages(_container.read(imagesProvider));
  _imagesSub = _container.listen(imagesProvider, [this](const auto& v) { _setImages(v); });
  _watchSummary();
}

// Called again by setState when the identifier changes; assigning _summarySub then replaces the
// handle for the old identifier.
void SetupCard::_watchSummary() {
  const auto summaryProvider = state::setupSummaryProvider(_setup.identifier);
  const auto& s = _container.read(summaryProvider);
  _summary = s.value ? *s.value : SummaryMetrics::empty();
  _summarySub = _container.listen(summaryProvider, [this](const auto& v) {
    _summary = v.value ? *v.value : SummaryMetrics::empty();
    update();
  });
}

void SetupCard::setState(const db::Setup& setup, bool shared, bool hasMentor) {
  // Must be compared before _setup is overwritten, or the change would go unnoticed.
  const bool identifierChanged = setup.identifier != _setup.identifier;
  _setup = setup;
  _shared = shared;
  _hasMentor = hasMentor;
  _menu->setItems(setupCardMenuItems(_hasMentor, _shared));
  if (identifierChanged) _watchSummary();
  // The cache check sees only width and font, so changed texts have to invalidate it explicitly.
  _texts.width = -1;
  update();
}

// Unknown values and unset callbacks are ignored.
void SetupCard::choose(const QString& value) {
  const auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (value == QLatin1String("_share")) run(_callbacks.share);
  else if (value == QLatin1String("_disconnect")) run(_callbacks.disconnect);
  else if (value == QLatin1String("_edit")) run(_callbacks.edit);
  else if (value == QLatin1String("_delete")) run(_callbacks.remove);
}

void SetupCard::tapped() {
  if (_callbacks.open) _callbacks.open();
}

// Any state other than data with a value clears _images. That differs from an empty list: cleared
// paints nothing in the strip, empty paints "No images".
void SetupCard::_setImages(const state::AsyncValue<std::vector<db::SetupImage>>& images) {
  if (images.kind == state::AsyncValue<std::vector<db::SetupImage>>::Kind::data && images.value)
    _images = *images.value;
  else
    _images.reset();
  _requestThumbnails();
  update();
}

void SetupCard::_requestThumbnails() {
  if (!_images) return;
  // Collects the entries still in use, so that paths no longer among the shown images drop out
  // when it replaces _thumbs.
  std::map<std::string, SetupThumbnail> kept;
  for (size_t i = 0; i < _images->size() && i < size_t(kSetupShownThumbs); ++i) {
    const std::string path = (*_images)[i].localPath.value_or(std::string());
    if (path.empty()) {
      // An image without a local path is marked missing at once and never requested. All such
      // images share the empty key.
      kept[path] = SetupThumbnail{true, {}};
      continue;
    }
    // A result already held, or else one from the shared lookup, keeps the picture on screen while
    // the new request runs.
    if (auto it = _thumbs.find(path); it != _thumbs.end()) kept[path] = it->second;
    else if (auto seen = peekSetupThumbnail(path)) kept[path] = *seen;
    // Asked again even when known: the file may have changed since.
    loadSetupThumbnail(path, this, [this, path](const SetupThumbnail& thumb) {
      _thumbs[path] = thumb;
      update();
    });
  }
  // Replaces the whole map, so a result written to _thumbs during the loop would be lost;
  // callbacks have to arrive after this point.
  _thumbs = std::move(kept);
}

// `empty` means no image list is available, while `none` means the list is there and holds no
// images.
SetupCard::StripState SetupCard::stripState() const {
  if (!_images) return StripState::empty;
  return _images->empty() ? StripState::none : StripState::images;
}

std::vector<bool> SetupCard::thumbnailsMissing() const {
  std::vector<bool> out;
  if (!_images) return out;
  for (size_t i = 0; i < _images->size() && i < size_t(kSetupShownThumbs); ++i) {
    auto it = _thumbs.find((*_images)[i].localPath.value_or(std::string()));
    // A thumbnail still pending counts as missing too; thumbnailsSettled tells the two apart.
    out.push_back(it == _thumbs.end() || it->second.missing);
  }
  return out;
}

// True for an empty list, as nothing is awaited, but false while there is no list. A missing
// thumbnail counts as settled.
bool SetupCard::thumbnailsSettled() const {
  if (!_images) return false;
  for (size_t i = 0; i < _images->size() && i < size_t(kSetupShownThumbs); ++i)
    if (!_thumbs.count((*_images)[i].localPath.value_or(std::string()))) return false;
  return true;
}

void SetupCard::resizeEvent(QResizeEvent*) {
  const QSize hint = _menu->sizeHint();
  // Shifts the button 6 pixels into the padding on the right and at the top.
  _menu->setGeometry(width() - kPadding - hint.width() + 6, kPadding - 6, hint.width(), hint.height());
  _texts.width = -1;
}

void SetupCard::_layoutTexts() {
  if (_texts.width == width() && _texts.font == font()) return;
  _texts.width = width();
  _texts.font = font();
  const int inner = width() - 2 * kPadding;
  const QFontMetrics idMetrics(setupCardFont(font(), 11, QFont::Medium));
  // Leaves room for the menu button, which shares this row; the name below gets the full inner
  // width.
  _texts.identifier = idMetrics.elidedText(qs(_setup.identifier), Qt::ElideRight, inner - _menu->width());
  const QFontMetrics nameMetrics(setupCardFont(font(), 15, QFont::DemiBold));
  _texts.name = nameMetrics.elidedText(qs(_setup.name), Qt::ElideRight, inner);
  _texts.description.clear();
  if (_setup.description && !_setup.description->empty())
    _texts.description = setupCardWrapped(qs(*_setup.description), setupCardFont(font(), 12), inner, 2);
}

void SetupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1-pixel border on pixel centres, keeping it crisp and inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  p.drawRoundedRect(box, 12, 12);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    // The overlay follows the hover animation: progress 0.5 gives an opacity of 0.02.
    p.setBrush(colors::withOpacity(colors::white, 0.04 * hoverProgress()));
    p.drawRoundedRect(box, 12, 12);
  }

  const int left = kPadding;
  const int inner = width() - 2 * kPadding;
  int y = kPadding;
  _layoutTexts();

  // Identifier, beside the menu button.
  const QFont idFont = setupCardFont(font(), 11, QFont::Medium);
  const QFontMetrics idMetrics(idFont);
  p.setFont(idFont);
  p.setPen(colors::secondaryText);
  const int idWidth = inner - _menu->width();
  p.drawText(QRect(left, y, idWidth, idMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, _texts.identifier);
  // The row counts as at least 16 pixels: a text height of 14 moves y by 20, one of 18 by 22.
  y += std::max(idMetrics.height(), 16) + 4;

  const QFont nameFont = setupCardFont(font(), 15, QFont::DemiBold);
  const QFontMetrics nameMetrics(nameFont);
  p.setFont(nameFont);
  p.setPen(colors::text);
  p.drawText(QRect(left, y, inner, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, _texts.name);
  y += nameMetrics.height() + 4;

  if (_setup.description && !_setup.description->empty()) {
    const QFont descFont = setupCardFont(font(), 12);
    const QFontMetrics descMetrics(descFont);
    p.setFont(descFont);
    p.setPen(colors::secondaryText);
    for (const QString& line : _texts.description) {
      p.drawText(QRect(left, y, inner, descMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += descMetrics.lineSpacing();
    }
    y += 4;
  }

  const QString summary = setupCardSummaryText(_summary);
  if (!summary.isEmpty()) {
    const QFont sumFont = tabularFont(setupCardFont(font(), 11));
    p.setFont(sumFont);
    p.setPen(colors::secondaryText);
    p.drawText(QRect(left, y, inner, QFontMetrics(sumFont).height()), Qt::AlignLeft | Qt::AlignVCenter, summary);
  }

  // Anchored to the bottom edge rather than to y, so the strip stays in place whichever texts are
  // present.
  _paintStrip(p, QRect(left, height() - kPadding - kSetupStripHeight, inner, kSetupStripHeight));
}

void SetupCard::_paintStrip(QPainter& p, const QRect& strip) {
  if (!_images) return;
  const QFont small = setupCardFont(font(), 11);
  p.setFont(small);
  if (_images->empty()) {
    paintMaterialIcon(p, QStringLiteral("image_outlined"), QRectF(strip.left(), strip.center().y() - 8, 16, 16),
                      colors::secondaryText);
    p.setPen(colors::secondaryText);
    p.drawText(QRect(strip.left() + 22, strip.top(), strip.width() - 22, strip.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No images"));
    return;
  }
  int x = strip.left();
  const int shown = std::min<int>(int(_images->size()), kSetupShownThumbs);
  for (int i = 0; i < shown; ++i) {
    const QRectF cell(x, strip.top(), kSetupThumbnailSize, kSetupThumbnailSize);
    auto it = _thumbs.find((*_images)[size_t(i)].localPath.value_or(std::string()));
    // Three cases: a loaded picture is drawn, a missing one gets a filled cell with an icon, and
    // one still pending gets the filled cell alone.
    if (it != _thumbs.end() && !it->second.missing) {
      p.drawImage(cell, it->second.image);  // its corners are cut on the worker
    } else {
      QPainterPath clip;
      clip.addRoundedRect(cell, 6, 6);
      p.fillPath(clip, colors::tallField);
      if (it != _thumbs.end())
        paintMaterialIcon(p, QStringLiteral("image_outlined"), cell.adjusted(9, 9, -9, -9), colors::secondaryText);
    }
    x += kSetupThumbnailSize + kSetupThumbGap;
  }
  const QFont countFont = tabularFont(small);
  p.setFont(countFont);
  p.setPen(colors::secondaryText);
  // x now stands just past the last thumbnail. Five images show three thumbnails, then "+2", with
  // "5 images" at the right edge.
  if (_images->size() > size_t(kSetupShownThumbs)) {
    const QString more = QStringLiteral("+") + QString::number(qulonglong(_images->size() - kSetupShownThumbs));
    p.drawText(QRect(x, strip.top(), 40, strip.height()), Qt::AlignLeft | Qt::AlignVCenter, more);
  }
  p.drawText(strip, Qt::AlignRight | Qt::AlignVCenter, setupCardImageCountText(_images->size()));
}

}  // namespace vp
