/*
 * Checks the JSON wire format of live session events in both directions, and the chunking that
 * carries binary data as base64 text. Events are built in code, compared with their exact text and
 * read back through LiveEvent::fromJson; a second table feeds hand-written JSON and expects either
 * a value or a certain class of error. The reader that works directly on text is held to the
 * result of parsing first and then reading. The last tests slice byte arrays and put them together
 * with ChunkAssembler.
 */
#include "services/live_session/live_event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "domain/models/bad_state_error.h"

namespace vp::live {
namespace {

using annotation::DrawingBase;
using annotation::DrawingPtr;

// Builds a drawing in which only the id varies. Author and geometry are fixed, so two calls with
// the same id write the same JSON, and the expected texts can be made from a separate call.
DrawingPtr rect(const std::string& id) {
  DrawingBase b;
  b.id = id;
  b.authorId = "viewer-1";
  return std::make_shared<annotation::RectangleDrawing>(b, 100, 50, 20, 10);
}

// Returns the concrete type so that a case can set the fields of its own event. The pointer turns
// into the common LiveEventPtr only when the case returns it.
template <class E>
std::shared_ptr<E> from(const std::string& sender) {
  auto e = std::make_shared<E>();
  e->sender = sender;
  return e;
}

// The three rows cover the optional keys: one has neither colour nor chips, one has only a value
// colour and one has only chips. One chip has a badge and the other has none. The colour
// 4294967295 is the largest value that fits in 32 bits.
TradeDataPayload payload() {
  TradeDataPayload p;
  p.tradeId = "T1";
  p.header = {3, 12, "rithmic"};
  p.rows.push_back({"Ticker", "text", "ES", std::nullopt, std::nullopt});
  p.rows.push_back({"Net P&L", "number", "$1,250.00", 4294967295u, std::nullopt});
  p.rows.push_back({"Conditions", "conditions", "Trend, Volume", std::nullopt,
                    std::vector<TradeDataChip>{{"Trend", 4283276406u, "must"}, {"Volume", 1u, std::nullopt}}});
  return p;
}

// The whole text is compared, so the order of keys and the form of numbers are part of what a case
// pins down. A case holds a function and not an event, which delays the building until the trace
// for that case is set.
struct RoundTripCase {
  const char* name;
  std::function<LiveEventPtr()> make;
  std::string expected;  // the exact wire text
};

TEST(LiveEventTest, EveryTypeWritesItsKeysInOrderAndReadsBackTheSame) {
  // The drawing's own text is spliced into the expected strings. These cases therefore check where
  // a drawing sits in an event, and a change to the drawing format itself does not break them.
  const std::string drawing = rect("d1")->toJsonText();
  // Some rules show up across the table. Sizes and positions are doubles and keep a decimal point,
  // as in 1920.0, while counts and colours are written without one. Unset optional values and a
  // false start or attribution flag are left out. A participant writes isHost only when true and
  // canDraw only when false, but the permission events write canDraw either way.
  const RoundTripCase cases[] = {
      {"hello",
       [] {
         auto e = from<PeerHello>("H");
         e->name = "Ann";
         e->joinedAt = 1714521600000;
         return e;
       },
       R"({"t":"peer:hello","sender":"H","name":"Ann","joinedAt":1714521600000})"},
      {"leave", [] { return from<PeerLeave>("V"); }, R"({"t":"peer:leave","sender":"V"})"},
      {"request", [] { return from<StateRequest>("V"); }, R"({"t":"state:request","sender":"V"})"},
      {"full snapshot",
       [] {
         auto e = from<StateSnapshot>("H");
         e->to = "V";
         // The numbers agree with the chunking tested further down: 120000 bytes at 51200 per
         // chunk need 3 chunks.
         e->screenshot = ScreenshotRef{ScreenshotBytes{1920, 1080, 3, 120000}};
         e->intrinsicWidth = 1920;
         e->intrinsicHeight = 1080.5;
         e->drawings = {rect("d1")};
         e->participants = {{"H", "Ann", 5, 4283276406u, true, true}, {"V", "Bo", 6, std::nullopt, false, false}};
         e->tradeData = payload();
         e->rithmicAttribution = true;
         return e;
       },
       R"({"t":"state:snapshot","sender":"H","to":"V","screenshot":{"kind":"bytes","width":1920,"height":1080,)"
       R"("totalChunks":3,"totalBytes":120000},"intrinsicWidth":1920.0,"intrinsicHeight":1080.5,"drawings":[)" +
           drawing +
           R"(],"participants":[{"id":"H","name":"Ann","joinedAt":5,"color":4283276406,"isHost":true},)"
           R"({"id":"V","name":"Bo","joinedAt":6,"canDraw":false}],"tradeData":)" +
           toCompactJson(payload().toJson()) + R"(,"rithmicAttribution":true})"},
      {"bare snapshot",
       [] {
         auto e = from<StateSnapshot>("H");
         e->to = "V";
         return e;
       },
       R"({"t":"state:snapshot","sender":"H","to":"V","drawings":[],"participants":[]})"},
      {"snapshot chunk",
       [] {
         auto e = from<StateSnapshotChunk>("H");
         e->to = "V";
         e->idx = 2;
         e->data = "QUJD";
         return e;
       },
       R"({"t":"state:snapshot:chunk","sender":"H","to":"V","idx":2,"data":"QUJD"})"},
      {"init meta",
       [] {
         auto e = from<SessionInitMeta>("H");
         e->screenshot = ScreenshotRef{ScreenshotUrl{"https://x/y.png"}};
         e->intrinsicWidth = 800;
         e->intrinsicHeight = 600;
         e->startedAt = 7;
         return e;
       },
       R"({"t":"session:init:meta","sender":"H","screenshot":{"kind":"url","url":"https://x/y.png"},)"
       R"("intrinsicWidth":800.0,"intrinsicHeight":600.0,"startedAt":7})"},
      {"init chunk",
       [] {
         auto e = from<SessionInitChunk>("H");
         e->idx = 0;
         // Empty data still writes its key, because data belongs to the chunk and is not optional.
         e->data = "";
         return e;
       },
       R"({"t":"session:init:chunk","sender":"H","idx":0,"data":""})"},
      {"set meta",
       [] {
         auto e = from<ScreenshotSetMeta>("H");
         e->transferId = "X1";
         e->screenshot = ScreenshotRef{ScreenshotBytes{10, 20, 1, 5}};
         e->intrinsicWidth = 10;
         e->intrinsicHeight = 20;
         e->rithmicOrigin = true;
         return e;
       },
       R"({"t":"screenshot:set:meta","sender":"H","transferId":"X1","screenshot":{"kind":"bytes","width":10,)"
       R"("height":20,"totalChunks":1,"totalBytes":5},"intrinsicWidth":10.0,"intrinsicHeight":20.0,"rithmicOrigin":true})"},
      {"set chunk",
       [] {
         auto e = from<ScreenshotSetChunk>("H");
         e->transferId = "X1";
         e->idx = 1;
         e->data = "QQ==";
         return e;
       },
       R"({"t":"screenshot:set:chunk","sender":"H","transferId":"X1","idx":1,"data":"QQ=="})"},
      {"chunk data that is not base64",
       [] {
         auto e = from<StateSnapshotChunk>("H");
         e->to = "V";
         e->idx = 3;
         // Data is treated as ordinary text and need not be base64 here. Quote, backslash and
         // newline must be escaped, while the two bytes of the UTF-8 letter go out unchanged.
         e->data = "a\"b\\\n\xC3\xA9";
         return e;
       },
       "{\"t\":\"state:snapshot:chunk\",\"sender\":\"H\",\"to\":\"V\",\"idx\":3,\"data\":\"a\\\"b\\\\\\n\xC3\xA9\"}"},
      {"clear", [] { return from<ScreenshotClear>("H"); }, R"({"t":"screenshot:clear","sender":"H"})"},
      {"add",
       [] {
         auto e = from<AnnotationAdd>("V");
         e->drawing = rect("d1");
         return e;
       },
       R"({"t":"annotation:add","sender":"V","drawing":)" + drawing + "}"},
      {"update",
       [] {
         auto e = from<AnnotationUpdate>("V");
         e->drawing = rect("d1");
         return e;
       },
       R"({"t":"annotation:update","sender":"V","drawing":)" + drawing + "}"},
      {"delete",
       [] {
         auto e = from<AnnotationDelete>("V");
         e->id = "d1";
         return e;
       },
       R"({"t":"annotation:delete","sender":"V","id":"d1"})"},
      {"annotation clear", [] { return from<AnnotationClear>("V"); }, R"({"t":"annotation:clear","sender":"V"})"},
      {"laser without start",
       [] {
         auto e = from<LaserPointEvent>("H");
         e->x = 3;
         e->y = 4.25;
         e->color = 4283276406u;
         e->lineWidth = 3;
         return e;
       },
       R"({"t":"laser:point","sender":"H","x":3.0,"y":4.25,"color":4283276406,"lineWidth":3})"},
      {"laser start",
       [] {
         auto e = from<LaserPointEvent>("H");
         // Position and line width keep their defaults and are still written as zeros, unlike
         // start, which appears only because it is set to true.
         e->color = 4294967295u;
         e->start = true;
         return e;
       },
       R"({"t":"laser:point","sender":"H","x":0.0,"y":0.0,"color":4294967295,"lineWidth":0,"start":true})"},
      {"perm",
       [] {
         auto e = from<PermSetEvent>("H");
         // canDraw is left at its default of false and must still be written; the receiver would
         // otherwise not see whether drawing is granted or withdrawn.
         e->target = "V";
         return e;
       },
       R"({"t":"perm:set","sender":"H","target":"V","canDraw":false})"},
      {"perm all",
       [] {
         auto e = from<PermSetAllEvent>("H");
         e->canDraw = true;
         return e;
       },
       R"({"t":"perm:set:all","sender":"H","canDraw":true})"},
      {"trade data",
       [] {
         auto e = from<TradeDataSetEvent>("H");
         e->payload = payload();
         return e;
       },
       R"({"t":"trade:data:set","sender":"H","payload":{"tradeId":"T1","header":{"indexInList":3,"totalInList":12,)"
       R"("source":"rithmic"},"rows":[{"label":"Ticker","kind":"text","display":"ES"},{"label":"Net P&L",)"
       R"("kind":"number","display":"$1,250.00","valueColor":4294967295},{"label":"Conditions","kind":"conditions",)"
       R"("display":"Trend, Volume","chips":[{"label":"Trend","color":4283276406,"badge":"must"},)"
       R"({"label":"Volume","color":1}]}]}})"},
      {"trade clear", [] { return from<TradeDataClearEvent>("H"); }, R"({"t":"trade:data:clear","sender":"H"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = c.make();
    EXPECT_EQ(event->toJsonText(), c.expected);
    // Reads the expected text and not the text just written, so the reading half is tested even
    // when the writing half fails. Writing the result once more shows up any field that was lost
    // or changed, without a comparison operator for events.
    const auto back = LiveEvent::fromJson(Json::parse(c.expected));
    EXPECT_EQ(back->type(), event->type());
    EXPECT_EQ(back->toJsonText(), c.expected);
  }
}

// Names the error class a case expects. In the table below, format covers unknown tags and kinds,
// type covers missing keys and values of the wrong kind or range, and drawing covers errors raised
// by the drawing reader itself.
enum class Fails { no, format, type, drawing };

// For a case that reads, type and the optional check apply; for one that fails, fails and message
// do. The message may be a fragment for format and type errors but must be the whole text for
// drawing errors.
struct ReadCase {
  const char* name;
  std::string text;
  std::string type;  // expected type when it reads
  Fails fails = Fails::no;
  std::string message = {};  // the error text, or a part of it
  std::function<void(const LiveEvent&)> check = {};
};

// Gives a check access to the concrete event. A wrong class throws std::logic_error, which the
// handlers in the test below do not catch, so the test fails instead of going on with a null
// pointer.
template <class E>
const E& as(const LiveEvent& e) {
  const auto* p = dynamic_cast<const E*>(&e);
  if (!p) throw std::logic_error("wrong class for " + std::string(e.type()));
  return *p;
}

TEST(LiveEventTest, ReadingFollowsTheTagTypeAndPresenceRules) {
  // Integers follow two rules. joinedAt and totalChunks refuse a fraction, and joinedAt refuses
  // even 5.0 and 5e3, whereas colour, line width and the trade header counts drop it: 5.9 becomes
  // 5, 2.7 becomes 2 and 1.9 becomes 1. Colours must also fit in 32 bits, so 4294967296, one above
  // the largest value, is an error and does not wrap to 0.
  const ReadCase cases[] = {
      {"type stands in for t", R"({"type":"peer:leave","sender":"a"})", "peer:leave"},
      {"null t falls back to type", R"({"t":null,"type":"state:request","sender":"a"})", "state:request"},
      {"type tags are case-sensitive", R"({"t":"peer:Leave","sender":"a"})", "", Fails::format,
       "Unknown LiveEvent type: peer:Leave"},
      {"no tag at all", R"({"sender":"a"})", "", Fails::format, "Unknown LiveEvent type: null"},
      {"unknown tag", R"({"t":"peer:wave","sender":"a"})", "", Fails::format, "Unknown LiveEvent type: peer:wave"},
      {"missing sender", R"({"t":"peer:leave"})", "", Fails::type, "\"sender\""},
      {"start as text", R"({"t":"laser:point","sender":"a","x":1,"y":2,"color":5,"lineWidth":2,"start":"true"})",
       "laser:point", Fails::no, "", [](const LiveEvent& e) { EXPECT_FALSE(as<LaserPointEvent>(e).start); }},
      {"start as 1, integer x, truncated colour and width",
       R"({"t":"laser:point","sender":"a","x":1,"y":2,"color":5.9,"lineWidth":2.7,"start":1})", "laser:point",
       Fails::no, "",
       [](const LiveEvent& e) {
         const auto& l = as<LaserPointEvent>(e);
         // Only the JSON value true sets start. The number 1 here, like the text in the case
         // before, reads as false and raises no error.
         EXPECT_FALSE(l.start);
         EXPECT_EQ(l.x, 1.0);
         EXPECT_EQ(l.color, 5u);
         EXPECT_EQ(l.lineWidth, 2);
       }},
      {"laser colour above 32 bits", R"({"t":"laser:point","sender":"a","x":1,"y":2,"color":4294967296,"lineWidth":2})",
       "", Fails::type, "\"color\""},
      {"fractional joinedAt", R"({"t":"peer:hello","sender":"a","name":"A","joinedAt":5.0})", "", Fails::type,
       "\"joinedAt\" must be an integer"},
      {"exponent joinedAt", R"({"t":"peer:hello","sender":"a","name":"A","joinedAt":5e3})", "", Fails::type,
       "\"joinedAt\" must be an integer"},
      {"joinedAt as text", R"({"t":"peer:hello","sender":"a","name":"A","joinedAt":"5"})", "", Fails::type,
       "\"joinedAt\""},
      {"to on an annotation is ignored", R"({"t":"annotation:delete","sender":"a","to":"b","id":"d"})",
       "annotation:delete", Fails::no, "", [](const LiveEvent& e) { EXPECT_FALSE(e.to); }},
      {"snapshot without its optional keys", R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[],"participants":[]})",
       "state:snapshot", Fails::no, "",
       [](const LiveEvent& e) {
         // Absent keys leave their optionals unset and the attribution flag false. The addressee
         // is different: a snapshot must have one, as a later case shows.
         const auto& s = as<StateSnapshot>(e);
         EXPECT_EQ(s.to, "v");
         EXPECT_FALSE(s.screenshot);
         EXPECT_FALSE(s.intrinsicWidth);
         EXPECT_FALSE(s.intrinsicHeight);
         EXPECT_FALSE(s.tradeData);
         EXPECT_FALSE(s.rithmicAttribution);
       }},
      {"snapshot with one dimension and null trade data",
       R"({"t":"state:snapshot","sender":"h","to":"v","intrinsicHeight":5,"drawings":[],"participants":[],"tradeData":null})",
       "state:snapshot", Fails::no, "",
       [](const LiveEvent& e) {
         // A null counts as an absent key for the trade data. Either dimension may come without
         // the other, and the whole number 5 is accepted where a double is stored.
         const auto& s = as<StateSnapshot>(e);
         EXPECT_FALSE(s.intrinsicWidth);
         EXPECT_EQ(s.intrinsicHeight, 5.0);
         EXPECT_FALSE(s.tradeData);
       }},
      {"snapshot without drawings", R"({"t":"state:snapshot","sender":"h","to":"v","participants":[]})", "",
       Fails::type, "\"drawings\""},
      {"snapshot without its addressee", R"({"t":"state:snapshot","sender":"h","drawings":[],"participants":[]})", "",
       Fails::type, "\"to\""},
      {"drawing that is not an object", R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[3],"participants":[]})",
       "", Fails::type, "a drawing"},
      {"participant that is not an object",
       R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[],"participants":["x"]})", "", Fails::type,
       "a participant"},
      {"participant colour above 32 bits",
       R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[],"participants":[{"id":"a","name":"A","joinedAt":1,"color":4294967296}]})",
       "", Fails::type, "\"color\""},
      {"participant defaults",
       R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[],"participants":[{"id":"a","name":"A","joinedAt":1,"canDraw":null}]})",
       "state:snapshot", Fails::no, "",
       [](const LiveEvent& e) {
         // The defaults mirror what the writer leaves out: a participant may draw and is not the
         // host unless the record says otherwise. A null canDraw also gets the default and is not
         // taken as false.
         const auto& p = as<StateSnapshot>(e).participants.at(0);
         EXPECT_TRUE(p.canDraw);
         EXPECT_FALSE(p.isHost);
         EXPECT_FALSE(p.color);
       }},
      {"unknown screenshot kind",
       R"({"t":"screenshot:set:meta","sender":"h","transferId":"x","screenshot":{"kind":"file"},"intrinsicWidth":1,"intrinsicHeight":1})",
       "", Fails::format, "Unknown ScreenshotRef kind: file"},
      {"fractional totalChunks",
       R"({"t":"screenshot:set:meta","sender":"h","transferId":"x","screenshot":{"kind":"bytes","width":1,"height":1,"totalChunks":1.5,"totalBytes":1},"intrinsicWidth":1,"intrinsicHeight":1})",
       "", Fails::type, "\"totalChunks\""},
      {"unknown drawing type", R"({"t":"annotation:add","sender":"a","drawing":{"type":"blob","id":"d"}})", "",
       Fails::drawing, "Unknown DrawingItem type: blob"},
      {"trade payload without header", R"({"t":"trade:data:set","sender":"h","payload":{"tradeId":"t","rows":[]}})", "",
       Fails::type, "\"header\""},
      {"chip colour above 32 bits",
       R"({"t":"trade:data:set","sender":"h","payload":{"tradeId":"t","header":{"indexInList":1.9,"totalInList":2},)"
       R"("rows":[{"label":"a","kind":"chip","display":"x","chips":[{"label":"x","color":4294967296}]}]}})",
       "", Fails::type, "\"color\""},
      {"trade payload counts are truncated",
       R"({"t":"trade:data:set","sender":"h","payload":{"tradeId":"t","header":{"indexInList":1.9,"totalInList":2},"rows":[]}})",
       "trade:data:set", Fails::no, "",
       [](const LiveEvent& e) { EXPECT_EQ(as<TradeDataSetEvent>(e).payload.header.indexInList, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing stays outside the try block, so a typing mistake in a case's JSON ends the test with
    // the parser's error and is not weighed as an expected outcome.
    const Json map = Json::parse(c.text);
    try {
      const auto event = LiveEvent::fromJson(map);
      // Getting this far means the event was read, so a case that expects an error is reported
      // here, together with the type it was read as.
      EXPECT_EQ(c.fails, Fails::no) << "read as " << event->type();
      EXPECT_EQ(event->type(), c.type);
      // Most cases have no check, and calling an empty std::function would throw
      // std::bad_function_call.
      if (c.check) c.check(*event);
    } catch (const LiveFormatError& e) {
      // The class is compared even though the handler already matched, because a case that should
      // have read, or should have failed in another way, can also land here.
      EXPECT_EQ(c.fails, Fails::format) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    } catch (const LiveTypeError& e) {
      EXPECT_EQ(c.fails, Fails::type) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    } catch (const annotation::DrawingFormatError& e) {
      EXPECT_EQ(c.fails, Fails::drawing) << e.what();
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The top level has to be an object. An array or a number is a type error, not an unknown event.
  EXPECT_THROW(LiveEvent::fromJson(Json::array()), LiveTypeError);
  EXPECT_THROW(LiveEvent::fromJson(Json(5)), LiveTypeError);
}

// The outcome of a read: the event's own text, or the error's class and message.
std::string outcome(const std::function<LiveEventPtr()>& read) {
  try {
    return "read " + read()->toJsonText();
  } catch (const std::exception& e) {
    // typeid on the caught reference gives the class that was really thrown. The name differs
    // between compilers, which does no harm, as both outcomes come from the same program.
    return std::string("threw ") + typeid(e).name() + ": " + e.what();
  }
}

// No expected results are listed. Reading the parsed JSON serves as the reference, and reading
// straight from text has to give the same event, or the same class of error with the same message.
TEST(LiveEventTest, ReadingFromTextGivesWhatReadingTheParsedTextGives) {
  using annotation::Offset;
  DrawingBase b;
  b.id = "s1";
  b.authorId = "viewer \"one\"\n";
  auto snapshot = from<StateSnapshot>("H");
  snapshot->to = "V";
  // The drawings bring different shapes of data: a list of points with a negative, a tiny and a
  // long fractional number, text with multi-byte characters and escapes, and an author id that
  // itself needs escaping.
  snapshot->drawings = {
      rect("d1"),
      std::make_shared<annotation::PencilPermanent>(b, std::vector<Offset>{{-0.5, 1e-7}, {1234567.890123, -3}}),
      std::make_shared<annotation::TextDrawing>(b, "caf\xC3\xA9 \xF0\x9F\x98\x80 \\ \"q\"\t", Offset{1, 2}, 3, 4, 5,
                                                6, 7, 8, 19),
      std::make_shared<annotation::StretchDrawing>(b, 1, 2, 3, 4)};
  snapshot->participants = {{"H", "Ann", 5, 4283276406u, true, true}};
  const std::string full = snapshot->toJsonText();
  // Pastes the list into the snapshot as raw text, so a case can pass broken JSON or something
  // that is not a list at all.
  auto withDrawings = [](const std::string& list) {
    return R"({"t":"state:snapshot","sender":"h","to":"v","drawings":)" + list + R"(,"participants":[]})";
  };
  // An unfinished line drawing that stops right before the value of end. Each use must supply the
  // point and then close the drawing and the list, which is why the cases finish with two braces
  // and a bracket.
  const std::string item = R"({"type":"line","id":"a","color":1,"lineWidth":2,"opacity":3,"start":{"x":1,"y":2},"end":)";
  // The cases vary the space around the document, cut it short or add to it, and then try the
  // edges of numbers: negative zero, exponents, the smallest 64-bit integer, 2 to the power of 64,
  // a value beyond the range of a double, and forms JSON forbids such as 01. Others cover repeated
  // keys, lone surrogates, invalid UTF-8 and raw control characters. Near the end, drawings
  // appears twice, appears once with an escaped letter that spells the same key, and appears in
  // events that have no use for it.
  const std::string cases[] = {
      full,
      " \n" + full + "\t ",
      full + "x",
      full.substr(0, full.size() - 1),
      withDrawings("[]"),
      withDrawings("[" + item + R"({"x":-0,"y":1E2}}])"),
      withDrawings("[" + item + R"({"x":0.5e-3,"y":-9223372036854775808}}])"),
      withDrawings("[" + item + R"({"x":1e400,"y":18446744073709551616}}])"),
      withDrawings("[" + item + R"({"x":01,"y":2}}])"),
      withDrawings("[" + item + R"({"x":1.,"y":2}}])"),
      withDrawings("[" + item + R"({"x":1,"y":2,"y":"two"}}])"),
      withDrawings("[" + item + R"({"x":1,"y":"two","y":2}}])"),
      withDrawings(R"([{"type":"line","id":"\u00e9\ud83d\ude00\/","color":1.5}])"),
      withDrawings(R"([{"type":"line","id":"\ud800"}])"),
      withDrawings("[{\"type\":\"line\",\"id\":\"\xC3\"}]"),
      withDrawings("[{\"type\":\"line\",\"id\":\"a\x01\"}]"),
      // Keys after a null.
      withDrawings(R"([{"type":"pencil-permanent","id":"p","color":1,"lineWidth":2,"opacity":3,"points":[{"x":1,"y":2}],)"
                   R"("cx":null,"cy":4.5,"w":null,"h":6,"startW":null,"startH":7,"authorId":null,"rotation":null}])"),
      withDrawings(R"([{"type":"blob","id":"d"}])"),
      withDrawings(R"([{"type":7,"id":"d"}])"),
      withDrawings("[3]"),
      withDrawings("{}"),
      withDrawings(R"("none")"),
      R"({"t":"state:snapshot","sender":"h","to":"v","drawings":[],"drawings":[)" + rect("x")->toJsonText() +
          R"(],"participants":[]})",
      R"({"t":"state:snapshot","sender":"h","to":"v","draw\u0069ngs":[)" + rect("x")->toJsonText() +
          R"(],"drawings":[],"participants":[]})",
      R"({"t":"state:snapshot","sender":"h","drawings":[],"participants":[]})",
      R"({"t":"peer:leave","sender":"a","drawings":[1,2]})",
      R"({"t":"peer:leave","sender":"a","x":{"drawings":[1]}})",
      "[]",
      "null",
      "",
  };
  for (const auto& text : cases) {
    // The trace is cut to 160 characters because the complete snapshot text would flood the
    // output.
    SCOPED_TRACE(text.substr(0, 160));
    // Json::parse runs inside the second lambda, so a syntax error is itself an outcome and must
    // come out the same from the direct reader.
    EXPECT_EQ(outcome([&] { return LiveEvent::fromJsonText(text); }),
              outcome([&] { return LiveEvent::fromJson(Json::parse(text)); }));
  }
}

TEST(LiveEventTest, ParticipantRecordsOfTheHostAndOfAViewOnlyViewer) {
  const ParticipantInfo host{"H", "Ann", 5, 4283276406u, true, true};
  const ParticipantInfo viewer{"V", "Bo", 6, 1u, false, false};
  EXPECT_EQ(toCompactJson(host.toJson()), R"({"id":"H","name":"Ann","joinedAt":5,"color":4283276406,"isHost":true})");
  EXPECT_EQ(toCompactJson(viewer.toJson()), R"({"id":"V","name":"Bo","joinedAt":6,"color":1,"canDraw":false})");
  // Keys were left out of both texts above, so equality also proves that reading fills in the
  // value the writer omitted.
  EXPECT_EQ(ParticipantInfo::fromJson(host.toJson()), host);
  EXPECT_EQ(ParticipantInfo::fromJson(viewer.toJson()), viewer);
}

TEST(LiveEventTest, ChunkingSlicesAtFiftyKibibytes) {
  struct Case {
    int64_t bytes, chunks, lastChunkBytes;
  };
  // A chunk holds 51200 bytes. 120000 bytes fill two chunks and leave 120000 - 102400 = 17600 for
  // the third; one byte over a full chunk opens a second chunk with 1 byte, and no bytes give no
  // chunks.
  const Case cases[] = {{120000, 3, 17600}, {51200, 1, 51200}, {51201, 2, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const QByteArray bytes(c.bytes, 'x');
    ASSERT_EQ(liveChunkCount(c.bytes), c.chunks);
    ChunkAssembler assembler(c.chunks);
    for (int64_t i = 0; i < c.chunks; ++i) {
      const std::string data = liveChunkData(bytes, i);
      // The chunk is base64 text, which is longer than its content, so it is decoded before its
      // size is measured.
      const int64_t raw = QByteArray::fromBase64(QByteArray::fromStdString(data)).size();
      EXPECT_EQ(raw, i + 1 == c.chunks ? c.lastChunkBytes : kLiveChunkBytes);
      // addChunk answers true only for the chunk that completes the set, which is the last one
      // here because they are added in order.
      EXPECT_EQ(assembler.addChunk(i, data), i + 1 == c.chunks);
    }
    // With a count of zero the loop adds nothing, and the assembler must already count as full and
    // return an empty array.
    EXPECT_EQ(assembler.assemble(), bytes);
  }
}

TEST(LiveEventTest, AssemblerIgnoresStrayChunksAndRefusesEarlyAssembly) {
  ChunkAssembler a(2);
  // Chunk 1 arrives before chunk 0, yet the result below is AB, so the parts are joined by index
  // and not by arrival.
  EXPECT_FALSE(a.addChunk(1, "Qg=="));
  EXPECT_FALSE(a.addChunk(1, "Wg=="));  // a repeat keeps the first
  // With two chunks the valid indexes are 0 and 1. An index equal to the count or below zero is
  // ignored with false and no exception.
  EXPECT_FALSE(a.addChunk(2, "Qg=="));
  EXPECT_FALSE(a.addChunk(-1, "Qg=="));
  try {
    a.assemble();
    ADD_FAILURE() << "assembled before full";
  } catch (const BadStateError& e) {
    EXPECT_EQ(e.message(), "ChunkAssembler.assemble called before full");
  }
  // Not base64: an error, and the slot stays open.
  EXPECT_THROW(a.addChunk(0, "QQ=!"), LiveFormatError);
  EXPECT_THROW(a.addChunk(0, "Q Q=="), LiveFormatError);
  // Six calls have been made by now, but only the first filled a slot. Repeats, stray indexes and
  // undecodable data do not count.
  EXPECT_EQ(a.received(), 1);
  EXPECT_TRUE(a.addChunk(0, "QQ=="));
  EXPECT_EQ(a.assemble(), QByteArray("AB"));

  // A count off the wire holds nothing until chunks come.
  ChunkAssembler huge(int64_t{1} << 31);
  // The shift is done in 64 bits because 2 to the power of 31 does not fit in a 32-bit int. The
  // last valid index is one less than the count, and storing it must not reserve room for all the
  // slots before it.
  EXPECT_FALSE(huge.addChunk((int64_t{1} << 31) - 1, "QQ=="));
  EXPECT_EQ(huge.received(), 1);
  // One chunk out of 2147483648 is far from full, so assembly is refused just as in the small
  // case.
  EXPECT_THROW(huge.assemble(), BadStateError);
}

}  // namespace
}  // namespace vp::live
