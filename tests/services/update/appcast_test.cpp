// Reading the update feed: its items, the comparison of versions, the platform's feed
// address and the addresses an update may come from.
#include <gtest/gtest.h>

#include "services/update/appcast.h"

namespace vp::update {
namespace {

TEST(AppcastFeedAddress, OnlyAnExactTrailingXmlGetsThePlatform) {
  struct Case {
    const char* address;
    const char* platform;
    const char* expected;
  };
  const Case cases[] = {
      {"https://dl.example.com/vorn/appcast.xml", "linux", "https://dl.example.com/vorn/appcast-linux.xml"},
      {"https://dl.example.com/vorn/appcast.xml", "windows", "https://dl.example.com/vorn/appcast-windows.xml"},
      {"https://dl.example.com/vorn/appcast.XML", "linux", "https://dl.example.com/vorn/appcast.XML"},
      {"https://dl.example.com/appcast.xml?x=1", "linux", "https://dl.example.com/appcast.xml?x=1"},
      {"https://dl.example.com/appcast.xml.bak", "linux", "https://dl.example.com/appcast.xml.bak"},
      {".xml", "linux", "-linux.xml"},
      {"", "linux", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platformFeedAddress(c.address, c.platform), c.expected) << c.address;
}

TEST(AppcastVersions, CompareByNumbersAndRankPreReleasesFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"1.10", "1.9", 1},           {"1.2", "1.2.0", 0},         {"2", "10", -1},
      {"1.2.3-beta+7", "1.2.3", -1}, {"1.2.3-beta+7", "1.2.2", 1}, {"1.2.3+7", "1.2.3+9", 0},
      {"1.2.3-beta.2", "1.2.3-beta.10", -1}, {"1.2.3-alpha", "1.2.3-beta", -1}, {"01.002", "1.2", 0},
      {"1.0.0", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    const int got = compareVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    const int back = compareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

constexpr const char* kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel>
  <title>Vorn Plix</title>
  <item>
   <title>Version 1.3.0</title>
   <enclosure url="https://dl.example.com/vorn-plix-1.3.0.tar.gz" length="2147483648" type="application/octet-stream"
              sparkle:version="1.3.0" sparkle:shortVersionString="1.3" sparkle:edSignature="c2ln" />
  </item>
  <item>
   <title>No version at all</title>
   <enclosure url="https://dl.example.com/mystery.tar.gz" length="10" />
  </item>
  <item>
   <title>Version 1.2.3-beta+7</title>
   <sparkle:version>1.2.3-beta+7</sparkle:version>
   <enclosure url="https://dl.example.com/vorn-plix-1.2.3.exe" length="12" sparkle:os="windows" />
  </item>
 </channel>
</rss>)";

TEST(AppcastParse, ReadsItemsWithAVersionAndTheirEnclosures) {
  const AppcastParse feed = parseAppcast(kFeed);
  ASSERT_FALSE(feed.error) << *feed.error;
  ASSERT_EQ(feed.items.size(), 2u);
  const AppcastItem& first = feed.items[0];
  EXPECT_EQ(first.title, "Version 1.3.0");
  EXPECT_EQ(first.version, "1.3.0");
  EXPECT_EQ(first.displayVersion, "1.3");
  EXPECT_EQ(first.url, "https://dl.example.com/vorn-plix-1.3.0.tar.gz");
  EXPECT_EQ(first.length, int64_t{2147483648});
  EXPECT_EQ(first.edSignature, "c2ln");
  const AppcastItem& second = feed.items[1];
  EXPECT_EQ(second.version, "1.2.3-beta+7");
  EXPECT_EQ(second.displayVersion, "1.2.3-beta+7");  // none given: the version
  EXPECT_EQ(second.os, "windows");
}

TEST(AppcastParse, AnythingButXmlIsAnErrorWithNoItems) {
  for (const char* text : {"", "{\"items\": []}", "<rss><channel><item>", "not xml at all"}) {
    const AppcastParse feed = parseAppcast(text);
    EXPECT_TRUE(feed.error.has_value()) << text;
    EXPECT_TRUE(feed.items.empty()) << text;
  }
}

TEST(AppcastNewest, PicksTheNewestForThePlatformAboveTheRunningVersion) {
  const auto items = parseAppcast(kFeed).items;
  struct Case {
    const char* current;
    const char* platform;
    const char* expected;  // nullptr: nothing newer
  };
  const Case cases[] = {
      {"1.0.0", "linux", "1.3.0"},  {"1.0.0", "windows", "1.3.0"}, {"1.3.0", "linux", nullptr},
      {"1.2.2", "windows", "1.3.0"}, {"1.4", "windows", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = newestUpdate(items, c.current, c.platform);
    if (!c.expected) {
      EXPECT_FALSE(got.has_value()) << c.current << " " << c.platform;
    } else {
      ASSERT_TRUE(got.has_value()) << c.current << " " << c.platform;
      EXPECT_EQ(got->version, c.expected);
    }
  }
  // Only the Windows item is newer than 1.2.2 on Windows once 1.3.0 is gone.
  const std::vector<AppcastItem> windowsOnly = {items[1]};
  EXPECT_FALSE(newestUpdate(windowsOnly, "1.2.2", "linux").has_value());
  EXPECT_TRUE(newestUpdate(windowsOnly, "1.2.2", "windows").has_value());
}

TEST(AppcastAddresses, HttpsAnywhereHttpOnlyOnLoopback) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"https://dl.example.com/appcast.xml", true}, {"http://127.0.0.1:8080/appcast.xml", true},
      {"http://localhost/appcast.xml", true},       {"http://[::1]:9/a.xml", true},
      {"http://dl.example.com/appcast.xml", false}, {"http://127.0.0.1.example.com/x", false},
      {"ftp://dl.example.com/x", false},            {"file:///etc/passwd", false},
      {"", false},                                  {"https://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAllowedUpdateAddress(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace vp::update
