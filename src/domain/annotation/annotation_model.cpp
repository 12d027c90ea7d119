#include "domain/annotation/annotation_model.h"

#include <cmath>
#include <limits>

namespace vp::annotation {
namespace {

const Json& member(const Json& map, const char* key) {
  static const Json kNull;
  auto it = map.find(key);
  return it == map.end() ? kNull : *it;
}

[[noreturn]] void typeError(const char* key, const char* expected) {
  throw DrawingTypeError(std::string("\"") + key + "\" must be " + expected);
}

void requireObject(const Json& map) {
  if (!map.is_object()) throw DrawingTypeError("a drawing item must be a JSON object");
}

std::string requireText(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_string()) typeError(key, "text");
  return v.get<std::string>();
}

// Integers only: 4.5 for an integer key is a wrong type, not a rounding.
bool isInteger(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

int64_t integerOf(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<int64_t>(v.get<uint64_t>());
  return v.get<int64_t>();
}

int64_t requireInt(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!isInteger(v)) typeError(key, "an integer");
  return integerOf(v);
}

double requireNumber(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_number()) typeError(key, "a number");
  return v.get<double>();
}

std::optional<double> numberOrNull(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) typeError(key, "a number or null");
  return v.get<double>();
}

// Any number truncated toward zero, saturating instead of overflowing.
int64_t truncated(double d) {
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

Argb requireColor(const Json& map) {
  const Json& v = member(map, "color");
  if (!isInteger(v)) typeError("color", "an integer");
  // The low 32 bits are the colour, so -1 is opaque white.
  return static_cast<Argb>(static_cast<uint64_t>(integerOf(v)) & 0xFFFFFFFFu);
}

std::string authorIdFromJson(const Json& map) {
  const Json& v = member(map, "authorId");
  if (v.is_null()) return "local";
  if (!v.is_string()) typeError("authorId", "text or null");
  return v.get<std::string>();
}

double rotationFromJson(const Json& map) { return numberOrNull(map, "rotation").value_or(0.0); }

// id, author and colour; width, opacity and rotation as each kind's rules say.
DrawingBase commonBase(const Json& map) {
  DrawingBase b;
  b.id = requireText(map, "id");
  b.authorId = authorIdFromJson(map);
  b.color = requireColor(map);
  return b;
}

DrawingBase standardBase(const Json& map, bool rotates) {
  DrawingBase b = commonBase(map);
  b.lineWidth = requireInt(map, "lineWidth");
  b.opacity = requireInt(map, "opacity");
  b.rotation = rotates ? rotationFromJson(map) : 0.0;
  return b;
}

Offset requireOffset(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_object()) typeError(key, "a point object");
  return offsetFromJson(v);
}

Json nullable(const std::optional<double>& d) { return d ? Json(*d) : Json(nullptr); }

template <class T>
T pick(const std::optional<T>& changed, const T& current) {
  return changed ? *changed : current;
}

}  // namespace

std::string drawToolText(DrawTool tool) {
  static const char* const kNames[] = {"select",         "hand",      "pencilPermanent", "pencilTemp",
                                       "arrow",          "line",      "horizontalRay",   "horizontalLine",
                                       "rectangle",      "text",      "stretch",         "eraser"};
  return std::string("DrawTool.") + kNames[static_cast<int>(tool)];
}

Json offsetToJson(Offset o) {
  Json j = Json::object();
  j["x"] = o.x;
  j["y"] = o.y;
  return j;
}

Offset offsetFromJson(const Json& map) {
  if (!map.is_object()) throw DrawingTypeError("a point must be a JSON object");
  return {requireNumber(map, "x"), requireNumber(map, "y")};
}

Json LaserPoint::toJson() const {
  Json j = Json::object();
  j["x"] = position.x;
  j["y"] = position.y;
  j["t"] = t;
  if (start) j["start"] = true;
  return j;
}

LaserPoint LaserPoint::fromJson(const Json& map) {
  if (!map.is_object()) throw DrawingTypeError("a laser point must be a JSON object");
  LaserPoint p;
  p.position = {requireNumber(map, "x"), requireNumber(map, "y")};
  p.t = requireInt(map, "t");
  const Json& s = member(map, "start");
  p.start = s.is_boolean() && s.get<bool>();
  return p;
}

Json DrawingItem::toJsonBase() const {
  Json j = Json::object();
  j["type"] = std::string(jsType());
  j["id"] = _base.id;
  j["authorId"] = _base.authorId;
  j["color"] = _base.color;
  j["lineWidth"] = _base.lineWidth;
  j["opacity"] = _base.opacity;
  j["rotation"] = _base.rotation;
  return j;
}

DrawingBase DrawingItem::rebased(const BaseChanges& c) const {
  DrawingBase b = _base;
  if (c.authorId) b.authorId = *c.authorId;
  if (c.color) b.color = *c.color;
  if (c.lineWidth) b.lineWidth = *c.lineWidth;
  if (c.opacity) b.opacity = *c.opacity;
  return b;
}

DrawingPtr DrawingItem::fromJson(const Json& map) {
  requireObject(map);
  const Json& type = member(map, "type");
  if (type.is_string()) {
    const auto& tag = type.get_ref<const std::string&>();
    if (tag == "pencil-permanent") return PencilPermanent::fromJson(map);
    if (tag == "pencil-temp") return PencilTemp::fromJson(map);
    if (tag == "arrow") return ArrowDrawing::fromJson(map);
    if (tag == "line") return LineDrawing::fromJson(map);
    if (tag == "horizontal-ray") return HorizontalRay::fromJson(map);
    if (tag == "horizontal-line") return HorizontalLine::fromJson(map);
    if (tag == "rectangle") return RectangleDrawing::fromJson(map);
    if (tag == "text") return TextDrawing::fromJson(map);
    if (tag == "stretch") return StretchDrawing::fromJson(map);
    throw DrawingFormatError("Unknown DrawingItem type: " + tag);
  }
  throw DrawingFormatError("Unknown DrawingItem type: " + (type.is_null() ? std::string("null") : toCompactJson(type)));
}

// ---- pencil-permanent ----

PencilPermanent::PencilPermanent(DrawingBase base, std::vector<Offset> pts, std::optional<double> cx_,
                                 std::optional<double> cy_, std::optional<double> w_, std::optional<double> h_,
                                 std::optional<double> startW_, std::optional<double> startH_)
    : DrawingItem(std::move(base)), points(std::move(pts)), cx(cx_), cy(cy_), w(w_), h(h_), startW(startW_),
      startH(startH_) {}

Json PencilPermanent::toJson() const {
  Json j = toJsonBase();
  Json pts = Json::array();
  for (const auto& p : points) pts.push_back(offsetToJson(p));
  j["points"] = std::move(pts);
  j["cx"] = nullable(cx);
  j["cy"] = nullable(cy);
  j["w"] = nullable(w);
  j["h"] = nullable(h);
  j["startW"] = nullable(startW);
  j["startH"] = nullable(startH);
  return j;
}

DrawingPtr PencilPermanent::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<PencilPermanent>(rebased(c), points, cx, cy, w, h, startW, startH);
}

std::shared_ptr<const PencilPermanent> PencilPermanent::copyWith(const Changes& c) const {
  DrawingBase b = rebased({c.authorId, c.color, c.lineWidth, c.opacity});
  b.rotation = pick(c.rotation, rotation());
  return std::make_shared<PencilPermanent>(std::move(b), pick(c.points, points), c.cx ? c.cx : cx,
                                           c.cy ? c.cy : cy, c.w ? c.w : w, c.h ? c.h : h, startW, startH);
}

std::shared_ptr<const PencilPermanent> PencilPermanent::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const Json& pts = member(map, "points");
  if (!pts.is_array()) typeError("points", "an array");
  std::vector<Offset> points;
  points.reserve(pts.size());
  for (const auto& p : pts) points.push_back(offsetFromJson(p));
  return std::make_shared<PencilPermanent>(std::move(b), std::move(points), numberOrNull(map, "cx"),
                                           numberOrNull(map, "cy"), numberOrNull(map, "w"), numberOrNull(map, "h"),
                                           numberOrNull(map, "startW"), numberOrNull(map, "startH"));
}

// ---- pencil-temp ----

PencilTemp::PencilTemp(DrawingBase base, std::vector<LaserPoint> pts) : DrawingItem([&] {
  base.rotation = 0;
  return std::move(base);
}()), points(std::move(pts)) {}

Json PencilTemp::toJson() const {
  Json j = toJsonBase();
  Json pts = Json::array();
  for (const auto& p : points) pts.push_back(p.toJson());
  j["points"] = std::move(pts);
  return j;
}

DrawingPtr PencilTemp::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<PencilTemp>(rebased(c), points);
}

std::shared_ptr<const PencilTemp> PencilTemp::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  const Json& pts = member(map, "points");
  if (!pts.is_array()) typeError("points", "an array");
  std::vector<LaserPoint> points;
  points.reserve(pts.size());
  for (const auto& p : pts) points.push_back(LaserPoint::fromJson(p));
  return std::make_shared<PencilTemp>(std::move(b), std::move(points));
}

// ---- arrow ----

ArrowDrawing::ArrowDrawing(DrawingBase base, Offset s, Offset e, std::optional<Offset> m)
    : DrawingItem(std::move(base)), start(s), end(e), mid(m) {}

Json ArrowDrawing::toJson() const {
  Json j = toJsonBase();
  j["start"] = offsetToJson(start);
  j["end"] = offsetToJson(end);
  j["mid"] = mid ? offsetToJson(*mid) : Json(nullptr);
  return j;
}

DrawingPtr ArrowDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<ArrowDrawing>(rebased(c), start, end, mid);
}

std::shared_ptr<const ArrowDrawing> ArrowDrawing::copyWith(const Changes& c) const {
  return std::make_shared<ArrowDrawing>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}), pick(c.start, start),
                                        pick(c.end, end), c.mid ? c.mid : mid);
}

std::shared_ptr<const ArrowDrawing> ArrowDrawing::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const Offset s = requireOffset(map, "start");
  const Offset e = requireOffset(map, "end");
  std::optional<Offset> m;
  if (const Json& mid = member(map, "mid"); !mid.is_null()) m = requireOffset(map, "mid");
  return std::make_shared<ArrowDrawing>(std::move(b), s, e, m);
}

// ---- line ----

LineDrawing::LineDrawing(DrawingBase base, Offset s, Offset e) : DrawingItem(std::move(base)), start(s), end(e) {}

Json LineDrawing::toJson() const {
  Json j = toJsonBase();
  j["start"] = offsetToJson(start);
  j["end"] = offsetToJson(end);
  return j;
}

DrawingPtr LineDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<LineDrawing>(rebased(c), start, end);
}

std::shared_ptr<const LineDrawing> LineDrawing::copyWith(const Changes& c) const {
  return std::make_shared<LineDrawing>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}), pick(c.start, start),
                                       pick(c.end, end));
}

std::shared_ptr<const LineDrawing> LineDrawing::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const Offset s = requireOffset(map, "start");
  return std::make_shared<LineDrawing>(std::move(b), s, requireOffset(map, "end"));
}

// ---- horizontal ray ----

HorizontalRay::HorizontalRay(DrawingBase base, Offset s, Offset e)
    : DrawingItem([&] {
        base.rotation = 0;
        return std::move(base);
      }()),
      start(s), end(e) {}

Json HorizontalRay::toJson() const {
  Json j = toJsonBase();
  j["start"] = offsetToJson(start);
  j["end"] = offsetToJson(end);
  return j;
}

DrawingPtr HorizontalRay::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<HorizontalRay>(rebased(c), start, end);
}

std::shared_ptr<const HorizontalRay> HorizontalRay::copyWith(const Changes& c) const {
  return std::make_shared<HorizontalRay>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}),
                                         pick(c.start, start), pick(c.end, end));
}

std::shared_ptr<const HorizontalRay> HorizontalRay::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  const Offset s = requireOffset(map, "start");
  return std::make_shared<HorizontalRay>(std::move(b), s, requireOffset(map, "end"));
}

// ---- horizontal line ----

HorizontalLine::HorizontalLine(DrawingBase base, Offset s)
    : DrawingItem([&] {
        base.rotation = 0;
        return std::move(base);
      }()),
      start(s) {}

Json HorizontalLine::toJson() const {
  Json j = toJsonBase();
  j["start"] = offsetToJson(start);
  return j;
}

DrawingPtr HorizontalLine::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<HorizontalLine>(rebased(c), start);
}

std::shared_ptr<const HorizontalLine> HorizontalLine::copyWith(const Changes& c) const {
  return std::make_shared<HorizontalLine>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}),
                                          pick(c.start, start));
}

std::shared_ptr<const HorizontalLine> HorizontalLine::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  return std::make_shared<HorizontalLine>(std::move(b), requireOffset(map, "start"));
}

// ---- rectangle ----

RectangleDrawing::RectangleDrawing(DrawingBase base, double cx_, double cy_, double w_, double h_)
    : DrawingItem(std::move(base)), cx(cx_), cy(cy_), w(w_), h(h_) {}

Json RectangleDrawing::toJson() const {
  Json j = toJsonBase();
  j["cx"] = cx;
  j["cy"] = cy;
  j["w"] = w;
  j["h"] = h;
  return j;
}

DrawingPtr RectangleDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<RectangleDrawing>(rebased(c), cx, cy, w, h);
}

std::shared_ptr<const RectangleDrawing> RectangleDrawing::copyWith(const Changes& c) const {
  DrawingBase b = rebased({c.authorId, c.color, c.lineWidth, c.opacity});
  b.rotation = pick(c.rotation, rotation());
  return std::make_shared<RectangleDrawing>(std::move(b), pick(c.cx, cx), pick(c.cy, cy), pick(c.w, w),
                                            pick(c.h, h));
}

std::shared_ptr<const RectangleDrawing> RectangleDrawing::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const double cx = requireNumber(map, "cx"), cy = requireNumber(map, "cy");
  const double w = requireNumber(map, "w"), h = requireNumber(map, "h");
  return std::make_shared<RectangleDrawing>(std::move(b), cx, cy, w, h);
}

// ---- text ----

TextDrawing::TextDrawing(DrawingBase base, std::string t, Offset pos, double cx_, double cy_, double w_, double h_,
                         double initialW_, double initialH_, int64_t fontSize_)
    : DrawingItem([&] {
        base.lineWidth = fontSize_;
        return std::move(base);
      }()),
      text(std::move(t)), position(pos), cx(cx_), cy(cy_), w(w_), h(h_), initialW(initialW_), initialH(initialH_),
      fontSize(fontSize_) {}

Json TextDrawing::toJson() const {
  Json j = toJsonBase();
  j["text"] = text;
  j["position"] = offsetToJson(position);
  j["cx"] = cx;
  j["cy"] = cy;
  j["w"] = w;
  j["h"] = h;
  j["initialW"] = initialW;
  j["initialH"] = initialH;
  j["fontSize"] = fontSize;
  return j;
}

DrawingPtr TextDrawing::copyWithBase(const BaseChanges& c) const {
  const int64_t size = c.lineWidth.value_or(fontSize);
  return std::make_shared<TextDrawing>(rebased(c), text, position, cx, cy, w, h, initialW, initialH, size);
}

std::shared_ptr<const TextDrawing> TextDrawing::copyWith(const Changes& c) const {
  DrawingBase b = rebased({c.authorId, c.color, std::nullopt, c.opacity});
  b.rotation = pick(c.rotation, rotation());
  return std::make_shared<TextDrawing>(std::move(b), pick(c.text, text), position, pick(c.cx, cx), pick(c.cy, cy),
                                       pick(c.w, w), pick(c.h, h), pick(c.initialW, initialW),
                                       pick(c.initialH, initialH), pick(c.fontSize, fontSize));
}

std::shared_ptr<const TextDrawing> TextDrawing::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = commonBase(map);
  b.opacity = requireInt(map, "opacity");
  b.rotation = rotationFromJson(map);
  std::string text = requireText(map, "text");
  const Offset position = requireOffset(map, "position");
  const double cx = requireNumber(map, "cx"), cy = requireNumber(map, "cy");
  const double w = requireNumber(map, "w"), h = requireNumber(map, "h");
  const double initialW = requireNumber(map, "initialW"), initialH = requireNumber(map, "initialH");
  const int64_t fontSize =
      member(map, "fontSize").is_null() ? requireInt(map, "lineWidth") : requireInt(map, "fontSize");
  return std::make_shared<TextDrawing>(std::move(b), std::move(text), position, cx, cy, w, h, initialW, initialH,
                                       fontSize);
}

// ---- stretch ----

StretchDrawing::StretchDrawing(DrawingBase base, double x_, double entry_, double stop_, double take_, double width_)
    : DrawingItem([&] {
        base.opacity = 100;
        base.rotation = 0;
        return std::move(base);
      }()),
      x(x_), entry(entry_), stop(stop_), take(take_), width(width_) {}

Json StretchDrawing::toJson() const {
  Json j = toJsonBase();
  j["x"] = x;
  j["entry"] = entry;
  j["stop"] = stop;
  j["take"] = take;
  j["width"] = width;
  return j;
}

DrawingPtr StretchDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<StretchDrawing>(rebased(c), x, entry, stop, take, width);
}

std::shared_ptr<const StretchDrawing> StretchDrawing::copyWith(const Changes& c) const {
  return std::make_shared<StretchDrawing>(rebased({c.authorId, c.color, c.lineWidth, std::nullopt}), pick(c.x, x),
                                          pick(c.entry, entry), pick(c.stop, stop), pick(c.take, take),
                                          pick(c.width, width));
}

std::shared_ptr<const StretchDrawing> StretchDrawing::fromJson(const Json& map) {
  requireObject(map);
  DrawingBase b = commonBase(map);
  // Any number, truncated; a missing or thin width falls back to the box's default.
  std::optional<double> width = numberOrNull(map, "lineWidth");
  const int64_t lw = width ? truncated(*width) : 12;
  b.lineWidth = lw < 8 ? 12 : lw;
  const double x = requireNumber(map, "x"), entry = requireNumber(map, "entry");
  const double stop = requireNumber(map, "stop"), take = requireNumber(map, "take");
  const double boxWidth = numberOrNull(map, "width").value_or(144.0);
  return std::make_shared<StretchDrawing>(std::move(b), x, entry, stop, take, boxWidth);
}

// ---- lists ----

std::optional<std::string> drawingsToJsonText(const DrawingList& drawings) {
  if (drawings.empty()) return std::nullopt;
  Json arr = Json::array();
  for (const auto& d : drawings) arr.push_back(d->toJson());
  return toCompactJson(arr);
}

DrawingList drawingsFromJsonText(std::string_view text) {
  DrawingList out;
  auto parsed = parseJson(text);
  if (!parsed || !parsed->is_array()) return out;
  out.reserve(parsed->size());
  for (const auto& element : *parsed) {
    try {
      out.push_back(DrawingItem::fromJson(element));
    } catch (const DrawingReadError&) {
      // A broken item is dropped alone; the rest of the drawing stays.
    } catch (const Json::exception&) {
    }
  }
  return out;
}

}  // namespace vp::annotation
