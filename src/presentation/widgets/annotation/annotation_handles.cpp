/*
 * Works out how the editing tool picks and changes a drawing. A press goes through hitTestHandle
 * to find the handle under the pointer, and captureDragInitial records the geometry at that
 * moment. Each later pointer position is passed with that baseline to applyHandleDrag, which
 * returns a changed copy or the same pointer. Body moves go through centerOf and moveToCenter, and
 * a paste through duplicateDrawing. The functions share no mutable state, so the caller must keep
 * one baseline for the whole drag. Most of them branch on kind(), so a new kind of drawing has to
 * be considered in each switch.
 */
#include "presentation/widgets/annotation/annotation_handles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "domain/annotation/annotation_geometry.h"

namespace vp::annotation {
namespace {

// The cast is unchecked: callers must have matched item.kind() to T first, since a wrong pairing
// is undefined behaviour. The reference points into the item and must not outlive it.
template <class T>
const T& as(const DrawingItem& item) {
  return static_cast<const T&>(item);
}

// Tests a square with its edge excluded, while within() tests a circle with its edge included. A
// point 12 right and 12 below is near, but not within, because its distance is about 17 against a
// tolerance of 14.
bool near(Offset p, Offset at) {
  return std::abs(p.x - at.x) < kHandleTolerance && std::abs(p.y - at.y) < kHandleTolerance;
}

bool within(Offset p, Offset at) { return std::hypot(p.x - at.x, p.y - at.y) <= kHandleTolerance; }

// Rotate is left out because applyHandleDrag deals with it before asking. The handles listed here
// are the ones resizeBox has a direction for.
bool isBoxHandle(HandleType t) {
  switch (t) {
    case HandleType::nw:
    case HandleType::ne:
    case HandleType::sw:
    case HandleType::se:
    case HandleType::n:
    case HandleType::s:
    case HandleType::w:
    case HandleType::e:
      return true;
    default:
      return false;
  }
}

// The far side of the entry from the pointer, or where the other level already was.
double sigma(double pointerY, double entry, double otherOffset) {
  // Y grows downwards, so -1 puts the other level above the entry and 1 below it. With the pointer
  // exactly on the entry the other level keeps its side; an offset of zero yields 1, which is
  // harmless as the distance it multiplies is zero too.
  if (pointerY > entry) return -1;
  if (pointerY < entry) return 1;
  return otherOffset < 0 ? -1 : 1;
}

}  // namespace

std::string handleTypeText(HandleType type) {
  // Indexed by the enum's numeric value, so the names must stay in the order of HandleType, and a
  // new value needs its name at the same position.
  static constexpr const char* kNames[] = {"rotate", "nw",  "ne",   "sw",    "se",   "n",    "s",         "w",
                                           "e",      "start", "end", "entry", "stop", "take", "widthLeft", "widthRight"};
  return std::string("_HandleType.") + kNames[static_cast<int>(type)];
}

std::optional<HandleHit> hitBoxHandle(bool withResize, const std::string& id, Offset p, double cx, double cy, double h,
                                      double rotation, double w) {
  // Turning the pointer back by the box's rotation lets the handles be compared as if the box were
  // upright. For a box of 100 by 40, hw is 56 and hh is 26, so the corners lie at (±56, ±26) from
  // the centre and the rotate knob at (0, -46).
  const Offset r = rotatePoint(cx, cy, p.x, p.y, -rotation);
  const Offset l{r.x - cx, r.y - cy};
  const double hw = w / 2 + kHandleOutset, hh = h / 2 + kHandleOutset;
  struct Spot {
    HandleType type;
    double x, y;
  };
  // The order decides overlaps. The knob is 20 above the top handle and each reaches 14, so the
  // shared band goes to rotate. Corners come before sides, so on a very small box a corner is
  // taken first.
  const Spot spots[] = {{HandleType::rotate, 0, -hh - kRotateKnobDistance},
                        {HandleType::nw, -hw, -hh},
                        {HandleType::ne, hw, -hh},
                        {HandleType::sw, -hw, hh},
                        {HandleType::se, hw, hh},
                        {HandleType::n, 0, -hh},
                        {HandleType::s, 0, hh},
                        {HandleType::w, -hw, 0},
                        {HandleType::e, hw, 0}};
  for (const Spot& s : spots) {
    // Rotate has to stay first in the table: without resizing, the loop ends at the first other
    // entry.
    if (s.type != HandleType::rotate && !withResize) break;
    if (near(l, {s.x, s.y})) return HandleHit{id, s.type};
  }
  return std::nullopt;
}

std::optional<HandleHit> hitTestHandle(Offset p, const DrawingItem& item) {
  const std::string& id = item.id();
  switch (item.kind()) {
    case DrawingKind::line:
    case DrawingKind::arrow: {
      const Offset start = item.kind() == DrawingKind::line ? as<LineDrawing>(item).start : as<ArrowDrawing>(item).start;
      const Offset end = item.kind() == DrawingKind::line ? as<LineDrawing>(item).end : as<ArrowDrawing>(item).end;
      // Start is tested first, so when both ends lie within reach of the pointer, as on a very
      // short line, start is the one grabbed.
      if (within(p, start)) return HandleHit{id, HandleType::start};
      if (within(p, end)) return HandleHit{id, HandleType::end};
      return std::nullopt;
    }
    case DrawingKind::horizontalLine:
      if (within(p, as<HorizontalLine>(item).start)) return HandleHit{id, HandleType::start};
      return std::nullopt;
    case DrawingKind::horizontalRay:
      if (within(p, as<HorizontalRay>(item).start)) return HandleHit{id, HandleType::start};
      return std::nullopt;
    case DrawingKind::rectangle: {
      const auto& r = as<RectangleDrawing>(item);
      return hitBoxHandle(true, id, p, r.cx, r.cy, r.h, r.rotation(), r.w);
    }
    case DrawingKind::text: {
      const auto& t = as<TextDrawing>(item);
      // A text offers only the rotate knob, in keeping with applyHandleDrag, which leaves a text
      // unchanged for the box handles.
      return hitBoxHandle(false, id, p, t.cx, t.cy, t.h, t.rotation(), t.w);
    }
    case DrawingKind::pencilPermanent: {
      const auto& pp = as<PencilPermanent>(item);
      // A freehand line has handles only once its box is complete; until then it can be moved but
      // not turned or resized by a handle.
      if (!pp.cx || !pp.cy || !pp.w || !pp.h) return std::nullopt;
      return hitBoxHandle(true, id, p, *pp.cx, *pp.cy, *pp.h, pp.rotation(), *pp.w);
    }
    case DrawingKind::stretch: {
      const auto& s = as<StretchDrawing>(item);
      // The stop and take handles sit on the left edge, at their own levels. They are tested
      // before widthLeft, which shares that edge at the entry level, so a stop within 14 of the
      // entry wins over the width handle there.
      const double left = s.x - s.width / 2;
      if (near(p, {s.x, s.entry})) return HandleHit{id, HandleType::entry};
      if (near(p, {left, s.stop})) return HandleHit{id, HandleType::stop};
      if (near(p, {left, s.take})) return HandleHit{id, HandleType::take};
      if (near(p, {left, s.entry})) return HandleHit{id, HandleType::widthLeft};
      if (near(p, {s.x + s.width / 2, s.entry})) return HandleHit{id, HandleType::widthRight};
      return std::nullopt;
    }
    case DrawingKind::pencilTemp:
      return std::nullopt;
  }
  return std::nullopt;
}

// Call this once at the press, with the item as it was before the drag. Fields that do not apply
// to the item's kind stay 0.
DragBaseline captureDragInitial(const DrawingItem& item, Offset press) {
  DragBaseline b;
  const Offset c = centerOf(item);
  b.startCx = c.x;
  b.startCy = c.y;
  b.startRotation = item.rotation();
  b.pressY = press.y;
  switch (item.kind()) {
    case DrawingKind::stretch: {
      const auto& s = as<StretchDrawing>(item);
      b.startEntry = s.entry;
      b.startStop = s.stop;
      b.startTake = s.take;
      b.startX = s.x;
      b.startW = s.width;
      break;
    }
    case DrawingKind::text:
      b.startW = as<TextDrawing>(item).w;
      b.startH = as<TextDrawing>(item).h;
      break;
    case DrawingKind::rectangle:
      b.startW = as<RectangleDrawing>(item).w;
      b.startH = as<RectangleDrawing>(item).h;
      break;
    case DrawingKind::pencilPermanent:
      b.startW = as<PencilPermanent>(item).w.value_or(0);
      b.startH = as<PencilPermanent>(item).h.value_or(0);
      break;
    default:
      break;
  }
  // The press is stored in the box's unrotated frame but still in absolute coordinates, not
  // relative to the centre. resizeBox turns the pointer the same way, so the difference of the two
  // is the movement along the box's own axes.
  const Offset local = rotatePoint(b.startCx, b.startCy, press.x, press.y, -b.startRotation);
  b.startLocalX = local.x;
  b.startLocalY = local.y;
  return b;
}

// Resizes along the box's own axes while the opposite side stays in place. For a box 100 wide
// centred at x 50, dragging e by 20 gives width 120 and centre 60, so the left edge stays at 0.
BoxGeometry resizeBox(const DragBaseline& b, HandleType type, Offset p) {
  const Offset q = rotatePoint(b.startCx, b.startCy, p.x, p.y, -b.startRotation);
  const double dx = q.x - b.startLocalX, dy = q.y - b.startLocalY;
  // The signs say which way is outwards for the handle; 0 leaves that axis to its starting size.
  // Corner handles set both.
  double sx = 0, sy = 0;
  if (type == HandleType::e || type == HandleType::ne || type == HandleType::se) sx = 1;
  if (type == HandleType::w || type == HandleType::nw || type == HandleType::sw) sx = -1;
  if (type == HandleType::s || type == HandleType::sw || type == HandleType::se) sy = 1;
  if (type == HandleType::n || type == HandleType::nw || type == HandleType::ne) sy = -1;
  // The clamp must come before the shift. Dragging w by 200 on a box 100 wide centred at 50 gives
  // width 10 and centre 95, so the right edge remains at 100 rather than being pushed along. A
  // starting side below the minimum is raised to it even when the handle drives the other axis.
  const double width = std::max(b.startW + sx * dx, kMinBoxSide);
  const double height = std::max(b.startH + sy * dy, kMinBoxSide);
  // The centre moves by half the change in size, turned back into the item's rotated direction.
  const Offset shift = rotatePoint(0, 0, sx * (width - b.startW) / 2, sy * (height - b.startH) / 2, b.startRotation);
  return {width, height, b.startCx + shift.x, b.startCy + shift.y};
}

DrawingPtr applyHandleDrag(const DrawingPtr& item, HandleType type, Offset p, const DragBaseline& b) {
  const DrawingKind kind = item->kind();
  if (type == HandleType::rotate) {
    // The knob is above the centre, where atan2 gives -pi/2, so adding pi/2 makes straight up mean
    // rotation 0 and a pointer to the right mean pi/2. The angle is absolute, and the result runs
    // from -pi/2 to 3pi/2.
    const double rotation = std::atan2(p.y - b.startCy, p.x - b.startCx) + std::numbers::pi / 2;
    switch (kind) {
      case DrawingKind::text:
        return as<TextDrawing>(*item).copyWith({.rotation = rotation});
      case DrawingKind::rectangle:
        return as<RectangleDrawing>(*item).copyWith({.rotation = rotation});
      case DrawingKind::pencilPermanent:
        return as<PencilPermanent>(*item).copyWith({.rotation = rotation});
      default:
        return item;
    }
  }
  if (isBoxHandle(type)) {
    if (kind == DrawingKind::rectangle) {
      const BoxGeometry g = resizeBox(b, type, p);
      // Designated initialisers must follow the declaration order of the changes struct, hence cx,
      // cy, h, w here.
      return as<RectangleDrawing>(*item).copyWith({.cx = g.cx, .cy = g.cy, .h = g.h, .w = g.w});
    }
    if (kind == DrawingKind::pencilPermanent && as<PencilPermanent>(*item).cx) {
      const BoxGeometry g = resizeBox(b, type, p);
      return as<PencilPermanent>(*item).copyWith({.cx = g.cx, .cy = g.cy, .h = g.h, .w = g.w});
    }
    return item;
  }
  switch (type) {
    case HandleType::start:
      if (kind == DrawingKind::line) return as<LineDrawing>(*item).copyWith({.start = p});
      if (kind == DrawingKind::arrow) return as<ArrowDrawing>(*item).copyWith({.start = p});
      // A horizontal line spans the whole width, so only its height follows the pointer and x is
      // kept.
      if (kind == DrawingKind::horizontalLine) {
        const auto& h = as<HorizontalLine>(*item);
        return h.copyWith({.start = Offset{h.start.x, p.y}});
      }
      if (kind == DrawingKind::horizontalRay) {
        const auto& r = as<HorizontalRay>(*item);
        // The end keeps its horizontal distance from the start, and with it the ray's direction.
        // From start x 10 and end x 110, a pointer at (30, 70) gives start (30, 70) and end (130,
        // 70). As the distance does not change, reading it from the current item adds no drift.
        return r.copyWith({.end = Offset{p.x + (r.end.x - r.start.x), p.y}, .start = p});
      }
      return item;
    case HandleType::end:
      if (kind == DrawingKind::line) return as<LineDrawing>(*item).copyWith({.end = p});
      if (kind == DrawingKind::arrow) return as<ArrowDrawing>(*item).copyWith({.end = p});
      return item;
    default:
      break;
  }
  // Only the entry, stop, take and width handles get this far, and they have a meaning for a
  // stretch alone.
  if (kind != DrawingKind::stretch) return item;
  const auto& s = as<StretchDrawing>(*item);
  switch (type) {
    case HandleType::entry:
      // The entry moves by the pointer's travel since the press, so it does not jump to the
      // pointer. Stop and take stay where they are.
      return s.copyWith({.entry = b.startEntry + (p.y - b.pressY)});
    case HandleType::stop: {
      // Stop and take are kept on opposite sides of the entry. With entry 100, stop 120 and take
      // 60, dragging stop to 80 crosses the entry and flips take to 140. The distance of 40 comes
      // from the baseline, so crossing back restores 60.
      const double sg = sigma(p.y, b.startEntry, b.startTake - b.startEntry);
      return s.copyWith({.stop = p.y, .take = b.startEntry + sg * std::abs(b.startTake - b.startEntry)});
    }
    case HandleType::take: {
      const double sg = sigma(p.y, b.startEntry, b.startStop - b.startEntry);
      return s.copyWith({.stop = b.startEntry + sg * std::abs(b.startStop - b.startEntry), .take = p.y});
    }
    case HandleType::widthLeft: {
      const double right = b.startX + b.startW / 2;
      // The right edge is fixed and the width is clamped before x is derived from it. With the
      // right edge at 140 and the pointer at 130, the width becomes 20 and x 130, so the band
      // covers 120 to 140.
      const double width = std::max(right - p.x, kMinStretchWidth);
      return s.copyWith({.width = width, .x = right - width / 2});
    }
    case HandleType::widthRight: {
      // The left edge is read from the current item, which works because every step of this drag
      // puts x at left plus half the width and so leaves that edge unchanged.
      const double left = s.x - s.width / 2;
      const double width = std::max(p.x - left, kMinStretchWidth);
      return s.copyWith({.width = width, .x = left + width / 2});
    }
    default:
      return item;
  }
}

Offset centerOf(const DrawingItem& item) {
  switch (item.kind()) {
    case DrawingKind::stretch:
      // The entry level serves as the vertical centre, so moveToCenter puts the entry, not the
      // middle of the three levels, on the target.
      return {as<StretchDrawing>(item).x, as<StretchDrawing>(item).entry};
    case DrawingKind::rectangle:
      return {as<RectangleDrawing>(item).cx, as<RectangleDrawing>(item).cy};
    case DrawingKind::text:
      return {as<TextDrawing>(item).cx, as<TextDrawing>(item).cy};
    case DrawingKind::horizontalLine:
      return as<HorizontalLine>(item).start;
    case DrawingKind::horizontalRay:
      return as<HorizontalRay>(item).start;
    case DrawingKind::line:
      return (as<LineDrawing>(item).start + as<LineDrawing>(item).end) * 0.5;
    case DrawingKind::arrow:
      return (as<ArrowDrawing>(item).start + as<ArrowDrawing>(item).end) * 0.5;
    case DrawingKind::pencilTemp:
      return {};
    case DrawingKind::pencilPermanent: {
      const auto& pp = as<PencilPermanent>(item);
      if (pp.cx && pp.cy) return {*pp.cx, *pp.cy};
      // Without a stored centre, the centre of the points' bounds is used.
      const PencilBounds box = getPencilBounds(pp.points);
      return {box.cx, box.cy};
    }
  }
  return {};
}

DrawingPtr moveToCenter(const DrawingPtr& item, Offset target) {
  // Everything below is shifted by this one difference, which keeps the shape and makes centerOf
  // of the result land on the target.
  const Offset d = target - centerOf(*item);
  switch (item->kind()) {
    case DrawingKind::stretch: {
      const auto& s = as<StretchDrawing>(*item);
      return s.copyWith({.entry = s.entry + d.y, .stop = s.stop + d.y, .take = s.take + d.y, .x = s.x + d.x});
    }
    case DrawingKind::text: {
      const auto& t = as<TextDrawing>(*item);
      return t.copyWith({.cx = t.cx + d.x, .cy = t.cy + d.y});
    }
    case DrawingKind::rectangle: {
      const auto& r = as<RectangleDrawing>(*item);
      return r.copyWith({.cx = r.cx + d.x, .cy = r.cy + d.y});
    }
    case DrawingKind::horizontalLine: {
      const auto& h = as<HorizontalLine>(*item);
      return h.copyWith({.start = h.start + d});
    }
    case DrawingKind::horizontalRay: {
      const auto& r = as<HorizontalRay>(*item);
      return r.copyWith({.end = r.end + d, .start = r.start + d});
    }
    case DrawingKind::line: {
      const auto& l = as<LineDrawing>(*item);
      return l.copyWith({.end = l.end + d, .start = l.start + d});
    }
    case DrawingKind::arrow: {
      const auto& a = as<ArrowDrawing>(*item);
      ArrowDrawing::Changes c{.end = a.end + d, .start = a.start + d};
      // The middle point is optional and moves along only when the arrow has one.
      if (a.mid) c.mid = *a.mid + d;
      return a.copyWith(c);
    }
    case DrawingKind::pencilTemp:
      return item;
    case DrawingKind::pencilPermanent: {
      const auto& pp = as<PencilPermanent>(*item);
      // With a box, the points are relative to its centre, so moving the centre is enough;
      // shifting the points as well would move the line twice. Without a box, the points are
      // absolute and each has to move.
      if (pp.cx) return pp.copyWith({.cx = *pp.cx + d.x, .cy = pp.cy.value_or(0) + d.y});
      std::vector<Offset> points;
      points.reserve(pp.points.size());
      for (const Offset& q : pp.points) points.push_back(q + d);
      return pp.copyWith({.points = std::move(points)});
    }
  }
  return item;
}

DrawingPtr duplicateDrawing(const DrawingItem& item, const std::string& newId) {
  constexpr Offset k{kPasteShift, kPasteShift};
  // The base is copied so that shared properties carry over, and only then gets the new id; some
  // kinds below reset further fields.
  DrawingBase base = item.base();
  base.id = newId;
  switch (item.kind()) {
    case DrawingKind::stretch: {
      const auto& s = as<StretchDrawing>(item);
      // The copy of a stretch gets line width 12 whatever the source had. The painter takes the
      // label's font size from this value.
      base.lineWidth = 12;
      return std::make_shared<StretchDrawing>(base, s.x + k.x, s.entry + k.y, s.stop + k.y, s.take + k.y, s.width);
    }
    case DrawingKind::text: {
      const auto& t = as<TextDrawing>(item);
      // The initial size is carried over along with the current one, because the painter scales
      // the text by their ratio.
      return std::make_shared<TextDrawing>(base, t.text, t.position + k, t.cx + k.x, t.cy + k.y, t.w, t.h, t.initialW,
                                           t.initialH, t.fontSize);
    }
    case DrawingKind::rectangle: {
      const auto& r = as<RectangleDrawing>(item);
      return std::make_shared<RectangleDrawing>(base, r.cx + k.x, r.cy + k.y, r.w, r.h);
    }
    case DrawingKind::horizontalLine:
      base.rotation = 0;
      return std::make_shared<HorizontalLine>(base, as<HorizontalLine>(item).start + k);
    case DrawingKind::horizontalRay:
      base.rotation = 0;
      return std::make_shared<HorizontalRay>(base, as<HorizontalRay>(item).start + k, as<HorizontalRay>(item).end + k);
    case DrawingKind::line:
      return std::make_shared<LineDrawing>(base, as<LineDrawing>(item).start + k, as<LineDrawing>(item).end + k);
    case DrawingKind::arrow: {
      const auto& a = as<ArrowDrawing>(item);
      std::optional<Offset> mid;
      if (a.mid) mid = *a.mid + k;
      return std::make_shared<ArrowDrawing>(base, a.start + k, a.end + k, mid);
    }
    case DrawingKind::pencilTemp: {
      std::vector<LaserPoint> points;
      for (const LaserPoint& q : as<PencilTemp>(item).points) points.push_back({q.position + k, q.t, false});
      base.rotation = 0;
      return std::make_shared<PencilTemp>(base, std::move(points));
    }
    case DrawingKind::pencilPermanent: {
      const auto& pp = as<PencilPermanent>(item);
      if (pp.cx)
        return std::make_shared<PencilPermanent>(base, pp.points, *pp.cx + k.x, pp.cy.value_or(0) + k.y, pp.w, pp.h,
                                                 pp.startW, pp.startH);
      std::vector<Offset> points;
      points.reserve(pp.points.size());
      for (const Offset& q : pp.points) points.push_back(q + k);
      return std::make_shared<PencilPermanent>(base, std::move(points));
    }
  }
  // Reached only for a kind that matches no case above.
  return nullptr;
}

}  // namespace vp::annotation
