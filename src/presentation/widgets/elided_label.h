#pragma once
// A one-line plain text cut with an ellipsis at the width it gets; the whole text stays
// readable as `fullText` and in the tooltip.
#include <QColor>
#include <QFont>
#include <QLabel>

namespace vp {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
  QString fullText() const { return _full; }
  void setFullText(const QString& text);
  // As wide as the whole text, so that a layout can give it back its room.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _elide();
  QString _full;
};

}  // namespace vp
