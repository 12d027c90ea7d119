#pragma once
// One picture of a mentee's, fetched through a presigned URL into memory: a research
// entry's own screenshot in the compact annotatable viewer, or a setup image's tile. Shows a
// small progress circle, the picture, or the error with a retry on click.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <string>

#include "state/container/provider_container.h"

namespace vp {

class MentorImageLoader;
namespace annotation {
class AnnotatableImageViewer;
}

class MenteeScreenshotPanel : public QWidget {
  Q_OBJECT
 public:
  enum class Look {
    inPanel,  // bordered box, the picture fitted in the compact annotatable viewer
    tile,     // 120 px high, no border, the picture cropped to fill
  };
  // `container` is not owned and outlives the panel.
  MenteeScreenshotPanel(state::ProviderContainer& container, std::string storagePath, Look look,
                        QWidget* parent = nullptr);

  // A new path clears what was shown and loads again.
  void setStoragePath(std::string storagePath);
  const std::string& storagePath() const { return _path; }

  bool isLoading() const { return _loading; }
  bool hasError() const { return _error; }
  // The error's text ("Image not available" when there is none), empty while not failed.
  QString errorText() const;
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void _loadUrl();
  void _showViewer();

  state::ProviderContainer& _container;  // not owned
  std::string _path;
  Look _look;
  MentorImageLoader* _loader = nullptr;
  bool _loading = true;
  bool _error = false;
  QString _message;
  QImage _image;
  QByteArray _bytes;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
};

}  // namespace vp
