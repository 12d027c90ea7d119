#pragma once
// The empty state of a Time Analysis view: an outlined icon (24 px, grey at half opacity),
// 8 px gap and one line of 13 px grey text, centred.
#include <QString>
#include <QWidget>

class QLabel;

namespace vp {

class ViewPlaceholder : public QWidget {
  Q_OBJECT
 public:
  ViewPlaceholder(const QString& iconName, const QString& text, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLabel* _text;
};

// Fonts of these views: "Geist" (or the app family) at `px` and `weight`, optionally in
// the tabular face.
QFont viewFont(int px, int weight = QFont::Normal, bool tabular = false);

}  // namespace vp
