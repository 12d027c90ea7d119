#include "presentation/screens/setups/widgets/setup_image_tile.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/progress_spinner.h"

namespace vp::setups {

namespace {

// The picture box: dark fill, grey border, radius 8, the picture cut to fill it.
class SetupTilePictureBox : public QWidget {
 public:
  SetupTilePictureBox(SetupImageTile* tile, QWidget* parent) : QWidget(parent), _tile(tile) {
    setFixedSize(SetupImageTile::kWidth, SetupImageTile::kImageHeight);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("vpSetupTileBox"));
    _spinner->hide();
  }
  void setPicture(const QImage* picture, bool broken) {
    _picture = picture;
    _broken = broken;
    _spinner->hide();
    update();
  }
  void setFetching() {
    setPicture(nullptr, false);
    _spinner->setGeometry(QRect(width() / 2 - 22, height() / 2 - 22, 44, 44));  // its 36 ring and pen
    _spinner->show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.fillPath(clip, QColor(0x0E, 0x10, 0x13));
    if (_picture && !_picture->isNull()) {
      p.save();
      p.setClipPath(clip);
      p.drawImage(QRectF(rect()), *_picture);
      p.restore();
    } else if (_broken) {
      paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32),
                        colors::secondaryText);
    }
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
  }

 private:
  SetupImageTile* _tile;
  ProgressSpinner* _spinner = new ProgressSpinner(this);
  const QImage* _picture = nullptr;
  bool _broken = false;
};

// At most two lines, the second cut with an ellipsis.
QString setupTileTwoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QString out;
  for (int line = 0; line < 2; ++line) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(width);
    const QString part = text.mid(l.textStart(), l.textLength());
    if (line == 1 && l.textStart() + l.textLength() < text.size()) {
      out += QFontMetrics(font).elidedText(text.mid(l.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    out += part;
  }
  layout.endLayout();
  return out;
}

// The blank caption's height, laid out once per font (the hint's text never changes).
int setupTileBlankCaptionHeight(QLabel* label) {
  static QString fontKey;
  static int height = -1;
  const QString key = label->font().key();
  if (height < 0 || key != fontKey) {
    fontKey = key;
    height = label->heightForWidth(SetupImageTile::kWidth);
  }
  return height;
}

}  // namespace

SetupImageTile::SetupImageTile(SetupImageTileInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("vpSetupImageTile"));
  setFixedWidth(kWidth);
  _captionText = _in.image.caption ? QString::fromStdString(*_in.image.caption) : QString();
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(6);
  _box = new SetupTilePictureBox(this, this);
  _box->installEventFilter(this);
  _column->addWidget(_box);
  QPointer<SetupImageTile> self(this);
  _delete = new SetupIconTap(Glyph::close, 12, colors::white,
                             [self] {
                               if (self && self->_in.onDelete) self->_in.onDelete();
                             },
                             _box);
  _delete->setFill(colors::error, 20);
  _delete->setObjectName(QStringLiteral("vpSetupTileDelete"));
  _delete->setToolTip(QStringLiteral("Delete image"));
  _delete->move(kWidth - 20 - 6, 6);
  _showCaption();
  _requestPicture();
}

void SetupImageTile::setInputs(SetupImageTileInputs inputs) {
  const bool captionChanged = inputs.image.caption != _in.image.caption;
  const bool fileChanged = inputs.image.localPath != _in.image.localPath || inputs.fetching != _in.fetching ||
                           (inputs.landed != _in.landed && (!_ready || _picture.isNull()));
  _in = std::move(inputs);
  if (captionChanged && !_editingCaption) {
    _captionText = _in.image.caption ? QString::fromStdString(*_in.image.caption) : QString();
    _showCaption();
  }
  if (fileChanged) _requestPicture();
}

void SetupImageTile::_requestPicture() {
  const int request = ++_request;
  _ready = false;
  _picture = QImage();
  _fetchingShown = false;
  auto* box = static_cast<SetupTilePictureBox*>(_box);
  box->setPicture(nullptr, false);
  if (_in.fetching && setupImageFile(_in.image.localPath).isEmpty()) {
    _fetchingShown = true;
    box->setFetching();
    return;
  }
  const qreal dpr = devicePixelRatioF();
  const QSize pixels(qRound(kWidth * dpr), qRound(kImageHeight * dpr));
  QPointer<SetupImageTile> self(this);
  requestSetupPicture(_in.image.localPath, pixels, SetupPictureFit::cover, this, [self, request, dpr](const QImage& img) {
    if (!self || self->_request != request) return;
    self->_ready = true;
    self->_picture = img;
    self->_picture.setDevicePixelRatio(dpr);
    static_cast<SetupTilePictureBox*>(self->_box)->setPicture(&self->_picture, img.isNull());
  });
}

void SetupImageTile::_showCaption() {
  if (_caption) {
    _column->removeWidget(_caption);
    _caption->hide();
    _caption->deleteLater();
  }
  _captionLabel = nullptr;
  _captionField = nullptr;
  if (_editingCaption) {
    _captionField = setupCompactField(QStringLiteral("Add caption..."), this, 11);
    _captionField->setObjectName(QStringLiteral("vpSetupTileCaptionField"));
    _captionField->setText(_captionText);
    connect(_captionField, &QLineEdit::textChanged, this, [this](const QString& t) { _captionText = t; });
    connect(_captionField, &QLineEdit::returnPressed, this, [this] { _saveCaption(); });
    _captionField->installEventFilter(this);
    _caption = _captionField;
    QPointer<QLineEdit> field(_captionField);
    QTimer::singleShot(0, this, [field] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
  } else {
    const bool blank = !_in.image.caption || _in.image.caption->empty();
    const QFont font = setupFont(11, 400);
    const QString text = blank ? QStringLiteral("Add caption...")
                               : setupTileTwoLines(QString::fromStdString(*_in.image.caption), font, kWidth);
    _captionLabel = setupLabel(text, 11, blank ? colors::secondaryText : kLightText, this);
    _captionLabel->setObjectName(QStringLiteral("vpSetupTileCaption"));
    _captionLabel->setWordWrap(true);
    _captionLabel->setTextFormat(Qt::PlainText);
    _captionLabel->setCursor(Qt::PointingHandCursor);
    _captionLabel->setFixedWidth(kWidth);
    // The grid's flow places tiles by their size hint, which a word-wrapped label leaves
    // short of its lines: give the caption the height its lines take.
    // Most tiles have no caption: the hint's height is the same for all of them.
    _captionLabel->setFixedHeight(blank ? setupTileBlankCaptionHeight(_captionLabel) : _captionLabel->heightForWidth(kWidth));
    _captionLabel->installEventFilter(this);
    if (!blank) _captionLabel->setToolTip(QString::fromStdString(*_in.image.caption));
    _caption = _captionLabel;
  }
  _column->addWidget(_caption);
}

bool SetupImageTile::eventFilter(QObject* watched, QEvent* event) {
  const bool leftRelease = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  if (watched == _box && leftRelease) {
    if (_box->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()) && _in.onTap) _in.onTap();
    return true;
  }
  if (watched == _captionLabel && leftRelease) {
    _startEditingCaption();
    return true;
  }
  if (watched == _captionField && event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && _editingCaption) _saveCaption();
  }
  return QWidget::eventFilter(watched, event);
}

void SetupImageTile::_startEditingCaption() {
  if (_editingCaption) return;
  _editingCaption = true;
  _showCaption();
}

void SetupImageTile::_saveCaption() {
  if (!_editingCaption) return;
  const QString t = _captionText.trimmed();
  const std::optional<std::string> caption = t.isEmpty() ? std::nullopt : std::optional<std::string>(t.toStdString());
  _editingCaption = false;
  if (_in.onCaptionChanged) _in.onCaptionChanged(caption);
  _showCaption();
}

}  // namespace vp::setups
