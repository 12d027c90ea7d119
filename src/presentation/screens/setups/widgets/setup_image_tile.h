#pragma once
// One thumbnail of a setup's image block: the picture (cover fit, 160 x 120), a red delete
// square in its corner and the caption below, edited in place.
#include <QImage>
#include <QWidget>

#include <cstdint>

#include <functional>
#include <optional>
#include <string>

#include "data/database/tables/setup_images.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vp::setups {

class SetupIconTap;

struct SetupImageTileInputs {
  db::SetupImage image;
  std::function<void()> onTap;
  std::function<void()> onDelete;
  // Receives the trimmed caption, or none when blank. Not awaited.
  std::function<void(std::optional<std::string>)> onCaptionChanged;
  // The file is not here yet but on its way from the cloud: the loading indicator stands in.
  bool fetching = false;
  // Files landed from the cloud so far: a change while the picture is missing reads it again.
  int64_t landed = 0;
};

class SetupImageTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 160;
  static constexpr int kImageHeight = 120;

  explicit SetupImageTile(SetupImageTileInputs inputs, QWidget* parent = nullptr);

  void setInputs(SetupImageTileInputs inputs);
  const db::SetupImage& image() const { return _in.image; }
  bool editingCaption() const { return _editingCaption; }
  // The picture once decoded; broken when the file is missing, foreign or undecodable.
  bool pictureReady() const { return _ready; }
  bool broken() const { return _ready && _picture.isNull(); }
  // The loading indicator stands in for a file still coming from the cloud.
  bool showsFetching() const { return _fetchingShown; }

  // Read-outs for tests.
  QWidget* imageBox() const { return _box; }
  SetupIconTap* deleteButton() const { return _delete; }
  QLabel* captionLabel() const { return _captionLabel; }
  QLineEdit* captionField() const { return _captionField; }
  QString captionText() const { return _captionText; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _requestPicture();
  void _showCaption();
  void _startEditingCaption();
  void _saveCaption();

  SetupImageTileInputs _in;
  QString _captionText;  // the caption field's text (its controller)
  bool _editingCaption = false;
  QImage _picture;
  bool _ready = false;
  bool _fetchingShown = false;
  int _request = 0;

  QVBoxLayout* _column = nullptr;
  QWidget* _box = nullptr;
  SetupIconTap* _delete = nullptr;
  QWidget* _caption = nullptr;
  QLabel* _captionLabel = nullptr;
  QLineEdit* _captionField = nullptr;
};

}  // namespace vp::setups
