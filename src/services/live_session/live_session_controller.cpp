/*
 * Hosts one live session: it shares the attached editor's drawings, laser points and screenshot
 * with a room and applies what permitted peers send back. startHosting builds the transport and
 * wires its signals to the _on handlers, and _send does nothing while no transport is held. Local
 * commits are diffed against _lastBroadcast, and remote edits refresh that same baseline so they
 * are not echoed. Screenshots go out as one description followed by timed chunk streams, which may
 * outlive the session that began them. Both leave and the destructor undo the editor's hooks
 * before the state is cleared.
 */
#include "services/live_session/live_session_controller.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QString>

#include <exception>
#include <string_view>
#include <unordered_map>

#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::live {
namespace {

void sendQuietly(LiveSessionTransport& transport, const LiveEvent& event) {
  // Sending never fails towards the session: a transport that throws only loses the event.
  try {
    transport.send(event);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[LiveSession] send" << QString::fromUtf8(event.type().data(), event.type().size())
                         << "failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[LiveSession] send failed";
  }
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

QString sizeText(const std::optional<QSizeF>& size) {
  if (!size) return QStringLiteral("null");
  return oneDecimal(size->width()) + QLatin1Char('x') + oneDecimal(size->height());
}

}  // namespace

// Folds in every field that the defaulted operator== compares, so equal peers hash equally. A
// field added to LivePeer can be left out here without breaking that, but one dropped from the
// comparison must be dropped here too.
size_t LivePeerHash::operator()(const LivePeer& p) const {
  size_t h = std::hash<std::string>()(p.id);
  h = h * 31 + std::hash<std::string>()(p.name);
  h = h * 31 + std::hash<int64_t>()(p.joinedAt);
  h = h * 31 + p.color;
  return h * 31 + (p.canDraw ? 1 : 0);
}

uint32_t livePeerHash(const std::string& id) {
  uint32_t h = 5381;
  const QString text = QString::fromStdString(id);
  // For the id "a" this gives 5381 * 33 + 97 = 177670, which is below 2^31 and stays as it is.
  // 177670 mod 6 is 4, so that peer gets the fifth palette colour.
  for (const QChar unit : text) h = static_cast<uint32_t>((static_cast<uint64_t>(h) * 33 + unit.unicode()) % 2147483648u);
  return h;
}

uint32_t livePeerColorFor(const std::string& id) { return kLivePeerPalette[livePeerHash(id) % 6]; }

std::string generateRoomId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The terminating zero is not a choice: bounded(62) below draws 0 to 61, and this check keeps
  // that number tied to the alphabet's length.
  static_assert(sizeof kAlphabet - 1 == 62);
  std::string id;
  id.reserve(10);
  for (int i = 0; i < 10; ++i) id += kAlphabet[QRandomGenerator::system()->bounded(62)];
  return id;
}

std::string liveViewerLink(const std::string& webBase, const std::string& roomId) {
  return webBase.empty() ? std::string() : webBase + "/live#" + roomId;
}

std::string LiveSessionController::viewerLink() const {
  return _roomId ? liveViewerLink(_webBase, *_roomId) : std::string();
}

// Indexes the previous list by id, walks the current one against it, and turns whatever was never
// met into deletes. From [A, B] to [B changed, C] it yields an update of B, an add of C and a
// delete of A.
std::vector<std::shared_ptr<LiveEvent>> computeAnnotationDiff(const annotation::DrawingList& current,
                                                              const annotation::DrawingList& previous,
                                                              const std::string& senderId) {
  struct Slot {
    // Points at the element inside `previous`, not at a copy, so that list must not change during
    // the call.
    const annotation::DrawingPtr* item;
    bool seen = false;
  };
  // By id, in first-seen order; a repeated id keeps its first place and its later item.
  std::vector<Slot> entries;
  entries.reserve(previous.size());
  // The keys view the ids rather than own them, so they rely on the drawings in `previous` staying
  // in place until the function returns.
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(previous.size());
  for (const auto& d : previous) {
    if (!d) continue;
    // The value is the position the slot is about to take. When the id is already present,
    // try_emplace leaves the stored position alone and `fresh` is false.
    auto [it, fresh] = index.try_emplace(d->id(), entries.size());
    if (fresh) {
      entries.push_back({&d});
    } else {
      entries[it->second].item = &d;
    }
  }
  std::vector<std::shared_ptr<LiveEvent>> events;
  for (const auto& d : current) {
    if (!d) continue;
    auto found = index.find(d->id());
    if (found == index.end()) {
      auto add = std::make_shared<AnnotationAdd>();
      add->sender = senderId;
      add->drawing = d;
      events.push_back(std::move(add));
      continue;
    }
    Slot& slot = entries[found->second];
    slot.seen = true;
    const annotation::DrawingPtr& before = *slot.item;
    if (before == d || before->toJsonText() == d->toJsonText()) continue;
    auto update = std::make_shared<AnnotationUpdate>();
    update->sender = senderId;
    update->drawing = d;
    events.push_back(std::move(update));
  }
  // Null items of `previous` never got a slot, so each item dereferenced here is a real drawing.
  for (const Slot& slot : entries) {
    if (slot.seen) continue;
    auto del = std::make_shared<AnnotationDelete>();
    del->sender = senderId;
    del->id = (*slot.item)->id();
    events.push_back(std::move(del));
  }
  return events;
}

// Sends one byte array in 51,200-byte slices 100 ms apart on the transport it started on,
// each slice encoded only as it goes out. A replacement stream stops when a newer transfer
// became current; a snapshot stream when a newer answer to the same participant replaced it.
struct LiveSessionController::ChunkStream : std::enable_shared_from_this<ChunkStream> {
  // Held by the stream itself, so the object stays alive after leave has let go of it, and a later
  // session's transport never receives these slices.
  std::shared_ptr<LiveSessionTransport> transport;
  std::shared_ptr<LiveTimers> timers;
  QByteArray bytes;  // shared with the session and every other stream
  int64_t total = 0;
  int64_t next = 0;
  bool stopped = false;
  std::string sender;
  // A stream carries either this or `to`. The step picks the event kind by `to` and otherwise
  // dereferences this id, so one of them must be set before the first step.
  std::optional<std::string> transferId;  // replacement stream
  // The same optional the controller writes to, so a new transfer becomes visible here without the
  // controller knowing its streams.
  std::shared_ptr<const std::optional<std::string>> currentTransfer;
  std::optional<std::string> to;  // snapshot stream

  // An empty image has a total of 0 and is never running, so it sends no chunk.
  bool running() const { return !stopped && next < total; }
  // Sends one slice and arms the timer for the next. With a total of 3, slices 0, 1 and 2 leave at
  // about 0, 100 and 200 ms, and no timer follows the last.
  void step() {
    if (!running()) return;
    // An empty current transfer does not count as a newer one; only a different id stops the
    // stream. Snapshot streams have no transferId and pass this test untouched.
    if (transferId && currentTransfer && currentTransfer->has_value() && **currentTransfer != *transferId) {
      stopped = true;
      return;
    }
    // Advanced before the send, so a slice whose send fails is skipped rather than tried again.
    const int64_t i = next++;
    if (to) {
      StateSnapshotChunk e;
      e.sender = sender;
      e.to = to;
      e.idx = i;
      e.data = liveChunkData(bytes, i);
      sendQuietly(*transport, e);
    } else {
      ScreenshotSetChunk e;
      e.sender = sender;
      e.transferId = *transferId;
      e.idx = i;
      e.data = liveChunkData(bytes, i);
      sendQuietly(*transport, e);
    }
    if (!running()) return;
    // The pending timer's callback owns the stream. The controller keeps at most a weak pointer,
    // so a stream is freed once no further timer is armed.
    timers->start(kChunkIntervalMs, [self = shared_from_this()] { self->step(); });
  }
};

// The controller is not a QObject, so a plain one serves as receiver for the signal connections;
// they end with it at the latest.
LiveSessionController::LiveSessionController(LiveTransportFactory factory, std::shared_ptr<LiveTimers> timers)
    : _factory(std::move(factory)),
      _timers(timers ? std::move(timers) : makeQtLiveTimers()),
      _context(std::make_unique<QObject>()) {}

std::shared_ptr<LiveSessionController> LiveSessionController::withTransport(LiveTransportFactory factory,
                                                                            std::shared_ptr<LiveTimers> timers) {
  return std::make_shared<LiveSessionController>(std::move(factory), std::move(timers));
}

// The flag is lowered first so that late timer and subscribe callbacks return before touching
// members. Listeners are dropped before leave, whose final notification would otherwise reach them
// from a half-destroyed object.
LiveSessionController::~LiveSessionController() {
  *_alive = false;
  _listeners.clear();
  leave({});
}

void LiveSessionController::_send(const LiveEvent& event) {
  if (!_transport) return;
  // The local copy keeps the transport alive through the call even if something reached from send
  // ends the session.
  const std::shared_ptr<LiveSessionTransport> transport = _transport;
  sendQuietly(*transport, event);
}

std::vector<LivePeer> LiveSessionController::otherPeers() const {
  std::vector<LivePeer> out;
  for (const LivePeer& p : _peers)
    if (!_participantId || p.id != *_participantId) out.push_back(p);
  return out;
}

std::string LiveSessionController::refusalText() const {
  return _status == LiveSessionStatus::error ? _refusal : std::string();
}

// An entry stays in the map after its stream has finished, so the map's size would count too many;
// each weak pointer is locked and asked instead.
size_t LiveSessionController::snapshotStreamCount() const {
  size_t n = 0;
  for (const auto& [id, weak] : _snapshotStreams)
    if (auto s = weak.lock(); s && s->running()) ++n;
  return n;
}

// The pointer leads into _peers and is invalid as soon as that vector grows or is replaced. Use it
// before any such change and do not store it.
LivePeer* LiveSessionController::_peer(const std::string& id) {
  for (LivePeer& p : _peers)
    if (p.id == id) return &p;
  return nullptr;
}

// ---- the session ----

void LiveSessionController::startHosting(const std::string& displayName,
                                         std::function<void(std::optional<SessionLink>, std::string)> done) {
  // An empty callback becomes one that does nothing, so the paths below can call it without a
  // test.
  if (!done) done = [](std::optional<SessionLink>, std::string) {};
  if (_transport) {
    done(std::nullopt, kAlreadyActive);
    return;
  }
  if (!_factory) {
    done(std::nullopt, kNeedsCloud);
    return;
  }
  // Both ids stay local until the factory has delivered a transport, so a start that fails before
  // then leaves the controller's state as it was.
  const std::string roomId = generateRoomId();
  const std::string participantId = newUlid();
  std::shared_ptr<LiveSessionTransport> transport;
  try {
    transport = _factory(participantId, roomId);
  } catch (const std::exception& e) {
    done(std::nullopt, e.what());
    return;
  }
  if (!transport) {
    done(std::nullopt, kNeedsCloud);
    return;
  }
  _roomId = roomId;
  _participantId = participantId;
  _joinedAt = nowMs();
  _displayName = displayName;
  _isHost = true;
  _defaultCanDraw = true;
  _status.reset();
  _refusal.clear();
  _relayState = LiveRelayState::connecting;
  _reconnectAttempt = 0;
  _seen.clear();
  // Must be set before the signals are connected and subscribe is called, because the handlers
  // ignore everything while no transport is held.
  _transport = transport;
  QObject* context = _context.get();
  _subscriptions.push_back(QObject::connect(transport.get(), &LiveSessionTransport::eventReceived, context,
                                            [this](LiveEventPtr e) { _onEvent(e); }));
  _subscriptions.push_back(QObject::connect(transport.get(), &LiveSessionTransport::presenceChanged, context,
                                            [this](const std::vector<PresencePeer>& p) { _onPresence(p); }));
  _subscriptions.push_back(QObject::connect(transport.get(), &LiveSessionTransport::statusChanged, context,
                                            [this](LiveSessionStatus s) { _onStatus(s); }));
  _subscriptions.push_back(QObject::connect(transport.get(), &LiveSessionTransport::connectionChanged, context,
                                            [this](bool up, int failed) { _onConnection(up, failed); }));
  std::weak_ptr<bool> alive = _alive;
  // Runs when subscribing ends, which may be after the session or the controller is gone.
  // Capturing the transport keeps it alive, so its address cannot be reused and the comparison
  // below reliably tells this session from a later one.
  auto finish = [this, alive, transport, done](std::optional<std::string> error) {
    // With the controller gone the caller's callback is not run at all.
    if (alive.expired() || !*alive.lock()) return;
    // The session was left or replaced in the meantime: the caller still gets an error, but the
    // newer state is not touched and no listener is notified.
    if (_transport != transport) {
      done(std::nullopt, error.value_or(LiveSessionRelayService::kDisposed));
      return;
    }
    // A failure leaves the session set up: it ends only through leave.
    _notify();
    if (error) {
      done(std::nullopt, *error);
    } else {
      done(SessionLink{liveViewerLink(_webBase, *_roomId)}, {});
    }
  };
  try {
    transport->subscribe(*_joinedAt, displayName, finish);
  } catch (const std::exception& e) {
    // A throw from subscribe takes the same path as a reported failure, so the caller sees one
    // kind of result.
    finish(std::string(e.what()));
  }
}

// Returns an editor to local use. Trails are cleared on leave and detach, but kept when another
// editor merely takes its place.
void LiveSessionController::_release(annotation::AnnotationController* controller, bool clearTrails) {
  controller->onCommitted = nullptr;
  controller->onLaserPoint = nullptr;
  controller->authorId = "local";
  if (clearTrails) controller->clearRemoteLaserTrails();
}

// Tears down in order: editor hooks, laser timer, signals, transport, then the state. Without a
// session it only runs `done` and notifies nobody.
void LiveSessionController::leave(std::function<void()> done) {
  if (!_transport) {
    if (done) done();
    return;
  }
  if (_controller) _release(_controller, true);
  _controller = nullptr;
  _viewerId.reset();
  if (_laserTimer) _timers->cancel(*_laserTimer);
  _laserTimer.reset();
  _laserPoint.reset();
  // Disconnected before dispose, so signals the transport emits while closing cannot run the
  // handlers on a session being taken apart.
  for (const auto& c : _subscriptions) QObject::disconnect(c);
  _subscriptions.clear();
  // Moving it out makes the session inactive before dispose runs, while the local pointer keeps
  // the object alive to the end of this function.
  const std::shared_ptr<LiveSessionTransport> transport = std::move(_transport);
  _transport.reset();
  try {
    transport->dispose();
  } catch (...) {
    qWarning().noquote() << "[LiveSession] disposing the transport failed";
  }
  _roomId.reset();
  _participantId.reset();
  _joinedAt.reset();
  _displayName.reset();
  _screenshot.reset();
  _screenshotBytes = QByteArray();
  _haveBytes = false;
  _intrinsicSize.reset();
  _tradeData.reset();
  _tradeDataJson.reset();
  _peers.clear();
  _lastBroadcast.clear();
  _presenceReceived = false;
  _isHost = false;
  _defaultCanDraw = true;
  _status.reset();
  _refusal.clear();
  _relayState = LiveRelayState::connecting;
  _reconnectAttempt = 0;
  _seen.clear();
  // Running streams go on to their end on the disposed transport, which drops them.
  _snapshotStreams.clear();
  // Comes after every reset, so listeners see no session rather than a partly cleared one.
  _notify();
  if (done) done();
}

// ---- the attached editor ----

void LiveSessionController::attachViewer(annotation::AnnotationController* controller, const std::string& viewerId) {
  // Without a session the call is ignored and not remembered, so an editor opened earlier must be
  // attached again once hosting has started.
  if (!isActive() || !controller) return;
  if (_controller && _controller != controller) _release(_controller, false);
  // Not owned, and written to again on release: the editor must be detached, or the session left,
  // before it is destroyed.
  _controller = controller;
  _viewerId = viewerId;
  controller->authorId = _participantId.value_or("local");
  // These hooks capture the bare controller pointer; _release removes them, and the destructor
  // reaches it through leave.
  controller->onCommitted = [this](const annotation::DrawingList& drawings) { _handleLocalCommitted(drawings); };
  controller->onLaserPoint = [this](annotation::Offset p, annotation::Argb color, int64_t width) {
    _reportLaser(p, color, width);
  };
  // What the editor already shows becomes the baseline, so it is not sent as adds. Peers learn of
  // it only from a snapshot.
  _lastBroadcast = controller->drawings();
  _notify();
}

void LiveSessionController::detachViewer(const std::string& viewerId) {
  // A late call from a viewer that has already been replaced must not detach its successor.
  if (!_viewerId || *_viewerId != viewerId) return;
  if (_controller) _release(_controller, true);
  _controller = nullptr;
  _viewerId.reset();
  _lastBroadcast.clear();
  _notify();
}

void LiveSessionController::_handleLocalCommitted(const annotation::DrawingList& drawings) {
  if (!isActive()) return;
  // A copy of its own, so the diff and the new baseline describe the same list even if the
  // editor's list changes during the sends.
  const annotation::DrawingList now = drawings;
  for (const auto& e : computeAnnotationDiff(now, _lastBroadcast, _participantId.value_or(""))) _send(*e);
  _lastBroadcast = now;
}

void LiveSessionController::_reportLaser(annotation::Offset position, annotation::Argb color, int64_t lineWidth) {
  if (!isActive()) return;
  // Only the latest point is kept. Reports at 0, 20 and 50 ms lead to one event at about 66 ms
  // that carries the point from 50 ms.
  _laserPoint = position;
  _laserColor = color;
  _laserWidth = lineWidth;
  // A running timer is not restarted; otherwise a steadily moving laser would postpone its event
  // for as long as it moved.
  if (_laserTimer) return;
  std::weak_ptr<bool> alive = _alive;
  _laserTimer = _timers->start(kLaserThrottleMs, [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    // Cleared before firing so that the next report can start a new timer.
    _laserTimer.reset();
    _fireLaser();
  });
}

void LiveSessionController::_fireLaser() {
  if (!_laserPoint) return;
  const annotation::Offset p = *_laserPoint;
  _laserPoint.reset();
  if (!isActive()) return;
  qDebug().noquote() << QStringLiteral("[laser-tx] pos=(") + oneDecimal(p.x) + QStringLiteral(", ") + oneDecimal(p.y) +
                            QStringLiteral(")  intrinsic=") + sizeText(_intrinsicSize);
  const int64_t now = nowMs();
  LaserPointEvent e;
  e.sender = *_participantId;
  e.x = p.x;
  e.y = p.y;
  e.color = _laserColor;
  e.lineWidth = _laserWidth;
  // Marks a new stroke when nothing was sent before or the gap since the last send exceeds 250 ms.
  // After a send at 1000, one at 1250 continues the stroke and one at 1251 starts another.
  e.start = !_lastLaserSentMs || now - *_lastLaserSentMs > kLaserRestartMs;
  _lastLaserSentMs = now;
  _send(e);
}

// ---- the screenshot ----

void LiveSessionController::_startStream(std::shared_ptr<ChunkStream> stream) {
  // Callers set `to` or transferId first and make sure a session is active, since the participant
  // id is dereferenced here. The first slice leaves within this call.
  stream->transport = _transport;
  stream->timers = _timers;
  stream->bytes = _screenshotBytes;
  stream->total = liveChunkCount(_screenshotBytes.size());
  stream->sender = *_participantId;
  stream->step();
}

void LiveSessionController::setActiveScreenshot(QSizeF intrinsicSize, std::shared_ptr<const LiveScreenshotSource> source,
                                                const std::string& viewerId) {
  if (!_viewerId || *_viewerId != viewerId || !isActive()) return;
  // A null source or one of another kind gives null here, and the screenshot already shared stays
  // in place.
  const auto bytes = std::dynamic_pointer_cast<const LiveScreenshotSourceBytes>(source);
  if (!bytes) return;
  // Stored as the current transfer before anything is sent, so an older replacement stream stops
  // at its next step.
  const std::string transferId = newUlid();
  *_currentTransfer = transferId;
  const int64_t n = bytes->bytes.size();
  _screenshot = ScreenshotRef{ScreenshotBytes{bytes->width, bytes->height, liveChunkCount(n), n}};
  _screenshotBytes = bytes->bytes;
  _haveBytes = true;
  _intrinsicSize = intrinsicSize;
  ScreenshotSetMeta meta;
  meta.sender = *_participantId;
  meta.transferId = transferId;
  meta.screenshot = *_screenshot;
  meta.intrinsicWidth = intrinsicSize.width();
  meta.intrinsicHeight = intrinsicSize.height();
  meta.rithmicOrigin = rithmicAttribution;
  // Must precede the stream, which sends its first slice at once: this event announces the
  // transfer id and chunk count the slices refer to.
  _send(meta);
  auto stream = std::make_shared<ChunkStream>();
  stream->transferId = transferId;
  stream->currentTransfer = _currentTransfer;
  _startStream(std::move(stream));
  _notify();
}

void LiveSessionController::clearActiveScreenshot(const std::string& viewerId) {
  if (!_viewerId || *_viewerId != viewerId) return;
  // A stream still running goes on: only a newer transfer stops it.
  _currentTransfer->reset();
  _screenshot.reset();
  _screenshotBytes = QByteArray();
  _haveBytes = false;
  _intrinsicSize.reset();
  // Trade data goes with the screenshot, without an event of its own. Forgetting the text also
  // means that the same payload set later counts as new and is sent.
  _tradeData.reset();
  _tradeDataJson.reset();
  if (isActive()) {
    ScreenshotClear e;
    e.sender = *_participantId;
    _send(e);
  }
  _notify();
}

void LiveSessionController::setTradeData(const std::optional<TradeDataPayload>& payload) {
  if (!isActive()) return;
  std::optional<std::string> text;
  if (payload) text = toCompactJson(payload->toJson());
  // No payload compares as an empty optional, so clearing twice sends one clear event, and
  // clearing before anything was set sends none.
  if (text == _tradeDataJson) return;
  _tradeData = payload;
  _tradeDataJson = text;
  if (payload) {
    TradeDataSetEvent e;
    e.sender = *_participantId;
    e.payload = *payload;
    _send(e);
  } else {
    TradeDataClearEvent e;
    e.sender = *_participantId;
    _send(e);
  }
}

// ---- permissions ----

void LiveSessionController::setPeerCanDraw(const std::string& peerId, bool canDraw) {
  // The new permission works here at once, because _onEvent checks it on each incoming edit; the
  // event only tells the room.
  if (!isActive() || !_isHost) return;
  LivePeer* peer = _peer(peerId);
  if (!peer || peer->canDraw == canDraw) return;
  *peer = peer->copyWith(canDraw);
  // Remembered separately so that a peer who drops out and returns keeps this permission.
  _seen[peerId] = *peer;
  _notify();
  PermSetEvent e;
  e.sender = *_participantId;
  e.target = peerId;
  e.canDraw = canDraw;
  _send(e);
}

void LiveSessionController::setAllPeersCanDraw(bool canDraw) {
  if (!isActive() || !_isHost) return;
  // Applies to peers not yet seen; the loops below cover those present and those who have left but
  // may return.
  _defaultCanDraw = canDraw;
  for (LivePeer& p : _peers)
    if (p.canDraw != canDraw) p = p.copyWith(canDraw);
  for (auto& [id, p] : _seen) p.canDraw = canDraw;
  _notify();
  PermSetAllEvent e;
  e.sender = *_participantId;
  e.canDraw = canDraw;
  _send(e);
}

// ---- what the room sends ----

void LiveSessionController::_onStatus(LiveSessionStatus status) {
  if (!_transport) return;
  _status = status;
  _refusal = status == LiveSessionStatus::error ? _transport->refusalText() : std::string();
  // Lost is final for this session: _onConnection ignores later reports, and only leave or a new
  // start resets it.
  if (status == LiveSessionStatus::error) _relayState = LiveRelayState::lost;
  _notify();
}

void LiveSessionController::_onConnection(bool connected, int failedAttempts) {
  if (!_transport || _relayState == LiveRelayState::lost) return;
  _relayState = connected ? LiveRelayState::connected : LiveRelayState::reconnecting;
  _reconnectAttempt = connected ? 0 : failedAttempts;
  _notify();
}

void LiveSessionController::_onPresence(const std::vector<PresencePeer>& list) {
  if (!_transport) return;
  // Opens the gate in _answer: before the first list arrives, the controller cannot tell whether
  // an older participant is present.
  _presenceReceived = true;
  std::vector<LivePeer> next;
  next.reserve(list.size());
  for (const PresencePeer& entry : list) {
    LivePeer peer{entry.id, entry.name, entry.joinedAt, 0, true};
    // Colour and permission come from the current entry, then from what was seen earlier, and only
    // then from the defaults, so a fresh list never resets a permission.
    if (const LivePeer* known = _peer(entry.id)) {
      peer.color = known->color;
      peer.canDraw = known->canDraw;
    } else if (auto seen = _seen.find(entry.id); seen != _seen.end()) {
      peer.color = seen->second.color;
      peer.canDraw = seen->second.canDraw;
    } else {
      peer.color = livePeerColorFor(entry.id);
      // The host's own entry starts out allowed even when newcomers are not.
      peer.canDraw = entry.id == _participantId ? true : _defaultCanDraw;
    }
    next.push_back(std::move(peer));
  }
  // Replaced only after the loop, since the lookups above read the old list. Peers missing from
  // the new list vanish here but remain in _seen.
  _peers = std::move(next);
  for (const LivePeer& p : _peers) _seen[p.id] = p;
  _notify();
}

void LiveSessionController::_onEvent(const LiveEventPtr& event) {
  if (!_transport || !event) return;
  // An event addressed to someone else is dropped; one without an addressee is for the whole room.
  if (event->to && *event->to != _participantId) return;
  const std::string_view type = event->type();
  const std::string& sender = event->sender;
  if (type == PeerHello::kType) {
    if (!_peer(sender)) {
      // The casts in this function rely on the type text alone, so each kType must belong to
      // exactly the class it is cast to.
      const auto& hello = static_cast<const PeerHello&>(*event);
      LivePeer peer{sender, hello.name, hello.joinedAt, livePeerColorFor(sender), _defaultCanDraw};
      if (auto seen = _seen.find(sender); seen != _seen.end()) peer.canDraw = seen->second.canDraw;
      _peers.push_back(peer);
      _seen[sender] = peer;
      _notify();
    }
    // Runs after the newcomer has been added, so the participants in the snapshot include it. A
    // hello from a known peer is answered too.
    _answer(sender);
    return;
  }
  if (type == PeerLeave::kType) {
    const auto before = _peers.size();
    // Only the visible list shrinks; _seen keeps the peer's permission for a return.
    std::erase_if(_peers, [&](const LivePeer& p) { return p.id == sender; });
    if (_peers.size() != before) _notify();
    return;
  }
  if (type == StateRequest::kType) {
    _answer(sender);
    return;
  }
  const bool drawing = type == AnnotationAdd::kType || type == AnnotationUpdate::kType ||
                       type == AnnotationDelete::kType || type == AnnotationClear::kType;
  if (!drawing && type != LaserPointEvent::kType) return;  // the host's own kinds, or never acted on
  const LivePeer* peer = _peer(sender);
  // The host enforces drawing permission here, for laser points as well as edits; an unknown
  // sender counts as not permitted.
  if (!peer || !peer->canDraw) return;
  if (drawing) {
    if (!_controller) return;
    if (type == AnnotationAdd::kType) {
      _controller->applyRemoteAdd(static_cast<const AnnotationAdd&>(*event).drawing);
    } else if (type == AnnotationUpdate::kType) {
      _controller->applyRemoteUpdate(static_cast<const AnnotationUpdate&>(*event).drawing);
    } else if (type == AnnotationDelete::kType) {
      _controller->applyRemoteDelete(static_cast<const AnnotationDelete&>(*event).id);
    } else {
      _controller->applyRemoteClear();
    }
    // Takes the remote change into the baseline; without this the next local commit would send it
    // out again as the host's own edit. The pointer is tested again in case applying the change
    // detached the editor.
    if (_controller) _lastBroadcast = _controller->drawings();
    return;
  }
  const auto& laser = static_cast<const LaserPointEvent&>(*event);
  qDebug().noquote() << QStringLiteral("[laser-rx] from=") + QString::fromStdString(sender).left(8) +
                            QStringLiteral(" pos=(") + oneDecimal(laser.x) + QStringLiteral(", ") + oneDecimal(laser.y) +
                            QStringLiteral(")  intrinsic=") + sizeText(_intrinsicSize);
  if (_controller)
    _controller->applyRemoteLaserPoint(sender, {laser.x, laser.y}, laser.color, laser.lineWidth, peer->name,
                                       laser.start);
}

// Ties on the join time go to the smaller id: with both at 1000, "A" is older than "B". The asking
// participant is left out, and with nobody else present the result is true.
bool LiveSessionController::_isOldestAmongPeers(const std::string& asking) const {
  for (const LivePeer& p : _peers) {
    if (p.id == *_participantId || p.id == asking) continue;
    if (p.joinedAt < *_joinedAt || (p.joinedAt == *_joinedAt && p.id < *_participantId)) return false;
  }
  return true;
}

void LiveSessionController::_answer(const std::string& participant) {
  if (!_transport || !_participantId || !_joinedAt) return;
  // With this rule a single participant answers instead of all of them. Nothing is queued, so a
  // request that arrives before the first presence list gets no reply from here.
  if (participant == *_participantId || !_presenceReceived || !_isOldestAmongPeers(participant)) return;
  StateSnapshot snapshot;
  snapshot.sender = *_participantId;
  snapshot.to = participant;
  snapshot.screenshot = _screenshot;
  if (_intrinsicSize) {
    snapshot.intrinsicWidth = _intrinsicSize->width();
    snapshot.intrinsicHeight = _intrinsicSize->height();
  }
  // Without an attached editor the snapshot goes out with no drawings.
  if (_controller) snapshot.drawings = _controller->drawings();
  for (const LivePeer& p : _peers)
    snapshot.participants.push_back({p.id, p.name, p.joinedAt, p.color, p.canDraw, p.id == *_participantId});
  snapshot.tradeData = _tradeData;
  snapshot.rithmicAttribution = rithmicAttribution;
  // Sent before the chunks, because it carries the description of the screenshot they belong to.
  _send(snapshot);
  if (!_screenshot || !_screenshot->bytes() || !_haveBytes) return;
  // One stream per participant: a viewer asking again restarts its stream, never adds one.
  auto& slot = _snapshotStreams[participant];
  // The older stream's pending timer still fires once, finds the stream stopped and arms no other.
  if (auto older = slot.lock()) older->stopped = true;
  auto stream = std::make_shared<ChunkStream>();
  stream->to = participant;
  // Only a weak reference is kept, so a stream that finishes in its first step is freed at once
  // and the slot simply expires.
  slot = stream;
  _startStream(std::move(stream));
}

}  // namespace vp::live
