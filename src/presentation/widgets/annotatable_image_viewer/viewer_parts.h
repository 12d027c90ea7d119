#pragma once
// The pieces of AnnotatableImageViewer: the notes painted over the image in viewing mode,
// the layer that draws the host's image under the editor's view, and the two inline buttons.
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"

namespace vp::annotation {

// The stored notes placed as the host's contain-fitted image: image space scaled by
// min(W / w, H / h) and centred. Lets every pointer event through. Small sets of notes are
// painted in the paint event; larger ones once per change into a picture on a worker, so
// that a repaint of the viewer only lays that picture on.
class NotesOverlay : public QWidget {
  Q_OBJECT
 public:
  // Notes with more points than this are pictured off the UI thread.
  static constexpr size_t kDirectPaintPoints = 4000;

  explicit NotesOverlay(QWidget* parent = nullptr);
  // Repaints only when the list is another one or the size differs.
  void setNotes(const DrawingList& drawings, std::optional<QSizeF> intrinsicSize);
  const DrawingList& drawings() const { return _drawings; }
  // Whether what is shown matches the notes and the box (a picture in progress is not).
  bool notesReady() const;
  // Paints `drawings` as the overlay does into a box of `box`.
  static void paintNotes(QPainter& p, QSizeF box, const DrawingList& drawings, QSizeF intrinsicSize);
  // Items plus freehand points: the work a paint of the notes takes.
  static size_t paintWork(const DrawingList& drawings);

 signals:
  void notesPictured();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _invalidate();

  DrawingList _drawings;
  std::optional<QSizeF> _size;
  bool _direct = true;
  QImage _picture;  // of the notes at the widget's size, when not painted directly
  QSize _pictureFor;
  int _generation = 0;
};

// Holds the host's image. In viewing mode the image fills the box unchanged; in drawing mode
// it sits inside the insets and is drawn under the view transform, as the canvas draws the
// notes. A ContainFitImage draws itself so; any other image is drawn from one picture of it.
class ViewLayer : public QWidget {
  Q_OBJECT
 public:
  explicit ViewLayer(QWidget* parent = nullptr);
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  // None: viewing mode.
  void setView(std::optional<ViewTransform> view, QMarginsF insets);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _place();

  QWidget* _child = nullptr;  // child widget
  std::optional<ViewTransform> _view;
  QMarginsF _insets;
  QPixmap _picture;  // of a plain child, taken once per size
};

// One of the two square buttons at the top-right corner in viewing mode.
class InlineButton : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QString glyph;
    QColor fill, border, glyphColor;
  };
  InlineButton(bool compact, Look look, std::function<void()> onTap, QWidget* parent = nullptr);
  void setLook(Look look);
  const Look& look() const { return _look; }
  int side() const { return _side; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Look _look;
  int _side, _glyphSize;
};

InlineButton::Look pencilButtonLook(bool compact);
InlineButton::Look notesButtonLook(bool visible);

}  // namespace vp::annotation
