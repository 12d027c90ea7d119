/*
 * Makes row ids from the time and the system's random source. Every ULID goes through newUlidAt,
 * which picks its random part under a mutex, remembers it for the next call, then packs time and
 * random part into 16 bytes and spells them in base 32. The hex ids use the same random source but
 * none of that shared state.
 */
#include "domain/utils/ulid.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {
constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::mutex gUlidMutex;
int64_t gLastMs = -1;
std::array<uint8_t, 10> gLastRandom{};
}  // namespace

void secureRandomBytes(void* out, size_t length) {
  auto* p = static_cast<uint8_t*>(out);
  while (length > 0) {
    // getrandom may fill just part of the buffer or be interrupted by a signal, so the loop goes
    // on from where it stopped.
    ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("secure random source unavailable");
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
}

std::string newUlidAt(int64_t epochMs) {
  std::array<uint8_t, 10> random{};
  {
    std::lock_guard lock(gUlidMutex);
    if (epochMs == gLastMs) {
      // Same millisecond: increment the previous random part so ids stay ordered.
      random = gLastRandom;
      // The carry runs from the last byte leftwards: 00 FF becomes 01 00.
      int i = 9;
      while (i >= 0 && ++random[i] == 0) --i;
    } else {
      secureRandomBytes(random.data(), random.size());
    }
    gLastMs = epochMs;
    gLastRandom = random;
  }
  std::array<uint8_t, 16> bytes{};
  auto t = static_cast<uint64_t>(epochMs);
  for (int i = 5; i >= 0; --i) {
    // Highest byte first, so that the order of the text follows the time.
    bytes[i] = static_cast<uint8_t>(t & 0xFF);
    t >>= 8;
  }
  for (int i = 0; i < 10; ++i) bytes[6 + i] = random[i];
  // 128 bits as 26 base-32 digits: the first digit holds the top 3 bits.
  std::string out(26, '0');
  unsigned __int128 v = 0;
  for (uint8_t b : bytes) v = (v << 8) | b;
  for (int i = 25; i >= 0; --i) {
    out[i] = kCrockford[static_cast<int>(v & 31)];
    v >>= 5;
  }
  return out;
}

std::string newUlid() { return newUlidAt(nowMs()); }

std::string newHexId32() {
  uint8_t bytes[16];
  secureRandomBytes(bytes, sizeof bytes);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (uint8_t b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

}  // namespace vp
