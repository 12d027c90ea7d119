#pragma once
// The common frames of pages and dialogs.
#include <QWidget>

namespace vp {

enum class ContentAlignment { center, start, end };

// Keeps its child at most `maxWidth` wide; extra width goes to the sides by alignment.
class CenteredContent : public QWidget {
  Q_OBJECT
 public:
  CenteredContent(QWidget* child, double maxWidth = 1000, ContentAlignment alignment = ContentAlignment::center,
                  QWidget* parent = nullptr);
  QWidget* child() const { return _child; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _child;
  double _maxWidth;
  ContentAlignment _alignment;
};

// The rounded dark panel of a workspace. Not framed, it is its child with nothing added.
class WorkspaceCanvas : public QWidget {
  Q_OBJECT
 public:
  WorkspaceCanvas(QWidget* child, bool framed = false, QWidget* parent = nullptr);
  void setFramed(bool framed);
  bool framed() const { return _framed; }
  QWidget* child() const { return _child; }
  static constexpr double radius = 18;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  QWidget* _child;
  QWidget* _panel;
  bool _framed;
};

// A rounded #1A1D22 box holding rows top to bottom, as tall as its rows.
class SelectableListContainer : public QWidget {
  Q_OBJECT
 public:
  explicit SelectableListContainer(const QList<QWidget*>& children, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vp
