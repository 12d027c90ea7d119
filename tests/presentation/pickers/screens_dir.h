#pragma once
#include "support/screens_dir.h"
