#pragma once
// Splits [0, n) into contiguous slices run at once on up to the machine's cores (the
// calling thread takes one), for work on rows already read, such as parsing their cells.
// Fewer than 2 * minPerSlice items run on the calling thread alone. The first exception of
// a slice is rethrown once every slice has ended.
#include <cstddef>
#include <functional>

namespace vp::db {

void forEachSlice(size_t n, size_t minPerSlice, const std::function<void(size_t begin, size_t end)>& body);

}  // namespace vp::db
