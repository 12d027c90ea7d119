/*
 * Gives the enums of the analysis their text form and sorts exit reasons into mechanical and other
 * ones.
 */
#include "domain/psyche/psyche_types.h"

namespace vp {

// The switch has no default, which lets compilers warn when a new enumerator lacks its case. The
// return after it catches a value outside the enumerators, such as one cast from an integer, and
// reads it as unknown.
std::string_view exitReasonClassText(ExitReasonClass value) {
  switch (value) {
    case ExitReasonClass::takeProfit: return "ExitReasonClass.takeProfit";
    case ExitReasonClass::manualProfit: return "ExitReasonClass.manualProfit";
    case ExitReasonClass::manualLoss: return "ExitReasonClass.manualLoss";
    case ExitReasonClass::stopLoss: return "ExitReasonClass.stopLoss";
    case ExitReasonClass::trailed: return "ExitReasonClass.trailed";
    case ExitReasonClass::breakeven: return "ExitReasonClass.breakeven";
    case ExitReasonClass::timeBased: return "ExitReasonClass.timeBased";
    case ExitReasonClass::closeSession: return "ExitReasonClass.closeSession";
    case ExitReasonClass::news: return "ExitReasonClass.news";
    case ExitReasonClass::other: return "ExitReasonClass.other";
    case ExitReasonClass::unknown: return "ExitReasonClass.unknown";
  }
  return "ExitReasonClass.unknown";
}

// Both the honesty counts and the split of stop-out losses rest on this list. A take-profit is not
// on it, nor are the manual exits, `other` and `unknown`. The default also takes in any enumerator
// added later, so a new mechanical reason must be listed here by hand.
bool isMechanical(ExitReasonClass value) {
  switch (value) {
    case ExitReasonClass::stopLoss:
    case ExitReasonClass::trailed:
    case ExitReasonClass::timeBased:
    case ExitReasonClass::closeSession:
    case ExitReasonClass::breakeven:
    case ExitReasonClass::news: return true;
    default: return false;
  }
}

// A value outside the enumerators reads as the weakest confidence.
std::string_view psyConfidenceText(PsyConfidence value) {
  switch (value) {
    case PsyConfidence::insufficient: return "PsyConfidence.insufficient";
    case PsyConfidence::medium: return "PsyConfidence.medium";
    case PsyConfidence::high: return "PsyConfidence.high";
  }
  return "PsyConfidence.insufficient";
}

// The fallback equals the verdict a fresh HeadVsHands starts with.
std::string_view headVsHandsVerdictText(HeadVsHandsVerdict value) {
  switch (value) {
    case HeadVsHandsVerdict::psychDominant: return "HeadVsHandsVerdict.psychDominant";
    case HeadVsHandsVerdict::balanced: return "HeadVsHandsVerdict.balanced";
    case HeadVsHandsVerdict::techDominant: return "HeadVsHandsVerdict.techDominant";
    case HeadVsHandsVerdict::insufficient: return "HeadVsHandsVerdict.insufficient";
  }
  return "HeadVsHandsVerdict.insufficient";
}

}  // namespace vp
