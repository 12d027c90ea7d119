#pragma once
// Row ids. ULIDs are 26 Crockford base-32 characters: 48 bits of epoch milliseconds and
// 80 random bits; ids made within one millisecond increase by one so they sort in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vp {

std::string newUlid();
// For a given time; the monotonic rule applies across calls with the same time.
std::string newUlidAt(int64_t epochMs);
// 32 lower-case hex digits of secure random (the id form some stored rows use).
std::string newHexId32();
// Bytes from the operating system's secure random source.
void secureRandomBytes(void* out, size_t length);

}  // namespace vp
