/*
 * Writes ZIP containers in memory with ZipWriter and opens them again with ZipReader, checking
 * names, order, content and lookup by name. Entries are then copied from a reader into a second
 * writer and compared once more. The damage test changes or cuts finished bytes and expects an
 * XlsxError.
 */
#include "services/import/xlsx/zip_archive.h"

#include "services/import/xlsx/xlsx_error.h"
#include "xlsx_fixtures.h"

namespace vp::xlsx_tests {
namespace {

TEST(ZipArchiveTest, WrittenEntriesReadBackInOrderWithUtf8Names) {
  std::string big(300'000, 'x');
  // Breaks up the run of x at every seventh byte, so misplaced or lost blocks would show in the
  // comparison.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  ZipWriter w;
  w.addDirectory("xl");
  w.addFile("xl/Журнал.xml", "<a/>");
  w.addFile("big.bin", big);
  w.addFile("empty", "");
  const std::string bytes = w.finish();

  ZipReader r(bytes);
  ASSERT_EQ(r.entries().size(), 4u);
  EXPECT_EQ(r.entries()[0].name, "xl/");
  EXPECT_TRUE(r.entries()[0].isDirectory);
  EXPECT_EQ(r.entries()[1].name, "xl/Журнал.xml");
  EXPECT_FALSE(r.entries()[1].isDirectory);
  EXPECT_EQ(r.read(1), "<a/>");
  EXPECT_EQ(r.entries()[2].size, big.size());
  EXPECT_EQ(r.read(2), big);
  EXPECT_EQ(r.read(3), "");
  EXPECT_EQ(r.find("big.bin"), 2);
  EXPECT_EQ(r.find("xl/"), -1);  // directories are no files
  EXPECT_EQ(r.find("missing"), -1);

  // Copied entries keep name, order and content.
  ZipWriter copy;
  for (size_t i = 0; i < r.entries().size(); ++i) copy.copyEntry(r, i);
  const std::string copied = copy.finish();
  ZipReader again(copied);
  ASSERT_EQ(again.entries().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(again.entries()[i].name, r.entries()[i].name);
    if (!again.entries()[i].isDirectory) {
      EXPECT_EQ(again.read(i), r.read(i));
    }
  }

  EXPECT_TRUE(ZipWriter().finish().empty());  // no entries, no container
}

TEST(ZipArchiveTest, DamagedContainers) {
  ZipWriter w;
  w.addFile("a.txt", std::string(100'000, 'a'));
  std::string bytes = w.finish();
  // Flip a byte of the compressed data: the entry fails its check while being read.
  std::string damaged = bytes;
  // The fixed header takes 30 bytes and the name 5, so data cannot start before offset 35. XOR
  // with a non-zero value is sure to change the byte.
  damaged[60] = static_cast<char>(damaged[60] ^ 0x55);
  bool threw = false;
  try {
    ZipReader r(damaged);
    r.read(0);
  } catch (const XlsxError& e) {
    threw = true;
    EXPECT_NE(std::string(e.what()).find("a.txt"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(threw);
  // A ZIP keeps its directory at the end, so half the file already fails on opening.
  EXPECT_THROW(ZipReader(bytes.substr(0, bytes.size() / 2)), XlsxError);
  EXPECT_THROW(ZipReader(std::string_view()), XlsxError);
}

}  // namespace
}  // namespace vp::xlsx_tests
