/*
 * Forwards to doubleText, so computed cells share its number layout.
 */
#include "domain/compute/computed_number_text.h"

#include "domain/utils/number_text.h"

namespace vp {

std::string computedNumberText(double x) { return doubleText(x); }

}  // namespace vp
