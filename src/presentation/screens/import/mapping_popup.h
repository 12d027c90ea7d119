#pragma once
// What the popups and texts of the column mapping controls share: a popup in the window's
// overlay tied to its trigger, one-line elided texts, and the few glyphs of the rows.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QScrollArea;

namespace vp {

// Cells and headers may hold control characters (the ISO-8859-1 decoding gives C1
// controls for bytes 0x80 to 0x9F); shown, they become blanks so a text stays one line.
QString oneLineText(const QString& text);

// One line of text in `box`, cut with an ellipsis, vertically centred. Painting texts in
// their row keeps the mapping list light: it holds one widget per control, not per label.
void paintOneLine(QPainter& p, const QRect& box, const QString& text, const QFont& font, const QColor& color);
QFont mappingFont(const QFont& base, int pixelSize, int weight = 400, bool italic = false);

// A small grey caption over a section of a popup list.
QWidget* popupSectionHeader(const QString& text);

// `content` in a frameless, transparent area that scrolls it up and down, for popup lists.
QScrollArea* popupScroll(QWidget* content);

// A single-line text cut with an ellipsis at the widget's width.
class ElidedText : public QWidget {
  Q_OBJECT
 public:
  ElidedText(const QString& text, QColor color, QWidget* parent = nullptr);
  void setText(const QString& text);
  void setColor(QColor color) { _color = color; update(); }
  void setItalic(bool italic);
  void setWeight(int weight);
  void setPixelSize(int size);
  void setTabular(bool tabular);
  QString text() const { return _text; }
  QString shownText() const;
  QColor color() const { return _color; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  QColor _color;
};

enum class MappingGlyph { unfoldMore, info, split, checkCircle, arrow };
void paintMappingGlyph(QPainter& p, MappingGlyph glyph, const QRectF& box, const QColor& color);

// A small widget showing one glyph.
class GlyphView : public QWidget {
  Q_OBJECT
 public:
  GlyphView(MappingGlyph glyph, QColor color, int size, QWidget* parent = nullptr);
  MappingGlyph glyph() const { return _glyph; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MappingGlyph _glyph;
  QColor _color;
};

// At most one open popup of a control. `open` puts a transparent layer over the window,
// which closes the popup on a click outside the panel, and returns the empty panel for
// the caller to fill; `follow` then keeps the panel placed against the trigger. A popup
// is removed by `close` (after a choice or a click outside) and when the owner dies.
class MappingPopup {
 public:
  // The panel's geometry in the layer for the trigger's rect in the layer.
  using Place = std::function<QRect(const QRect& trigger, const QSize& layer)>;

  MappingPopup() = default;
  MappingPopup(const MappingPopup&) = delete;
  MappingPopup& operator=(const MappingPopup&) = delete;
  ~MappingPopup();

  QWidget* open(QWidget* trigger, std::function<void()> onOutsideClick);
  void follow(QWidget* trigger, Place place);
  void close();
  bool isOpen() const { return bool(_layer); }
  QWidget* panel() const { return _panel.data(); }
  QWidget* layer() const { return _layer.data(); }  // the OverlayLayer

 private:
  QPointer<QWidget> _layer;
  QPointer<QWidget> _panel;
};

}  // namespace vp
