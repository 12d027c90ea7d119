/*
 * Reads and writes drawing items as JSON and builds changed copies of them. Writing goes straight
 * to text: an item sends its base keys and then its kind's own keys through one JsonTextWriter,
 * and the toJson forms parse that text. Reading uses templates that work on both Json and
 * JsonView, with readDrawing choosing the kind's reader by the "type" tag. Bad values are thrown;
 * of the two list readers, one drops the item and the other refuses the list. A change makes a new
 * item with the same id through copyWith or copyWithBase.
 */
#include "domain/annotation/annotation_model.h"

#include "domain/utils/json_view.h"

#include <nlohmann/detail/conversions/to_chars.hpp>

#include <cmath>
#include <limits>

namespace vp::annotation {

// Writes an item's object straight to text, byte for byte as nlohmann's compact dump would
// (its own number formatting, "null" for what is not finite), without building a tree.
class JsonTextWriter {
 public:
  // Keeps a reference to `out` and appends to it, so the string must outlive the writer and may
  // already hold text.
  explicit JsonTextWriter(std::string& out) : _out(out) {}
  void begin() { _out += '{'; }
  void end() { _out += '}'; }
  void number(const char* key, double v) {
    // The parameter hides the method of the same name, hence `this->`.
    this->key(key);
    appendDouble(v);
  }
  // An empty value still gets its key, with null, and numberOrNull reads that back as empty.
  void optionalNumber(const char* key, const std::optional<double>& v) {
    this->key(key);
    if (v)
      appendDouble(*v);
    else
      _out += "null";
  }
  void integer(const char* key, int64_t v) {
    this->key(key);
    _out += std::to_string(v);
  }
  void unsignedInteger(const char* key, uint64_t v) {
    this->key(key);
    _out += std::to_string(v);
  }
  void text(const char* key, const std::string& v) {
    this->key(key);
    // toCompactJson adds the quotes and escapes the text. key() escapes nothing, so key names must
    // be plain.
    _out += toCompactJson(Json(v));
  }
  void point(const char* key, Offset o) {
    this->key(key);
    appendPoint(o);
  }
  void optionalPoint(const char* key, const std::optional<Offset>& o) {
    this->key(key);
    if (o)
      appendPoint(*o);
    else
      _out += "null";
  }
  void trueValue(const char* key) {
    this->key(key);
    _out += "true";
  }
  // An array whose elements the caller appends through `element`.
  void beginArray(const char* key) {
    this->key(key);
    _out += '[';
    // Elements have a comma flag of their own, so the first one gets no comma although keys were
    // written before it.
    _firstElement = true;
  }
  // Writes the comma due before an element and hands out the buffer. Call it once per element,
  // ahead of that element's text: three elements get two commas.
  std::string& element() {
    if (!_firstElement) _out += ',';
    _firstElement = false;
    return _out;
  }
  void endArray() {
    _out += ']';
    _first = false;
  }
  // Writes a complete object and leaves both comma flags alone, so it can serve as a key's value,
  // as an array element or, in offsetToJson, as the whole text.
  void appendPoint(Offset o) {
    _out += "{\"x\":";
    appendDouble(o.x);
    _out += ",\"y\":";
    appendDouble(o.y);
    _out += '}';
  }

 private:
  // Each key but the first is preceded by a comma, so one writer covers one object. A nested
  // object with keys of its own needs a new writer, as LaserPoint::appendJsonText makes.
  void key(const char* k) {
    if (!_first) _out += ',';
    _first = false;
    _out += '"';
    _out += k;
    _out += "\":";
  }
  void appendDouble(double v) {
    // JSON has no NaN or infinity. On reading, requireNumber refuses the null, while an optional
    // field comes back empty.
    if (!std::isfinite(v)) {
      _out += "null";
      return;
    }
    char buffer[64];
    // to_chars returns the end of its output and adds no terminating zero, so the text is appended
    // as a range. Whole values keep a fraction, 5 giving 5.0, and so parse back as floating point.
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, v);
    _out.append(buffer, end);
  }

  std::string& _out;
  bool _first = true;
  bool _firstElement = true;
};

namespace {

// The readers below are written once for both trees: the project's JSON type and the
// text view a whole list of items is read through.
const Json& member(const Json& map, const char* key) {
  // A missing key gives this shared null, so readers cannot tell it from an explicit null. This
  // form returns a reference and the JsonView form a value; `const auto&` at the call sites holds
  // either.
  static const Json kNull;
  auto it = map.find(key);
  return it == map.end() ? kNull : *it;
}
JsonView member(const JsonView& map, const char* key) { return map.member(key); }
std::string textOf(const Json& v) { return v.get<std::string>(); }
std::string textOf(const JsonView& v) { return std::string(v.text()); }
// Returns a view into the text held by `v`, valid only while the tree lives.
std::string_view tagOf(const Json& v) { return v.get_ref<const std::string&>(); }
std::string_view tagOf(const JsonView& v) { return v.text(); }
double numberOf(const Json& v) { return v.get<double>(); }
double numberOf(const JsonView& v) { return v.number(); }
bool booleanOf(const Json& v) { return v.get<bool>(); }
bool booleanOf(const JsonView& v) { return v.boolean(); }
// Integers only: 4.5 for an integer key is a wrong type, not a rounding.
int64_t integerOf(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<int64_t>(v.get<uint64_t>());
  return v.get<int64_t>();
}
int64_t integerOf(const JsonView& v) { return v.integer(); }
std::string describe(const Json& v) { return toCompactJson(v); }
// The view's reading of a list is redone through the tree when it fails, for the message.
std::string describe(const JsonView&) { return "a value that is not text"; }

// Names the key in the message: for "x" and "a number" it reads "x" must be a number. Since it
// never returns, callers can read the value right after the check.
[[noreturn]] void typeError(const char* key, const char* expected) {
  throw DrawingTypeError(std::string("\"") + key + "\" must be " + expected);
}

// Each kind's reader calls this itself, because it can be reached through its class's fromJson
// without passing readDrawing.
template <class J>
void requireObject(const J& map) {
  if (!map.is_object()) throw DrawingTypeError("a drawing item must be a JSON object");
}

template <class J>
std::string requireText(const J& map, const char* key) {
  const auto& v = member(map, key);
  if (!v.is_string()) typeError(key, "text");
  return textOf(v);
}

template <class J>
bool isInteger(const J& v) {
  return v.is_number_integer() || v.is_number_unsigned();
}

template <class J>
int64_t requireInt(const J& map, const char* key) {
  const auto& v = member(map, key);
  if (!isInteger(v)) typeError(key, "an integer");
  return integerOf(v);
}

// Whole numbers are accepted too, so 5 reads as 5.0. Null and a missing key are errors.
template <class J>
double requireNumber(const J& map, const char* key) {
  const auto& v = member(map, key);
  if (!v.is_number()) typeError(key, "a number");
  return numberOf(v);
}

// Null and a missing key give an empty result, but a value of another type, such as "12" in
// quotes, still throws.
template <class J>
std::optional<double> numberOrNull(const J& map, const char* key) {
  const auto& v = member(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) typeError(key, "a number or null");
  return numberOf(v);
}

// Any number truncated toward zero, saturating instead of overflowing.
int64_t truncated(double d) {
  // The limits lie just inside the int64 range of about 9.223e18, so larger values never reach the
  // cast. 12.9 gives 12, -3.7 gives -3 and 1e19 gives the largest int64.
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

template <class J>
Argb requireColor(const J& map) {
  const auto& v = member(map, "color");
  if (!isInteger(v)) typeError("color", "an integer");
  // The low 32 bits are the colour, so -1 is opaque white.
  return static_cast<Argb>(static_cast<uint64_t>(integerOf(v)) & 0xFFFFFFFFu);
}

template <class J>
std::string authorIdFromJson(const J& map) {
  const auto& v = member(map, "authorId");
  // An item with no author counts as "local", and writing it out again stores that name.
  if (v.is_null()) return "local";
  if (!v.is_string()) typeError("authorId", "text or null");
  return textOf(v);
}

template <class J>
double rotationFromJson(const J& map) {
  return numberOrNull(map, "rotation").value_or(0.0);
}

// id, author and colour; width, opacity and rotation as each kind's rules say.
template <class J>
DrawingBase commonBase(const J& map) {
  // Line width, opacity and rotation keep the defaults of DrawingBase until the caller fills in
  // those its kind reads.
  DrawingBase b;
  b.id = requireText(map, "id");
  b.authorId = authorIdFromJson(map);
  b.color = requireColor(map);
  return b;
}

template <class J>
DrawingBase standardBase(const J& map, bool rotates) {
  DrawingBase b = commonBase(map);
  b.lineWidth = requireInt(map, "lineWidth");
  b.opacity = requireInt(map, "opacity");
  // For a kind that does not rotate, the key is not even looked at, so a wrong type there raises
  // no error.
  b.rotation = rotates ? rotationFromJson(map) : 0.0;
  return b;
}

template <class J>
Offset readOffset(const J& map) {
  if (!map.is_object()) throw DrawingTypeError("a point must be a JSON object");
  return {requireNumber(map, "x"), requireNumber(map, "y")};
}

template <class J>
Offset requireOffset(const J& map, const char* key) {
  const auto& v = member(map, key);
  // Checked here ahead of readOffset so that the message names the key.
  if (!v.is_object()) typeError(key, "a point object");
  return readOffset(v);
}

template <class J>
LaserPoint readLaserPoint(const J& map) {
  if (!map.is_object()) throw DrawingTypeError("a laser point must be a JSON object");
  LaserPoint p;
  p.position = {requireNumber(map, "x"), requireNumber(map, "y")};
  p.t = requireInt(map, "t");
  const auto& s = member(map, "start");
  // Unlike the other fields this one never throws: a missing key, null, 1 or "true" in quotes all
  // read as false.
  p.start = s.is_boolean() && booleanOf(s);
  return p;
}

// Declared early because DrawingItem::fromJson calls it before the readers it chooses from are
// defined.
template <class J>
DrawingPtr readDrawing(const J& map);

// An empty change means "keep the current value", so a copyWith can set a field but not clear it.
template <class T>
T pick(const std::optional<T>& changed, const T& current) {
  return changed ? *changed : current;
}

}  // namespace

std::string drawToolText(DrawTool tool) {
  // Indexed by the enum's numeric value, so the names must follow the enum's order without gaps,
  // and a value outside 0 to 11 would read past the table. Index 4 gives DrawTool.arrow.
  static const char* const kNames[] = {"select",         "hand",      "pencilPermanent", "pencilTemp",
                                       "arrow",          "line",      "horizontalRay",   "horizontalLine",
                                       "rectangle",      "text",      "stretch",         "eraser"};
  return std::string("DrawTool.") + kNames[static_cast<int>(tool)];
}

// Going through the text writer gives numbers the same form as in whole items. A NaN coordinate
// becomes null, which offsetFromJson refuses.
Json offsetToJson(Offset o) {
  std::string out;
  JsonTextWriter(out).appendPoint(o);
  return Json::parse(out);
}

Offset offsetFromJson(const Json& map) { return readOffset(map); }

void LaserPoint::appendJsonText(std::string& out) const {
  JsonTextWriter w(out);
  w.begin();
  w.number("x", position.x);
  w.number("y", position.y);
  w.integer("t", t);
  // Left out when false, which the reader takes a missing key to mean.
  if (start) w.trueValue("start");
  w.end();
}

Json LaserPoint::toJson() const {
  std::string text;
  appendJsonText(text);
  return Json::parse(text);
}

LaserPoint LaserPoint::fromJson(const Json& map) { return readLaserPoint(map); }

void DrawingItem::writeBaseKeys(JsonTextWriter& w) const {
  // The tag has to be one that readDrawing compares against, or the item cannot be read back.
  w.text("type", std::string(jsType()));
  w.text("id", _base.id);
  w.text("authorId", _base.authorId);
  // Written unsigned, so a colour that was read as -1 goes out as 4294967295.
  w.unsignedInteger("color", _base.color);
  w.integer("lineWidth", _base.lineWidth);
  w.integer("opacity", _base.opacity);
  w.number("rotation", _base.rotation);
}

void DrawingItem::appendJsonText(std::string& out) const {
  // Base keys and own keys share this writer, whose flag puts the comma between the two groups.
  JsonTextWriter w(out);
  w.begin();
  writeBaseKeys(w);
  writeOwnKeys(w);
  w.end();
}

std::string DrawingItem::toJsonText() const {
  std::string out;
  appendJsonText(out);
  return out;
}

// Parsing the finished text means a kind needs just one writing method, writeOwnKeys, for both
// forms.
Json DrawingItem::toJson() const { return Json::parse(toJsonText()); }

Json DrawingItem::toJsonBase() const {
  std::string out;
  JsonTextWriter w(out);
  w.begin();
  writeBaseKeys(w);
  w.end();
  return Json::parse(out);
}

// Keeps the id and the rotation. A kind whose rotation can change sets it on the result, and some
// constructors then force fields to fixed values.
DrawingBase DrawingItem::rebased(const BaseChanges& c) const {
  DrawingBase b = _base;
  if (c.authorId) b.authorId = *c.authorId;
  if (c.color) b.color = *c.color;
  if (c.lineWidth) b.lineWidth = *c.lineWidth;
  if (c.opacity) b.opacity = *c.opacity;
  return b;
}

DrawingPtr DrawingItem::fromJson(const Json& map) { return readDrawing(map); }

// ---- pencil-permanent ----

PencilPermanent::PencilPermanent(DrawingBase base, std::vector<Offset> pts, std::optional<double> cx_,
                                 std::optional<double> cy_, std::optional<double> w_, std::optional<double> h_,
                                 std::optional<double> startW_, std::optional<double> startH_)
    : DrawingItem(std::move(base)), points(std::move(pts)), cx(cx_), cy(cy_), w(w_), h(h_), startW(startW_),
      startH(startH_) {}

void PencilPermanent::writeOwnKeys(JsonTextWriter& out) const {
  out.beginArray("points");
  for (const auto& p : points) {
    // Called for its comma alone; appendPoint writes to the same buffer.
    out.element();
    out.appendPoint(p);
  }
  out.endArray();
  out.optionalNumber("cx", cx);
  out.optionalNumber("cy", cy);
  out.optionalNumber("w", w);
  out.optionalNumber("h", h);
  out.optionalNumber("startW", startW);
  out.optionalNumber("startH", startH);
}

// Changes the shared fields without the caller knowing the kind; the geometry is handed on as it
// is.
DrawingPtr PencilPermanent::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<PencilPermanent>(rebased(c), points, cx, cy, w, h, startW, startH);
}

std::shared_ptr<const PencilPermanent> PencilPermanent::copyWith(const Changes& c) const {
  DrawingBase b = rebased({c.authorId, c.color, c.lineWidth, c.opacity});
  b.rotation = pick(c.rotation, rotation());
  // startW and startH are carried over, never changed. The hit test scales points by w / startW,
  // so a stroke drawn 50 wide and resized to 100 doubles without its points being rewritten.
  return std::make_shared<PencilPermanent>(std::move(b), pick(c.points, points), c.cx ? c.cx : cx,
                                           c.cy ? c.cy : cy, c.w ? c.w : w, c.h ? c.h : h, startW, startH);
}

namespace {

template <class J>
std::shared_ptr<const PencilPermanent> readPencilPermanent(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const auto& pts = member(map, "points");
  if (!pts.is_array()) typeError("points", "an array");
  std::vector<Offset> points;
  points.reserve(pts.size());
  // One bad point throws and so refuses the whole stroke.
  for (const auto& p : pts) points.push_back(readOffset(p));
  return std::make_shared<PencilPermanent>(std::move(b), std::move(points), numberOrNull(map, "cx"),
                                           numberOrNull(map, "cy"), numberOrNull(map, "w"), numberOrNull(map, "h"),
                                           numberOrNull(map, "startW"), numberOrNull(map, "startH"));
}

}  // namespace

std::shared_ptr<const PencilPermanent> PencilPermanent::fromJson(const Json& map) { return readPencilPermanent(map); }

// ---- pencil-temp ----

PencilTemp::PencilTemp(DrawingBase base, std::vector<LaserPoint> pts) : DrawingItem([&] {
  // A lambda run on the spot changes the base before it moves into DrawingItem. Reading and
  // copying both pass through this constructor, so the rotation of this kind is 0 in either case.
  base.rotation = 0;
  return std::move(base);
}()), points(std::move(pts)) {}

void PencilTemp::writeOwnKeys(JsonTextWriter& out) const {
  out.beginArray("points");
  // element() adds the comma, then the point opens a writer of its own on the same string.
  for (const auto& p : points) p.appendJsonText(out.element());
  out.endArray();
}

DrawingPtr PencilTemp::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<PencilTemp>(rebased(c), points);
}

namespace {

template <class J>
std::shared_ptr<const PencilTemp> readPencilTemp(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  const auto& pts = member(map, "points");
  if (!pts.is_array()) typeError("points", "an array");
  std::vector<LaserPoint> points;
  points.reserve(pts.size());
  for (const auto& p : pts) points.push_back(readLaserPoint(p));
  return std::make_shared<PencilTemp>(std::move(b), std::move(points));
}

}  // namespace

std::shared_ptr<const PencilTemp> PencilTemp::fromJson(const Json& map) { return readPencilTemp(map); }

// ---- arrow ----

ArrowDrawing::ArrowDrawing(DrawingBase base, Offset s, Offset e, std::optional<Offset> m)
    : DrawingItem(std::move(base)), start(s), end(e), mid(m) {}

void ArrowDrawing::writeOwnKeys(JsonTextWriter& out) const {
  out.point("start", start);
  out.point("end", end);
  out.optionalPoint("mid", mid);
}

DrawingPtr ArrowDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<ArrowDrawing>(rebased(c), start, end, mid);
}

std::shared_ptr<const ArrowDrawing> ArrowDrawing::copyWith(const Changes& c) const {
  // An empty c.mid keeps the present bend, so this copy can add or move a bend but cannot
  // straighten the arrow.
  return std::make_shared<ArrowDrawing>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}), pick(c.start, start),
                                        pick(c.end, end), c.mid ? c.mid : mid);
}

namespace {

template <class J>
std::shared_ptr<const ArrowDrawing> readArrowDrawing(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  const Offset s = requireOffset(map, "start");
  const Offset e = requireOffset(map, "end");
  std::optional<Offset> m;
  // Missing or null means a straight arrow. Anything else must be a point, so a mid of 5 throws.
  if (const auto& mid = member(map, "mid"); !mid.is_null()) m = requireOffset(map, "mid");
  return std::make_shared<ArrowDrawing>(std::move(b), s, e, m);
}

}  // namespace

std::shared_ptr<const ArrowDrawing> ArrowDrawing::fromJson(const Json& map) { return readArrowDrawing(map); }

// ---- line ----

LineDrawing::LineDrawing(DrawingBase base, Offset s, Offset e) : DrawingItem(std::move(base)), start(s), end(e) {}

void LineDrawing::writeOwnKeys(JsonTextWriter& out) const {
  out.point("start", start);
  out.point("end", end);
}

DrawingPtr LineDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<LineDrawing>(rebased(c), start, end);
}

std::shared_ptr<const LineDrawing> LineDrawing::copyWith(const Changes& c) const {
  // Rotation is not among the changes read here and is carried over from this item.
  return std::make_shared<LineDrawing>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}), pick(c.start, start),
                                       pick(c.end, end));
}

namespace {

template <class J>
std::shared_ptr<const LineDrawing> readLineDrawing(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  // Read in a statement of its own, because the order in which call arguments are evaluated is
  // unspecified. If both points are missing, the error names "start".
  const Offset s = requireOffset(map, "start");
  return std::make_shared<LineDrawing>(std::move(b), s, requireOffset(map, "end"));
}

}  // namespace

std::shared_ptr<const LineDrawing> LineDrawing::fromJson(const Json& map) { return readLineDrawing(map); }

// ---- horizontal ray ----

HorizontalRay::HorizontalRay(DrawingBase base, Offset s, Offset e)
    : DrawingItem([&] {
        // The hit test takes the ray as level and compares y with start.y alone, so a rotation
        // handed in is dropped.
        base.rotation = 0;
        return std::move(base);
      }()),
      start(s), end(e) {}

void HorizontalRay::writeOwnKeys(JsonTextWriter& out) const {
  out.point("start", start);
  // The hit test uses only end.x, for the direction, but the whole point is saved and required on
  // reading.
  out.point("end", end);
}

DrawingPtr HorizontalRay::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<HorizontalRay>(rebased(c), start, end);
}

std::shared_ptr<const HorizontalRay> HorizontalRay::copyWith(const Changes& c) const {
  return std::make_shared<HorizontalRay>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}),
                                         pick(c.start, start), pick(c.end, end));
}

namespace {

template <class J>
std::shared_ptr<const HorizontalRay> readHorizontalRay(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  const Offset s = requireOffset(map, "start");
  return std::make_shared<HorizontalRay>(std::move(b), s, requireOffset(map, "end"));
}

}  // namespace

std::shared_ptr<const HorizontalRay> HorizontalRay::fromJson(const Json& map) { return readHorizontalRay(map); }

// ---- horizontal line ----

HorizontalLine::HorizontalLine(DrawingBase base, Offset s)
    : DrawingItem([&] {
        // As with the ray, no way of building this item leaves a rotation on it.
        base.rotation = 0;
        return std::move(base);
      }()),
      start(s) {}

// One point is enough, since the hit test compares only y and sets no limit along x.
void HorizontalLine::writeOwnKeys(JsonTextWriter& out) const { out.point("start", start); }

DrawingPtr HorizontalLine::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<HorizontalLine>(rebased(c), start);
}

std::shared_ptr<const HorizontalLine> HorizontalLine::copyWith(const Changes& c) const {
  return std::make_shared<HorizontalLine>(rebased({c.authorId, c.color, c.lineWidth, c.opacity}),
                                          pick(c.start, start));
}

namespace {

template <class J>
std::shared_ptr<const HorizontalLine> readHorizontalLine(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/false);
  return std::make_shared<HorizontalLine>(std::move(b), requireOffset(map, "start"));
}

}  // namespace

std::shared_ptr<const HorizontalLine> HorizontalLine::fromJson(const Json& map) { return readHorizontalLine(map); }

// ---- rectangle ----

RectangleDrawing::RectangleDrawing(DrawingBase base, double cx_, double cy_, double w_, double h_)
    : DrawingItem(std::move(base)), cx(cx_), cy(cy_), w(w_), h(h_) {}

void RectangleDrawing::writeOwnKeys(JsonTextWriter& out) const {
  // cx and cy are the centre, not a corner: the hit test turns the pointer about them and compares
  // with half of w and h.
  out.number("cx", cx);
  out.number("cy", cy);
  out.number("w", w);
  out.number("h", h);
}

DrawingPtr RectangleDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<RectangleDrawing>(rebased(c), cx, cy, w, h);
}

std::shared_ptr<const RectangleDrawing> RectangleDrawing::copyWith(const Changes& c) const {
  DrawingBase b = rebased({c.authorId, c.color, c.lineWidth, c.opacity});
  // rebased leaves the rotation alone, so a new one is set here, before the base is moved on.
  b.rotation = pick(c.rotation, rotation());
  return std::make_shared<RectangleDrawing>(std::move(b), pick(c.cx, cx), pick(c.cy, cy), pick(c.w, w),
                                            pick(c.h, h));
}

namespace {

template <class J>
std::shared_ptr<const RectangleDrawing> readRectangleDrawing(const J& map) {
  requireObject(map);
  DrawingBase b = standardBase(map, /*rotates=*/true);
  // Declared one after another, the keys are checked in a fixed order and the first bad one gives
  // the message. None has a default.
  const double cx = requireNumber(map, "cx"), cy = requireNumber(map, "cy");
  const double w = requireNumber(map, "w"), h = requireNumber(map, "h");
  return std::make_shared<RectangleDrawing>(std::move(b), cx, cy, w, h);
}

}  // namespace

std::shared_ptr<const RectangleDrawing> RectangleDrawing::fromJson(const Json& map) { return readRectangleDrawing(map); }

// ---- text ----

TextDrawing::TextDrawing(DrawingBase base, std::string t, Offset pos, double cx_, double cy_, double w_, double h_,
                         double initialW_, double initialH_, int64_t fontSize_)
    : DrawingItem([&] {
        // In this kind lineWidth mirrors fontSize, whatever the base held: a base with 3 and a
        // font size of 18 ends with both at 18.
        base.lineWidth = fontSize_;
        return std::move(base);
      }()),
      text(std::move(t)), position(pos), cx(cx_), cy(cy_), w(w_), h(h_), initialW(initialW_), initialH(initialH_),
      fontSize(fontSize_) {}

void TextDrawing::writeOwnKeys(JsonTextWriter& out) const {
  out.text("text", text);
  out.point("position", position);
  out.number("cx", cx);
  out.number("cy", cy);
  out.number("w", w);
  out.number("h", h);
  out.number("initialW", initialW);
  out.number("initialH", initialH);
  out.integer("fontSize", fontSize);
}

DrawingPtr TextDrawing::copyWithBase(const BaseChanges& c) const {
  // A new lineWidth means a new font size here. With fontSize 16 and c.lineWidth 24 both become
  // 24; passing the old size would let the constructor undo the change.
  const int64_t size = c.lineWidth.value_or(fontSize);
  return std::make_shared<TextDrawing>(rebased(c), text, position, cx, cy, w, h, initialW, initialH, size);
}

std::shared_ptr<const TextDrawing> TextDrawing::copyWith(const Changes& c) const {
  // No lineWidth is passed, since the constructor takes it from the font size.
  DrawingBase b = rebased({c.authorId, c.color, std::nullopt, c.opacity});
  b.rotation = pick(c.rotation, rotation());
  return std::make_shared<TextDrawing>(std::move(b), pick(c.text, text), position, pick(c.cx, cx), pick(c.cy, cy),
                                       pick(c.w, w), pick(c.h, h), pick(c.initialW, initialW),
                                       pick(c.initialH, initialH), pick(c.fontSize, fontSize));
}

namespace {

template <class J>
std::shared_ptr<const TextDrawing> readTextDrawing(const J& map) {
  requireObject(map);
  // Starts from commonBase because standardBase would demand a lineWidth, which an item with a
  // fontSize may lack.
  DrawingBase b = commonBase(map);
  b.opacity = requireInt(map, "opacity");
  b.rotation = rotationFromJson(map);
  std::string text = requireText(map, "text");
  const Offset position = requireOffset(map, "position");
  const double cx = requireNumber(map, "cx"), cy = requireNumber(map, "cy");
  const double w = requireNumber(map, "w"), h = requireNumber(map, "h");
  const double initialW = requireNumber(map, "initialW"), initialH = requireNumber(map, "initialH");
  // fontSize wins when present and must be an integer. Otherwise lineWidth is required: a
  // lineWidth of 20 alone gives 20, and with neither key the error names lineWidth.
  const int64_t fontSize =
      member(map, "fontSize").is_null() ? requireInt(map, "lineWidth") : requireInt(map, "fontSize");
  return std::make_shared<TextDrawing>(std::move(b), std::move(text), position, cx, cy, w, h, initialW, initialH,
                                       fontSize);
}

}  // namespace

std::shared_ptr<const TextDrawing> TextDrawing::fromJson(const Json& map) { return readTextDrawing(map); }

// ---- stretch ----

StretchDrawing::StretchDrawing(DrawingBase base, double x_, double entry_, double stop_, double take_, double width_)
    : DrawingItem([&] {
        // Opacity and rotation are fixed for this kind, so values in the base or in a change have
        // no effect.
        base.opacity = 100;
        base.rotation = 0;
        return std::move(base);
      }()),
      x(x_), entry(entry_), stop(stop_), take(take_), width(width_) {}

void StretchDrawing::writeOwnKeys(JsonTextWriter& out) const {
  out.number("x", x);
  out.number("entry", entry);
  out.number("stop", stop);
  out.number("take", take);
  out.number("width", width);
}

DrawingPtr StretchDrawing::copyWithBase(const BaseChanges& c) const {
  return std::make_shared<StretchDrawing>(rebased(c), x, entry, stop, take, width);
}

std::shared_ptr<const StretchDrawing> StretchDrawing::copyWith(const Changes& c) const {
  return std::make_shared<StretchDrawing>(rebased({c.authorId, c.color, c.lineWidth, std::nullopt}), pick(c.x, x),
                                          pick(c.entry, entry), pick(c.stop, stop), pick(c.take, take),
                                          pick(c.width, width));
}

namespace {

template <class J>
std::shared_ptr<const StretchDrawing> readStretchDrawing(const J& map) {
  requireObject(map);
  // Opacity and rotation are not read at all, so an item that lacks them is accepted.
  DrawingBase b = commonBase(map);
  // Any number, truncated; a missing or thin width falls back to the box's default.
  std::optional<double> width = numberOrNull(map, "lineWidth");
  const int64_t lw = width ? truncated(*width) : 12;
  // 7.9 is cut to 7 and becomes 12, while 8.4 becomes 8 and stays.
  b.lineWidth = lw < 8 ? 12 : lw;
  const double x = requireNumber(map, "x"), entry = requireNumber(map, "entry");
  const double stop = requireNumber(map, "stop"), take = requireNumber(map, "take");
  // This is the box's extent along x, separate from lineWidth above; missing or null gives 144.
  const double boxWidth = numberOrNull(map, "width").value_or(144.0);
  return std::make_shared<StretchDrawing>(std::move(b), x, entry, stop, take, boxWidth);
}

}  // namespace

std::shared_ptr<const StretchDrawing> StretchDrawing::fromJson(const Json& map) { return readStretchDrawing(map); }

namespace {

template <class J>
DrawingPtr readDrawing(const J& map) {
  requireObject(map);
  const auto& type = member(map, "type");
  // The tag alone decides the kind. A new kind needs a line here whose text equals what its
  // jsType() writes.
  if (type.is_string()) {
    const std::string_view tag = tagOf(type);
    if (tag == "pencil-permanent") return readPencilPermanent(map);
    if (tag == "pencil-temp") return readPencilTemp(map);
    if (tag == "arrow") return readArrowDrawing(map);
    if (tag == "line") return readLineDrawing(map);
    if (tag == "horizontal-ray") return readHorizontalRay(map);
    if (tag == "horizontal-line") return readHorizontalLine(map);
    if (tag == "rectangle") return readRectangleDrawing(map);
    if (tag == "text") return readTextDrawing(map);
    if (tag == "stretch") return readStretchDrawing(map);
    throw DrawingFormatError("Unknown DrawingItem type: " + std::string(tag));
  }
  // Reached when the type is missing, null or not text. The message ends in null for the first two
  // and, in a Json tree, in the value itself for something like 5.
  throw DrawingFormatError("Unknown DrawingItem type: " + (type.is_null() ? std::string("null") : describe(type)));
}

}  // namespace

// ---- lists ----

std::optional<std::string> drawingsToJsonText(const DrawingList& drawings) {
  // An empty list gives no text at all, not "[]".
  if (drawings.empty()) return std::nullopt;
  std::string out = "[";
  for (size_t i = 0; i < drawings.size(); ++i) {
    if (i) out += ',';
    drawings[i]->appendJsonText(out);
  }
  out += ']';
  return out;
}

DrawingList drawingsFromJsonText(std::string_view text) {
  DrawingList out;
  auto parsed = parseJson(text);
  // Text that is not JSON or not an array gives an empty list, so the caller cannot tell it from a
  // list without drawings.
  if (!parsed || !parsed->is_array()) return out;
  out.reserve(parsed->size());
  for (const auto& element : *parsed) {
    // The try is inside the loop, so a throw costs one element: of an arrow, the number 5 and a
    // line, the arrow and the line remain, in that order.
    try {
      out.push_back(DrawingItem::fromJson(element));
    } catch (const DrawingReadError&) {
      // A broken item is dropped alone; the rest of the drawing stays.
    } catch (const Json::exception&) {
    }
  }
  return out;
}

// All or nothing, unlike drawingsFromJsonText: one element that is not an object or cannot be read
// discards the items already collected.
std::optional<DrawingList> drawingsFromStrictArrayText(std::string_view text, size_t* used) {
  DrawingList out;
  size_t end = 0;
  try {
    // A stroke's thousand points are read in one element's small tree, not in one of the whole list.
    const bool read = JsonViewDocument::forEachArrayElement(text, end, [&](const JsonView& item) {
      if (!item.is_object()) return false;
      out.push_back(readDrawing(item));
      return true;
    });
    if (!read) return std::nullopt;
  } catch (const DrawingReadError&) {
    return std::nullopt;
  }
  // With `used`, the caller receives the end position and deals with what follows the array.
  // Without it, only JSON white space may follow, so a trailing newline passes and a trailing x
  // gives nullopt. On failure `used` is not written.
  if (used) {
    *used = end;
  } else {
    while (end < text.size() && (text[end] == ' ' || text[end] == '\n' || text[end] == '\r' || text[end] == '\t'))
      ++end;
    if (end != text.size()) return std::nullopt;
  }
  return out;
}

}  // namespace vp::annotation
