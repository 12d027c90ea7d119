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

// memmove of `bytes` from `from` to `to`, in slices side by side when the move is large and
// short (a list shifting by a few items): a record taken out of 200,000 moved some 26 MB on
// one thread. The ranges may overlap as memmove's may.
void moveBytes(void* to, const void* from, size_t bytes);

}  // namespace vp::db
