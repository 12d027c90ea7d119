/*
 * Checks the filter text built from a label and extensions: an empty label becomes "Files", and no
 * extensions give an empty string.
 */
#include "presentation/utils/qt_open_file_dialog.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

TEST(QtOpenFileDialog, FilterTextNamesTheExtensions) {
  EXPECT_EQ(QtOpenFileDialog::filterFor({"Pick", "Images", {"png", "jpg"}}), QStringLiteral("Images (*.png *.jpg)"));
  EXPECT_EQ(QtOpenFileDialog::filterFor({"Pick", "", {"csv"}}), QStringLiteral("Files (*.csv)"));
  EXPECT_EQ(QtOpenFileDialog::filterFor({"Pick", "Any", {}}), QString());
}

}  // namespace
}  // namespace vp
