#pragma once
// The risk per trade lives with the calculator's other inputs.
#include "state/providers/prop_calc_provider.h"
