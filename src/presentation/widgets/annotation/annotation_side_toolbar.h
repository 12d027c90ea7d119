#pragma once
// The vertical button column beside a full-screen view of an annotated screenshot: close,
// previous and next, drawing mode, notes, the data panel and delete. A button whose action
// is not given is left out (close always shows).
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vp {
class AppIconButton;
}

namespace vp::annotation {

struct AnnotationSideToolbarInputs {
  std::function<void()> onClose{};
  std::function<void()> onEnterDrawing{};
  std::function<void()> onToggleNotes{};
  bool notesVisible = false;
  bool hasNotes = false;
  std::function<void()> onToggleDataPanel{};
  bool dataPanelVisible = false;
  std::function<void()> onPrev{};
  std::function<void()> onNext{};
  bool canPrev = false;
  bool canNext = false;
  std::optional<int> currentNumber{};
  std::function<void()> onDelete{};
};

// The up arrow, the item number and the down arrow in one 40 px column.
class PrevNextPill : public QWidget {
  Q_OBJECT
 public:
  PrevNextPill(int currentNumber, std::function<void()> onPrev, std::function<void()> onNext, bool canPrev,
               bool canNext, QWidget* parent = nullptr);
  AppIconButton* upButton() const { return _up; }
  AppIconButton* downButton() const { return _down; }
  QString numberText() const;

 private:
  AppIconButton* _up;
  AppIconButton* _down;
  class QLabel* _number;
};

class AnnotationSideToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit AnnotationSideToolbar(AnnotationSideToolbarInputs inputs, QWidget* parent = nullptr);
  void setInputs(AnnotationSideToolbarInputs inputs);
  const AnnotationSideToolbarInputs& inputs() const { return _inputs; }

  // The buttons top to bottom, by object name: "close", "prev", "next", "prevNext", "draw",
  // "notes", "dataPanel", "delete".
  QWidget* part(const QString& name) const;

 private:
  void _rebuild();
  AnnotationSideToolbarInputs _inputs;
  QVBoxLayout* _column;
};

}  // namespace vp::annotation
