#pragma once
#include <QWidget>

namespace vp {

// One dark page showing every kit widget in its states; used to look at the kit.
class KitGallery : public QWidget {
  Q_OBJECT
 public:
  explicit KitGallery(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vp
