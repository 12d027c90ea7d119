/*
 * Turns an icon name and a colour into a tinted image, for direct painting and for QIcon alike.
 * Both ways end in renderMaterialIcon, which looks among the tinted images first, then asks
 * rendererFor for the parsed SVG, which in turn asks resolvedDir for the folder. What each step
 * finds, failures included, is kept in one store for the whole process. The store has no lock, so
 * calls must all come from one thread.
 */
#include "presentation/utils/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <optional>

namespace vp {

namespace {

struct IconStore {
  std::optional<QStringList> dirsOverride;
  std::optional<QString> dir;  // the folder in use, resolved once
  bool dirWarned = false;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;  // null for a file that failed
  QHash<QString, QImage> tinted;
};

IconStore& store() {
  static IconStore s;
  return s;
}

// An unset `dir` means not looked for yet, an empty one means looked for and not found. Storing
// the empty result keeps later icons from searching the disk again.
QString resolvedDir() {
  IconStore& s = store();
  if (s.dir) return *s.dir;
  const QStringList dirs = s.dirsOverride.value_or(materialIconDirs());
  for (const QString& d : dirs) {
    // Only the "filled" subfolder is tested; a folder without "outlined" is still accepted, and
    // its outlined icons then fail one by one in rendererFor.
    if (QFileInfo(d + QStringLiteral("/filled")).isDir()) {
      s.dir = d;
      return d;
    }
  }
  s.dir = QString();
  if (!s.dirWarned) {
    s.dirWarned = true;
    qWarning("[Icons] no Material icon folder in %s; icons are left empty",
             qPrintable(dirs.join(QStringLiteral(", "))));
  }
  return {};
}

// The store owns the returned renderer, so the pointer holds until the store is reset. Null
// results are stored too: a bad name is read and warned about once.
QSvgRenderer* rendererFor(const QString& name) {
  IconStore& s = store();
  auto it = s.renderers.find(name);
  if (it != s.renderers.end()) return it->get();
  const QString dir = resolvedDir();
  std::shared_ptr<QSvgRenderer> renderer;
  if (!dir.isEmpty()) {
    static const QString suffix = QStringLiteral("_outlined");
    // "star_outlined" becomes base "star" and outlined/star.svg; "star" alone becomes
    // filled/star.svg.
    const bool outlined = name.endsWith(suffix);
    const QString base = outlined ? name.left(name.size() - suffix.size()) : name;
    // Names are the code's own, but keep them to plain file names all the same.
    const bool plain = !base.isEmpty() && !base.contains(QLatin1Char('/')) && !base.contains(QLatin1Char('\\')) &&
                       !base.contains(QStringLiteral(".."));
    const QString path =
        dir + (outlined ? QStringLiteral("/outlined/") : QStringLiteral("/filled/")) + base + QStringLiteral(".svg");
    if (plain) {
      renderer = std::make_shared<QSvgRenderer>(path);
      // A QSvgRenderer exists even when its file failed to load, so it is dropped here to make
      // null the one sign of failure.
      if (!renderer->isValid()) renderer.reset();
    }
    if (!renderer) qWarning("[Icons] the icon %s could not be read from %s", qPrintable(name), qPrintable(path));
  }
  s.renderers.insert(name, renderer);
  return renderer.get();
}

// Holds just the name and colour; the pixels come from the shared store at each request, so clones
// cost little and one icon serves every size.
class MaterialIconEngine : public QIconEngine {
 public:
  MaterialIconEngine(QString name, QColor color) : _name(std::move(name)), _color(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The glyph stays square and centred: a 30 x 20 rectangle gives size 20, moved 5 to the right.
    const int size = std::min(rect.width(), rect.height());
    const QImage img = renderMaterialIcon(_name, tint(mode), size, dpr);
    if (img.isNull()) return;
    painter->drawImage(
        QRectF(rect.x() + (rect.width() - size) / 2.0, rect.y() + (rect.height() - size) / 2.0, size, size), img);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    return QPixmap::fromImage(renderMaterialIcon(_name, tint(mode), std::min(size.width(), size.height()), scale));
  }
  QIconEngine* clone() const override { return new MaterialIconEngine(_name, _color); }

 private:
  QColor tint(QIcon::Mode mode) const {
    if (mode != QIcon::Disabled) return _color;
    QColor c = _color;
    // Scales the colour's own alpha instead of setting a fixed one: 1.0 becomes 0.4 and 0.5
    // becomes 0.2.
    c.setAlphaF(c.alphaF() * 0.4f);
    return c;
  }
  QString _name;
  QColor _color;
};

}  // namespace

QStringList materialIconDirs() {
  const QString chosen = qEnvironmentVariable("VORN_PLIX_ICON_DIR");
  if (!chosen.isEmpty()) return {chosen};
  QStringList dirs;
  // applicationDirPath needs the application object, so without one this folder is left out.
  if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/icons");
  const QString compiled = QStringLiteral(VP_ICON_DIR);
  if (!dirs.contains(compiled)) dirs << compiled;
  return dirs;
}

void setMaterialIconDirsForTesting(const QStringList& dirs) {
  IconStore& s = store();
  // Drops the folder, both caches and the warned flag together; renderers handed out before are
  // gone. An empty list brings back the normal search.
  s = IconStore{};
  if (!dirs.isEmpty()) s.dirsOverride = dirs;
}

bool materialIconAvailable(const QString& name) { return rendererFor(name) != nullptr; }

QImage renderMaterialIcon(const QString& name, const QColor& color, int size, qreal dpr) {
  if (size <= 0) return {};
  // Logical to device pixels, at least one: 18 at a ratio of 1.5 gives 27.
  const int px = std::max(1, static_cast<int>(std::lround(size * dpr)));
  // The colour part includes alpha, so the disabled look of an icon gets an entry of its own.
  const QString key =
      name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(px);
  IconStore& s = store();
  if (auto it = s.tinted.constFind(key); it != s.tinted.cend()) return *it;
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Without a renderer the image stays transparent and is cached like any other; a null image
  // comes back only for a size of zero or less.
  if (QSvgRenderer* r = rendererFor(name)) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(0, 0, px, px));
    // Keep the glyph's coverage, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), color);
  }
  img.setDevicePixelRatio(dpr);
  // The cache is emptied whole once it holds more than 512 images. Images already returned stay
  // valid, as QImage shares its data by reference count.
  if (s.tinted.size() > 512) s.tinted.clear();
  s.tinted.insert(key, img);
  return img;
}

void paintMaterialIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // A box of 18.4 x 20 gives an 18 pixel glyph, centred in the box.
  const int size = static_cast<int>(std::lround(std::min(box.width(), box.height())));
  const QImage img = renderMaterialIcon(name, color, size, dpr);
  if (img.isNull()) return;
  painter.drawImage(QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size), img);
}

// The QIcon takes ownership of the engine.
QIcon materialIcon(const QString& name, const QColor& color) { return QIcon(new MaterialIconEngine(name, color)); }

}  // namespace vp
