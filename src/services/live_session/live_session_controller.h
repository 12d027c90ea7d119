#pragma once
// The live session that streams one screenshot, its notes and a laser pointer to viewers.
// A session is active while the controller holds a relay transport. At most one annotation
// editor is attached: its local commits go out as add, update and delete events against
// what was last broadcast, its laser points at most every 66 ms.
#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/utils/json.h"
#include "services/annotation/annotation_controller.h"
#include "services/live_session/live_timers.h"
#include "services/live_session/trade_data_payload.h"

namespace vp::live {

// The relay connection of one session.
class LiveTransport {
 public:
  virtual ~LiveTransport() = default;
  // Sends one event; may throw (the controller swallows and logs it).
  virtual void send(const std::string& type, const Json& payload) = 0;
  virtual void close() = 0;
};

struct LiveRelayRequest {
  std::string roomId;
  std::string participantId;
  std::string hostName;
};
// The relay's answer: a transport and the link viewers open, or why there is none.
struct LiveRelayAnswer {
  std::shared_ptr<LiveTransport> transport;
  std::string viewerLink;
  std::string error;
};
// Starts the relay service for a room and answers once, on the UI thread.
using LiveRelayConnect = std::function<void(const LiveRelayRequest&, std::function<void(LiveRelayAnswer)>)>;

// The screenshot handed to the session.
class LiveScreenshotSource {
 public:
  virtual ~LiveScreenshotSource() = default;
};
class LiveScreenshotSourceBytes final : public LiveScreenshotSource {
 public:
  LiveScreenshotSourceBytes(QByteArray bytes, int width, int height)
      : bytes(std::move(bytes)), width(width), height(height) {}
  const QByteArray bytes;
  const int width, height;
};

struct SessionLink {
  std::string roomId;
  std::string viewerLink;
};

struct LivePeer {
  std::string participantId;
  std::string displayName;
};

class LiveSessionController {
 public:
  static constexpr int kLaserThrottleMs = 66;
  static constexpr int64_t kLaserRestartMs = 250;
  static constexpr int kChunkBytes = 51200;
  static constexpr int kChunkIntervalMs = 100;
  static constexpr const char* kAlreadyActive = "LiveSessionController: session already active";

  // Without `relay` no session can start. Timers default to Qt's.
  explicit LiveSessionController(LiveRelayConnect relay = {}, std::shared_ptr<LiveTimers> timers = {});
  virtual ~LiveSessionController();
  LiveSessionController(const LiveSessionController&) = delete;
  LiveSessionController& operator=(const LiveSessionController&) = delete;

  annotation::ListenerList::Handle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
  void removeListener(annotation::ListenerList::Handle h) { _listeners.remove(h); }

  virtual bool isActive() const { return _transport != nullptr; }
  // Ends the session; `done` runs once the relay connection is closed (at once without one).
  virtual void leave(std::function<void()> done);

  // Answers the link, or an error text ("LiveSessionController: session already active" while
  // one runs).
  void startHosting(const std::string& hostName,
                    std::function<void(std::optional<SessionLink>, std::string error)> done);
  bool starting() const { return _starting; }

  void attachViewer(annotation::AnnotationController* controller, const std::string& viewerId);
  void detachViewer(const std::string& viewerId);
  const std::optional<std::string>& attachedViewerId() const { return _viewerId; }

  void setActiveScreenshot(QSize pixelSize, std::shared_ptr<const LiveScreenshotSource> source,
                           const std::string& viewerId);
  void clearActiveScreenshot(const std::string& viewerId);
  const std::optional<std::string>& transferId() const { return _transferId; }
  // Set by the trade host before it republishes; sent as "rithmicOrigin" with the screenshot.
  bool rithmicAttribution = false;

  // Only while hosting: sends "trade:data:set", or "trade:data:clear" for none, unless the
  // payload's JSON equals the last one sent.
  void setTradeData(const std::optional<TradeDataPayload>& payload);
  const std::optional<TradeDataPayload>& tradeData() const { return _tradeData; }

  // The relay's view of who is in the room.
  void setPeers(std::vector<LivePeer> peers);
  std::vector<LivePeer> otherPeers() const;

  const std::optional<std::string>& participantId() const { return _participantId; }
  const std::optional<SessionLink>& link() const { return _link; }
  const std::string& hostName() const { return _hostName; }
  int64_t joinedAtMs() const { return _joinedAtMs; }

  // The attached editor's local laser point (its `onLaserPoint`).
  void _reportLaser(annotation::Offset position, annotation::Argb color, int64_t lineWidth);

 private:
  struct Broadcast {
    annotation::DrawingPtr item;
    std::string text;
  };
  void _notify() { _listeners.notify(); }
  void _send(const std::string& type, const Json& payload);
  void _onCommitted(const annotation::DrawingList& drawings);
  void _takeBaseline(const annotation::DrawingList& drawings);
  void _sendLaser();
  void _sendChunk(const std::string& transferId, int index);
  void _stopTransfer();
  void _release(annotation::AnnotationController* controller);
  void _endSession();

  annotation::ListenerList _listeners;
  LiveRelayConnect _relay;
  std::shared_ptr<LiveTimers> _timers;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  std::shared_ptr<LiveTransport> _transport;
  bool _starting = false;
  std::optional<std::string> _participantId;
  std::optional<SessionLink> _link;
  std::string _hostName;
  int64_t _joinedAtMs = 0;
  std::vector<LivePeer> _peers;

  annotation::AnnotationController* _controller = nullptr;  // not owned
  std::optional<std::string> _viewerId;
  std::map<std::string, Broadcast> _baseline;  // by item id

  std::optional<annotation::Offset> _laserPoint;
  annotation::Argb _laserColor = 0;
  int64_t _laserWidth = 0;
  std::optional<LiveTimers::Id> _laserTimer;
  std::optional<int64_t> _lastLaserSendMs;

  std::optional<std::string> _transferId;
  std::shared_ptr<const LiveScreenshotSourceBytes> _screenshot;
  QSize _pixelSize;
  std::optional<LiveTimers::Id> _chunkTimer;

  std::optional<TradeDataPayload> _tradeData;
  std::optional<std::string> _tradeDataJson;
};

}  // namespace vp::live
