#pragma once
// The whole state of one annotation editor: committed drawings, tool and style, selection
// and hover, pan and zoom, the unsaved flag, the undo history and peers' laser trails.
// Listeners are called synchronously after each change and may call back in; the repaint
// counter has listeners of its own so that hover, drags and laser points repaint without
// rebuilding anything.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/annotation/view_transform.h"
#include "services/annotation/annotation_history.h"

class QTimer;

namespace vp::annotation {

// Callbacks keyed by a handle. Calls run over a copy, so a callback may add or remove
// listeners (itself included); one removed during a round is not called after.
class ListenerList {
 public:
  using Handle = int64_t;
  Handle add(std::function<void()> listener);
  void remove(Handle handle);
  void notify() const;
  void clear() { _listeners.clear(); }
  size_t size() const { return _listeners.size(); }

 private:
  std::vector<std::pair<Handle, std::shared_ptr<std::function<void()>>>> _listeners;
  Handle _next = 1;
};

// An integer whose every increment is announced.
class RepaintTick {
 public:
  int64_t value() const { return _value; }
  void bump() {
    ++_value;
    _listeners.notify();
  }
  ListenerList::Handle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
  void removeListener(ListenerList::Handle h) { _listeners.remove(h); }
  void dispose() { _listeners.clear(); }

 private:
  int64_t _value = 0;
  ListenerList _listeners;
};

struct RemoteLaserPoint {
  Offset position;
  int64_t t = 0;  // local epoch milliseconds of arrival
  Argb color = 0;
  int64_t lineWidth = 0;
  bool start = false;
};

struct ViewportSize {
  double width = 0;
  double height = 0;
};

class AnnotationController {
 public:
  static constexpr int kLaserPruneIntervalMs = 60;
  static constexpr int64_t kLaserPointLifeMs = 800;

  using Trails = std::vector<std::pair<std::string, std::vector<RemoteLaserPoint>>>;
  using Names = std::vector<std::pair<std::string, std::string>>;

  AnnotationController();
  ~AnnotationController();
  AnnotationController(const AnnotationController&) = delete;
  AnnotationController& operator=(const AnnotationController&) = delete;

  ListenerList::Handle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
  void removeListener(ListenerList::Handle h) { _listeners.remove(h); }
  RepaintTick& repaintTick() { return _repaintTick; }

  // The author stamped on items this editor adds: a live session's participant id while one
  // is attached, else "local".
  std::string authorId = "local";
  // Called after every committed local change with the drawings.
  std::function<void(const DrawingList&)> onCommitted;
  // Held for the canvas, which reports each local laser point through it.
  std::function<void(Offset, Argb, int64_t)> onLaserPoint;

  bool isDirty() const { return _isDirty; }
  DrawTool tool() const { return _tool; }
  Argb color() const { return _color; }
  int64_t lineWidth() const { return _lineWidth; }
  int64_t opacity() const { return _opacity; }
  const std::optional<std::string>& selectedId() const { return _selectedId; }
  const std::optional<std::string>& hoveredId() const { return _hoveredId; }
  const ViewTransform& view() const { return _view; }
  const DrawingList& drawings() const { return _drawings; }
  const AnnotationHistory& history() const { return _history; }
  bool canUndo() const { return _history.index() > 0; }
  bool canRedo() const { return _history.index() < static_cast<int64_t>(_history.snapshots().size()) - 1; }

  void setTool(DrawTool tool);
  void setColor(Argb color);
  void setOpacity(int64_t opacity);
  void setLineWidth(int64_t width);
  void setSelectedId(std::optional<std::string> id);
  void setHoveredId(std::optional<std::string> id);
  void setView(ViewTransform view);

  // Written by the canvas at every layout without notifying; only `zoomTo` reads them.
  ViewportSize viewportSize;
  double viewportInsetLeft = 0;
  double viewportInsetTop = 0;

  void addDrawing(const DrawingPtr& item);
  void commit();
  void setDrawingsEphemeral(const DrawingList& drawings);
  void replaceDrawings(const DrawingList& drawings, bool pushHistory = true);
  void clearAll();
  void undo();
  void redo();
  void reset();
  void markSaved();
  // Zooms about the middle of the canvas so the item shown there stays there.
  void zoomTo(double scale);

  // Peers' changes: never in the history, the unsaved flag or `onCommitted`.
  void applyRemoteAdd(const DrawingPtr& item);
  void applyRemoteUpdate(const DrawingPtr& item);
  void applyRemoteDelete(const std::string& id);
  void applyRemoteClear();
  void applyRemoteSnapshot(const DrawingList& drawings);
  void applyRemoteLaserPoint(const std::string& authorId, Offset position, Argb color, int64_t lineWidth,
                             const std::optional<std::string>& displayName, bool start);
  void clearRemoteLaserTrails();

  const Trails& remoteLaserTrails() const { return _remoteLaserTrails; }
  const Names& remoteLaserNames() const { return _remoteLaserNames; }
  bool isLaserPruneTimerActive() const;
  // One tick of the prune timer: drops points older than their life, then empty trails.
  void pruneRemoteLaserTrails();

  void dispose();

 private:
  void _notify() { _listeners.notify(); }
  void _bumpRepaint() { _repaintTick.bump(); }
  void _markDirty();
  void _restyleSelected(const BaseChanges& changes);
  template <class T>
  void _setStyle(T& field, T value, const BaseChanges& restyle);
  void _install(DrawingList drawings) { _drawings = std::move(drawings); }
  void _pushCommitted();
  void _scheduleLaserPrune();
  void _stopLaserPrune();

  ListenerList _listeners;
  RepaintTick _repaintTick;
  bool _isDirty = false;
  Trails _remoteLaserTrails;
  Names _remoteLaserNames;
  std::unique_ptr<QTimer> _laserPruneTimer;
  DrawTool _tool = DrawTool::pencilPermanent;
  Argb _color = kDefaultColor;
  int64_t _lineWidth = 4;
  int64_t _opacity = 100;
  AnnotationHistory _history;
  DrawingList _drawings;
  std::optional<std::string> _selectedId;
  std::optional<std::string> _hoveredId;
  ViewTransform _view;
  bool _disposed = false;
};

}  // namespace vp::annotation
