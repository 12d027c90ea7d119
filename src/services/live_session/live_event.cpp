/*
 * Turns live room events into JSON text and back, and cuts binary data into base64 chunks that are
 * later joined again. On the way out, toJson writes the envelope and lets writeFields add the
 * type's own keys; snapshots and chunks build their text directly in toJsonText instead. On the
 * way in, fromJsonText lifts a snapshot's drawings out of the raw text where it can, and readEvent
 * picks the reader for the event's tag. Each direct writer has to give the same keys in the same
 * order as its writeFields. ChunkAssembler collects decoded chunks in any order and joins them
 * once the set is full.
 */
#include "services/live_session/live_event.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <unordered_map>

#include "domain/models/bad_state_error.h"

namespace vp::live {

using namespace wire;

// Adding one less than the chunk size before dividing rounds up: 51,200 bytes give 1 chunk and
// 51,201 give (51,201 + 51,199) / 51,200 = 2.
int64_t liveChunkCount(int64_t totalBytes) {
  return totalBytes <= 0 ? 0 : (totalBytes + kLiveChunkBytes - 1) / kLiveChunkBytes;
}

std::string liveChunkData(const QByteArray& bytes, int64_t index) {
  const int64_t from = index * kLiveChunkBytes;
  // An index outside the data gives empty text rather than an error. For 120,000 bytes, index 2
  // starts at 102,400 and takes the remaining 17,600, while index 3 would start at 153,600 and
  // gives nothing.
  if (index < 0 || from >= bytes.size()) return {};
  const int64_t length = std::min<int64_t>(kLiveChunkBytes, bytes.size() - from);
  // Encoded straight from the shared bytes: no copy of the slice.
  const QByteArray text = QByteArray::fromRawData(bytes.constData() + from, length).toBase64();
  return std::string(text.constData(), static_cast<size_t>(text.size()));
}

// ---- screenshot reference and participant ----

Json ScreenshotRef::toJson() const {
  if (const auto* b = bytes()) {
    return Json{{"kind", "bytes"},
                {"width", b->width},
                {"height", b->height},
                {"totalChunks", b->totalChunks},
                {"totalBytes", b->totalBytes}};
  }
  // The variant holds one of two kinds, so url() is not null once bytes() was.
  return Json{{"kind", "url"}, {"url", url()->url}};
}

ScreenshotRef ScreenshotRef::fromJson(const Json& map) {
  requireObject(map, "\"screenshot\"");
  const Json& kind = member(map, "kind");
  if (kind == "url") return {ScreenshotUrl{requireText(map, "url")}};
  if (kind == "bytes") {
    return {ScreenshotBytes{requireInt(map, "width"), requireInt(map, "height"), requireInt(map, "totalChunks"),
                            requireInt(map, "totalBytes")}};
  }
  // A missing kind arrives here as JSON null. A kind that is not text is shown in its JSON form,
  // so the message can name a value of any type.
  throw LiveFormatError("Unknown ScreenshotRef kind: " +
                        (kind.is_string() ? kind.get<std::string>() : toCompactJson(kind)));
}

Json ParticipantInfo::toJson() const {
  Json out{{"id", id}, {"name", name}, {"joinedAt", joinedAt}};
  // Values equal to the defaults are left out, and fromJson starts from those same defaults.
  // Changing a default in the struct therefore changes what an absent key means to the reader.
  if (color) out["color"] = *color;
  if (!canDraw) out["canDraw"] = false;
  if (isHost) out["isHost"] = true;
  return out;
}

ParticipantInfo ParticipantInfo::fromJson(const Json& map) {
  requireObject(map, "a participant");
  ParticipantInfo p;
  p.id = requireText(map, "id");
  p.name = requireText(map, "name");
  p.joinedAt = requireInt(map, "joinedAt");
  // An explicit null counts as absent and keeps the default. A value that is present but of the
  // wrong type still throws.
  if (!member(map, "color").is_null()) p.color = requireColor(map, "color");
  const Json& canDraw = member(map, "canDraw");
  if (!canDraw.is_null()) p.canDraw = requireBool(map, "canDraw");
  const Json& isHost = member(map, "isHost");
  if (!isHost.is_null()) p.isHost = requireBool(map, "isHost");
  return p;
}

// ---- writing ----

Json LiveEvent::toJson() const {
  Json out{{"t", type()}, {"sender", sender}};
  if (to) out["to"] = *to;
  writeFields(out);
  return out;
}

std::string LiveEvent::toJsonText() const { return toCompactJson(toJson()); }

namespace {

// A null pointer becomes JSON null, so the list keeps its length and the positions of the other
// drawings.
Json drawingJson(const annotation::DrawingPtr& d) { return d ? d->toJson() : Json(); }

}  // namespace

void PeerHello::writeFields(Json& out) const {
  out["name"] = name;
  out["joinedAt"] = joinedAt;
}
void PeerLeave::writeFields(Json&) const {}
void StateRequest::writeFields(Json&) const {}
// The tree form of a snapshot. toJsonText below writes the same keys in the same order without
// going through this method, so a key added here must be added there too.
void StateSnapshot::writeFields(Json& out) const {
  if (screenshot) out["screenshot"] = screenshot->toJson();
  if (intrinsicWidth) out["intrinsicWidth"] = *intrinsicWidth;
  if (intrinsicHeight) out["intrinsicHeight"] = *intrinsicHeight;
  Json list = Json::array();
  for (const auto& d : drawings) list.push_back(drawingJson(d));
  out["drawings"] = std::move(list);
  Json people = Json::array();
  for (const auto& p : participants) people.push_back(p.toJson());
  out["participants"] = std::move(people);
  if (tradeData) out["tradeData"] = tradeData->toJson();
  if (rithmicAttribution) out["rithmicAttribution"] = true;
}
// Builds the text in three parts: the keys before "drawings" as a small tree, the drawings
// appended one by one, and the keys after them as a second small tree. This spares a tree node for
// every point of every stroke.
std::string StateSnapshot::toJsonText() const {
  Json head{{"t", type()}, {"sender", sender}};
  if (to) head["to"] = *to;
  if (screenshot) head["screenshot"] = screenshot->toJson();
  if (intrinsicWidth) head["intrinsicWidth"] = *intrinsicWidth;
  if (intrinsicHeight) head["intrinsicHeight"] = *intrinsicHeight;
  Json people = Json::array();
  for (const auto& p : participants) people.push_back(p.toJson());
  Json tail{{"participants", std::move(people)}};
  if (tradeData) tail["tradeData"] = tradeData->toJson();
  if (rithmicAttribution) tail["rithmicAttribution"] = true;
  // Sized up front, the strokes' points being nearly all of a large snapshot.
  size_t size = 1024;
  for (const auto& d : drawings) {
    // An estimate, not a limit: a permanent pencil stroke of 1,000 points counts as 384 + 44,000
    // bytes. If the real text is longer the string just grows, at the cost of a reallocation.
    size += 384;
    if (!d) continue;
    if (d->kind() == annotation::DrawingKind::pencilPermanent)
      size += 44 * static_cast<const annotation::PencilPermanent&>(*d).points.size();
    else if (d->kind() == annotation::DrawingKind::pencilTemp)
      size += 64 * static_cast<const annotation::PencilTemp&>(*d).points.size();
  }
  // head without its closing brace, the drawings, then tail without its opening one.
  std::string out;
  out.reserve(size);
  out += toCompactJson(head);
  // The head has at least "t" and "sender", so what is left after removing the brace ends in a
  // value and the comma that follows is valid.
  out.pop_back();
  out += ",\"drawings\":[";
  for (size_t i = 0; i < drawings.size(); ++i) {
    if (i) out += ',';
    if (drawings[i]) {
      drawings[i]->appendJsonText(out);
    } else {
      out += "null";
    }
  }
  out += "],";
  // "participants" is written even when the list is empty, so the tail has at least one key to
  // follow the comma just added. Were it made optional, an empty tail would leave a comma before
  // the closing brace.
  out += toCompactJson(tail).substr(1);
  return out;
}

namespace {

// True when the text can stand between JSON quotes unchanged. Bytes from 0x80 up are refused as
// well, which leaves any non-ASCII text to the JSON writer.
bool needsNoEscaping(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  return true;
}

// A chunk is nearly all base64, which JSON takes as it is: written straight in after the
// other keys rather than copied into a tree and scanned again. `ids` adds the keys that
// come between the envelope and "data".
template <class Chunk, class Ids>
std::string chunkEventText(const Chunk& chunk, Ids ids) {
  // Data that is not plain ASCII goes through the tree, which escapes it. Base64 text passes this
  // test, so the slower way is only for chunks filled with something else.
  if (!needsNoEscaping(chunk.data)) return toCompactJson(chunk.toJson());
  Json head{{"t", chunk.type()}, {"sender", chunk.sender}};
  if (chunk.to) head["to"] = *chunk.to;
  // The extra keys go in after the envelope and before "data", where writeFields has them.
  ids(head);
  std::string text = toCompactJson(head);
  text.pop_back();  // the closing brace
  // The fixed text around the data is 9 characters before it and 2 after it, 11 in all, so 12 is
  // enough for a single allocation.
  text.reserve(text.size() + chunk.data.size() + 12);
  text += ",\"data\":\"";
  text += chunk.data;
  text += "\"}";
  return text;
}

}  // namespace

std::string StateSnapshotChunk::toJsonText() const {
  return chunkEventText(*this, [this](Json& head) { head["idx"] = idx; });
}
std::string SessionInitChunk::toJsonText() const {
  return chunkEventText(*this, [this](Json& head) { head["idx"] = idx; });
}
std::string ScreenshotSetChunk::toJsonText() const {
  return chunkEventText(*this, [this](Json& head) {
    // The transfer id comes before the index, as in writeFields.
    head["transferId"] = transferId;
    head["idx"] = idx;
  });
}

void StateSnapshotChunk::writeFields(Json& out) const {
  out["idx"] = idx;
  out["data"] = data;
}
void SessionInitMeta::writeFields(Json& out) const {
  out["screenshot"] = screenshot.toJson();
  out["intrinsicWidth"] = intrinsicWidth;
  out["intrinsicHeight"] = intrinsicHeight;
  out["startedAt"] = startedAt;
}
void SessionInitChunk::writeFields(Json& out) const {
  out["idx"] = idx;
  out["data"] = data;
}
void ScreenshotSetMeta::writeFields(Json& out) const {
  out["transferId"] = transferId;
  out["screenshot"] = screenshot.toJson();
  out["intrinsicWidth"] = intrinsicWidth;
  out["intrinsicHeight"] = intrinsicHeight;
  if (rithmicOrigin) out["rithmicOrigin"] = true;
}
void ScreenshotSetChunk::writeFields(Json& out) const {
  out["transferId"] = transferId;
  out["idx"] = idx;
  out["data"] = data;
}
void ScreenshotClear::writeFields(Json&) const {}
void AnnotationAdd::writeFields(Json& out) const { out["drawing"] = drawingJson(drawing); }
void AnnotationUpdate::writeFields(Json& out) const { out["drawing"] = drawingJson(drawing); }
void AnnotationDelete::writeFields(Json& out) const { out["id"] = id; }
void AnnotationClear::writeFields(Json&) const {}
void LaserPointEvent::writeFields(Json& out) const {
  out["x"] = x;
  out["y"] = y;
  out["color"] = color;
  out["lineWidth"] = lineWidth;
  if (start) out["start"] = true;
}
void PermSetEvent::writeFields(Json& out) const {
  out["target"] = target;
  out["canDraw"] = canDraw;
}
void PermSetAllEvent::writeFields(Json& out) const { out["canDraw"] = canDraw; }
void TradeDataSetEvent::writeFields(Json& out) const { out["payload"] = payload.toJson(); }
void TradeDataClearEvent::writeFields(Json&) const {}

// ---- reading ----

namespace {

annotation::DrawingPtr readDrawing(const Json& value) {
  // Checked here first, so that a missing or null drawing is reported as a LiveTypeError before
  // the drawing model sees it.
  requireObject(value, "a drawing");
  return annotation::DrawingItem::fromJson(value);
}

template <class E>
std::shared_ptr<E> make(const Json& map) {
  // Creates the event and fills in the one envelope field that each type needs. "to" stays unset,
  // even when the JSON has it, unless makeAddressed reads it.
  auto e = std::make_shared<E>();
  e->sender = requireText(map, "sender");
  return e;
}

// The addressed types only: "to" is required there and ignored everywhere else.
template <class E>
std::shared_ptr<E> makeAddressed(const Json& map) {
  auto e = make<E>(map);
  e->to = requireText(map, "to");
  return e;
}

// `drawings`, when given, were read from the text already; "drawings" in `m` is then empty.
LiveEventPtr readSnapshotWith(const Json& m, annotation::DrawingList* drawings) {
  auto e = makeAddressed<StateSnapshot>(m);
  const Json& shot = member(m, "screenshot");
  if (!shot.is_null()) e->screenshot = ScreenshotRef::fromJson(shot);
  e->intrinsicWidth = optionalNumber(m, "intrinsicWidth");
  e->intrinsicHeight = optionalNumber(m, "intrinsicHeight");
  const Json& list = member(m, "drawings");
  // This check also runs when the drawings were read beforehand: the text then holds an empty
  // array in their place, so it passes.
  if (!list.is_array()) throw LiveTypeError("\"drawings\" must be an array");
  if (drawings) {
    // Empties the caller's list. A failure further down loses these drawings, which is why
    // fromJsonText goes back to the original text and not to the split one.
    e->drawings = std::move(*drawings);
  } else {
    e->drawings.reserve(list.size());
    for (const auto& d : list) e->drawings.push_back(readDrawing(d));
  }
  const Json& people = member(m, "participants");
  if (!people.is_array()) throw LiveTypeError("\"participants\" must be an array");
  for (const auto& p : people) e->participants.push_back(ParticipantInfo::fromJson(p));
  const Json& trade = member(m, "tradeData");
  if (!trade.is_null()) e->tradeData = TradeDataPayload::fromJson(trade);
  e->rithmicAttribution = flag(m, "rithmicAttribution");
  return e;
}

LiveEventPtr readSnapshot(const Json& m) { return readSnapshotWith(m, nullptr); }

// Finishes a chunk event that the caller has created, after any keys of its own. Neither the index
// range nor the base64 is checked here; ChunkAssembler::addChunk does both.
template <class E>
LiveEventPtr readChunk(const std::shared_ptr<E>& e, const Json& m) {
  e->idx = requireInt(m, "idx");
  e->data = requireText(m, "data");
  return e;
}

template <class E>
LiveEventPtr readDrawingEvent(const Json& m) {
  auto e = make<E>(m);
  e->drawing = readDrawing(member(m, "drawing"));
  return e;
}

// For types with no keys of their own; "sender" is still required.
template <class E>
LiveEventPtr readEmpty(const Json& m) {
  return make<E>(m);
}

using Reader = LiveEventPtr (*)(const Json&);

// The table from type tag to reader, built on first use and shared from then on. The string_view
// keys point at the kType constants, which live as long as the program. The lambdas capture
// nothing, so they convert to plain function pointers. A new event type needs an entry here, or
// reading it ends in the unknown type error.
const std::unordered_map<std::string_view, Reader>& readers() {
  static const std::unordered_map<std::string_view, Reader> kReaders = {
      {PeerHello::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<PeerHello>(m);
         e->name = requireText(m, "name");
         e->joinedAt = requireInt(m, "joinedAt");
         return e;
       }},
      {PeerLeave::kType, readEmpty<PeerLeave>},
      {StateRequest::kType, readEmpty<StateRequest>},
      {StateSnapshot::kType, readSnapshot},
      {StateSnapshotChunk::kType,
       [](const Json& m) { return readChunk(makeAddressed<StateSnapshotChunk>(m), m); }},
      {SessionInitMeta::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<SessionInitMeta>(m);
         e->screenshot = ScreenshotRef::fromJson(member(m, "screenshot"));
         e->intrinsicWidth = requireNumber(m, "intrinsicWidth");
         e->intrinsicHeight = requireNumber(m, "intrinsicHeight");
         e->startedAt = requireInt(m, "startedAt");
         return e;
       }},
      {SessionInitChunk::kType, [](const Json& m) { return readChunk(make<SessionInitChunk>(m), m); }},
      {ScreenshotSetMeta::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<ScreenshotSetMeta>(m);
         e->transferId = requireText(m, "transferId");
         e->screenshot = ScreenshotRef::fromJson(member(m, "screenshot"));
         e->intrinsicWidth = requireNumber(m, "intrinsicWidth");
         e->intrinsicHeight = requireNumber(m, "intrinsicHeight");
         e->rithmicOrigin = flag(m, "rithmicOrigin");
         return e;
       }},
      {ScreenshotSetChunk::kType,
       [](const Json& m) {
         auto e = make<ScreenshotSetChunk>(m);
         e->transferId = requireText(m, "transferId");
         return readChunk(e, m);
       }},
      {ScreenshotClear::kType, readEmpty<ScreenshotClear>},
      {AnnotationAdd::kType, readDrawingEvent<AnnotationAdd>},
      {AnnotationUpdate::kType, readDrawingEvent<AnnotationUpdate>},
      {AnnotationDelete::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<AnnotationDelete>(m);
         e->id = requireText(m, "id");
         return e;
       }},
      {AnnotationClear::kType, readEmpty<AnnotationClear>},
      {LaserPointEvent::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<LaserPointEvent>(m);
         e->x = requireNumber(m, "x");
         e->y = requireNumber(m, "y");
         // Colour and line width may come as fractions here and are cut toward zero, so a width of
         // 3.7 is read as 3. Other integer fields refuse a fraction.
         e->color = requireTruncatedColor(m, "color");
         e->lineWidth = requireTruncated(m, "lineWidth");
         e->start = flag(m, "start");
         return e;
       }},
      {PermSetEvent::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<PermSetEvent>(m);
         e->target = requireText(m, "target");
         e->canDraw = requireBool(m, "canDraw");
         return e;
       }},
      {PermSetAllEvent::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<PermSetAllEvent>(m);
         e->canDraw = requireBool(m, "canDraw");
         return e;
       }},
      {TradeDataSetEvent::kType,
       [](const Json& m) -> LiveEventPtr {
         auto e = make<TradeDataSetEvent>(m);
         e->payload = TradeDataPayload::fromJson(member(m, "payload"));
         return e;
       }},
      {TradeDataClearEvent::kType, readEmpty<TradeDataClearEvent>},
  };
  return kReaders;
}

}  // namespace

namespace {

LiveEventPtr readEvent(const Json& map, annotation::DrawingList* drawings) {
  requireObject(map, "a live event");
  const Json* tag = &member(map, "t");
  // "type" is looked at only when "t" is absent or null. A "t" of another JSON type, such as a
  // number, is an error even when "type" is valid.
  if (tag->is_null()) tag = &member(map, "type");
  if (tag->is_string()) {
    auto found = readers().find(tag->get_ref<const std::string&>());
    if (found != readers().end()) {
      // Drawings split off beforehand matter to a snapshot only. For any other type they are
      // dropped, since no other reader looks at a "drawings" key.
      if (drawings && found->first == StateSnapshot::kType) return readSnapshotWith(map, drawings);
      return found->second(map);
    }
    throw LiveFormatError("Unknown LiveEvent type: " + tag->get<std::string>());
  }
  throw LiveFormatError("Unknown LiveEvent type: " + (tag->is_null() ? std::string("null") : toCompactJson(*tag)));
}

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// What splitDrawings hands to readEvent: the drawings already read, and a much smaller text for
// the tree parser.
struct SplitDrawings {
  annotation::DrawingList drawings;
  std::string rest;  // the text with an empty list in their place
};

// The drawings of an object text read straight from it, when its top level has the key
// "drawings" once and no key with an escape. The other values are only stepped over here
// (the tree parser checks them in the rest); the drawings' reader checks its own part.
std::optional<SplitDrawings> splitDrawings(std::string_view text) {
  // The reading position, shared by the lambdas below: each moves it forward past what it has
  // consumed.
  size_t p = 0;
  auto skipSpace = [&] {
    while (p < text.size() && isJsonSpace(text[p])) ++p;
  };
  // From an opening quote to past the closing one; counts the escapes met.
  auto skipString = [&](size_t& escapes) {
    for (++p; p < text.size(); ++p) {
      if (text[p] == '"') {
        ++p;
        return true;
      }
      if (text[p] == '\\') {
        ++escapes;
        // Steps over the escaped character too, so an escaped quote does not end the string.
        ++p;
      }
    }
    return false;
  };
  auto skipValue = [&] {
    if (p >= text.size()) return false;
    size_t escapes = 0;
    if (text[p] == '"') return skipString(escapes);
    // A number, true, false or null runs up to the next delimiter or space. Its spelling is not
    // checked, and an empty value passes too; the tree parser rejects those in the rest.
    if (text[p] != '{' && text[p] != '[') {
      while (p < text.size() && text[p] != ',' && text[p] != '}' && text[p] != ']' && !isJsonSpace(text[p])) ++p;
      return true;
    }
    // Braces and brackets share one count, so a mismatched pair can pass here and fail later in
    // the tree parser. For {"a":[1,"]"]} the depth goes 1, 2, 1, 0, the bracket inside the string
    // being skipped with its string.
    int depth = 0;
    while (p < text.size()) {
      const char c = text[p];
      if (c == '"') {
        if (!skipString(escapes)) return false;
        continue;
      }
      ++p;
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return true;
      }
    }
    return false;
  };
  skipSpace();
  if (p >= text.size() || text[p] != '{') return std::nullopt;
  ++p;
  skipSpace();
  std::optional<SplitDrawings> found;
  size_t listStart = 0, listEnd = 0;
  // Stops at the first thing that is not a key, normally the closing brace. Whatever stands there
  // stays in the rest for the parser to judge.
  while (p < text.size() && text[p] == '"') {
    const size_t keyStart = p + 1;
    size_t escapes = 0;
    // A key with an escape could spell "drawings" in a form the plain comparison below would miss,
    // so such a text is left to the tree parser.
    if (!skipString(escapes) || escapes) return std::nullopt;
    // The position is now just past the closing quote, hence the minus one. In {"t":1} the key
    // starts at 2 and the position is 4, which gives a length of 1.
    const std::string_view key = text.substr(keyStart, p - 1 - keyStart);
    skipSpace();
    if (p >= text.size() || text[p] != ':') return std::nullopt;
    ++p;
    skipSpace();
    if (key == "drawings") {
      size_t used = 0;
      // A second "drawings" key gives up the split, as does a list the strict reader does not
      // accept; the tree parser then decides what the text means.
      auto drawings = found ? std::nullopt : annotation::drawingsFromStrictArrayText(text.substr(p), &used);
      if (!drawings) return std::nullopt;
      found = SplitDrawings{std::move(*drawings), {}};
      listStart = p;
      // Moves the position past the list and notes its end, so that the two offsets enclose
      // exactly the text to be replaced.
      listEnd = p += used;
    } else if (!skipValue()) {
      return std::nullopt;
    }
    skipSpace();
    // A missing or trailing comma is let through here, as it stays in the rest and fails there.
    if (p < text.size() && text[p] == ',') {
      ++p;
      skipSpace();
    }
  }
  if (!found) return std::nullopt;
  // The two extra characters are the empty list: a text of 1,000 characters with a list of 900
  // leaves 102.
  found->rest.reserve(text.size() - (listEnd - listStart) + 2);
  found->rest.append(text.substr(0, listStart)).append("[]").append(text.substr(listEnd));
  return found;
}

}  // namespace

LiveEventPtr LiveEvent::fromJson(const Json& map) { return readEvent(map, nullptr); }

LiveEventPtr LiveEvent::fromJsonText(std::string_view text) {
  // A snapshot is nearly all drawings: those are read from their own part of the text, the
  // rest as a tree. Anything out of the way (a fault anywhere, a rare form) is read again
  // the plain way, which gives the exact error.
  if (auto split = splitDrawings(text)) {
    // Any failure is dropped on purpose, because positions in the shortened text differ from those
    // in the original. The full parse below either succeeds or throws the error the caller should
    // see.
    try {
      return readEvent(Json::parse(split->rest), &split->drawings);
    } catch (const std::exception&) {
    }
  }
  return fromJson(Json::parse(text));
}

// ---- reassembly ----

bool ChunkAssembler::addChunk(int64_t index, std::string_view base64) {
  // Tested before decoding, so a repeated index is ignored even when its text is invalid, and the
  // first chunk stays. With a total of 0 no index is in range, so this never returns true, though
  // assemble gives empty bytes at once.
  if (index < 0 || index >= _total || _slots.count(index)) return false;
  auto decoded = QByteArray::fromBase64Encoding(QByteArray(base64.data(), static_cast<qsizetype>(base64.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
  // Thrown before the slot is filled, so the same index can still be added later with valid text.
  if (!decoded) throw LiveFormatError("Invalid base64 in chunk " + std::to_string(index));
  _slots.emplace(index, std::move(*decoded));
  // Stored indexes are distinct and within range, so a count equal to the total means that none is
  // missing.
  return received() == _total;
}

QByteArray ChunkAssembler::assemble() const {
  if (received() < _total) throw BadStateError("ChunkAssembler.assemble called before full");
  QByteArray out;
  qsizetype size = 0;
  // Adds up the sizes first, so the joined bytes are allocated once.
  for (const auto& [i, bytes] : _slots) size += bytes.size();
  out.reserve(size);
  // The map iterates in ascending index order, so chunks that arrived as 2, 0, 1 are joined as 0,
  // 1, 2.
  for (const auto& [i, bytes] : _slots) out += bytes;
  return out;
}

}  // namespace vp::live
