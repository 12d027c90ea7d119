/*
 * Holds one editor's drawing list and replaces it as a whole with each change: a method builds the
 * next list, installs it, then in most cases tells the state listeners and bumps the repaint
 * counter. Committed local edits also pass through _pushCommitted, which stores a history snapshot
 * and raises the unsaved flag, and end in onCommitted. The install has to come before the push,
 * because the push stores whatever list is current. Laser points live apart from the drawings and
 * age out on a timer that runs only while there are trails.
 */
#include "services/annotation/annotation_controller.h"

#include <QTimer>

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp::annotation {

// ---- listeners ----

ListenerList::Handle ListenerList::add(std::function<void()> listener) {
  const Handle h = _next++;
  // Held by shared_ptr so that the copy of the list made in notify keeps a callback alive while it
  // runs, even if it removes itself.
  _listeners.emplace_back(h, std::make_shared<std::function<void()>>(std::move(listener)));
  return h;
}

void ListenerList::remove(Handle handle) {
  std::erase_if(_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

void ListenerList::notify() const {
  const auto round = _listeners;
  for (const auto& [handle, fn] : round) {
    // Looked up in the live list, not the copy. A listener added during the round is missing from
    // the copy and first hears the next round.
    const bool stillThere = std::any_of(_listeners.begin(), _listeners.end(),
                                        [h = handle](const auto& entry) { return entry.first == h; });
    if (stillThere) (*fn)();
  }
}

// ---- controller ----

AnnotationController::AnnotationController() = default;

// Defined here because destroying the unique_ptr needs the full QTimer type, which the header only
// forward-declares.
AnnotationController::~AnnotationController() { dispose(); }

void AnnotationController::setTool(DrawTool tool) {
  if (tool == _tool) return;
  _tool = tool;
  if (tool != DrawTool::select) _selectedId.reset();
  // Text accepts widths from 12 to 80 and the other tools up to 20. A width of 4 becomes 19 on
  // entering text; 30 stays for text and becomes 4 on the next other tool.
  if (tool == DrawTool::text) {
    if (_lineWidth < 12 || _lineWidth > 80) _lineWidth = 19;
  } else if (_lineWidth > 20) {
    _lineWidth = 4;
  }
  _notify();
  _bumpRepaint();
}

// The three style setters: store, restyle the selection when there is one, announce.
template <class T>
void AnnotationController::_setStyle(T& field, T value, const BaseChanges& restyle) {
  if (value == field) return;
  field = value;
  // With a selection this also makes a history step and calls onCommitted, both before the
  // notification below. The field is already set, so callbacks read the new value.
  if (_selectedId) _restyleSelected(restyle);
  _notify();
  _bumpRepaint();
}

void AnnotationController::setColor(Argb color) { _setStyle(_color, color, {.color = color}); }
void AnnotationController::setOpacity(int64_t opacity) { _setStyle(_opacity, opacity, {.opacity = opacity}); }
void AnnotationController::setLineWidth(int64_t width) { _setStyle(_lineWidth, width, {.lineWidth = width}); }

void AnnotationController::setSelectedId(std::optional<std::string> id) {
  if (id == _selectedId) return;
  _selectedId = std::move(id);
  // The style fields are written directly, since the setters would restyle the selected item and
  // push a history step. An id that matches no drawing leaves the style as it was.
  if (_selectedId) {
    auto it = std::find_if(_drawings.begin(), _drawings.end(),
                           [this](const DrawingPtr& d) { return d->id() == *_selectedId; });
    if (it != _drawings.end()) {
      // The current style follows the selection; a stretch lends only its colour.
      _color = (*it)->color();
      if ((*it)->kind() != DrawingKind::stretch) {
        _lineWidth = (*it)->lineWidth();
        _opacity = (*it)->opacity();
      }
    }
  }
  _notify();
  _bumpRepaint();
}

void AnnotationController::setHoveredId(std::optional<std::string> id) {
  if (id == _hoveredId) return;
  _hoveredId = std::move(id);
  _bumpRepaint();
}

void AnnotationController::setView(ViewTransform view) {
  _view = view;
  _notify();
  _bumpRepaint();
}

void AnnotationController::_markDirty() {
  // Only the change from saved to unsaved is announced here. Callers therefore still call _notify
  // themselves, and listeners can hear the first edit twice.
  if (_isDirty) return;
  _isDirty = true;
  _notify();
}

void AnnotationController::markSaved() {
  if (!_isDirty) return;
  _isDirty = false;
  _notify();
}

void AnnotationController::_pushCommitted() {
  _history.push(_drawings);
  _markDirty();
}

void AnnotationController::_restyleSelected(const BaseChanges& changes) {
  DrawingList next;
  next.reserve(_drawings.size());
  // Items are shared with the history snapshots, so the selected one is swapped for a restyled
  // copy and never altered in place. _selectedId must hold a value.
  for (const auto& d : _drawings) next.push_back(d->id() == *_selectedId ? d->copyWithBase(changes) : d);
  _install(std::move(next));
  _pushCommitted();
  if (onCommitted) onCommitted(_drawings);
}

void AnnotationController::addDrawing(const DrawingPtr& item) {
  DrawingPtr stamped = item->authorId() == authorId ? item : item->copyWithBase({.authorId = authorId});
  DrawingList next = _drawings;
  next.push_back(std::move(stamped));
  _install(std::move(next));
  _pushCommitted();
  _notify();
  _bumpRepaint();
  if (onCommitted) onCommitted(_drawings);
}

// Closes a run of setDrawingsEphemeral calls. Those make no history step, so a drag of many moves
// becomes a single undo step here; they have also bumped the repaint counter already.
void AnnotationController::commit() {
  _pushCommitted();
  _notify();
  if (onCommitted) onCommitted(_drawings);
}

void AnnotationController::setDrawingsEphemeral(const DrawingList& drawings) {
  _install(drawings);
  _bumpRepaint();
}

void AnnotationController::replaceDrawings(const DrawingList& drawings, bool pushHistory) {
  _install(drawings);
  // Without a history step the list overwrites the current snapshot, so undo cannot return to the
  // one it replaced. Redo steps, the unsaved flag and onCommitted are then left alone.
  if (pushHistory)
    _pushCommitted();
  else
    _history.replaceCurrent(_drawings);
  _notify();
  _bumpRepaint();
  if (pushHistory && onCommitted) onCommitted(_drawings);
}

void AnnotationController::clearAll() {
  _install({});
  _pushCommitted();
  _selectedId.reset();
  _notify();
  _bumpRepaint();
  if (onCommitted) onCommitted(_drawings);
}

void AnnotationController::undo() {
  auto snapshot = _history.undo();
  if (!snapshot) return;
  _install(std::move(*snapshot));
  // A move through the history counts as an unsaved change, whichever list it leads to.
  _markDirty();
  _notify();
  _bumpRepaint();
  if (onCommitted) onCommitted(_drawings);
}

void AnnotationController::redo() {
  auto snapshot = _history.redo();
  if (!snapshot) return;
  _install(std::move(*snapshot));
  _markDirty();
  _notify();
  _bumpRepaint();
  if (onCommitted) onCommitted(_drawings);
}

void AnnotationController::reset() {
  // Must run first: it leaves one empty snapshot, which the next line installs. Laser trails,
  // authorId, the callbacks and the viewport fields are kept.
  _history.reset();
  _install(_history.current());
  _isDirty = false;
  _selectedId.reset();
  _hoveredId.reset();
  _tool = DrawTool::pencilPermanent;
  _color = kDefaultColor;
  _lineWidth = 4;
  _opacity = 100;
  _view = kIdentityView;
  _notify();
  _bumpRepaint();
}

void AnnotationController::zoomTo(double scale) {
  scale = std::clamp(scale, ViewTransform::kMinScale, ViewTransform::kMaxScale);
  if (scale == _view.scale) return;
  // Needs a known canvas size and a scale that can be divided by; otherwise only the scale
  // changes. With a width of 800 and a left inset of 100 the centre is at x = 300. Going from
  // scale 2 to 3 passes a factor of 1.5.
  if (viewportSize.width > 0 && viewportSize.height > 0 && _view.scale != 0) {
    const Offset centre{viewportSize.width / 2 - viewportInsetLeft, viewportSize.height / 2 - viewportInsetTop};
    _view = _view.zoomToward(centre, scale / _view.scale);
  } else {
    _view = {scale, _view.offset};
  }
  _notify();
  _bumpRepaint();
}

// ---- remote ----

void AnnotationController::applyRemoteAdd(const DrawingPtr& item) {
  const bool exists =
      std::any_of(_drawings.begin(), _drawings.end(), [&](const DrawingPtr& d) { return d->id() == item->id(); });
  // A repeated add changes nothing, not even the item already held under that id.
  if (exists) return;
  DrawingList next = _drawings;
  next.push_back(item);
  _install(std::move(next));
  _notify();
  _bumpRepaint();
}

void AnnotationController::applyRemoteUpdate(const DrawingPtr& item) {
  DrawingList next = _drawings;
  bool found = false;
  for (auto& d : next)
    if (d->id() == item->id()) {
      d = item;
      found = true;
    }
  // An update for an unknown id is dropped, not turned into an add.
  if (!found) return;
  _install(std::move(next));
  _notify();
  _bumpRepaint();
}

void AnnotationController::applyRemoteDelete(const std::string& id) {
  DrawingList next;
  next.reserve(_drawings.size());
  for (const auto& d : _drawings)
    if (d->id() != id) next.push_back(d);
  if (next.size() == _drawings.size()) return;
  _install(std::move(next));
  if (_selectedId == id) _selectedId.reset();
  _notify();
  _bumpRepaint();
}

void AnnotationController::applyRemoteClear() {
  if (_drawings.empty()) return;
  _install({});
  _selectedId.reset();
  _notify();
  _bumpRepaint();
}

void AnnotationController::applyRemoteSnapshot(const DrawingList& drawings) {
  _install(drawings);
  _selectedId.reset();
  _notify();
  _bumpRepaint();
}

void AnnotationController::applyRemoteLaserPoint(const std::string& author, Offset position, Argb color,
                                                 int64_t lineWidth, const std::optional<std::string>& displayName,
                                                 bool start) {
  auto trail = std::find_if(_remoteLaserTrails.begin(), _remoteLaserTrails.end(),
                            [&](const auto& entry) { return entry.first == author; });
  // The iterator is taken again after the append, which may have moved the vector's storage.
  if (trail == _remoteLaserTrails.end()) {
    _remoteLaserTrails.emplace_back(author, std::vector<RemoteLaserPoint>{});
    trail = std::prev(_remoteLaserTrails.end());
  }
  // Stamped with the local clock, so ageing does not depend on the peer's clock.
  trail->second.push_back({position, nowMs(), color, lineWidth, start});
  if (displayName) {
    std::string name = trimUtf8(*displayName);
    // A blank name leaves the one already known in place.
    if (!name.empty()) {
      auto known = std::find_if(_remoteLaserNames.begin(), _remoteLaserNames.end(),
                                [&](const auto& entry) { return entry.first == author; });
      if (known == _remoteLaserNames.end())
        _remoteLaserNames.emplace_back(author, std::move(name));
      else
        known->second = std::move(name);
    }
  }
  _scheduleLaserPrune();
  _bumpRepaint();
}

void AnnotationController::clearRemoteLaserTrails() {
  if (_remoteLaserTrails.empty()) return;
  _remoteLaserTrails.clear();
  _stopLaserPrune();
  _bumpRepaint();
}

void AnnotationController::pruneRemoteLaserTrails() {
  const int64_t now = nowMs();
  bool shorter = false;
  for (auto& [author, points] : _remoteLaserTrails) {
    const size_t before = points.size();
    // At a life of 800 ms a point aged exactly 800 stays and one aged 801 goes.
    std::erase_if(points, [now](const RemoteLaserPoint& p) { return now - p.t > kLaserPointLifeMs; });
    shorter = shorter || points.size() != before;
  }
  for (auto it = _remoteLaserTrails.begin(); it != _remoteLaserTrails.end();) {
    if (!it->second.empty()) {
      ++it;
      continue;
    }
    // The name goes before the trail, because the comparison still reads the author from the trail
    // entry.
    std::erase_if(_remoteLaserNames, [&](const auto& entry) { return entry.first == it->first; });
    it = _remoteLaserTrails.erase(it);
  }
  if (_remoteLaserTrails.empty()) _stopLaserPrune();
  if (shorter) _bumpRepaint();
}

bool AnnotationController::isLaserPruneTimerActive() const {
  return _laserPruneTimer && _laserPruneTimer->isActive();
}

void AnnotationController::_scheduleLaserPrune() {
  // Keeps a laser point that arrives after dispose from creating the timer again.
  if (_disposed) return;
  if (!_laserPruneTimer) {
    _laserPruneTimer = std::make_unique<QTimer>();
    _laserPruneTimer->setInterval(kLaserPruneIntervalMs);
    QObject::connect(_laserPruneTimer.get(), &QTimer::timeout, [this] { pruneRemoteLaserTrails(); });
  }
  // A running timer is not restarted: points arriving less than 60 ms apart would keep pushing the
  // tick back and nothing would be pruned.
  if (!_laserPruneTimer->isActive()) _laserPruneTimer->start();
}

// Stopped rather than deleted: the last tick may be the one that stops it.
void AnnotationController::_stopLaserPrune() {
  if (_laserPruneTimer) _laserPruneTimer->stop();
}

void AnnotationController::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Destroying the timer also ends its connection, whose lambda holds a bare this.
  _laserPruneTimer.reset();
  _repaintTick.dispose();
  _listeners.clear();
}

}  // namespace vp::annotation
