#pragma once
// Pieces the wizard's own dialogs share: labels in the kit's sizes, the dialog card and
// the few outline icons they draw.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace vp {

enum class ImportIcon { upload, checkCircle, warning, error, check, skipNext, copy, errorOutline, bookmarkAdd, info };

// Paints one icon of `size` in `color`; fixed at that size.
class ImportIconWidget : public QWidget {
  Q_OBJECT
 public:
  ImportIconWidget(ImportIcon icon, int size, const QColor& color, QWidget* parent = nullptr);
  ImportIcon icon() const { return _icon; }
  QColor color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ImportIcon _icon;
  QColor _color;
};

// Draws the icon into `box` (a 24-unit grid scaled to it).
void paintImportIcon(QPainter& painter, ImportIcon icon, const QRectF& box, const QColor& color);

QLabel* importLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent = nullptr,
                    int weight = 400, bool italic = false);
// The same in the tabular face, for numbers that line up.
QLabel* importNumberLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent = nullptr,
                          int weight = 400);

// The rounded #131519 card the dialogs sit on; `objectName` names the content widget.
void styleImportCard(QWidget* card, const QString& objectName);

}  // namespace vp
