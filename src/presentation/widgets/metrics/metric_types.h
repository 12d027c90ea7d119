#pragma once
// The statistics value types shown by the kit.
#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/metric_mode.h"
