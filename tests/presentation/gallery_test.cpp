#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>

#include <QTest>

#include "presentation/gallery/kit_gallery.h"
#include "support/screens_dir.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/form_dropdown_field.h"

namespace vp {
namespace {

// Grabs the gallery to <build dir>/tests/screens/kit_gallery.png for a person to look at.
TEST(KitGallery, GrabsTheDarkPageInGeist) {
  KitGallery gallery;
  gallery.resize(1280, 760);
  gallery.show();
  QApplication::processEvents();
  const QImage image = gallery.grab().toImage();
  ASSERT_FALSE(image.isNull());
  // The page background is the window colour, not the desktop's light default.
  EXPECT_EQ(image.pixelColor(4, 4).name(), QStringLiteral("#0c0c0e"));
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Geist"));
  const QString dir = test::screensDir();
  EXPECT_TRUE(image.save(dir + QStringLiteral("/kit_gallery.png")));

  // The same page with a dropdown list and a menu open in the window overlay.
  auto* dropdown = gallery.findChild<FormDropdownField*>();
  ASSERT_NE(dropdown, nullptr);
  QTest::mouseClick(dropdown, Qt::LeftButton);
  showAppMenu(gallery.mapToGlobal(QPoint(40, 600)), &gallery,
              {{1, "Edit", Glyph::edit}, {2, "Duplicate", Glyph::copy}, AppMenuItem::divider(),
               {3, "Locked", Glyph::none, false}, {4, "Delete", Glyph::trash, true, true}},
              {});
  QTest::qWait(250);  // let the list settle on its field
  EXPECT_TRUE(gallery.grab().toImage().save(dir + QStringLiteral("/kit_gallery_open.png")));
  dismissAppMenu();
  dropdown->closeList();
}

}  // namespace
}  // namespace vp
