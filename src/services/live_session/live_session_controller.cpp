#include "services/live_session/live_session_controller.h"

#include <QDebug>
#include <QRandomGenerator>

#include <exception>
#include <set>

#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::live {
namespace {

std::string newRoomId() {
  static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
  std::string id;
  for (int i = 0; i < 10; ++i) id += kAlphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof kAlphabet - 1))];
  return id;
}

Json itemJson(const std::string& text) {
  auto parsed = parseJson(text);
  return parsed ? std::move(*parsed) : Json::object();
}

}  // namespace

LiveSessionController::LiveSessionController(LiveRelayConnect relay, std::shared_ptr<LiveTimers> timers)
    : _relay(std::move(relay)), _timers(timers ? std::move(timers) : makeQtLiveTimers()) {}

LiveSessionController::~LiveSessionController() {
  *_alive = false;
  if (_controller) _release(_controller);
  if (_laserTimer) _timers->cancel(*_laserTimer);
  if (_chunkTimer) _timers->cancel(*_chunkTimer);
}

void LiveSessionController::_send(const std::string& type, const Json& payload) {
  if (!_transport) return;
  const std::shared_ptr<LiveTransport> transport = _transport;  // a send may end the session
  try {
    transport->send(type, payload);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[LiveSession] send" << QString::fromStdString(type) << "failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "[LiveSession] send" << QString::fromStdString(type) << "failed";
  }
}

// --- session ---

void LiveSessionController::startHosting(const std::string& hostName,
                                         std::function<void(std::optional<SessionLink>, std::string)> done) {
  if (isActive() || _starting) {
    done(std::nullopt, kAlreadyActive);
    return;
  }
  if (!_relay) {
    done(std::nullopt, "Live sessions need the relay service, which this build does not have.");
    return;
  }
  _starting = true;
  LiveRelayRequest request{newRoomId(), newUlid(), hostName};
  _notify();
  std::weak_ptr<bool> alive = _alive;
  _relay(request, [this, alive, request, done](LiveRelayAnswer answer) {
    if (alive.expired() || !*alive.lock()) return;
    _starting = false;
    if (!answer.transport) {
      _notify();
      done(std::nullopt, answer.error.empty() ? std::string("The relay did not start.") : answer.error);
      return;
    }
    _transport = std::move(answer.transport);
    _participantId = request.participantId;
    _hostName = request.hostName;
    _joinedAtMs = nowMs();
    _link = SessionLink{request.roomId, answer.viewerLink};
    _notify();
    done(_link, {});
  });
}

void LiveSessionController::leave(std::function<void()> done) {
  if (_transport) {
    const std::shared_ptr<LiveTransport> transport = _transport;
    _endSession();
    try {
      transport->close();
    } catch (...) {
      qWarning().noquote() << "[LiveSession] closing the relay failed";
    }
    _notify();
  }
  if (done) done();
}

void LiveSessionController::_endSession() {
  if (_controller) _release(_controller);
  _controller = nullptr;
  _viewerId.reset();
  _baseline.clear();
  _stopTransfer();
  _screenshot.reset();
  _pixelSize = {};
  if (_laserTimer) _timers->cancel(*_laserTimer);
  _laserTimer.reset();
  _laserPoint.reset();
  _lastLaserSendMs.reset();
  _transport.reset();
  _participantId.reset();
  _link.reset();
  _peers.clear();
  _tradeData.reset();
  _tradeDataJson.reset();
}

void LiveSessionController::setPeers(std::vector<LivePeer> peers) {
  _peers = std::move(peers);
  _notify();
}

std::vector<LivePeer> LiveSessionController::otherPeers() const {
  std::vector<LivePeer> out;
  for (const LivePeer& p : _peers)
    if (!_participantId || p.participantId != *_participantId) out.push_back(p);
  return out;
}

// --- the attached editor ---

void LiveSessionController::_release(annotation::AnnotationController* controller) {
  controller->onCommitted = nullptr;
  controller->onLaserPoint = nullptr;
  controller->authorId = "local";
}

void LiveSessionController::attachViewer(annotation::AnnotationController* controller, const std::string& viewerId) {
  if (!isActive() || !controller) return;
  if (_controller && _controller != controller) _release(_controller);
  _controller = controller;
  _viewerId = viewerId;
  controller->authorId = _participantId.value_or("local");
  controller->onCommitted = [this](const annotation::DrawingList& drawings) { _onCommitted(drawings); };
  controller->onLaserPoint = [this](annotation::Offset p, annotation::Argb color, int64_t width) {
    _reportLaser(p, color, width);
  };
  _takeBaseline(controller->drawings());
  _notify();
}

void LiveSessionController::detachViewer(const std::string& viewerId) {
  if (!_viewerId || *_viewerId != viewerId) return;
  if (_controller) {
    _release(_controller);
    _controller->clearRemoteLaserTrails();
  }
  _controller = nullptr;
  _viewerId.reset();
  _baseline.clear();
  _notify();
}

void LiveSessionController::_takeBaseline(const annotation::DrawingList& drawings) {
  _baseline.clear();
  for (const annotation::DrawingPtr& d : drawings)
    if (d) _baseline[d->id()] = {d, d->toJsonText()};
}

void LiveSessionController::_onCommitted(const annotation::DrawingList& drawings) {
  // Items are immutable: one still held by the baseline is unchanged and is not encoded again.
  std::map<std::string, Broadcast> next;
  for (const annotation::DrawingPtr& d : drawings) {
    if (!d) continue;
    auto old = _baseline.find(d->id());
    if (old != _baseline.end() && old->second.item == d) {
      next[d->id()] = old->second;
      continue;
    }
    std::string text = d->toJsonText();
    if (old == _baseline.end())
      _send("annotation:add", Json{{"item", itemJson(text)}});
    else if (old->second.text != text)
      _send("annotation:update", Json{{"item", itemJson(text)}});
    next[d->id()] = {d, std::move(text)};
  }
  for (const auto& [id, b] : _baseline)
    if (!next.count(id)) _send("annotation:delete", Json{{"id", id}});
  _baseline = std::move(next);
}

void LiveSessionController::_reportLaser(annotation::Offset position, annotation::Argb color, int64_t lineWidth) {
  if (!isActive()) return;
  _laserPoint = position;
  _laserColor = color;
  _laserWidth = lineWidth;
  if (_laserTimer) return;
  _laserTimer = _timers->start(kLaserThrottleMs, [this] {
    _laserTimer.reset();
    _sendLaser();
  });
}

void LiveSessionController::_sendLaser() {
  if (!_laserPoint || !isActive()) return;
  const int64_t now = nowMs();
  const bool start = !_lastLaserSendMs || now - *_lastLaserSendMs > kLaserRestartMs;
  const annotation::Offset p = *_laserPoint;
  _laserPoint.reset();
  _lastLaserSendMs = now;
  _send("laser:point", Json{{"x", p.x}, {"y", p.y}, {"color", _laserColor}, {"lineWidth", _laserWidth}, {"start", start}});
}

// --- the screenshot ---

void LiveSessionController::_stopTransfer() {
  if (_chunkTimer) _timers->cancel(*_chunkTimer);
  _chunkTimer.reset();
  _transferId.reset();
}

void LiveSessionController::setActiveScreenshot(QSize pixelSize, std::shared_ptr<const LiveScreenshotSource> source,
                                                const std::string& viewerId) {
  if (!_viewerId || *_viewerId != viewerId || !_participantId) return;
  auto bytes = std::dynamic_pointer_cast<const LiveScreenshotSourceBytes>(source);
  if (!bytes) return;
  _stopTransfer();  // a newer transfer stops an older one
  const std::string transferId = newUlid();
  _transferId = transferId;
  _screenshot = bytes;
  _pixelSize = pixelSize;
  const int64_t total = bytes->bytes.size();
  const int64_t chunks = (total + kChunkBytes - 1) / kChunkBytes;
  if (_transport) {
    Json meta{{"transferId", transferId},
               {"screenshot",
                Json{{"kind", "bytes"}, {"width", bytes->width}, {"height", bytes->height}, {"totalChunks", chunks},
                     {"totalBytes", total}}},
               {"intrinsicWidth", pixelSize.width()},
               {"intrinsicHeight", pixelSize.height()}};
    if (rithmicAttribution) meta["rithmicOrigin"] = true;  // left out while clear
    _send("screenshot:set:meta", meta);
    if (chunks > 0) _sendChunk(transferId, 0);
  }
  _notify();
}

void LiveSessionController::_sendChunk(const std::string& transferId, int index) {
  _chunkTimer.reset();
  if (!_transport || !_screenshot || _transferId != transferId) return;
  const QByteArray& all = _screenshot->bytes;
  const int64_t offset = static_cast<int64_t>(index) * kChunkBytes;
  if (offset >= all.size()) return;
  // Each piece is encoded as it goes out, never the whole file at once.
  const QByteArray piece = all.mid(offset, kChunkBytes).toBase64();
  const std::shared_ptr<const LiveScreenshotSourceBytes> keep = _screenshot;
  _send("screenshot:set:chunk",
        Json{{"transferId", transferId}, {"index", index}, {"data", std::string(piece.constData(), piece.size())}});
  if (_transferId != transferId || offset + kChunkBytes >= all.size()) return;
  _chunkTimer = _timers->start(kChunkIntervalMs, [this, transferId, index] { _sendChunk(transferId, index + 1); });
}

void LiveSessionController::clearActiveScreenshot(const std::string& viewerId) {
  if (!_viewerId || *_viewerId != viewerId) return;
  _stopTransfer();
  _screenshot.reset();
  _pixelSize = {};
  _tradeData.reset();
  _tradeDataJson.reset();
  if (_transport && _participantId) _send("screenshot:clear", Json::object());
  _notify();
}

void LiveSessionController::setTradeData(const std::optional<TradeDataPayload>& payload) {
  if (!isActive()) return;
  std::optional<Json> json;
  if (payload) json = payload->toJson();
  std::optional<std::string> text;
  if (json) text = json->dump();
  if (text == _tradeDataJson) return;
  _tradeData = payload;
  _tradeDataJson = text;
  if (json) {
    _send("trade:data:set", Json{{"payload", std::move(*json)}});
  } else {
    _send("trade:data:clear", Json::object());
  }
}

}  // namespace vp::live
