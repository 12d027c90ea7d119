#pragma once
// A small square showing a picture fetched from a web address, clipped to a corner
// radius. The download runs through Qt Network with a time-out and a size cap, the
// decoding on a worker; a failed load leaves the square empty. Pictures that loaded are
// kept for the rest of the run, so a rebuilt menu shows them at once.
#include <QImage>
#include <QString>
#include <QWidget>

namespace vp {

struct RemoteLogoLimits {
  int timeoutMs = 8000;
  qint64 maxBytes = 512 * 1024;
};

class RemoteLogo : public QWidget {
  Q_OBJECT
 public:
  // Only http and https addresses are fetched; anything else stays empty.
  RemoteLogo(const QString& address, int size, double cornerRadius, QWidget* parent = nullptr);

  QString address() const { return _address; }
  bool hasPicture() const { return !_picture.isNull(); }
  // True once the load has ended, with or without a picture.
  bool settled() const { return _settled; }

  static void setLimits(RemoteLogoLimits limits);
  static RemoteLogoLimits limits();
  static void clearCache();

 signals:
  void loadFinished(bool ok);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _start();
  void _finish(QImage picture);

  QString _address;
  int _size;
  double _radius;
  QImage _picture;
  bool _settled = false;
};

}  // namespace vp
