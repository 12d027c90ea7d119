#pragma once
// The one live session the app can host at a time. A session is active exactly while the
// controller holds a transport, made by its factory for each session. At most one annotation
// editor is attached: its committed changes go out as add, update and delete events against
// what was last broadcast, its laser points at most every 66 ms. Peers come from the
// transport's presence lists and hellos; late joiners get a snapshot from the oldest host.
#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "services/annotation/annotation_controller.h"
#include "services/live_session/live_event.h"
#include "services/live_session/live_session_relay_service.h"
#include "services/live_session/live_timers.h"
#include "services/live_session/trade_data_payload.h"

namespace vp::live {

// The screenshot a viewer hands over.
class LiveScreenshotSource {
 public:
  virtual ~LiveScreenshotSource() = default;
};
// The image file's encoded bytes as stored and the decoded pixel size. The bytes are shared
// (QByteArray), never copied per viewer.
class LiveScreenshotSourceBytes final : public LiveScreenshotSource {
 public:
  LiveScreenshotSourceBytes(QByteArray bytes, int width, int height)
      : bytes(std::move(bytes)), width(width), height(height) {}
  const QByteArray bytes;
  const int width, height;
};

struct SessionLink {
  std::string url;  // <web base>/live#<room id>
};

struct LivePeer {
  std::string id;
  std::string name;
  int64_t joinedAt = 0;
  uint32_t color = 0;  // opaque ARGB
  bool canDraw = true;
  bool operator==(const LivePeer&) const = default;
  LivePeer copyWith(bool newCanDraw) const {
    LivePeer p = *this;
    p.canDraw = newCanDraw;
    return p;
  }
};
struct LivePeerHash {
  size_t operator()(const LivePeer& p) const;
};

// #3B82F6, #A8A5FF, #EF4444, #4D9C76, #FBBF24, #F97316.
inline constexpr uint32_t kLivePeerPalette[6] = {0xFF3B82F6u, 0xFFA8A5FFu, 0xFFEF4444u,
                                                 0xFF4D9C76u, 0xFFFBBF24u, 0xFFF97316u};
// h = 5381, then h = (h * 33 + c) mod 2^31 over the id's UTF-16 code units.
uint32_t livePeerHash(const std::string& id);
// The palette entry at livePeerHash(id) mod 6.
uint32_t livePeerColorFor(const std::string& id);

// 10 characters from [a-zA-Z0-9], from the system's secure random source.
std::string generateRoomId();
// The web base, "/live" and the room id as the fragment; empty without a web base.
std::string liveViewerLink(const std::string& webBase, const std::string& roomId);

// The annotation events that turn `previous` into `current`: adds and updates in the order
// of `current`, then deletes in the order of `previous`. Items are immutable, so an item
// held by both lists is unchanged; JSON texts are compared only where the objects differ.
std::vector<std::shared_ptr<LiveEvent>> computeAnnotationDiff(const annotation::DrawingList& current,
                                                              const annotation::DrawingList& previous,
                                                              const std::string& senderId);

// How the host's link to the relay stands: connecting until the first handshake, connected,
// reconnecting after a socket ended (with the attempt under way), lost once refused.
enum class LiveRelayState { connecting, connected, reconnecting, lost };

// Makes the transport of one session. May throw: starting then fails with the error's text.
using LiveTransportFactory =
    std::function<std::shared_ptr<LiveSessionTransport>(const std::string& participantId, const std::string& roomId)>;

class LiveSessionController {
 public:
  static constexpr int kLaserThrottleMs = 66;
  static constexpr int64_t kLaserRestartMs = 250;
  static constexpr int kChunkIntervalMs = 100;
  static constexpr const char* kAlreadyActive = "LiveSessionController: session already active";
  static constexpr const char* kNeedsCloud =
      "Live sessions need the cloud, and this copy of Vorn Plix runs without a cloud backend.";

  // Without a factory no session can start. Timers default to Qt's.
  explicit LiveSessionController(LiveTransportFactory factory = {}, std::shared_ptr<LiveTimers> timers = {});
  static std::shared_ptr<LiveSessionController> withTransport(LiveTransportFactory factory,
                                                              std::shared_ptr<LiveTimers> timers = {});
  // Starts `leave` without waiting for it.
  virtual ~LiveSessionController();
  LiveSessionController(const LiveSessionController&) = delete;
  LiveSessionController& operator=(const LiveSessionController&) = delete;

  annotation::ListenerList::Handle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
  void removeListener(annotation::ListenerList::Handle h) { _listeners.remove(h); }

  virtual bool isActive() const { return _transport != nullptr; }
  // False when no transport can be made (no relay): nothing can start.
  bool canHost() const { return static_cast<bool>(_factory); }
  // Where viewers open the page (webBaseForRun of the build's backend until set).
  void setWebBase(std::string webBase) { _webBase = std::move(webBase); }
  const std::string& webBase() const { return _webBase; }
  // The current room's viewer link; empty without a room or a web base.
  std::string viewerLink() const;
  LiveRelayState relayState() const { return _relayState; }
  // While reconnecting: the attempt under way, from 1.
  int reconnectAttempt() const { return _reconnectAttempt; }
  // `done` gets the link, or the error's text ("LiveSessionController: session already
  // active", the factory's error, a failed subscribe). A failed subscribe leaves the session
  // set up until `leave`.
  void startHosting(const std::string& displayName,
                    std::function<void(std::optional<SessionLink>, std::string error)> done);
  // Ends the session; `done` runs once the transport is disposed (at once without one).
  virtual void leave(std::function<void()> done);

  void attachViewer(annotation::AnnotationController* controller, const std::string& viewerId);
  void detachViewer(const std::string& viewerId);
  void setActiveScreenshot(QSizeF intrinsicSize, std::shared_ptr<const LiveScreenshotSource> source,
                           const std::string& viewerId);
  void clearActiveScreenshot(const std::string& viewerId);
  // Sends "trade:data:set", or "trade:data:clear" for none, unless the JSON equals the last.
  void setTradeData(const std::optional<TradeDataPayload>& payload);
  void setPeerCanDraw(const std::string& peerId, bool canDraw);
  void setAllPeersCanDraw(bool canDraw);

  // Set by the trade detail viewer; sent as "rithmicOrigin" and "rithmicAttribution".
  bool rithmicAttribution = false;

  std::vector<LivePeer> otherPeers() const;
  int otherPeerCount() const { return static_cast<int>(otherPeers().size()); }
  const std::vector<LivePeer>& peers() const { return _peers; }
  const std::optional<std::string>& roomId() const { return _roomId; }
  const std::optional<std::string>& participantId() const { return _participantId; }
  const std::optional<std::string>& activeViewerId() const { return _viewerId; }
  const std::optional<std::string>& attachedViewerId() const { return _viewerId; }
  const std::optional<int64_t>& joinedAt() const { return _joinedAt; }
  const std::optional<std::string>& displayName() const { return _displayName; }
  bool isHost() const { return _isHost; }
  bool defaultCanDraw() const { return _defaultCanDraw; }
  const std::optional<std::string>& transferId() const { return *_currentTransfer; }
  const std::optional<TradeDataPayload>& tradeData() const { return _tradeData; }
  // The transport's last status in this session, and its refusal text ("Relay closed: …")
  // while that status is `error`.
  const std::optional<LiveSessionStatus>& status() const { return _status; }
  std::string refusalText() const;
  // Snapshot streams still running, by participant.
  size_t snapshotStreamCount() const;

  // Installed on the attached editor.
  void _handleLocalCommitted(const annotation::DrawingList& drawings);
  void _reportLaser(annotation::Offset position, annotation::Argb color, int64_t lineWidth);

 private:
  struct ChunkStream;
  void _notify() { _listeners.notify(); }
  void _send(const LiveEvent& event);
  void _release(annotation::AnnotationController* controller, bool clearTrails);
  void _fireLaser();
  void _onEvent(const LiveEventPtr& event);
  void _onPresence(const std::vector<PresencePeer>& peers);
  void _onStatus(LiveSessionStatus status);
  void _onConnection(bool connected, int failedAttempts);
  void _answer(const std::string& participant);
  bool _isOldestAmongPeers(const std::string& asking) const;
  LivePeer* _peer(const std::string& id);
  void _startStream(std::shared_ptr<ChunkStream> stream);

  annotation::ListenerList _listeners;
  LiveTransportFactory _factory;
  std::shared_ptr<LiveTimers> _timers;
  std::string _webBase = webBaseForRun(VP_BACKEND_URL);
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  // Context of the transport's signal connections.
  std::unique_ptr<QObject> _context;

  std::shared_ptr<LiveSessionTransport> _transport;
  std::vector<QMetaObject::Connection> _subscriptions;
  annotation::AnnotationController* _controller = nullptr;  // not owned
  std::optional<std::string> _viewerId;
  std::optional<std::string> _roomId;
  std::optional<std::string> _participantId;
  std::optional<int64_t> _joinedAt;
  std::optional<std::string> _displayName;
  std::optional<ScreenshotRef> _screenshot;
  QByteArray _screenshotBytes;
  bool _haveBytes = false;
  std::optional<QSizeF> _intrinsicSize;
  bool _presenceReceived = false;
  bool _isHost = false;
  bool _defaultCanDraw = true;
  std::vector<LivePeer> _peers;  // insertion order; the host's own entry included
  annotation::DrawingList _lastBroadcast;
  std::optional<TradeDataPayload> _tradeData;
  std::optional<std::string> _tradeDataJson;
  std::optional<annotation::Offset> _laserPoint;
  annotation::Argb _laserColor = 0;
  int64_t _laserWidth = 0;
  std::optional<LiveTimers::Id> _laserTimer;
  std::optional<int64_t> _lastLaserSentMs;
  std::optional<LiveSessionStatus> _status;
  LiveRelayState _relayState = LiveRelayState::connecting;
  int _reconnectAttempt = 0;
  // Colour and permission of every peer seen in this session, for one that comes back after
  // the host's socket was down.
  std::map<std::string, LivePeer> _seen;
  std::string _refusal;
  // One snapshot stream per participant: a newer answer stops the older stream.
  std::map<std::string, std::weak_ptr<ChunkStream>> _snapshotStreams;
  // Shared with replacement streams, which check it before each chunk.
  std::shared_ptr<std::optional<std::string>> _currentTransfer = std::make_shared<std::optional<std::string>>();
};

}  // namespace vp::live
