#pragma once
// Splits [0, n) into contiguous slices run at once on up to the machine's cores (the
// calling thread works too), for work on rows already read, such as parsing their cells.
// Each thread takes the next free slice until none is left, so a thread may run several.
// Fewer than 2 * minPerSlice items run on the calling thread alone. After an exception no
// further slice starts, and the first is rethrown once the running ones have ended.
#include <cstddef>
#include <functional>

namespace vp::db {

void forEachSlice(size_t n, size_t minPerSlice, const std::function<void(size_t begin, size_t end)>& body);

// Writes a byte into every page of [begin, begin + bytes), the pages side by side: room just
// taken from the system is then mapped by several threads at once instead of a page fault
// at a time as one thread first fills it. For room that holds nothing yet (reserved, not
// constructed): what the bytes held is lost.
void touchPages(void* begin, size_t bytes);

}  // namespace vp::db
