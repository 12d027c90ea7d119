#pragma once
// The update feed: an RSS document whose items each describe one release (its version, the
// version shown to the user, and the installer as an enclosure with its length and Ed25519
// signature), and the rules for reading it.
#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::update {

struct AppcastItem {
  std::string title;
  std::string version;         // compared with the running version
  std::string displayVersion;  // shown; the version when the feed gives none
  std::string url;             // the installer, as written in the feed
  std::optional<int64_t> length;
  std::string edSignature;  // base64 of the 64-byte signature
  std::string os;           // empty: any platform
  bool operator==(const AppcastItem&) const = default;
};

struct AppcastParse {
  std::vector<AppcastItem> items;  // items without a version are left out
  std::optional<std::string> error;
};

AppcastParse parseAppcast(const QByteArray& xml);

// Negative, zero or positive as `a` is older than, equal to or newer than `b`. Dotted
// numbers compare as numbers ("1.10" > "1.9"); build metadata after '+' is ignored; a
// pre-release ("1.2.3-beta") is older than its release.
int compareVersions(const std::string& a, const std::string& b);

// The newest item for `platform` ("linux", "windows") newer than `current`; none when the
// feed holds nothing newer.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const std::string& current,
                                        const std::string& platform);

// The feed of one platform: a trailing ".xml" (exactly, at the very end) becomes
// "-" + platform + ".xml"; anything else stays as it is.
std::string platformFeedAddress(const std::string& address, const std::string& platform);

// "https", or "http" to a loopback host only.
bool isAllowedUpdateAddress(const std::string& address);

}  // namespace vp::update
