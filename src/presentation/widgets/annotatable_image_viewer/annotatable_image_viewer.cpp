/*
 * Shows a child widget with notes over it, in one of two layouts: viewing, with an overlay and
 * corner buttons, or drawing, with canvas, toolbar and zoom pill around one controller. State
 * changes go through _rebuild, which builds the layout _isDrawing asks for. Image bytes, saves and
 * dialogs answer through callbacks, perhaps late or after the viewer is gone, so these test a
 * QPointer and, where a newer request may have replaced theirs, a generation number. While a live
 * session is active, the controller is lent to it and the screenshot published once it has a size
 * on screen.
 */
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/annotatable_image_viewer/annotated_png_export.h"
#include "presentation/widgets/annotatable_image_viewer/viewer_parts.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"
#include "presentation/widgets/annotation/annotation_zoom_pill.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/live_session/live_share_dialog.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/profile_provider.h"
#include "domain/utils/ulid.h"
#include "services/live_session/live_session_controller.h"
#include "services/platform/worker_pool.h"

namespace vp::annotation {
namespace {

// The header's size when the format states one, else the first frame's; none for bytes that
// do not decode or an image without area.
std::optional<QSizeF> pixelSizeOf(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    QImage first;
    if (!reader.read(&first)) return std::nullopt;
    size = first.size();
  }
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return QSizeF(size);
}

QString textButtonStyle(const QColor& color) {
  return QStringLiteral(
             "QPushButton { background: transparent; border: none; border-radius: 6px; padding: 8px 12px;"
             " color: %1; font-size: 14px; font-weight: 500; }"
             " QPushButton:hover { background: rgba(255, 255, 255, 10); }")
      .arg(color.name());
}

// The unsaved-notes question: title, body and the three answers.
QWidget* buildUnsavedNotesDialog(const QString& action, const DialogClose& close) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("unsavedNotesDialog"));
  box->setStyleSheet(QStringLiteral("#unsavedNotesDialog { background: %1; border-radius: 16px; }")
                         .arg(colors::elevated.name()));
  box->setFixedWidth(400);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Unsaved notes"));
  title->setObjectName(QStringLiteral("unsavedNotesTitle"));
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(colors::text.name()));
  auto* body = new QLabel(QStringLiteral("You have unsaved changes on this screenshot. Save before ") + action +
                          QStringLiteral("?"));
  body->setObjectName(QStringLiteral("unsavedNotesBody"));
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(colors::secondaryText.name()));
  layout->addWidget(title);
  layout->addWidget(body);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  struct Answer {
    const char* label;
    const char* name;
    QColor color;
    ExitChoice choice;
  } answers[] = {{"Cancel", "cancelButton", colors::secondaryText, ExitChoice::cancel},
                 {"Discard", "discardButton", QColor(0xEF, 0x44, 0x44), ExitChoice::discard},
                 {"Save", "saveButton", colors::accent, ExitChoice::save}};
  for (const Answer& a : answers) {
    auto* b = new QPushButton(QString::fromLatin1(a.label));
    b->setObjectName(QString::fromLatin1(a.name));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(textButtonStyle(a.color));
    // Copied for the handler, since `answers` is gone when this function returns. The choice
    // travels as an int in a QVariant and is cast back in _confirmDiscardOrSave.
    const ExitChoice choice = a.choice;
    QObject::connect(b, &QPushButton::clicked, b, [close, choice] { close(QVariant(static_cast<int>(choice))); });
    row->addWidget(b);
  }
  layout->addSpacing(8);
  layout->addLayout(row);
  return box;
}

}  // namespace

// Loaders are compared by pointer in setInputs, so each call here makes a different one, even for
// the same function. Pass the same loader again to keep the pixel size already found.
ImageBytesLoader makeImageBytesLoader(std::function<void(ImageBytesDone)> load) {
  return std::make_shared<const std::function<void(ImageBytesDone)>>(std::move(load));
}

AnnotatableImageViewer::AnnotatableImageViewer(state::ProviderContainer& container, QWidget* child,
                                               AnnotatableImageViewerInputs inputs, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _in(std::move(inputs)),
      _controller(std::make_unique<AnnotationController>()) {
  setObjectName(QStringLiteral("annotatableImageViewer"));
  // Made first, because _rebuild lays it out on every pass.
  _viewLayer = new ViewLayer(this);
  _viewLayer->setChild(child);
  _child = child;
  // Keeps the picture under the canvas in step with the controller's view while drawing; when
  // viewing, the picture has no view applied.
  _repaintListener = _controller->repaintTick().addListener([this] {
    if (_isDrawing) _viewLayer->setView(_controller->view(), _insets);
  });
  _rebuild();
  _restartIntrinsicSize();
  // Last, because an active session makes the viewer attach and publish at once, which needs the
  // controller and the inputs in place.
  _startLiveSession();
}

AnnotatableImageViewer::~AnnotatableImageViewer() {
  // The session was given a plain pointer to the controller, so it lets go while the controller
  // still exists.
  _disposeLiveSession();
  // The drawing widgets hold the controller; they go first, those waiting for a deferred
  // delete included.
  for (auto* w : findChildren<AnnotationCanvas*>()) delete w;
  for (auto* w : findChildren<AnnotationToolbar*>()) delete w;
  for (auto* w : findChildren<AnnotationZoomPill*>()) delete w;
  _controller->repaintTick().removeListener(_repaintListener);
  _controller->dispose();
}

void AnnotatableImageViewer::setInputs(AnnotatableImageViewerInputs next) {
  // Compared before the move below overwrites the old inputs; the steps after it already read the
  // new ones.
  const bool loaderChanged = next.loadImageBytes != _in.loadImageBytes;
  const bool itemChanged = next.itemId != _in.itemId;
  _in = std::move(next);
  if (loaderChanged) _restartIntrinsicSize();
  // In the viewing layout there is nothing to reset: _rebuild reads the notes from the new inputs.
  if (_isDrawing && itemChanged) {
    // Another item under the same viewer: nothing of the last one may stay in the editor.
    _controller->reset();
    _loadStoredNotes();
  }
  _rebuild();
}

void AnnotatableImageViewer::setChild(QWidget* child) {
  _viewLayer->setChild(child);
  _child = child;
  _layoutChildren();
}

void AnnotatableImageViewer::setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog) {
  _saveDialog = std::move(dialog);
}

DrawingList AnnotatableImageViewer::parseAnnotations(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  return drawingsFromJsonText(*text);
}

const DrawingList& AnnotatableImageViewer::parsedAnnotations() {
  // Parses only when the text differs from the last one parsed, since rebuilding asks for the
  // notes again and again. The returned reference changes with the next parse, so keep a copy
  // across callbacks.
  if (!_parsedText || *_parsedText != _in.annotationsJson) {
    _parsed = parseAnnotations(_in.annotationsJson);
    _parsedText = _in.annotationsJson;
  }
  return _parsed;
}

// --- pixel size ---

void AnnotatableImageViewer::_restartIntrinsicSize() {
  // An answer still on its way from the earlier load carries the old number and is ignored.
  ++_sizeGeneration;
  _intrinsicSize.reset();
  _sizeState = SizeState::idle;
  // Moved out first, since a waiter may queue a new one or destroy the viewer. Each is told there
  // is no size, so a save or a note load that waits here goes on instead of hanging.
  auto waiters = std::move(_sizeWaiters);
  _sizeWaiters.clear();
  if (_canvas) _canvas->setIntrinsicSize(std::nullopt);
  QPointer<AnnotatableImageViewer> self(this);
  for (auto& w : waiters) {
    if (!self) return;
    w(std::nullopt);
  }
  _rebuild();
  _resolveIntrinsicSize({});
}

// Gives the pixel size to `then`, at once if it is known or cannot be had, else when the load
// ends. The state goes from idle to pending and back to idle with a size, or to failed, which
// lasts until the next restart. Callers during a load join its waiters, so the bytes are asked for
// once.
void AnnotatableImageViewer::_resolveIntrinsicSize(std::function<void(std::optional<QSizeF>)> then) {
  if (_intrinsicSize || !_in.loadImageBytes || _sizeState == SizeState::failed) {
    if (then) then(_intrinsicSize);
    return;
  }
  if (then) _sizeWaiters.push_back(std::move(then));
  if (_sizeState == SizeState::pending) return;
  // Set before the loader is called, because it may answer within the call and the answer counts
  // only while pending. The same test drops a second answer.
  _sizeState = SizeState::pending;
  QPointer<AnnotatableImageViewer> self(this);
  const int generation = _sizeGeneration;
  const ImageBytesLoader loader = _in.loadImageBytes;
  (*loader)([self, generation](LoadedImageBytes loaded) {
    if (!self || generation != self->_sizeGeneration || self->_sizeState != SizeState::pending) return;
    const std::optional<QSizeF> size = loaded.bytes ? pixelSizeOf(*loaded.bytes) : std::nullopt;
    self->_sizeState = size ? SizeState::idle : SizeState::failed;
    self->_intrinsicSize = size;
    auto waiters = std::move(self->_sizeWaiters);
    self->_sizeWaiters.clear();
    // The canvas learns the size before the waiters run, so notes they put in meet a canvas that
    // already has it.
    if (self->_canvas) self->_canvas->setIntrinsicSize(size);
    self->_rebuild();
    for (auto& w : waiters) {
      // A waiter may destroy the viewer; the list itself is local and outlives it.
      if (!self) return;
      w(size);
    }
  });
}

// --- drawing mode ---

void AnnotatableImageViewer::enterDrawing() {
  if (_isDrawing) return;
  // Set before _rebuild, which picks the layout by it.
  _isDrawing = true;
  _rebuild();
  if (_in.onDrawingModeChanged) _in.onDrawingModeChanged();
  _loadStoredNotes();
}

// Puts the stored notes into the editor. Input stays off from here until finish() runs, and a
// later load or leaving drawing mode raises the generation so that this one ends without effect.
void AnnotatableImageViewer::_loadStoredNotes() {
  const int generation = ++_loadGeneration;
  _loading = true;
  _syncCanvasInput();
  QPointer<AnnotatableImageViewer> self(this);
  auto finish = [self, generation](const DrawingList& items) {
    if (!self || generation != self->_loadGeneration || !self->_isDrawing) return;
    if (!items.empty()) self->_controller->replaceDrawings(items, false);
    // Stored notes are not the user's edits: without this the editor would count as changed right
    // after opening and ask about saving on the way out.
    self->_controller->markSaved();
    self->_loading = false;
    self->_syncCanvasInput();
  };
  // After the frame that shows the drawing layout.
  QTimer::singleShot(0, this, [self, generation, finish] {
    if (!self || generation != self->_loadGeneration || !self->_isDrawing) return;
    // The viewer may have had no size on screen before, so a waiting publish gets another chance.
    if (self->_pendingLivePush) self->_pushActiveScreenshot();
    if (!self) return;
    // A copy, because the parsed list may be replaced while the size is being found.
    const DrawingList items = self->parsedAnnotations();
    if (items.empty()) {
      finish(items);
      return;
    }
    // The size is waited for but not needed: the notes are loaded even when it could not be found.
    self->_resolveIntrinsicSize([finish, items](std::optional<QSizeF>) { finish(items); });
  });
}

// Leaves drawing mode, asking first when there are changes and a way to save them. With the
// question already open it does nothing, so a second close cannot stack another dialog.
void AnnotatableImageViewer::_exitDrawing() {
  if (!_isDrawing || _dialogOpen) return;
  QPointer<AnnotatableImageViewer> self(this);
  auto leave = [self] {
    if (!self) return;
    self->_controller->reset();
    self->_isDrawing = false;
    // Ends any note load still under way, which would otherwise fill the editor that was just
    // reset.
    ++self->_loadGeneration;
    self->_loading = false;
    self->_rebuild();
    if (self->_in.onDrawingModeChanged) self->_in.onDrawingModeChanged();
  };
  if (!(_controller->isDirty() && _in.onAnnotationsSaved)) {
    leave();
    return;
  }
  _confirmDiscardOrSave(QStringLiteral("closing"), [self, leave](std::optional<ExitChoice> choice) {
    if (!self || !choice || *choice == ExitChoice::cancel) return;
    if (*choice == ExitChoice::discard) {
      leave();
      return;
    }
    self->_persistDrawings([self, leave](bool ok, const QString& error) {
      if (!self) return;
      // On failure the viewer stays in drawing mode with the notes as they were, so the user can
      // try again.
      if (!ok) {
        self->_showSnack(QStringLiteral("Save failed: ") + error, true, 4000);
        return;
      }
      leave();
    });
  });
}

// --- saving ---

void AnnotatableImageViewer::_persistDrawings(std::function<void(bool ok, QString error)> then) {
  // With nowhere to save to, this counts as success and the caller goes on.
  if (!_in.onAnnotationsSaved) {
    then(true, {});
    return;
  }
  QPointer<AnnotatableImageViewer> self(this);
  // The list is fixed now and compared with the editor's when the save is answered; edits made in
  // between are not part of it.
  const DrawingList sent = _controller->drawings();
  const int generation = _loadGeneration;
  auto hand = [self, sent, generation, then](std::optional<std::string> text) {
    if (!self) {
      then(false, QStringLiteral("the viewer was closed"));
      return;
    }
    // Copied, since the host may set new inputs while the save runs.
    const AnnotationsSaved save = self->_in.onAnnotationsSaved;
    // Only the first answer counts, so `then` runs once even if the host answers twice.
    auto answered = std::make_shared<bool>(false);
    save(std::move(text), [self, sent, generation, then, answered](SaveOutcome outcome) {
      if (*answered) return;
      *answered = true;
      // Edits made while the host wrote are still unsaved; so are notes of another item.
      if (self && outcome.ok && generation == self->_loadGeneration && self->_controller->drawings() == sent)
        self->_controller->markSaved();
      then(outcome.ok, outcome.error);
    });
  };
  if (sent.empty()) {
    // Having no notes is handed over as no text, not as an empty list.
    hand(std::nullopt);
    return;
  }
  // Waits for the size's outcome but saves either way.
  _resolveIntrinsicSize([hand, sent](std::optional<QSizeF>) { hand(drawingsToJsonText(sent)); });
}

void AnnotatableImageViewer::_handleSave() {
  // While the stored notes are loading the editor is still empty, and saving then would hand over
  // that emptiness in their place.
  if (!_in.onAnnotationsSaved || _loading) return;
  QPointer<AnnotatableImageViewer> self(this);
  _persistDrawings([self](bool ok, const QString& error) {
    if (!self) return;
    if (ok)
      self->_showSnack(QStringLiteral("Notes saved"), false, 1000);
    else
      self->_showSnack(QStringLiteral("Save failed: ") + error, true, 4000);
  });
}

// Asks whether the host may move to another item; true means go ahead. Without unsaved changes the
// answer comes within the call. A dialog closed without a choice, a failed save and a viewer gone
// meanwhile all answer false.
void AnnotatableImageViewer::requestNavigationGuard(std::function<void(bool)> answer) {
  if (!(_isDrawing && _controller->isDirty() && _in.onAnnotationsSaved)) {
    answer(true);
    return;
  }
  QPointer<AnnotatableImageViewer> self(this);
  _confirmDiscardOrSave(QStringLiteral("switching trades"), [self, answer](std::optional<ExitChoice> choice) {
    if (!self || !choice || *choice == ExitChoice::cancel) {
      answer(false);
      return;
    }
    if (*choice == ExitChoice::discard) {
      // Drawing mode stays on: the notes of the next item are loaded by setInputs.
      self->_controller->reset();
      answer(true);
      return;
    }
    self->_persistDrawings([self, answer](bool ok, const QString& error) {
      if (!self) {
        answer(false);
        return;
      }
      if (!ok) {
        self->_showSnack(QStringLiteral("Save failed: ") + error, true, 4000);
        answer(false);
        return;
      }
      self->_controller->reset();
      answer(true);
    });
  });
}

void AnnotatableImageViewer::_confirmDiscardOrSave(const QString& action,
                                                   std::function<void(std::optional<ExitChoice>)> then) {
  _dialogOpen = true;
  _syncCanvasInput();
  QPointer<AnnotatableImageViewer> self(this);
  BlurredDialogOptions options;
  // A click beside the dialog does not close it, so unsaved notes are not decided on by accident.
  options.barrierDismissible = false;
  showBlurredDialog(
      this, [action](const DialogClose& close) { return buildUnsavedNotesDialog(action, close); },
      [self, then](std::optional<QVariant> value) {
        if (self) {
          self->_dialogOpen = false;
          self->_syncCanvasInput();
        }
        // Stays empty when the dialog closes without a value, which callers treat as cancel.
        // `then` runs even if the viewer is gone, so a waiting navigation still gets its answer.
        std::optional<ExitChoice> choice;
        if (value && value->isValid()) choice = static_cast<ExitChoice>(value->toInt());
        then(choice);
      },
      options);
}

void AnnotatableImageViewer::toggleVisibility() {
  // Nothing changes here: the host is asked for the opposite value and the viewer follows when it
  // comes back through setInputs.
  if (_in.onVisibilityChanged) _in.onVisibilityChanged(!_in.annotationsVisible);
}

// --- export ---

void AnnotatableImageViewer::_handleExport() {
  // Exports what is in the editor now, saved or not, over freshly loaded image bytes.
  if (!_in.loadImageBytes) return;
  QPointer<AnnotatableImageViewer> self(this);
  const ImageBytesLoader loader = _in.loadImageBytes;
  (*loader)([self](LoadedImageBytes loaded) {
    if (!self) return;
    if (!loaded.bytes) {
      AnnotatedPngResult failed;
      failed.error = loaded.error.isEmpty() ? QStringLiteral("the screenshot could not be loaded") : loaded.error;
      self->_finishExport(failed);
      return;
    }
    // Decoding, painting and encoding grow with the screenshot: they run on a worker with
    // their own copies (items are immutable) and hand the PNG back to the UI thread.
    const QByteArray bytes = *loaded.bytes;
    const DrawingList drawings = self->_controller->drawings();
    const Argb color = self->_controller->color();
    const int64_t width = self->_controller->lineWidth();
    vp::workerPool().start([self, bytes, drawings, color, width] {
      AnnotatedPngResult result;
      try {
        result = renderAnnotatedPng(bytes, drawings, color, width);
      } catch (const std::exception& e) {
        // An exception must not leave the worker's function, so it becomes a failed result and is
        // reported like the others.
        result = {};
        result.error = QString::fromUtf8(e.what());
      }
      // Posted to the application and not to the viewer, which may be gone by now. `self` is only
      // tested back on the UI thread, where widgets are destroyed.
      QMetaObject::invokeMethod(
          qApp, [self, result] {
            if (self) self->_finishExport(result);
          },
          Qt::QueuedConnection);
    });
  });
}

// Asks for a path and writes the PNG. While the viewer lives, success, failure and a cancelled
// dialog each emit exportFinished once, so whoever waits for it is released.
void AnnotatableImageViewer::_finishExport(const AnnotatedPngResult& result) {
  QPointer<AnnotatableImageViewer> self(this);
  auto fail = [self](const QString& why) {
    if (!self) return;
    self->_showSnack(QStringLiteral("Export failed: ") + why, true, 4000);
    emit self->exportFinished();
  };
  if (!result.image) {
    fail(result.error);
    return;
  }
  const QString name = annotatedPngFileName(QDateTime::currentMSecsSinceEpoch(), result.image->grown);
  if (!_saveDialog) _saveDialog = std::make_shared<QtSaveFileDialog>(this);
  // This reference keeps the dialog object alive while it is open, even if setSaveFileDialog
  // replaces it or the viewer is destroyed.
  const std::shared_ptr<SaveFileDialog> dialog = _saveDialog;
  std::optional<std::string> path;
  try {
    path = dialog->chooseSavePath({"Export Annotations", name.toStdString(), {"png"}});
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return;
  }
  // The dialog may run its own event loop, in which the viewer can be destroyed.
  if (!self) return;
  if (!path) {
    emit exportFinished();
    return;
  }
  // QSaveFile writes beside the target and replaces it on commit, so a failed write leaves an
  // existing file as it was.
  QSaveFile file(QString::fromStdString(*path));
  if (!file.open(QIODevice::WriteOnly) || file.write(result.image->png) != result.image->png.size() || !file.commit()) {
    fail(file.errorString());
    return;
  }
  _showSnack(QStringLiteral("Annotations exported"), false, 4000);
  emit exportFinished();
}

// --- building ---

bool AnnotatableImageViewer::_notesVisibleButtonWanted() const {
  // "[]" is a stored list without notes, so there is nothing for the button to show or hide.
  return _in.onVisibilityChanged && _in.annotationsJson && !_in.annotationsJson->empty() && *_in.annotationsJson != "[]";
}

void AnnotatableImageViewer::_rebuild() {
  // Can be called at any time: canvas, toolbar, zoom pill and overlay are reused while the mode
  // stays the same, and only their settings are renewed.
  if (_isDrawing)
    _buildDrawingLayout();
  else
    _buildViewingLayout();
  _layoutChildren();
}

void AnnotatableImageViewer::_clearLayout() {
  // Deferred: the toolbar's own button may be what asked to leave.
  auto drop = [](auto*& w) {
    if (!w) return;
    w->hide();
    w->deleteLater();
    w = nullptr;
  };
  // The flag already names the new mode, so the widgets dropped are those of the other layout.
  if (_isDrawing) {
    drop(_overlay);
    drop(_buttons);
    // Both are children of the button row and go with it; only the pointers need clearing.
    _pencil = _visibility = nullptr;
  } else {
    drop(_canvas);
    drop(_toolbar);
    drop(_zoomPill);
  }
}

void AnnotatableImageViewer::_buildViewingLayout() {
  _clearLayout();
  if (!_overlay) {
    _overlay = new NotesOverlay(this);
    _overlay->setObjectName(QStringLiteral("notesOverlay"));
    _overlay->show();
  }
  // Notes are placed by the picture's pixel size, so until it is known the overlay gets an empty
  // list. The rebuild after the load fills it in.
  const bool paintNotes = _in.annotationsJson && _in.annotationsVisible && _intrinsicSize;
  _overlay->setNotes(paintNotes ? parsedAnnotations() : DrawingList{}, paintNotes ? _intrinsicSize : std::nullopt);

  // Deferred: a tap on one of these buttons may be what rebuilds them.
  if (_buttons) {
    _buttons->hide();
    _buttons->deleteLater();
  }
  _buttons = nullptr;
  _pencil = _visibility = nullptr;
  if (_in.hideInlineControls) return;
  _buttons = new QWidget(this);
  _buttons->setObjectName(QStringLiteral("inlineControls"));
  auto* row = new QHBoxLayout(_buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(_in.compact ? 6 : 8);
  QPointer<AnnotatableImageViewer> self(this);
  if (_notesVisibleButtonWanted()) {
    auto* b = new InlineButton(_in.compact, notesButtonLook(_in.annotationsVisible), [self] {
      if (self) self->toggleVisibility();
    });
    b->setObjectName(QStringLiteral("notesVisibilityButton"));
    b->setToolTip(_in.annotationsVisible ? QStringLiteral("Hide notes") : QStringLiteral("Show notes"));
    row->addWidget(b);
    _visibility = b;
  }
  auto* pencil = new InlineButton(_in.compact, pencilButtonLook(_in.compact), [self] {
    // Leave the tap first: entering rebuilds the corner row.
    if (self) QTimer::singleShot(0, self, [self] { if (self) self->enterDrawing(); });
  });
  pencil->setObjectName(QStringLiteral("pencilButton"));
  row->addWidget(pencil);
  _pencil = pencil;
  _buttons->adjustSize();
  _buttons->show();
  _buttons->raise();
}

void AnnotatableImageViewer::_buildDrawingLayout() {
  _clearLayout();
  if (!_canvas) {
    // Canvas, toolbar and pill are built on entering and kept by later rebuilds, so an input
    // change does not interrupt the user's work.
    _canvas = new AnnotationCanvas(_controller.get(), this);
    _canvas->setObjectName(QStringLiteral("annotationCanvas"));
    _canvas->installEventFilter(this);
    _canvas->show();
  }
  _canvas->setIntrinsicSize(_intrinsicSize);
  if (!_toolbar) {
    _toolbar = new AnnotationToolbar(_controller.get(), this);
    _toolbar->installEventFilter(this);
    _toolbar->show();
  }
  if (!_zoomPill) {
    _zoomPill = new AnnotationZoomPill(_controller.get(), this);
    _zoomPill->show();
  }
  QPointer<AnnotatableImageViewer> self(this);
  _toolbar->setOnClose([self] {
    // Runs after the click is over, because leaving drops the toolbar the click came from.
    if (self) QTimer::singleShot(0, self, [self] { if (self) self->_exitDrawing(); });
  });
  // Set on every pass, since new inputs may add or remove the host's save function or the loader;
  // without one the toolbar gets an empty function.
  _toolbar->setOnSave(_in.onAnnotationsSaved ? std::function<void()>([self] {
    if (self) self->_handleSave();
  })
                                             : std::function<void()>());
  _toolbar->setOnExport(_in.loadImageBytes ? std::function<void()>([self] {
    if (self) self->_handleExport();
  })
                                           : std::function<void()>());
  _toolbar->setOnLiveShare([self] {
    if (self) self->_openShareDialog();
  });
  const bool live = _session && _session->isActive();
  _toolbar->setLive(live, live ? static_cast<int>(_session->otherPeers().size()) : 0);
  // The canvas fills the whole viewer, so the toolbar and the pill must be lifted above it to be
  // reached.
  _toolbar->raise();
  _zoomPill->raise();
  _syncCanvasInput();
}

void AnnotatableImageViewer::_syncCanvasInput() {
  if (!_canvas) return;
  // With a loader but no size, whether still loading or failed, the canvas stays off, as strokes
  // could not be tied to the picture. Without a loader no size is awaited.
  const bool sizing = !_intrinsicSize && _in.loadImageBytes;
  _canvas->setEnabled(!_loading && !_dialogOpen && !sizing);
}

void AnnotatableImageViewer::_layoutChildren() {
  const QRect box = rect();
  _viewLayer->setGeometry(box);
  if (!_isDrawing) {
    // Takes away the zoom and insets of drawing mode, so the picture fills the viewer again.
    _viewLayer->setView(std::nullopt, {});
    if (_overlay) _overlay->setGeometry(box);
    if (_buttons) {
      const int inset = _in.compact ? 8 : 24;
      _buttons->adjustSize();
      _buttons->move(box.width() - inset - _buttons->width(), inset);
    }
    return;
  }
  // A twelfth on each side: in a viewer of 1200 x 600 the margins are 100 and 50, leaving 1000 x
  // 500. _displayedDrawSize counts with the same share, so the two must change together.
  const QMarginsF insets(box.width() / 12.0, box.height() / 12.0, box.width() / 12.0, box.height() / 12.0);
  _insets = insets;
  _viewLayer->setView(_controller->view(), insets);
  if (_canvas) {
    _canvas->setGeometry(box);
    _canvas->setScreenshotInsets(insets);
  }
  if (_toolbar) {
    // The width is set before the toolbar is centred, because it may change the toolbar's own
    // width.
    _toolbar->setAvailableWidth(std::max(0, box.width() - 24));
    _toolbar->move((box.width() - _toolbar->width()) / 2, 16);
  }
  if (_zoomPill) {
    _zoomPill->adjustSize();
    _zoomPill->move(16, box.height() - 16 - _zoomPill->height());
  }
}

void AnnotatableImageViewer::resizeEvent(QResizeEvent*) {
  _layoutChildren();
  // The viewer may have had no area until now, which is one reason a publish waits.
  if (_pendingLivePush) _pushActiveScreenshot();
}

void AnnotatableImageViewer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A hidden viewer has no size on screen, so a publish put off while hidden is tried again here.
  if (_pendingLivePush) _pushActiveScreenshot();
}

bool AnnotatableImageViewer::eventFilter(QObject* watched, QEvent* event) {
  // A disabled widget already drops pointer and key events; these two reach it regardless.
  if (watched == _canvas && _canvas && !_canvas->isEnabled() &&
      (event->type() == QEvent::NativeGesture || event->type() == QEvent::ShortcutOverride))
    return true;
  // The toolbar sizes itself to its rows; it stays centred.
  if (watched == _toolbar && event->type() == QEvent::Resize && _toolbar)
    _toolbar->move((width() - _toolbar->width()) / 2, 16);
  return QWidget::eventFilter(watched, event);
}

void AnnotatableImageViewer::_showSnack(const QString& message, bool failure, int durationMs) {
  showSnackBar(this, message, durationMs, failure ? colors::error : colors::accent);
}


// --- live session ---

const std::string& AnnotatableImageViewer::viewerId() {
  // Made on first use and then kept, as the session tells its viewers apart by this text.
  if (_viewerId.empty()) _viewerId = newUlid();
  return _viewerId;
}

void AnnotatableImageViewer::_startLiveSession() {
  try {
    _session = _container.read(state::liveSessionControllerProvider);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[AnnotatableImageViewer] no live session:" << e.what();
  }
  if (!_session) return;
  _sessionListener = _session->addListener([this] { _onLiveSessionChanged(); });
  // A session that was active before this viewer existed sends no change for it, so the state is
  // checked once here.
  if (_session->isActive()) {
    _liveAttached = true;
    _attachToLiveSession();
  }
}

void AnnotatableImageViewer::_disposeLiveSession() {
  if (!_session) return;
  // Removed first, so that the calls below do not notify a viewer that is being destroyed.
  _session->removeListener(_sessionListener);
  if (_liveAttached) {
    // Both are ignored by the session when another viewer is attached.
    _session->clearActiveScreenshot(viewerId());
    _session->detachViewer(viewerId());
  }
}

void AnnotatableImageViewer::_attachToLiveSession() {
  // Forgets what was published during an earlier attachment; otherwise the push below would take
  // the work as done.
  _publishedDisplaySize.reset();
  _session->attachViewer(_controller.get(), viewerId());
  _pushActiveScreenshot();
  QPointer<AnnotatableImageViewer> self(this);
  // One more try after pending layout work, for a viewer that has no size on screen yet.
  QTimer::singleShot(0, this, [self] {
    if (self && self->_pendingLivePush) self->_pushActiveScreenshot();
  });
}

void AnnotatableImageViewer::_onLiveSessionChanged() {
  // Attaching notifies the listeners while this one runs.
  if (_handlingLiveChange) return;
  _handlingLiveChange = true;
  // Clears the flag on every way out, exceptions included; left set, it would make the viewer deaf
  // to later changes.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{_handlingLiveChange};
  const bool active = _session->isActive();
  // Only a change between active and inactive does anything, so repeated notifications in the same
  // state neither attach again nor rebuild.
  if (active && !_liveAttached) {
    _liveAttached = true;
    _attachToLiveSession();
    _rebuild();
  } else if (!active && _liveAttached) {
    _liveAttached = false;
    _rebuild();
  }
}

std::optional<QSizeF> AnnotatableImageViewer::_displayedDrawSize() const {
  const ViewportSize& v = _controller->viewportSize;
  // Before any drawing mode the canvas has no size yet; the picture is shown all the same,
  // in the viewer's own area, which the canvas later fills.
  const double w = v.width > 0 && v.height > 0 ? v.width : width();
  const double h = v.width > 0 && v.height > 0 ? v.height : height();
  if (!(w > 0) || !(h > 0) || !isVisible()) return std::nullopt;
  // The drawing area inside the one-twelfth insets of the drawing layout.
  return QSizeF(w * 10 / 12, h * 10 / 12);
}

// Finds what to publish: the host's own source if it has one, else the image bytes with their
// pixel size. A null source means there is nothing to publish. If the viewer is gone before the
// answer comes, `then` is not called.
void AnnotatableImageViewer::_resolveLiveScreenshotSource(
    std::function<void(std::shared_ptr<const live::LiveScreenshotSource>)> then) {
  QPointer<AnnotatableImageViewer> self(this);
  if (_in.liveScreenshotSource) {
    const LiveScreenshotSourceFn source = _in.liveScreenshotSource;
    // A second answer would publish again, so only the first is passed on.
    auto answered = std::make_shared<bool>(false);
    source([self, then, answered](std::shared_ptr<const live::LiveScreenshotSource> s, QString error) {
      if (*answered || !self) return;
      *answered = true;
      if (!s && !error.isEmpty()) qInfo().noquote() << "[AnnotatableImageViewer] live screenshot:" << error;
      then(std::move(s));
    });
    return;
  }
  if (!_in.loadImageBytes) {
    then(nullptr);
    return;
  }
  const ImageBytesLoader loader = _in.loadImageBytes;
  auto answered = std::make_shared<bool>(false);
  (*loader)([self, then, answered](LoadedImageBytes loaded) {
    if (*answered || !self) return;
    *answered = true;
    if (!loaded.bytes) {
      then(nullptr);
      return;
    }
    const QByteArray bytes = *loaded.bytes;
    // The source carries width and height beside the bytes, so bytes whose size cannot be found
    // are not published.
    self->_resolveIntrinsicSize([self, then, bytes](std::optional<QSizeF> size) {
      if (!self) return;
      if (!size) {
        then(nullptr);
        return;
      }
      then(std::make_shared<live::LiveScreenshotSourceBytes>(bytes, static_cast<int>(size->width()),
                                                              static_cast<int>(size->height())));
    });
  });
}

void AnnotatableImageViewer::_pushActiveScreenshot() {
  // Every failure here only leaves the screenshot unpublished.
  try {
    if (!_session || !_session->isActive()) {
      _pendingLivePush = false;
      return;
    }
    if (_session->attachedViewerId() != viewerId()) return;
    // One publish per attachment is enough; attaching anew and republishing clear this value to
    // allow another.
    if (_publishedDisplaySize) {
      _pendingLivePush = false;
      return;
    }
    if (!_displayedDrawSize()) {
      // Remembered until the viewer is shown, resized or enters drawing mode, each of which tries
      // again.
      _pendingLivePush = true;
      return;
    }
    QPointer<AnnotatableImageViewer> self(this);
    _resolveLiveScreenshotSource([self](std::shared_ptr<const live::LiveScreenshotSource> source) {
      if (!self || !source) return;
      // The callback may run long after the outer try block has been left, so it needs its own.
      try {
        // Pushes may overlap; the first to get here publishes.
        if (self->_publishedDisplaySize) return;
        // Measured again, because the viewer may have been hidden while the source was loading.
        const std::optional<QSizeF> d = self->_displayedDrawSize();
        if (!d) {
          self->_pendingLivePush = true;
          return;
        }
        // Stays an empty size for a source that does not come as bytes.
        QSize pixels;
        if (auto b = std::dynamic_pointer_cast<const live::LiveScreenshotSourceBytes>(source))
          pixels = QSize(b->width, b->height);
        self->_session->setActiveScreenshot(pixels, source, self->viewerId());
        // Set only after the session has accepted the screenshot, so an exception above leaves a
        // later push free to try again.
        self->_publishedDisplaySize = d;
        self->_pendingLivePush = false;
      } catch (const std::exception& e) {
        qWarning().noquote() << "[AnnotatableImageViewer] publishing the screenshot failed:" << e.what();
      }
    });
  } catch (const std::exception& e) {
    qWarning().noquote() << "[AnnotatableImageViewer] publishing the screenshot failed:" << e.what();
  }
}

void AnnotatableImageViewer::republishLiveScreenshot() {
  // Does nothing unless this viewer is the one attached to an active session, so it cannot disturb
  // what another viewer shows.
  if (!_liveAttached || !_session || !_session->isActive() || _session->attachedViewerId() != viewerId()) return;
  if (!_in.liveScreenshotSource && !_in.loadImageBytes) {
    // With no picture left, the published one is withdrawn, and the cleared size lets a later
    // picture be published.
    _session->clearActiveScreenshot(viewerId());
    _publishedDisplaySize.reset();
    return;
  }
  // The size is found again because the picture may have changed; then the cleared display size
  // makes the push publish anew.
  _restartIntrinsicSize();
  _publishedDisplaySize.reset();
  _pushActiveScreenshot();
}

void AnnotatableImageViewer::_openShareDialog() {
  if (_session) openLiveShareDialog(this, _container, _session);
}

}  // namespace vp::annotation
