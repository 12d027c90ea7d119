#pragma once
// What the select tool does to an item: where its handles sit and which one a point hits,
// how a handle drag reshapes it from the baseline taken at the press, its centre and how
// a body drag moves it, and the shifted copy a paste adds. All in item space; the handle
// offsets and tolerances are item units, so on screen they follow the effective scale.
#include <optional>
#include <string>

#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

enum class HandleType {
  rotate,
  nw,
  ne,
  sw,
  se,
  n,
  s,
  w,
  e,
  start,
  end,
  entry,
  stop,
  take,
  widthLeft,
  widthRight,
};
// "_HandleType." followed by the value name.
std::string handleTypeText(HandleType type);

struct HandleHit {
  std::string id;
  HandleType type = HandleType::rotate;
  bool operator==(const HandleHit&) const = default;
};

inline constexpr double kHandleOutset = 6;
inline constexpr double kHandleTolerance = 14;
inline constexpr double kRotateKnobDistance = 20;
inline constexpr double kMinBoxSide = 10;
inline constexpr double kMinStretchWidth = 20;
inline constexpr double kPasteShift = 24;

// Fixed for a whole handle drag: every step is computed from it and the pointer.
struct DragBaseline {
  double startCx = 0, startCy = 0, startW = 0, startH = 0, startRotation = 0;
  double startLocalX = 0, startLocalY = 0;
  double startEntry = 0, startStop = 0, startTake = 0, startX = 0;
  double pressY = 0;
};

std::optional<HandleHit> hitBoxHandle(bool withResize, const std::string& id, Offset p, double cx, double cy, double h,
                                      double rotation, double w);
std::optional<HandleHit> hitTestHandle(Offset p, const DrawingItem& item);

DragBaseline captureDragInitial(const DrawingItem& item, Offset press);

struct BoxGeometry {
  double w = 0, h = 0, cx = 0, cy = 0;
};
BoxGeometry resizeBox(const DragBaseline& b, HandleType type, Offset p);
// The item reshaped by dragging `type` to p; the item itself for a pairing that does nothing.
DrawingPtr applyHandleDrag(const DrawingPtr& item, HandleType type, Offset p, const DragBaseline& b);

Offset centerOf(const DrawingItem& item);
DrawingPtr moveToCenter(const DrawingPtr& item, Offset target);

// A copy with the new id, 24 units right and down.
DrawingPtr duplicateDrawing(const DrawingItem& item, const std::string& newId);

}  // namespace vp::annotation
