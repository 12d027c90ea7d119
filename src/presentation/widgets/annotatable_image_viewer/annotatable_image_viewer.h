#pragma once
// The one component that shows a screenshot with its notes and lets the user draw on it.
// Viewing mode: the host's image, the stored notes painted read-only over it and two small
// buttons (notes on or off, start drawing). Drawing mode: the image under the editor's pan
// and zoom, the canvas, the toolbar and the zoom pill. The viewer never touches the database:
// the host passes the stored text and flag and writes what the callbacks hand back.
#include <QByteArray>
#include <QMarginsF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "services/annotation/annotation_controller.h"

namespace vp {
class SaveFileDialog;
namespace state {
class ProviderContainer;
}
namespace live {
class LiveSessionController;
class LiveScreenshotSource;
}  // namespace live
}  // namespace vp

namespace vp::annotation {

class AnnotationCanvas;
class AnnotationToolbar;
class AnnotationZoomPill;
class NotesOverlay;
class ViewLayer;
struct AnnotatedPngResult;

// What a loader of the screenshot's bytes answers: the bytes, or why there are none.
struct LoadedImageBytes {
  std::optional<QByteArray> bytes;
  QString error;
};
using ImageBytesDone = std::function<void(LoadedImageBytes)>;
// One loader, kept by the host while it shows the same image: the viewer resolves the pixel
// size once per loader object and starts again when it is given another.
using ImageBytesLoader = std::shared_ptr<const std::function<void(ImageBytesDone)>>;
ImageBytesLoader makeImageBytesLoader(std::function<void(ImageBytesDone)> load);

// The host's answer to a save: written, or the error that stopped it.
struct SaveOutcome {
  bool ok = true;
  QString error;
};
using SaveDone = std::function<void(SaveOutcome)>;
// Receives the new annotation text (none: no drawings) and answers through `done` once the
// row is written.
using AnnotationsSaved = std::function<void(std::optional<std::string>, SaveDone)>;

// The host's screenshot for a live session, or why it has none.
using LiveSourceDone = std::function<void(std::shared_ptr<const live::LiveScreenshotSource>, QString error)>;
using LiveScreenshotSourceFn = std::function<void(LiveSourceDone)>;

struct AnnotatableImageViewerInputs {
  bool compact = false;
  // Optional: what a live session shows; without it the loader's bytes are sent.
  LiveScreenshotSourceFn liveScreenshotSource;
  std::optional<std::string> annotationsJson;
  // None: the viewer offers no save and asks nothing on leaving.
  AnnotationsSaved onAnnotationsSaved;
  bool annotationsVisible = true;
  // Not awaited.
  std::function<void(bool)> onVisibilityChanged;
  // None: no export, and the canvas takes input at once without a pixel size.
  ImageBytesLoader loadImageBytes;
  bool hideInlineControls = false;
  std::function<void()> onDrawingModeChanged;
  // The row shown. When it changes in drawing mode the editor reloads from the new row's text,
  // so one item's drawings are never saved onto another's row.
  std::optional<std::string> itemId;
};

// The answer of the unsaved-notes question.
enum class ExitChoice { save, discard, cancel };

class AnnotatableImageViewer : public QWidget {
  Q_OBJECT
 public:
  // `child` is the host's image, owned from here on: a ContainFitImage, or any widget that
  // contain-fits and centres its image in its box the same way.
  AnnotatableImageViewer(state::ProviderContainer& container, QWidget* child, AnnotatableImageViewerInputs inputs,
                         QWidget* parent = nullptr);
  ~AnnotatableImageViewer() override;

  // The host's rebuild with new inputs (another item, a new text or flag).
  void setInputs(AnnotatableImageViewerInputs inputs);
  const AnnotatableImageViewerInputs& inputs() const { return _in; }
  // Replaces the host's image; the old one is deleted.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  // The PNG export's dialog; a window-system dialog over this viewer unless set.
  void setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog);

  bool isDrawing() const { return _isDrawing; }
  void enterDrawing();
  void toggleVisibility();
  // Asked before a host moves to another item; `answer(true)` lets it move. Answers at once
  // unless unsaved notes need the question.
  void requestNavigationGuard(std::function<void(bool)> answer);
  // The host's screenshot (or what the session must know of it) changed: publish it again.
  void republishLiveScreenshot();

  // This viewer's name towards the live session.
  const std::string& viewerId();
  bool liveAttached() const { return _liveAttached; }
  bool pendingLivePush() const { return _pendingLivePush; }
  // The drawing area's size when the screenshot was last published; none: not published.
  const std::optional<QSizeF>& publishedDisplaySize() const { return _publishedDisplaySize; }

  AnnotationController& controller() { return *_controller; }
  const std::optional<QSizeF>& intrinsicSize() const { return _intrinsicSize; }
  // The notes of the stored text, read once per text.
  const DrawingList& parsedAnnotations();
  // Between entering drawing mode (or a change of item) and the stored notes being in the
  // editor: no input and no save.
  bool isLoading() const { return _loading; }

  // Read-outs for hosts and tests; null when not shown.
  QWidget* pencilButton() const { return _pencil; }
  QWidget* visibilityButton() const { return _visibility; }
  NotesOverlay* notesOverlay() const { return _overlay; }
  AnnotationCanvas* canvas() const { return _canvas; }
  AnnotationToolbar* toolbar() const { return _toolbar; }
  AnnotationZoomPill* zoomPill() const { return _zoomPill; }

  // Parsing of a stored text: items of a JSON array, unreadable elements skipped.
  static DrawingList parseAnnotations(const std::optional<std::string>& text);

 signals:
  // After each export, whatever its outcome.
  void exportFinished();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _resolveIntrinsicSize(std::function<void(std::optional<QSizeF>)> then);
  void _restartIntrinsicSize();
  void _loadStoredNotes();
  void _exitDrawing();
  void _persistDrawings(std::function<void(bool ok, QString error)> then);
  void _handleSave();
  void _confirmDiscardOrSave(const QString& action, std::function<void(std::optional<ExitChoice>)> then);
  void _handleExport();
  void _finishExport(const AnnotatedPngResult& result);
  void _rebuild();
  void _buildViewingLayout();
  void _buildDrawingLayout();
  void _clearLayout();
  void _layoutChildren();
  void _syncCanvasInput();
  void _showSnack(const QString& message, bool failure, int durationMs);

  void _startLiveSession();
  void _attachToLiveSession();
  void _onLiveSessionChanged();
  void _pushActiveScreenshot();
  void _resolveLiveScreenshotSource(std::function<void(std::shared_ptr<const live::LiveScreenshotSource>)> then);
  std::optional<QSizeF> _displayedDrawSize() const;
  void _openShareDialog();
  void _disposeLiveSession();
  bool _notesVisibleButtonWanted() const;

  state::ProviderContainer& _container;
  AnnotatableImageViewerInputs _in;
  std::unique_ptr<AnnotationController> _controller;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  QPointer<QWidget> _child;
  bool _isDrawing = false;

  std::optional<QSizeF> _intrinsicSize;
  enum class SizeState { idle, pending, failed };
  SizeState _sizeState = SizeState::idle;
  int _sizeGeneration = 0;
  std::vector<std::function<void(std::optional<QSizeF>)>> _sizeWaiters;

  std::optional<std::optional<std::string>> _parsedText;
  DrawingList _parsed;

  bool _loading = false;
  int _loadGeneration = 0;
  bool _dialogOpen = false;

  QMarginsF _insets;  // of the drawing area, as last laid out
  ViewLayer* _viewLayer = nullptr;
  NotesOverlay* _overlay = nullptr;
  QWidget* _buttons = nullptr;
  QWidget* _pencil = nullptr;
  QWidget* _visibility = nullptr;
  AnnotationCanvas* _canvas = nullptr;
  AnnotationToolbar* _toolbar = nullptr;
  AnnotationZoomPill* _zoomPill = nullptr;
  ListenerList::Handle _repaintListener = 0;

  std::shared_ptr<live::LiveSessionController> _session;  // read once, never watched
  ListenerList::Handle _sessionListener = 0;
  std::string _viewerId;
  bool _liveAttached = false;
  bool _handlingLiveChange = false;
  bool _pendingLivePush = false;
  std::optional<QSizeF> _publishedDisplaySize;
};

}  // namespace vp::annotation
