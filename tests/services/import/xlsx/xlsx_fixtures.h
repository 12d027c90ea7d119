#pragma once
// The workbooks of tests/fixtures/import/xlsx (written by make_fixtures.py there) and
// variants of them with one part replaced, for the reader's and importers' tests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "services/import/xlsx/zip_archive.h"

namespace vp::xlsx_tests {

inline std::string readXlsxFixture(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/xlsx/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The container with the content of the entry `name` replaced (added at the end when it
// is not there); an empty `name` removes nothing and adds nothing.
inline std::string withPart(const std::string& bytes, const std::string& name, const std::string& content,
                            bool remove = false) {
  ZipReader in(bytes);
  ZipWriter out;
  bool found = false;
  for (size_t i = 0; i < in.entries().size(); ++i) {
    if (in.entries()[i].name == name) {
      found = true;
      if (!remove) out.addFile(name, content);
    } else {
      out.copyEntry(in, i);
    }
  }
  if (!found && !remove && !name.empty()) out.addFile(name, content);
  return out.finish();
}

inline std::string withoutPart(const std::string& bytes, const std::string& name) {
  return withPart(bytes, name, "", true);
}

}  // namespace vp::xlsx_tests
