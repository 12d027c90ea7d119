#pragma once
// What the trade card and the stats card share: the drawing pieces, the format chip, the QR
// code and the PNG export (capture at pixel ratio 3, encode off the UI thread, save).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

#include "services/export/export_outcome.h"

class QPainter;

namespace vp {

// The product's web address of the footers (a build setting).
QString shareWebAddress();
// The round app mark; a null pixmap when the resource is missing.
const QPixmap& shareAppIcon();
// A Geist font of `px` pixels; the tabular face for figures.
QFont shareFont(double px, int weight = 400, double letterSpacing = 0, bool tabular = false);

// The two accent glows over `box` (a left one at 70 % of the height, one at the top right).
void paintShareGlows(QPainter& p, const QRectF& box, const QColor& accent);
// A 1-high line fading from the accent at `startAlpha` to transparent.
void paintShareDivider(QPainter& p, const QRectF& line, const QColor& accent, double startAlpha);
// The footer row: name on the left, the web address centred, a blank box of `endBox` at
// the right end; the box fades from transparent to `bottom`.
void paintShareFooter(QPainter& p, const QRectF& box, const QColor& bottom, double hInset, const QString& name,
                      double nameSize, double addressSize, double endBox);
// The card's rounded, bordered dark tile; the painter is left clipped to it.
void paintShareCardTile(QPainter& p, const QRectF& box);

// The QR modules of `text` (true = dark), with a quiet zone of two modules; empty on failure.
std::vector<std::vector<bool>> qrModules(const QString& text);
// The code drawn in `box` with square modules in #0C0C0C on white.
void paintQrCode(QPainter& p, const QRectF& box, const QString& text);

// The small segmented chip of the format and mode rows.
class ShareSegChip : public QWidget {
  Q_OBJECT
 public:
  ShareSegChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool isSelected() const { return _selected; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _label;
  bool _selected;
  bool _hovered = false;
  std::function<void()> _onTap;
};

// The dialog's preview of `card`: a transparent, vertically scrolling area centred in
// `column`, `cardWidth` wide plus room for the scroll bar, followed by a 20 px gap.
QScrollArea* addShareCardPreview(QVBoxLayout* column, QWidget* owner, QWidget* card, int cardWidth);

// The card rendered from its own painting at three times its size (never a screen grab).
QImage captureShareCard(QWidget* card);

// Captures `card`, encodes the PNG on a worker and, back on the UI thread, saves it through
// `dialog`. `done` runs on the UI thread unless `owner` has gone; an empty capture ends
// with a cancelled outcome (nothing shown).
void exportShareCardPng(QWidget* owner, QWidget* card, std::shared_ptr<SaveFileDialog> dialog, const std::string& title,
                        const std::string& fileName, const std::string& successText,
                        std::function<void(const ExportOutcome&)> done);

// The snack bar of an outcome (nothing for a cancelled one).
void showShareOutcome(QWidget* context, const ExportOutcome& outcome);

}  // namespace vp
