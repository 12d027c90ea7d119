#pragma once
// Placement of a floating list against its field: below unless there is clearly more
// room above, never shorter than 80.
#include <Qt>

namespace vp {

enum class DropdownCorner { topLeft, topRight, bottomLeft, bottomRight };

struct DropdownFlip {
  DropdownCorner fieldAnchor;
  DropdownCorner popupAnchor;
  double offsetX = 0;
  double offsetY = 0;
  double maxHeight = 0;
  bool opensAbove() const { return popupAnchor == DropdownCorner::bottomLeft || popupAnchor == DropdownCorner::bottomRight; }
  bool operator==(const DropdownFlip&) const = default;
};

DropdownFlip resolveDropdownFlip(bool alignRight, double wantedHeight, double viewportHeight, double fieldBottom,
                                 double fieldTop, double gap = 4);

// The list's width for a field of `fieldWidth`, clamped to the control's range.
double dropdownListWidth(double fieldWidth, double minWidth, double maxWidth);
// Whether the list shares the field's right edge rather than its left.
bool dropdownAlignsRight(double fieldLeft, double listWidth, double viewportWidth);

}  // namespace vp
