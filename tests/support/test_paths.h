#pragma once
// Where the tests find the checkout: VP_SOURCE_DIR and VP_TEST_FIXTURES. Included into
// every test unit by the build; the paths themselves are compiled into test_paths.cpp
// alone, so the other units do not differ between checkouts.
namespace vp::test {
const char* sourceDir();
const char* fixturesDir();
}  // namespace vp::test

#define VP_SOURCE_DIR (::vp::test::sourceDir())
#define VP_TEST_FIXTURES (::vp::test::fixturesDir())
