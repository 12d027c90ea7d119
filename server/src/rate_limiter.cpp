#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace vp::cloud {

namespace {

constexpr size_t kSweepAbove = 4096;  // buckets kept before full ones are looked for

}  // namespace

int RateLimiter::take(const std::string& key, const RateLimit& limit) {
  return take(key, limit, Clock::now());
}

int RateLimiter::take(const std::string& key, const RateLimit& limit, Clock::time_point now) {
  if (limit.count <= 0 || limit.windowSeconds <= 0) return 0;
  const double capacity = limit.count;
  const double perSecond = capacity / limit.windowSeconds;
  std::lock_guard lock(_mutex);
  if (_buckets.size() > kSweepAbove && now - _lastSweep > std::chrono::seconds(1)) {
    forgetFullBuckets(now);
  }
  auto [it, fresh] = _buckets.try_emplace(key);
  Bucket& bucket = it->second;
  if (fresh) {
    bucket.tries = capacity;
  } else {
    const double elapsed = std::chrono::duration<double>(now - bucket.at).count();
    bucket.tries = std::min(capacity, bucket.tries + std::max(0.0, elapsed) * perSecond);
  }
  bucket.at = now;
  bucket.perSecond = perSecond;
  bucket.capacity = capacity;
  if (bucket.tries >= 1.0) {
    bucket.tries -= 1.0;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tries) / perSecond)));
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
  _lastSweep = now;
  for (auto it = _buckets.begin(); it != _buckets.end();) {
    const Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.at).count();
    if (b.tries + elapsed * b.perSecond >= b.capacity) {
      it = _buckets.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vp::cloud
