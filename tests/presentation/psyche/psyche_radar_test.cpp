/*
 * Checks the radar, the ring painters and the spoke drill at three levels: plain geometry
 * functions, pixels of painters drawn onto a black image, and live widgets that are clicked. The
 * painter tests draw through painted() and read a still black pixel as untouched, so sample points
 * have to lie clear of grid lines and text. The widget tests start from sampleProfile(); the
 * section hands a clicked key to a callback, and that callback sets the selection back on the
 * section. The picture test asks only that the image can be saved.
 */
#include "presentation/screens/psyche/psyche_radar_section.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/psyche/psyche_painters.h"
#include "presentation/screens/psyche/psyche_style.h"

namespace vp::test {
namespace {

using Values = std::vector<std::optional<double>>;

QImage canvas(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::black);
  return img;
}

// Works for each painter class with a paint(QPainter&, QSizeF) method. The painter is ended before
// the return, so the image is no longer being painted on when it leaves the function.
template <class P>
QImage painted(const P& painter, int w, int h) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  painter.paint(p, QSizeF(w, h));
  p.end();
  return img;
}

// The cast truncates, so (150.9, 130.2) reads pixel (150, 130). The point must lie inside the
// image.
QRgb pixelAt(const QImage& img, QPointF pt) { return img.pixel(static_cast<int>(pt.x()), static_cast<int>(pt.y())); }
// Alpha is masked off here and in hasColor, because pixel() returns it set while the colour
// constants below leave it out.
bool black(QRgb c) { return (c & 0xFFFFFF) == 0; }
bool hasColor(const QImage& img, QRgb rgb, QRect area) {
  // Clipping keeps pixel() in range. An area wholly outside the image becomes empty, and the loops
  // then find nothing.
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
  return false;
}
// Tells bright label text from dim text: antialiased glyph edges blend towards the black
// background, so the highest red in the area comes closest to the pen colour.
int maxRed(const QImage& img, QRect area) {
  int best = 0;
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, qRed(img.pixel(x, y)));
  return best;
}

constexpr QRgb kDot = 0x6FB996, kCentre = 0x6B6B70;
const QSizeF kRadar(300, 260);
const QPointF kCentrePt(150, 130);

// A point `level` x R from the centre, `degrees` clockwise from straight up.
QPointF pointAt(double degrees, double level) {
  // Screen y grows downwards, so up is -90 degrees and adding degrees turns clockwise: 0 gives (0,
  // -r) and 180 gives (0, r).
  const double r = radarRadius(kRadar) * level, a = -M_PI / 2 + degrees * M_PI / 180;
  return kCentrePt + QPointF(std::cos(a), std::sin(a)) * r;
}

TEST(PsycheRadarPainter, AllAbsentDrawsGridSpokesAndCentreOnly) {
  // Values(5) is five empty optionals, not five zeros.
  const QImage img = painted(RadarPainter(Values(5)), 300, 260);
  EXPECT_FALSE(hasColor(img, kDot, img.rect()));
  EXPECT_EQ(pixelAt(img, kCentrePt) & 0xFFFFFF, kCentre);
  // With five spokes 72 degrees apart, 180 lies midway between spoke 2 (144) and spoke 3 (216), so
  // no spoke crosses the sample.
  EXPECT_TRUE(black(pixelAt(img, pointAt(180, 0.12))));  // no polygon fill
  const double r = radarRadius(kRadar);
  EXPECT_FALSE(black(img.pixel(150, static_cast<int>(130 - r / 2))));  // the top spoke
  EXPECT_LE(maxRed(img, img.rect()), 0xD4);                         // no highlighted label
}

TEST(PsycheRadarPainter, DataPolygonDotsAndHighlight) {
  // Two spokes tie at 80 and one is absent, which covers the highlight's tie rule and the
  // polygon's notch in a single picture.
  const Values values = {80, std::nullopt, 80, 40, 60};
  const double r = radarRadius(kRadar);
  const auto points = radarDataPoints(kCentrePt, r, values);
  EXPECT_EQ(points[1], kCentrePt);  // the absent composure sits at the centre
  // On a tie the first index wins: 0, not 2.
  EXPECT_EQ(radarHighlightIndex(values), 0);

  const QImage img = painted(RadarPainter(values), 300, 260);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(pixelAt(img, points[i]) & 0xFFFFFF, kDot) << i;
  // The centre dot's colour shows at the absent spoke's point, so no data dot is drawn over it.
  EXPECT_EQ(pixelAt(img, points[1]) & 0xFFFFFF, kCentre);
  EXPECT_FALSE(black(pixelAt(img, pointAt(180, 0.12))));  // filled
  // 36 degrees is midway between spokes 0 and 1. With point 1 at the centre, the polygon leaves
  // the whole wedge from 0 to 144 degrees unfilled.
  EXPECT_TRUE(black(pixelAt(img, pointAt(36, 0.12))));    // the composure notch is empty

  // Label rectangles depend on the text size, so they are measured here in the 10.5 font before
  // any pixels are searched.
  const QFontMetricsF m(psyche_style::font(10.5));
  auto labelArea = [&](int i) {
    const QString& text = RadarPainter::spokeLabels()[i];
    return radarLabelRect(kCentrePt, r, i, 5, QSizeF(m.horizontalAdvance(text), m.height())).toAlignedRect();
  };
  EXPECT_GT(maxRed(img, labelArea(0)), 0xD4);  // "Discipline" in #F5F5F7
  EXPECT_LE(maxRed(img, labelArea(2)), 0xD4);  // the second 80 is not
  // The lower bound shows that label 2 really is drawn; a blank area would pass the check above
  // it.
  EXPECT_GT(maxRed(img, labelArea(2)), 0x80);

  // A score of 0 is still a score and can be the highlight; only absent values are passed over.
  EXPECT_EQ(radarHighlightIndex({std::nullopt, 0.0, std::nullopt}), 1);
  EXPECT_EQ(radarHighlightIndex(Values(5)), std::nullopt);
  EXPECT_TRUE(RadarPainter(values).shouldRepaint(RadarPainter(Values{80, 1, 80, 40, 60})));
  EXPECT_FALSE(RadarPainter(values).shouldRepaint(RadarPainter(values)));
}

TEST(PsycheRadarPainter, ValuesClampAndLabelsAnchor) {
  const double r = radarRadius(kRadar);
  // Values are limited to 0..100 before scaling: 150 lands on the rim like 100, and -20 lands on
  // the centre.
  const auto points = radarDataPoints(kCentrePt, r, {150, -20, 100, 0, 50});
  EXPECT_EQ(points[0], radarSpokePoint(kCentrePt, r, 0, 5, 1.0));
  EXPECT_EQ(points[1], kCentrePt);
  EXPECT_EQ(points[2], radarSpokePoint(kCentrePt, r, 2, 5, 1.0));

  const QSizeF text(40, 12);
  const QRectF top = radarLabelRect(kCentrePt, r, 0, 5, text);
  EXPECT_DOUBLE_EQ(top.center().x(), 150);  // centred above
  // Labels are placed 16 beyond the radius.
  EXPECT_DOUBLE_EQ(top.center().y(), 130 - r - 16);
  const QPointF rightAnchor = radarSpokePoint(kCentrePt, r + 16, 1, 5, 1.0);
  // The side of the chart decides which edge is anchored: spoke 1 on the right starts at its
  // anchor and spoke 4 on the left ends at its own, so text grows away from the chart.
  EXPECT_DOUBLE_EQ(radarLabelRect(kCentrePt, r, 1, 5, text).left(), rightAnchor.x());
  const QPointF leftAnchor = radarSpokePoint(kCentrePt, r + 16, 4, 5, 1.0);
  EXPECT_DOUBLE_EQ(radarLabelRect(kCentrePt, r, 4, 5, text).right(), leftAnchor.x());
}

TEST(PsycheRingPainters, NothingAtZeroFullCircleAt100) {
  struct Case {
    const char* name;
    double fraction;
    bool top, right, bottom, left;
  };
  // Arcs start at the top and run clockwise, so a quarter touches top and right only. Negative and
  // NaN fractions draw nothing, and 1.7 draws the same full circle as 1.0.
  const Case cases[] = {
      {"zero", 0, false, false, false, false},   {"absent", std::nan(""), false, false, false, false},
      {"negative", -0.5, false, false, false, false}, {"quarter", 0.25, true, true, false, false},
      {"full", 1.0, true, true, true, true},    {"beyond", 1.7, true, true, true, true},
  };
  for (const auto& c : cases) {
    const QImage images[] = {painted(ProfileRingPainter(c.fraction), 120, 120),
                             painted(CompareRingPainter(c.fraction, true), 120, 120),
                             painted(CompareRingPainter(c.fraction, false), 120, 120)};
    for (const QImage& img : images) {
      // The four samples sit 5 pixels in from the middle of each side, within the ring's stroke.
      EXPECT_EQ(!black(img.pixel(60, 5)), c.top) << c.name;
      EXPECT_EQ(!black(img.pixel(115, 60)), c.right) << c.name;
      EXPECT_EQ(!black(img.pixel(60, 115)), c.bottom) << c.name;
      EXPECT_EQ(!black(img.pixel(5, 60)), c.left) << c.name;
    }
  }
  EXPECT_DOUBLE_EQ(ringSweepDegrees(0.5), 180);
  const QImage plain = painted(CompareRingPainter(1, false), 120, 120);
  EXPECT_EQ(plain.pixel(60, 4) & 0xFFFFFF, 0x373B45u);
  // The rectangle is inset by half the stroke width: 9 / 2 = 4.5 on each side leaves 120 - 9 =
  // 111, so the stroke's outer edge meets the bounds.
  EXPECT_EQ(ringArcRect(QSizeF(120, 120), 9), QRectF(4.5, 4.5, 111, 111));
  EXPECT_TRUE(CompareRingPainter(0.5, true).shouldRepaint(CompareRingPainter(0.5, false)));
  EXPECT_FALSE(ProfileRingPainter(0.5).shouldRepaint(ProfileRingPainter(0.5)));
}

TEST(PsycheSpokeDrill, LegendLabelsKeepTwoLines) {
  const QFont f = psyche_style::font(11);
  // Text that fits comes back unchanged, with no line break added.
  EXPECT_EQ(twoLineElided(QStringLiteral("Fear \u2194 Greed"), f, 200), QStringLiteral("Fear \u2194 Greed"));
  const QString cut = twoLineElided(QStringLiteral("Discipline under a very long and winding label"), f, 60);
  // The break is a real newline in the returned string, and the ellipsis goes on the second line
  // only.
  const QStringList lines = cut.split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(QFontMetrics(f).horizontalAdvance(lines[1]), 60);
}

ScaleComponent comp(const char* label, double weight, std::optional<double> value,
                    std::optional<std::string> note = std::nullopt) {
  return {label, weight, value, std::move(note)};
}

TEST(PsycheSpokeDrill, ComponentRows) {
  using K = CompRowView::Kind;
  struct Case {
    ScaleComponent c;
    K kind;
    const char* weight;
    const char* text;
    QColor color;
  };
  // Value and weight choose the kind: a weighted value is a meter, a value with weight 0 is a
  // reading without a percentage, and no value is a note. A note text replaces the number, as
  // "Late" does for 44.5. A meter's colour follows its value, while a reading's follows its
  // wording.
  const Case cases[] = {
      {comp("Plan", 0.25, 72), K::meter, "25%", "72", psyche_style::good},
      {comp("Plan", 0.25, 50), K::meter, "25%", "50", psyche_style::middling},
      {comp("Plan", 0.25, 30), K::meter, "25%", "30", psyche_style::poor},
      {comp("Plan", 0.25, 44.5, "Late"), K::meter, "25%", "Late", psyche_style::poor},
      {comp("Sizing", 0, 40, "Greed \u2191"), K::reading, "", "Greed \u2191", psyche_style::middling},
      {comp("Exits", 0, 40, "Runs winners"), K::reading, "", "Runs winners", psyche_style::good},
      {comp("Exits", 0, 40, "Cuts early"), K::reading, "", "Cuts early", psyche_style::middling},
      {comp("Exits", 0, 40, "healthy"), K::reading, "", "healthy", psyche_style::light},
      {comp("Exits", 0, 40), K::reading, "", "", psyche_style::light},
      {comp("Stops", 0.4, std::nullopt), K::note, "40%", "not scored", psyche_style::grey},
      {comp("Stops", 0.4, std::nullopt, "not enough data"), K::note, "40%", "not enough data", psyche_style::grey},
  };
  for (const auto& c : cases) {
    const CompRowView v = compRowView(c.c);
    const std::string name = c.c.label + "/" + c.text;
    EXPECT_EQ(v.kind, c.kind) << name;
    EXPECT_EQ(v.weight, QString::fromUtf8(c.weight)) << name;
    EXPECT_EQ(v.text, QString::fromUtf8(c.text)) << name;
    EXPECT_EQ(v.textColor, c.color) << name;
  }
  EXPECT_EQ(meterColor(72), psyche_style::green);
  EXPECT_EQ(meterColor(50), psyche_style::middling);
  // The bar is coloured apart from the text: at 30 the text is poor but the bar stays middling.
  EXPECT_EQ(meterColor(30), psyche_style::middling);
  EXPECT_EQ(scaleExplainer("other"), QString());
}

// Composure is left unset on purpose, and focus has a score but no components; the drill test
// relies on both gaps.
PsycheProfile sampleProfile() {
  PsycheProfile p;
  p.edgeScore = 58;
  p.discipline = {"discipline", 64, {comp("Risk vs plan", 0.25, 72), comp("Followed plan", 0.25, 50),
                                     comp("Stop respected", 0.3, 30), comp("Sizing drift", 0, 40, "Greed \u2191"),
                                     comp("Exit timing", 0.2, std::nullopt)}};
  p.fearGreed = {"fearGreed", 62, {comp("After losses", 0, 55, "Healthy"), comp("After wins", 0, 70, "Greed \u2191")}};
  p.stability = {"stability", 47, {comp("Size variation", 0.5, 47)}};
  p.focus = ScaleResult{"focus", 71, {}};
  return p;
}

TEST(PsycheSpokeDrill, SpokesLegendAndToggle) {
  PsycheProfile profile = sampleProfile();
  const auto spokes = psycheSpokes(profile);
  ASSERT_EQ(spokes.size(), 5u);
  EXPECT_EQ(spokes[1].value, std::nullopt);  // no composure scale
  EXPECT_FALSE(spokes[1].scale);
  EXPECT_DOUBLE_EQ(*spokes[4].value, 76);  // 100 - 2 x |62 - 50|
  // Balance falls by 2 for each point away from 50 on either side, so 20 and 80 both give 100 - 2
  // x 30 = 40.
  for (auto [score, balance] : {std::pair{50.0, 100.0}, {20.0, 40.0}, {80.0, 40.0}}) {
    profile.fearGreed.score = score;
    EXPECT_DOUBLE_EQ(*psycheSpokes(profile)[4].value, balance);
  }
  // Puts the sample's score back before the section is built from this profile.
  profile.fearGreed.score = 62;

  // Declared before the section is built because the callback captures it by reference and reads
  // it only when a click arrives.
  RadarSection* section = nullptr;
  section = new RadarSection(profile, std::nullopt, [&](const std::string& key) {
    // The toggle rule lives in this callback: the key already selected clears the selection,
    // another key replaces it.
    section->setSelectedSpoke(section->selectedSpoke() == key ? std::nullopt : std::optional<std::string>(key));
  });
  section->resize(560, 400);
  section->show();
  EXPECT_EQ(section->detail(), nullptr);
  EXPECT_EQ(section->legendButton("comp")->valueText(), QStringLiteral("\u2014"));
  EXPECT_EQ(section->legendButton("disc")->valueText(), QStringLiteral("64"));

  QTest::mouseClick(section->legendButton("comp"), Qt::LeftButton);
  // A spoke without a scale opens a plain label, not a ScaleDrill, so the cast also checks which
  // kind of detail was made.
  auto* note = qobject_cast<QLabel*>(section->detail());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("Not scored yet \u2014 this spoke needs more data before it reads."));
  EXPECT_TRUE(section->legendButton("comp")->selected());
  EXPECT_EQ(section->legendButton("comp")->hintText(), QStringLiteral("hide"));
  QTest::mouseClick(section->legendButton("comp"), Qt::LeftButton);
  EXPECT_EQ(section->detail(), nullptr);
  EXPECT_EQ(section->legendButton("comp")->hintText(), QStringLiteral("detail \u203a"));

  // Focus has a score but no components: its drill is the explainer alone.
  QTest::mouseClick(section->legendButton("focus"), Qt::LeftButton);
  ASSERT_NE(qobject_cast<ScaleDrill*>(section->detail()), nullptr);
  EXPECT_TRUE(section->detail()->findChildren<CompRow*>().empty());
  QTest::mouseClick(section->legendButton("disc"), Qt::LeftButton);
  // Exit timing has no value but still gets a row, hence five. The click moved straight from focus
  // to disc without closing first.
  EXPECT_EQ(section->detail()->findChildren<CompRow*>().size(), 5u);
  EXPECT_FALSE(section->legendButton("focus")->selected());
  // This section has no parent, so the test deletes it; in the picture test the host's layout
  // takes over ownership.
  delete section;
}

TEST(PsycheSpokeDrill, RadarWithDrillOpenPicture) {
  const PsycheProfile profile = sampleProfile();
  QWidget host;
  QPalette pal = host.palette();
  pal.setColor(QPalette::Window, QColor(0x0C, 0x0C, 0x0E));
  host.setPalette(pal);
  host.setAutoFillBackground(true);
  auto* col = new QVBoxLayout(&host);
  col->setContentsMargins(20, 20, 20, 20);
  auto* radar = new RadarChart;
  radar->setValues(radarValues(profile));
  radar->setFixedHeight(280);
  col->addWidget(radar);
  RadarSection* section = nullptr;
  section = new RadarSection(profile, std::string("disc"), [&](const std::string& key) {
    section->setSelectedSpoke(section->selectedSpoke() == key ? std::nullopt : std::optional<std::string>(key));
  });
  col->addWidget(section);
  // 600 less the two 20 margins gives the section 560, the width used in the click test.
  host.resize(600, 640);
  host.show();
  settle();
  EXPECT_TRUE(host.grab().save(screensDir() + "/psyche_radar_drill.png"));
}

}  // namespace
}  // namespace vp::test
