#pragma once
// The events that travel in a live room, one JSON object per websocket frame: an envelope
// ("t", "sender", "to") and each type's own keys, written in a fixed order. Readers are
// strict: a wrong JSON type is an error, never a guess; optional flags count only as true.
#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "domain/utils/json.h"
#include "services/live_session/live_json.h"
#include "services/live_session/trade_data_payload.h"

namespace vp::live {

// Screenshot bytes go in slices of this many raw bytes.
inline constexpr int64_t kLiveChunkBytes = 51200;
// totalBytes / 51,200 rounded up; 0 bytes give 0 chunks.
int64_t liveChunkCount(int64_t totalBytes);
// The base64 text of slice `index` of `bytes`.
std::string liveChunkData(const QByteArray& bytes, int64_t index);

struct ScreenshotBytes {
  int64_t width = 0;
  int64_t height = 0;
  int64_t totalChunks = 0;
  int64_t totalBytes = 0;
  bool operator==(const ScreenshotBytes&) const = default;
};
// The host never produces this kind; it is read so that a peer's can be named.
struct ScreenshotUrl {
  std::string url;
  bool operator==(const ScreenshotUrl&) const = default;
};

struct ScreenshotRef {
  std::variant<ScreenshotBytes, ScreenshotUrl> value;
  bool operator==(const ScreenshotRef&) const = default;
  const ScreenshotBytes* bytes() const { return std::get_if<ScreenshotBytes>(&value); }
  const ScreenshotUrl* url() const { return std::get_if<ScreenshotUrl>(&value); }
  Json toJson() const;
  // Throws LiveFormatError "Unknown ScreenshotRef kind: <kind>".
  static ScreenshotRef fromJson(const Json& map);
};

struct ParticipantInfo {
  std::string id;
  std::string name;
  int64_t joinedAt = 0;
  std::optional<uint32_t> color;  // ARGB
  bool canDraw = true;
  bool isHost = false;
  bool operator==(const ParticipantInfo&) const = default;
  // "canDraw" only as false, "isHost" only as true.
  Json toJson() const;
  static ParticipantInfo fromJson(const Json& map);
};

class LiveEvent;
using LiveEventPtr = std::shared_ptr<const LiveEvent>;

class LiveEvent {
 public:
  virtual ~LiveEvent() = default;
  std::string sender;
  std::optional<std::string> to;

  virtual std::string_view type() const = 0;
  // The envelope, then the type's keys in their order.
  Json toJson() const;
  virtual std::string toJsonText() const;
  // The type from "t", else "type". Throws LiveFormatError "Unknown LiveEvent type: <value>"
  // (the word null when neither is there), LiveTypeError for a missing or mistyped field,
  // and the drawing model's errors for a drawing it cannot read.
  static LiveEventPtr fromJson(const Json& map);
  // fromJson of the parsed text, with the same results and errors (the parser's own for text
  // that is not JSON); a snapshot's drawings are read straight from the text.
  static LiveEventPtr fromJsonText(std::string_view text);

 protected:
  virtual void writeFields(Json& out) const = 0;
};

#define VP_LIVE_EVENT_TYPE(name)                                   \
  static constexpr std::string_view kType = name;                  \
  std::string_view type() const override { return kType; }        \
                                                                   \
 protected:                                                        \
  void writeFields(Json& out) const override;                      \
                                                                   \
 public:

class PeerHello final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("peer:hello")
  std::string name;
  int64_t joinedAt = 0;
};
class PeerLeave final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("peer:leave")
};
class StateRequest final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("state:request")
};
class StateSnapshot final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("state:snapshot")
  std::optional<ScreenshotRef> screenshot;
  std::optional<double> intrinsicWidth;
  std::optional<double> intrinsicHeight;
  annotation::DrawingList drawings;
  std::vector<ParticipantInfo> participants;
  std::optional<TradeDataPayload> tradeData;
  bool rithmicAttribution = false;
  // The drawings' own text goes in as written, not through a parsed copy.
  std::string toJsonText() const override;
};
class StateSnapshotChunk final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("state:snapshot:chunk")
  int64_t idx = 0;
  std::string data;
  std::string toJsonText() const override;
};
class SessionInitMeta final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("session:init:meta")
  ScreenshotRef screenshot;
  double intrinsicWidth = 0;
  double intrinsicHeight = 0;
  int64_t startedAt = 0;
};
class SessionInitChunk final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("session:init:chunk")
  int64_t idx = 0;
  std::string data;
  std::string toJsonText() const override;
};
class ScreenshotSetMeta final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("screenshot:set:meta")
  std::string transferId;
  ScreenshotRef screenshot;
  double intrinsicWidth = 0;
  double intrinsicHeight = 0;
  bool rithmicOrigin = false;
};
class ScreenshotSetChunk final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("screenshot:set:chunk")
  std::string transferId;
  int64_t idx = 0;
  std::string data;
  std::string toJsonText() const override;
};
class ScreenshotClear final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("screenshot:clear")
};
class AnnotationAdd final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("annotation:add")
  annotation::DrawingPtr drawing;
};
class AnnotationUpdate final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("annotation:update")
  annotation::DrawingPtr drawing;
};
class AnnotationDelete final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("annotation:delete")
  std::string id;
};
class AnnotationClear final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("annotation:clear")
};
class LaserPointEvent final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("laser:point")
  double x = 0;
  double y = 0;
  uint32_t color = 0;  // ARGB
  int64_t lineWidth = 0;
  bool start = false;
};
class PermSetEvent final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("perm:set")
  std::string target;
  bool canDraw = false;
};
class PermSetAllEvent final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("perm:set:all")
  bool canDraw = false;
};
class TradeDataSetEvent final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("trade:data:set")
  TradeDataPayload payload;
};
class TradeDataClearEvent final : public LiveEvent {
 public:
  VP_LIVE_EVENT_TYPE("trade:data:clear")
};

#undef VP_LIVE_EVENT_TYPE

// Reassembles one chunked transfer. Slots are filled as chunks arrive, so a count read off
// the wire reserves nothing.
class ChunkAssembler {
 public:
  explicit ChunkAssembler(int64_t totalChunks) : _total(totalChunks < 0 ? 0 : totalChunks) {}
  // True when this chunk completed the set. An index out of range or already filled gives
  // false; text that is not strict base64 throws LiveFormatError and changes nothing.
  bool addChunk(int64_t index, std::string_view base64);
  // The bytes in index order; throws BadStateError "ChunkAssembler.assemble called before full".
  QByteArray assemble() const;
  int64_t totalChunks() const { return _total; }
  int64_t received() const { return static_cast<int64_t>(_slots.size()); }

 private:
  int64_t _total;
  std::map<int64_t, QByteArray> _slots;
};

}  // namespace vp::live
