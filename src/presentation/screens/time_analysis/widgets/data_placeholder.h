#pragma once
// A chart that may lack its data: with data the child shows unchanged; without, at least
// 200 px high, the child blurred and faded, deaf to the pointer, under a panel with a lock,
// "Not enough data to display this chart" and, when columns are missing, "To unlock <title>,
// add the missing columns:" with the columns as badges (groups joined by "+", the names of
// one group by "or").
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;

namespace vp {

class DataPlaceholder : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`.
  DataPlaceholder(bool hasData, QString title, std::vector<QStringList> missingColumns, QWidget* child,
                  QWidget* parent = nullptr);
  void setState(bool hasData, QString title, std::vector<QStringList> missingColumns);

  bool hasData() const { return _hasData; }
  QWidget* child() const { return _child; }
  QWidget* overlay() const { return _overlay; }
  // The badge line as read: "Net R", "Entry Date, Time + Net PnL", "A or B"; empty without.
  QString badgeText() const;
  QLabel* unlockLabel() const { return _unlock; }
  // How often the covered child has been blurred.
  int blurCount() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuildBadges();

  bool _hasData = true;
  QString _title;
  std::vector<QStringList> _missing;
  QWidget* _child;
  QWidget* _overlay;
  QLabel* _notice = nullptr;
  QLabel* _unlock = nullptr;
  QWidget* _badges = nullptr;
};

}  // namespace vp
