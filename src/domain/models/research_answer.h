#pragma once
// The text form of a research answer: what a study's summary counts it under and what its
// screens start from, so a number or a boolean reads the same everywhere.
#include <string>

#include "domain/utils/json.h"

namespace vp {

// Texts as they are; true/false; whole numbers without a fraction and other numbers in
// their shortest form, a stored double keeping ".0" ("3.0"); null as "null"; a list as
// "[a, b]" and a map as "{k: v}" of their items' text forms.
std::string researchAnswerText(const Json& answer);

}  // namespace vp
