#include "services/images/image_compression_service.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace vp {
namespace {

namespace fs = std::filesystem;

// A picture that compresses well losslessly: bands and a gradient.
QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x / 16) * 8 % 256, y % 256, (x + y) % 7 * 30));
  return image;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A GIF of 1 × 1 frames, padded past the copy threshold with a comment block.
QByteArray gif(int frames) {
  QByteArray out("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
  for (int i = 0; i < 12'000 / 255 + 1; ++i) {
    out += i == 0 ? QByteArray("\x21\xfe", 2) : QByteArray();
    out += char(255);
    out += QByteArray(255, 'c');
  }
  out += char(0);
  for (int i = 0; i < frames; ++i) {
    out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    out += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  }
  out += ';';
  return out;
}

class ImageCompressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("vp_compress_" + std::to_string(std::random_device()()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "out");
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path write(const std::string& name, const QByteArray& bytes) {
    const fs::path p = root / name;
    std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
    return p;
  }
  static QByteArray read(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  fs::path root;
};

TEST_F(ImageCompressionTest, KeepsThePngOnlyWhereItIsLosslessAndSmaller) {
  const QImage big = pattern(820, 820);  // about 2 MB as a 24-bit BMP
  QByteArray smallBmp = encoded(pattern(20, 20), "BMP");
  smallBmp.append(QByteArray(9'000 - smallBmp.size(), '\0'));
  QByteArray broken = encoded(big, "BMP").left(20'000);
  broken.replace(10, 16, QByteArray(16, '\xff'));  // a header no decoder takes
  struct Case {
    const char* name;
    std::string file;
    QByteArray bytes;
    std::string extension;  // of the stored copy
    bool copied;
  } const cases[] = {
      {"a 9,000-byte BMP", "small.bmp", smallBmp, ".bmp", true},
      {"a 2 MB BMP", "big.BMP", encoded(big, "BMP"), ".png", false},
      {"a JPEG, even where a PNG would be smaller", "photo.jpg", encoded(big, "JPG"), ".jpg", true},
      {"a GIF of two frames", "anim.gif", gif(2), ".gif", true},
      {"a GIF of one frame", "still.gif", gif(1), ".png", false},
      {"text named .png", "notes.png", QByteArray(20'000, 't'), ".png", true},
      {"a BMP that does not decode", "broken.bmp", broken, ".bmp", true},
      {"no extension", "noext", QByteArray(100, 'x'), "", true},
      {"an empty file", "empty.png", QByteArray(), ".png", true},
  };
  ASSERT_GT(cases[1].bytes.size(), 2'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = write(c.file, c.bytes);
    const CompressResult got = ImageCompressionService::compress(source.string(), (root / "out").string(), "img").result();
    EXPECT_EQ(got.extension, c.extension);
    EXPECT_EQ(got.path, (root / "out" / ("img" + c.extension)).string());
    const QByteArray stored = read(got.path);
    EXPECT_EQ(got.size, stored.size());
    if (c.copied) {
      EXPECT_TRUE(stored == c.bytes);
    } else {
      EXPECT_LT(stored.size(), c.bytes.size());
      QImage before, after;
      ASSERT_TRUE(before.loadFromData(c.bytes));
      ASSERT_TRUE(after.loadFromData(stored, "PNG"));
      EXPECT_TRUE(before.convertToFormat(QImage::Format_ARGB32) == after.convertToFormat(QImage::Format_ARGB32));
    }
    fs::remove(got.path);
  }
}

TEST_F(ImageCompressionTest, AnUnreadableSourceFailsTheFuture) {
  auto future = ImageCompressionService::compress((root / "missing.bmp").string(), (root / "out").string(), "img");
  EXPECT_ANY_THROW(future.waitForFinished());
  EXPECT_TRUE(fs::is_empty(root / "out"));
}

TEST(SniffImageFormat, ReadsTheContentNotTheName) {
  struct Case {
    QByteArray head;
    SniffedImageFormat format;
  } const cases[] = {
      {QByteArray("\x89PNG\r\n\x1a\n....", 12), SniffedImageFormat::png},
      {QByteArray("\xff\xd8\xff\xe0", 4), SniffedImageFormat::jpeg},
      {"GIF87a..", SniffedImageFormat::gif},
      {QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), SniffedImageFormat::webp},
      {QByteArray("II*\0", 4), SniffedImageFormat::tiff},
      {"BM" + QByteArray(30, '\0'), SniffedImageFormat::bmp},
      {"BM", SniffedImageFormat::unknown},  // too short for a header
      {QByteArray("RIFF\x10\x00\x00\x00WAVE", 12), SniffedImageFormat::unknown},
      {"hello", SniffedImageFormat::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(sniffImageFormat(c.head), c.format) << c.head.toStdString();
}

}  // namespace
}  // namespace vp
