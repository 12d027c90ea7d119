#pragma once
// A chart that may lack its data: with data the child shows unchanged; without, at least
// 200 px high, the child blurred and faded, deaf to the pointer, under a panel with a lock,
// "Not enough data to display this chart" and, when columns are missing, "To unlock <title>,
// add the missing columns:" with the columns as a centred wrap of badges (groups joined by
// "+", the names of one group by "or").
#include <QImage>
#include <QPointer>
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
  QString title() const { return _title; }
  const std::vector<QStringList>& missingColumns() const { return _missing; }
  QWidget* child() const { return _child; }
  QWidget* overlay() const { return _overlay; }
  // The badge line as read: "Net R", "Entry Date, Time + Net PnL", "A or B"; empty without.
  QString badgeText() const;
  QLabel* unlockLabel() const { return _unlock; }
  QWidget* badges() const { return _badges; }
  // How often a blurred picture of the covered child has been taken into use.
  int blurCount() const { return _blurs; }
  // The blurred picture of the child last drawn (null with data or a child without area).
  const QImage& blurredChild() const { return _blurred; }
  // A new picture of the child is still to be taken or being blurred in the background;
  // it is drawn once done.
  bool blurPending() const { return _queued || _blurring; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _watch(QObject* object);
  // Styled and filled backgrounds are drawn outside a widget's paint event: while covered
  // they are switched off too, and back on for the rendering.
  void _mute(QWidget* w);
  void _setMuted(bool muted);
  friend class DataPlaceholderPictures;
  // Takes the child's picture and, when it is new, has it blurred.
  void _takePicture();
  void _blurDone(QImage blurred, QSize size, size_t key);
  void _rebuildBadges();
  void _fitOverlay();

  bool _hasData = true;
  QString _title;
  std::vector<QStringList> _missing;
  QWidget* _child;
  QWidget* _overlay;
  QLabel* _notice = nullptr;
  QLabel* _unlock = nullptr;
  QWidget* _badges = nullptr;
  // The child's own paints are held back while it is covered; only its rendering into
  // the picture below goes through.
  bool _rendering = false;
  std::vector<QPointer<QWidget>> _muted;
  QImage _blurred;
  QSize _blurredSize;
  size_t _blurredKey = 0;
  int _blurs = 0;
  // Pictures are taken outside the paint (see DataPlaceholderPictures) and blurred on a
  // worker, one at a time per placeholder.
  bool _queued = false;
  bool _blurring = false;
};

}  // namespace vp
