#pragma once
// The empty dark page of a screen whose feature has not landed yet: its title, and an
// optional detail line under it.
#include <QString>
#include <QWidget>

namespace vp {

class PlaceholderScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderScreen(const QString& title, const QString& detail = {}, QWidget* parent = nullptr);
  QString title() const { return _title; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _title;
};

}  // namespace vp
