/*
 * Decides on which side of its field a floating list opens, how high it may be and which edge it
 * shares with the field. It is plain arithmetic on coordinates of one viewport, with no state.
 */
#include "presentation/widgets/dropdown_flip.h"

#include <algorithm>

namespace vp {

DropdownFlip resolveDropdownFlip(bool alignRight, double wantedHeight, double viewportHeight, double fieldBottom,
                                 double fieldTop, double gap) {
  // Both sides keep 8 px to the viewport's edge plus the gap. In a viewport of 600, a field from
  // 464 to 500 with gap 4 has 88 below and 452 above, so a wanted 280 opens upwards.
  const double below = viewportHeight - fieldBottom - 8 - gap;
  const double above = fieldTop - 8 - gap;
  const bool up = below < wantedHeight && above > below;
  double available = up ? above : below;
  // Keeps the clamp's upper bound from falling under its lower one, which `std::clamp` does not
  // allow.
  if (!(available > 80)) available = 80;
  DropdownFlip flip;
  flip.maxHeight = std::clamp(wantedHeight, 80.0, available);
  if (up) {
    flip.fieldAnchor = alignRight ? DropdownCorner::topRight : DropdownCorner::topLeft;
    flip.popupAnchor = alignRight ? DropdownCorner::bottomRight : DropdownCorner::bottomLeft;
    flip.offsetY = -gap;
  } else {
    flip.fieldAnchor = alignRight ? DropdownCorner::bottomRight : DropdownCorner::bottomLeft;
    flip.popupAnchor = alignRight ? DropdownCorner::topRight : DropdownCorner::topLeft;
    flip.offsetY = gap;
  }
  return flip;
}

double dropdownListWidth(double fieldWidth, double minWidth, double maxWidth) {
  return std::clamp(fieldWidth, minWidth, maxWidth);
}

bool dropdownAlignsRight(double fieldLeft, double listWidth, double viewportWidth) {
  return fieldLeft + listWidth > viewportWidth - 8;
}

}  // namespace vp
