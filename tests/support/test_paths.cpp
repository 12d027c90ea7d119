#include "support/test_paths.h"

namespace vp::test {
const char* sourceDir() { return VP_TEST_SOURCE_DIR_PATH; }
const char* fixturesDir() { return VP_TEST_FIXTURES_PATH; }
}  // namespace vp::test
