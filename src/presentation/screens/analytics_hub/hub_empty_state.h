#pragma once
// The hub's centred empty state: a drawing, a title and a hint, all in the secondary colour.
#include <QString>
#include <QWidget>

namespace vp {

enum class HubEmptyIcon { clock, compareArrows, report, sparkle };

class HubEmptyState : public QWidget {
  Q_OBJECT
 public:
  HubEmptyState(HubEmptyIcon icon, QString title, QString hint, QWidget* parent = nullptr);
  QString title() const { return _title; }
  QString hint() const { return _hint; }

 private:
  QString _title;
  QString _hint;
};

}  // namespace vp
