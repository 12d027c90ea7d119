/*
 * Checks how drawings are read from JSON, written back, copied with changes and stored as a list.
 * Text goes through read() to a drawing and back through toJsonText(), and the results are
 * compared as exact strings, so key order, null keys and number format are all part of what is
 * fixed here. A single broken item throws one of two error types, while the list reader drops such
 * items and keeps the rest. Copies return a new drawing and leave the source as it was.
 */
#include "domain/annotation/annotation_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_paths.h"

namespace vp::annotation {
namespace {

// Opens in binary mode so that line endings arrive unchanged, then drops trailing line breaks,
// because the writer ends its text without one. A file that cannot be opened gives an empty string
// rather than an error, so callers that need the content have to check for that.
std::string fixture(const std::string& kind) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/annotation/" + kind + ".json", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

DrawingPtr read(const std::string& text) { return DrawingItem::fromJson(Json::parse(text)); }

// Reads and writes once. Defaults that the reader fills in therefore show up in the result, which
// makes it usable for normalising cases as well as for exact ones.
std::string roundTrip(const std::string& text) { return read(text)->toJsonText(); }

TEST(AnnotationModel, EveryKindReadsAndWritesItsFixtureByteForByte) {
  for (const char* kind : {"pencil-permanent", "pencil-temp", "arrow", "line", "horizontal-ray", "horizontal-line",
                           "rectangle", "text", "stretch"}) {
    // The kind serves both as fixture file name and as the expected type text, so a new kind needs
    // a fixture named exactly like its type.
    SCOPED_TRACE(kind);
    const std::string text = fixture(kind);
    // Stops on a missing or empty fixture, which would otherwise surface as a confusing parse
    // error in read().
    ASSERT_FALSE(text.empty());
    auto item = read(text);
    EXPECT_EQ(item->jsType(), kind);
    EXPECT_EQ(item->toJsonText(), text);
    // And what it wrote reads back to the same text.
    EXPECT_EQ(roundTrip(item->toJsonText()), text);
  }
}

// Each case: a stored object and the text it is written back as.
TEST(AnnotationModel, ReadingFollowsTheRulesOfEachKey) {
  // Shared keys without authorId or rotation, so the expected texts show their defaults, "local"
  // and 0.0. It is spliced in after the type key and has no comma at either end; the pieces around
  // it supply those.
  const std::string base = R"("id":"x","color":4289242623,"lineWidth":4,"opacity":100)";
  // The expected texts tell the number kinds apart: coordinates and rotation are written as
  // doubles, so 1 becomes 1.0, while colour, line width, opacity and laser times stay whole.
  // Stretch is the lenient kind: it truncates a line width of 8.9 to 8, where a line with 4.5 is
  // refused in the test of broken items, and it writes opacity 100 whatever was stored.
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"no author, no rotation",
       "{\"type\":\"line\"," + base + R"(,"start":{"x":1,"y":2},"end":{"x":3,"y":4}})",
       R"({"type":"line","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"start":{"x":1.0,"y":2.0},"end":{"x":3.0,"y":4.0}})"},
      {"a ray ignores rotation",
       "{\"type\":\"horizontal-ray\"," + base + R"(,"rotation":1.2,"start":{"x":0,"y":0},"end":{"x":200,"y":0}})",
       R"({"type":"horizontal-ray","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"start":{"x":0.0,"y":0.0},"end":{"x":200.0,"y":0.0}})"},
      {"a horizontal line ignores rotation and end",
       "{\"type\":\"horizontal-line\"," + base + R"(,"rotation":1.2,"start":{"x":0,"y":5},"end":{"x":9,"y":9}})",
       R"({"type":"horizontal-line","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"start":{"x":0.0,"y":5.0}})"},
      {"stretch: width 5 reads 12, no box width 144, opacity 100",
       R"({"type":"stretch","id":"x","color":1,"lineWidth":5,"opacity":40,"x":0,"entry":1,"stop":2,"take":3})",
       R"({"type":"stretch","id":"x","authorId":"local","color":1,"lineWidth":12,"opacity":100,"rotation":0.0,"x":0.0,"entry":1.0,"stop":2.0,"take":3.0,"width":144.0})"},
      {"stretch: 8.9 truncates to 8",
       R"({"type":"stretch","id":"x","color":1,"lineWidth":8.9,"x":0,"entry":1,"stop":2,"take":3,"width":10})",
       R"({"type":"stretch","id":"x","authorId":"local","color":1,"lineWidth":8,"opacity":100,"rotation":0.0,"x":0.0,"entry":1.0,"stop":2.0,"take":3.0,"width":10.0})"},
      {"stretch without a width",
       R"({"type":"stretch","id":"x","color":1,"x":0,"entry":1,"stop":2,"take":3})",
       R"({"type":"stretch","id":"x","authorId":"local","color":1,"lineWidth":12,"opacity":100,"rotation":0.0,"x":0.0,"entry":1.0,"stop":2.0,"take":3.0,"width":144.0})"},
      {"text without a font size takes its line width",
       R"({"type":"text","id":"x","color":1,"lineWidth":24,"opacity":100,"text":"a","position":{"x":0,"y":0},"cx":1,"cy":1,"w":2,"h":2,"initialW":2,"initialH":2})",
       R"({"type":"text","id":"x","authorId":"local","color":1,"lineWidth":24,"opacity":100,"rotation":0.0,"text":"a","position":{"x":0.0,"y":0.0},"cx":1.0,"cy":1.0,"w":2.0,"h":2.0,"initialW":2.0,"initialH":2.0,"fontSize":24})"},
      {"an arrow without mid writes null",
       "{\"type\":\"arrow\"," + base + R"(,"mid":null,"start":{"x":0,"y":0},"end":{"x":1,"y":1}})",
       R"({"type":"arrow","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"start":{"x":0.0,"y":0.0},"end":{"x":1.0,"y":1.0},"mid":null})"},
      {"a stroke without box keys writes them as null",
       "{\"type\":\"pencil-permanent\"," + base + R"(,"points":[{"x":0,"y":0}]})",
       R"({"type":"pencil-permanent","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"points":[{"x":0.0,"y":0.0}],"cx":null,"cy":null,"w":null,"h":null,"startW":null,"startH":null})"},
      {"a laser point's start must be exactly true",
       "{\"type\":\"pencil-temp\"," + base + R"(,"points":[{"x":0,"y":0,"t":5,"start":"true"},{"x":1,"y":1,"t":6,"start":true}]})",
       R"({"type":"pencil-temp","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"points":[{"x":0.0,"y":0.0,"t":5},{"x":1.0,"y":1.0,"t":6,"start":true}]})"},
      {"the colour's low 32 bits: -1 is opaque white, 2^32 + 5 is 5",
       R"({"type":"horizontal-line","id":"x","color":-1,"lineWidth":1,"opacity":1,"start":{"x":0,"y":0}})",
       R"({"type":"horizontal-line","id":"x","authorId":"local","color":4294967295,"lineWidth":1,"opacity":1,"rotation":0.0,"start":{"x":0.0,"y":0.0}})"},
      {"a colour above 32 bits",
       R"({"type":"horizontal-line","id":"x","color":4294967301,"lineWidth":1,"opacity":1,"authorId":null,"start":{"x":0,"y":0}})",
       R"({"type":"horizontal-line","id":"x","authorId":"local","color":5,"lineWidth":1,"opacity":1,"rotation":0.0,"start":{"x":0.0,"y":0.0}})"},
      {"huge coordinates are kept",
       "{\"type\":\"line\"," + base + R"(,"start":{"x":1e300,"y":-1e300},"end":{"x":0,"y":0}})",
       R"({"type":"line","id":"x","authorId":"local","color":4289242623,"lineWidth":4,"opacity":100,"rotation":0.0,"start":{"x":1e+300,"y":-1e+300},"end":{"x":0.0,"y":0.0}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(roundTrip(c.in), c.out);
  }
}

TEST(AnnotationModel, BrokenItemsFailWithATypedErrorAndNothingPartial) {
  // A message marks a case that must throw DrawingFormatError, which here means the type key names
  // no known kind. A null message marks one that must throw DrawingTypeError, where a value is
  // absent or has the wrong type.
  struct Case {
    const char* what;
    const char* in;
    const char* message;  // checked for the format errors only
  } cases[] = {
      {"unknown type", R"({"type":"circle","id":"x"})", "Unknown DrawingItem type: circle"},
      {"no type", R"({"id":"x"})", "Unknown DrawingItem type: null"},
      {"a number as type", R"({"type":7,"id":"x"})", "Unknown DrawingItem type: 7"},
      {"no id", R"({"type":"line","color":1,"lineWidth":1,"opacity":1,"start":{"x":0,"y":0},"end":{"x":0,"y":0}})", nullptr},
      {"4.5 for an integer", R"({"type":"line","id":"x","color":1,"lineWidth":4.5,"opacity":1,"start":{"x":0,"y":0},"end":{"x":0,"y":0}})", nullptr},
      {"text for a number", R"({"type":"rectangle","id":"x","color":1,"lineWidth":1,"opacity":1,"cx":"1","cy":1,"w":1,"h":1})", nullptr},
      {"a colour too big for 64 bits", R"({"type":"horizontal-line","id":"x","color":1e30,"lineWidth":1,"opacity":1,"start":{"x":0,"y":0}})", nullptr},
      {"a point that is no object", R"({"type":"pencil-permanent","id":"x","color":1,"lineWidth":1,"opacity":1,"points":[[0,0]]})", nullptr},
      {"points missing", R"({"type":"pencil-temp","id":"x","color":1,"lineWidth":1,"opacity":1})", nullptr},
      {"a laser time that is fractional", R"({"type":"pencil-temp","id":"x","color":1,"lineWidth":1,"opacity":1,"points":[{"x":0,"y":0,"t":1.5}]})", nullptr},
      {"a text without its text", R"({"type":"text","id":"x","color":1,"fontSize":12,"opacity":1,"position":{"x":0,"y":0},"cx":1,"cy":1,"w":2,"h":2,"initialW":2,"initialH":2})", nullptr},
      {"a number as author", R"({"type":"horizontal-line","id":"x","authorId":3,"color":1,"lineWidth":1,"opacity":1,"start":{"x":0,"y":0}})", nullptr},
      {"an element that is no object", R"([1,2])", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exception of another type passes both handlers and fails the test, so the two error types
    // are the only accepted outcomes.
    try {
      read(c.in);
      ADD_FAILURE() << "read without an error";
    } catch (const DrawingFormatError& e) {
      // Getting here with a null message means the wrong error type was thrown. The check has to
      // be fatal, since the next line would compare against a null string.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.message);
    } catch (const DrawingTypeError& e) {
      EXPECT_EQ(c.message, nullptr) << e.what();
    }
  }
}

TEST(AnnotationModel, CopiesFollowTheCopyTable) {
  // The cast is unchecked, so the fixture must really hold a text drawing; the same goes for the
  // other casts in this test.
  auto text = std::static_pointer_cast<const TextDrawing>(read(fixture("text")));
  // For text, line width and font size move together: setting the width to 30 must change both, or
  // the stored item would contradict itself.
  auto bigger = std::static_pointer_cast<const TextDrawing>(text->copyWithBase({.lineWidth = 30}));
  EXPECT_EQ(bigger->fontSize, 30);
  EXPECT_EQ(bigger->lineWidth(), 30);
  EXPECT_EQ(bigger->id(), text->id());
  EXPECT_EQ(bigger->position, text->position);

  auto stretch = read(fixture("stretch"));
  // The requested 50 is ignored, in line with the reader, which also turns any stored stretch
  // opacity into 100.
  EXPECT_EQ(stretch->copyWithBase({.opacity = 50})->opacity(), 100);

  auto temp = std::static_pointer_cast<const PencilTemp>(read(fixture("pencil-temp")));
  auto recoloured = std::static_pointer_cast<const PencilTemp>(temp->copyWithBase({.color = 7}));
  EXPECT_EQ(recoloured->rotation(), 0.0);
  EXPECT_EQ(recoloured->points, temp->points);
  EXPECT_EQ(recoloured->color(), 7u);

  // copyWith cannot clear an optional, and leaves the drawn box size alone.
  auto arrow = std::static_pointer_cast<const ArrowDrawing>(read(fixture("arrow")));
  EXPECT_TRUE(arrow->copyWith({.end = Offset{5, 5}})->mid.has_value());
  auto pencil = std::static_pointer_cast<const PencilPermanent>(read(fixture("pencil-permanent")));
  auto wider = pencil->copyWith({.w = 40.0});
  EXPECT_EQ(wider->w, 40.0);
  // The ratio w / startW is the horizontal scale of the drawn points. If the copy also moved
  // startW to 40, the ratio would return to 1 and the resize would be lost.
  EXPECT_EQ(wider->startW, pencil->startW);
  EXPECT_EQ(wider->rotation(), pencil->rotation());
  // The original is untouched.
  EXPECT_EQ(pencil->w, 20.0);
}

TEST(AnnotationModel, AStoredListSkipsBrokenItemsAndAnEmptyListStoresNothing) {
  // The two bad elements fail in different ways: an unknown type gives a format error, and the
  // bare 7 is no object at all. Both must be skipped without disturbing the order of the good
  // items around them.
  const std::string text = "[" + fixture("line") + R"(,{"type":"circle"},7,)" + fixture("stretch") + "]";
  auto items = drawingsFromJsonText(text);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->id(), "l1");
  EXPECT_EQ(items[1]->id(), "s1");
  EXPECT_EQ(drawingsToJsonText(items), "[" + fixture("line") + "," + fixture("stretch") + "]");
  // An empty list gives no text instead of "[]", so a caller must handle the empty optional before
  // storing.
  EXPECT_EQ(drawingsToJsonText({}), std::nullopt);
  // A lone object is valid JSON but not a list, and it is not taken as a list of one.
  EXPECT_TRUE(drawingsFromJsonText(R"({"type":"line"})").empty());
  EXPECT_TRUE(drawingsFromJsonText("not json").empty());
  // Deep nesting reads as nothing rather than crashing.
  std::string deep(200000, '[');
  // The brackets balance, so the text is well-formed and 200000 levels of nesting are the only
  // strain on the reader. A parser or destructor that recursed once per level could run out of
  // stack here.
  deep += std::string(200000, ']');
  EXPECT_TRUE(drawingsFromJsonText("[" + deep + "]").empty());
}

TEST(AnnotationModel, ToolTexts) {
  // The text includes the enum's name and a dot, so comparing it with a bare "select" would not
  // match.
  EXPECT_EQ(drawToolText(DrawTool::select), "DrawTool.select");
  EXPECT_EQ(drawToolText(DrawTool::horizontalRay), "DrawTool.horizontalRay");
  EXPECT_EQ(drawToolText(DrawTool::eraser), "DrawTool.eraser");
}

}  // namespace
}  // namespace vp::annotation
