#pragma once
// userSetupsProvider now lives with the rest of the setups state.
#include "state/providers/setups_provider.h"
