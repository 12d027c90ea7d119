#pragma once
// The drawings of an annotated screenshot: nine immutable item kinds and their JSON form,
// which is stored beside images and carried item by item between live-session peers.
// Two versions of an item are compared by their JSON text, so every kind writes the same
// keys in the same order for the same values.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/json.h"

namespace vp::annotation {

// A position in item space (screenshot pixels when the image size is known).
struct Offset {
  double x = 0;
  double y = 0;
  bool operator==(const Offset&) const = default;
  Offset operator+(Offset o) const { return {x + o.x, y + o.y}; }
  Offset operator-(Offset o) const { return {x - o.x, y - o.y}; }
  Offset operator*(double f) const { return {x * f, y * f}; }
};

// Alpha in bits 24-31, then red, green, blue.
using Argb = uint32_t;
inline constexpr Argb kDefaultColor = 4289242623u;  // opaque #A8A5FF

// The editor's tools; the toolbar, canvas and painter switch on these positions.
enum class DrawTool {
  select,
  hand,
  pencilPermanent,
  pencilTemp,
  arrow,
  line,
  horizontalRay,
  horizontalLine,
  rectangle,
  text,
  stretch,
  eraser,
};
// "DrawTool." followed by the value name.
std::string drawToolText(DrawTool tool);

enum class DrawingKind {
  pencilPermanent,
  pencilTemp,
  arrow,
  line,
  horizontalRay,
  horizontalLine,
  rectangle,
  text,
  stretch,
};

// One point of a laser stroke; `start` begins a new stroke.
struct LaserPoint {
  Offset position;
  int64_t t = 0;  // epoch milliseconds when taken
  bool start = false;
  bool operator==(const LaserPoint&) const = default;
  Json toJson() const;
  void appendJsonText(std::string& out) const;
  static LaserPoint fromJson(const Json& map);
};

// Raised for stored items that cannot be read; nothing partial is returned.
class DrawingReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An unknown or absent "type".
class DrawingFormatError : public DrawingReadError {
 public:
  using DrawingReadError::DrawingReadError;
};
// A required key that is absent or of the wrong JSON type.
class DrawingTypeError : public DrawingReadError {
 public:
  using DrawingReadError::DrawingReadError;
};

class DrawingItem;
class JsonTextWriter;
using DrawingPtr = std::shared_ptr<const DrawingItem>;
using DrawingList = std::vector<DrawingPtr>;

// The fields every kind shares, in their order.
struct DrawingBase {
  std::string id;
  Argb color = kDefaultColor;
  int64_t lineWidth = 4;
  int64_t opacity = 100;
  double rotation = 0;
  std::string authorId = "local";
};

// What `copyWithBase` may replace; an absent member keeps the field.
struct BaseChanges {
  std::optional<std::string> authorId{};
  std::optional<Argb> color{};
  std::optional<int64_t> lineWidth{};
  std::optional<int64_t> opacity{};
};

class DrawingItem {
 public:
  virtual ~DrawingItem() = default;
  DrawingItem(const DrawingItem&) = delete;
  DrawingItem& operator=(const DrawingItem&) = delete;

  virtual DrawingKind kind() const = 0;
  virtual std::string_view jsType() const = 0;
  // The compact JSON text: the common keys, then the kind's own, each in its fixed order.
  std::string toJsonText() const;
  Json toJson() const;
  // The seven common keys: "type", "id", "authorId", "color", "lineWidth", "opacity", "rotation".
  Json toJsonBase() const;
  virtual DrawingPtr copyWithBase(const BaseChanges& changes) const = 0;
  // Appends the item's object to `out`, as toJsonText gives it.
  void appendJsonText(std::string& out) const;

  // The item of the kind "type" names. Throws DrawingFormatError or DrawingTypeError.
  static DrawingPtr fromJson(const Json& map);

  const std::string& id() const { return _base.id; }
  Argb color() const { return _base.color; }
  int64_t lineWidth() const { return _base.lineWidth; }
  int64_t opacity() const { return _base.opacity; }
  double rotation() const { return _base.rotation; }
  const std::string& authorId() const { return _base.authorId; }
  const DrawingBase& base() const { return _base; }

 protected:
  explicit DrawingItem(DrawingBase base) : _base(std::move(base)) {}
  DrawingBase rebased(const BaseChanges& changes) const;
  void writeBaseKeys(JsonTextWriter& w) const;
  virtual void writeOwnKeys(JsonTextWriter& w) const = 0;

 private:
  const DrawingBase _base;
};

// A freehand stroke. Box mode when `cx` is present: points are relative to the box centre
// at the size the stroke was drawn (`startW`, `startH`), scaled to `w`, `h` and rotated.
// Absolute form when all six are absent: points are item-space positions.
class PencilPermanent final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<double> cx{}, cy{}, h{};
    std::optional<int64_t> lineWidth{}, opacity{};
    std::optional<std::vector<Offset>> points{};
    std::optional<double> rotation{}, w{};
  };
  PencilPermanent(DrawingBase base, std::vector<Offset> points, std::optional<double> cx = {},
                  std::optional<double> cy = {}, std::optional<double> w = {}, std::optional<double> h = {},
                  std::optional<double> startW = {}, std::optional<double> startH = {});
  DrawingKind kind() const override { return DrawingKind::pencilPermanent; }
  std::string_view jsType() const override { return "pencil-permanent"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const PencilPermanent> copyWith(const Changes& c) const;
  static std::shared_ptr<const PencilPermanent> fromJson(const Json& map);

  const std::vector<Offset> points;
  const std::optional<double> cx, cy, w, h, startW, startH;
};

// A stroke of timed laser points read from stored data; never drawn or hit.
class PencilTemp final : public DrawingItem {
 public:
  PencilTemp(DrawingBase base, std::vector<LaserPoint> points);
  DrawingKind kind() const override { return DrawingKind::pencilTemp; }
  std::string_view jsType() const override { return "pencil-temp"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  static std::shared_ptr<const PencilTemp> fromJson(const Json& map);

  const std::vector<LaserPoint> points;
};

// A straight arrow; `mid`, when present, bends the hit-tested path into a quadratic curve.
class ArrowDrawing final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<Offset> end{};
    std::optional<int64_t> lineWidth{};
    std::optional<Offset> mid{};
    std::optional<int64_t> opacity{};
    std::optional<Offset> start{};
  };
  ArrowDrawing(DrawingBase base, Offset start, Offset end, std::optional<Offset> mid = {});
  DrawingKind kind() const override { return DrawingKind::arrow; }
  std::string_view jsType() const override { return "arrow"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const ArrowDrawing> copyWith(const Changes& c) const;
  static std::shared_ptr<const ArrowDrawing> fromJson(const Json& map);

  const Offset start, end;
  const std::optional<Offset> mid;
};

// The changes of the two-point kinds without a control point.
struct SegmentChanges {
  std::optional<std::string> authorId{};
  std::optional<Argb> color{};
  std::optional<Offset> end{};
  std::optional<int64_t> lineWidth{}, opacity{};
  std::optional<Offset> start{};
};

class LineDrawing final : public DrawingItem {
 public:
  using Changes = SegmentChanges;
  LineDrawing(DrawingBase base, Offset start, Offset end);
  DrawingKind kind() const override { return DrawingKind::line; }
  std::string_view jsType() const override { return "line"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const LineDrawing> copyWith(const Changes& c) const;
  static std::shared_ptr<const LineDrawing> fromJson(const Json& map);

  const Offset start, end;
};

// A horizontal ray at the height of `start`, toward the side where `end` lies.
class HorizontalRay final : public DrawingItem {
 public:
  using Changes = SegmentChanges;
  HorizontalRay(DrawingBase base, Offset start, Offset end);
  DrawingKind kind() const override { return DrawingKind::horizontalRay; }
  std::string_view jsType() const override { return "horizontal-ray"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const HorizontalRay> copyWith(const Changes& c) const;
  static std::shared_ptr<const HorizontalRay> fromJson(const Json& map);

  const Offset start, end;
};

// A line across the full width at the height of `start`.
class HorizontalLine final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<int64_t> lineWidth{}, opacity{};
    std::optional<Offset> start{};
  };
  HorizontalLine(DrawingBase base, Offset start);
  DrawingKind kind() const override { return DrawingKind::horizontalLine; }
  std::string_view jsType() const override { return "horizontal-line"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const HorizontalLine> copyWith(const Changes& c) const;
  static std::shared_ptr<const HorizontalLine> fromJson(const Json& map);

  const Offset start;
};

class RectangleDrawing final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<double> cx{}, cy{}, h{};
    std::optional<int64_t> lineWidth{}, opacity{};
    std::optional<double> rotation{}, w{};
  };
  RectangleDrawing(DrawingBase base, double cx, double cy, double w, double h);
  DrawingKind kind() const override { return DrawingKind::rectangle; }
  std::string_view jsType() const override { return "rectangle"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const RectangleDrawing> copyWith(const Changes& c) const;
  static std::shared_ptr<const RectangleDrawing> fromJson(const Json& map);

  const double cx, cy, w, h;
};

// A text box painted scaled by (w / initialW, h / initialH); its line width is its font size.
class TextDrawing final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<double> cx{}, cy{};
    std::optional<int64_t> fontSize{};
    std::optional<double> h{}, initialH{}, initialW{};
    std::optional<int64_t> opacity{};
    std::optional<double> rotation{};
    std::optional<std::string> text{};
    std::optional<double> w{};
  };
  // The base's line width is replaced by `fontSize`.
  TextDrawing(DrawingBase base, std::string text, Offset position, double cx, double cy, double w, double h,
              double initialW, double initialH, int64_t fontSize);
  DrawingKind kind() const override { return DrawingKind::text; }
  std::string_view jsType() const override { return "text"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const TextDrawing> copyWith(const Changes& c) const;
  static std::shared_ptr<const TextDrawing> fromJson(const Json& map);

  const std::string text;
  const Offset position;
  const double cx, cy, w, h, initialW, initialH;
  const int64_t fontSize;
};

// A risk/reward box: entry, stop and take heights around the centre `x`. Always opaque and
// unrotated.
class StretchDrawing final : public DrawingItem {
 public:
  struct Changes {
    std::optional<std::string> authorId{};
    std::optional<Argb> color{};
    std::optional<double> entry{};
    std::optional<int64_t> lineWidth{};
    std::optional<double> stop{}, take{}, width{}, x{};
  };
  // The base's opacity and rotation are replaced by 100 and 0.
  StretchDrawing(DrawingBase base, double x, double entry, double stop, double take, double width = 144);
  DrawingKind kind() const override { return DrawingKind::stretch; }
  std::string_view jsType() const override { return "stretch"; }
  void writeOwnKeys(JsonTextWriter& w) const override;
  DrawingPtr copyWithBase(const BaseChanges& changes) const override;
  std::shared_ptr<const StretchDrawing> copyWith(const Changes& c) const;
  static std::shared_ptr<const StretchDrawing> fromJson(const Json& map);

  const double x, entry, stop, take, width;
};

// {"x": double, "y": double}
Json offsetToJson(Offset o);
Offset offsetFromJson(const Json& map);

// A stored annotation text: the items in drawing order, or none for an empty list.
std::optional<std::string> drawingsToJsonText(const DrawingList& drawings);
// Reads a stored text, skipping items that fail; text that is not a JSON array gives none.
DrawingList drawingsFromJsonText(std::string_view text);
// The items of a JSON array text, by the same rules as DrawingItem::fromJson but straight
// from the text, without a JSON tree. Nullopt when any item fails or the text is not such an
// array (or is JSON of a rare form the quick reader leaves alone): read it as a tree then to
// learn why. With `used`, the array is the one at the start of `text`, which may go on
// after it, and `*used` is set to where it ends.
std::optional<DrawingList> drawingsFromStrictArrayText(std::string_view text, size_t* used = nullptr);

}  // namespace vp::annotation
