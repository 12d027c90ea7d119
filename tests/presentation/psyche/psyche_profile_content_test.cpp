/*
 * Covers the single-profile page in two layers: the pure wording, colour and size rules in pp,
 * then the widgets that show them. Profiles are built by hand with scored(), warming() and
 * fullProfile(), so no scoring runs here. profileContainer() supplies the column list, which
 * decides whether the page asks for missing columns. Widgets are found by object name and read
 * through textOf(). State such as the open panels, the chosen side and the scroll position is
 * checked across rebuilds, with settle() letting pending layout work finish.
 */
#include "presentation/screens/psyche/psyche_profile_content.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/psyche/psyche_profile_sections.h"
#include "presentation/screens/psyche/psyche_profile_texts.h"
#include "presentation/screens/psyche/psyche_radar_section.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::test {
namespace {

using namespace vp::state;
namespace pp = vp::psyche_profile;
using Opt = std::optional<double>;

// The counts go in by position: total, psychology-tagged, technique-tagged, classified. The last
// three default to 0, so honesty(19, 4) leaves the technique side empty.
PsycheHonesty honesty(int total, int psych = 0, int tech = 0, int classified = 0) {
  PsycheHonesty h;
  h.totalTrades = total;
  h.psychTagged = psych;
  h.techTagged = tech;
  h.classified = classified;
  return h;
}

// Clearing insufficient selects the full page instead of the warming-up one. Composure, focus and
// the archetype stay absent, and tests add them where they matter.
PsycheProfile scored(Opt edge, Opt disc, Opt stab, Opt fg) {
  PsycheProfile p;
  p.insufficient = false;
  p.edgeScore = edge;
  p.discipline = {"discipline", disc, {}};
  p.stability = {"stability", stab, {}};
  p.fearGreed = {"fearGreed", fg, {}};
  p.honesty = honesty(120, 30, 40, 60);
  return p;
}

ColumnList columnsOf(const std::vector<std::string>& types) {
  ColumnList out;
  for (const auto& t : types) {
    db::TemplateColumn c;
    c.id = "c-" + t;
    c.semanticType = t;
    out.push_back(c);
  }
  return out;
}

// Taken from the label table itself, so a test that wants all columns present follows the table
// when it changes.
std::vector<std::string> allTypes() {
  std::vector<std::string> out;
  for (const auto& c : pp::columnLabels()) out.push_back(c.semanticType);
  return out;
}

// nullopt leaves the column stream loading, while an empty list is a loaded sheet that has no
// columns. The two must stay distinct, though the page treats both as having everything missing.
std::unique_ptr<ProviderContainer> profileContainer(std::optional<ColumnList> columns) {
  return std::make_unique<ProviderContainer>(std::vector<Override>{
      dashboard::filteredTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>()),
      allColumnsProvider.overrideWith([columns](Ref&) {
        return columns ? StreamNotifier<ColumnList>::single(*columns) : StreamNotifier<ColumnList>::loading();
      }),
      rawTradesProvider.overrideWith([](Ref&) { return StreamNotifier<state::TradeList>::loading(); }),
      userTimezoneProvider.overrideWithValue(utcZone()),
  });
}

// Labels carrying a plainText property are compared by it, so markup in the text doesn't matter;
// others fall back to text(). Null or a non-label gives an empty string.
QString textOf(QWidget* w) {
  auto* l = qobject_cast<QLabel*>(w);
  if (!l) return {};
  const QVariant plain = l->property("plainText");
  return plain.isValid() ? plain.toString() : l->text();
}

QString partText(const PsycheProfileContent& v, const char* name) { return textOf(v.part(name)); }

// Snack bars are searched in the window, not in the view, so the check still works once the view
// is gone.
QStringList snackTexts(QWidget& window) {
  QStringList out;
  for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) out << l->text();
  return out;
}

// ---- pure rules ----

TEST(PsycheProfileTexts, HeroRules) {
  struct Case {
    const char* name;
    PsycheProfile profile;
    QString title, subtitle;
  };
  PsycheProfile none;
  // Titles step with the edge score: 49 is thin, 50 and 60 positive, 65 and 70 proven. For the
  // subtitle a fear-greed of 70 wins even over a stability of 40; at 60 it no longer does, and the
  // weaker of discipline and stability is named. A missing discipline doesn't block the stability
  // line.
  const Case cases[] = {
      {"no edge", none, "Your baseline, forming", "Not enough resolvable data yet — keep logging."},
      {"fear-greed high", scored(70, 50, 40, 70), "A proven, positive edge",
       "The edge is real — position sizing is the thing to tighten."},
      {"stability drag", scored(60, 50, 40, 60), "A positive edge",
       "Consistency is the main drag — steady the variance and the curve smooths."},
      {"discipline drag", scored(49, 50, 60, 60), "A thin edge right now",
       "Discipline is the main drag — closing the plan gap lifts everything."},
      {"stability below discipline absent", scored(65, std::nullopt, 54, 50), "A proven, positive edge",
       "Consistency is the main drag — steady the variance and the curve smooths."},
      {"steady", scored(50, 70, 70, 50), "A positive edge", "Execution looks steady — the edge and the process are aligned."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pp::heroEyebrow(c.profile), "YOUR PROFILE") << c.name;
    EXPECT_EQ(pp::heroTitle(c.profile), c.title) << c.name;
    EXPECT_EQ(pp::heroSubtitle(c.profile), c.subtitle) << c.name;
  }
  // The scores match the "fear-greed high" case on purpose: a primary archetype replaces the
  // eyebrow, title and subtitle that the scores alone would give.
  PsycheProfile arch = scored(70, 50, 40, 70);
  arch.archetypes = ArchetypeResult{};
  arch.archetypes->primary = ArchetypeScore{ArchetypeId::fomo};
  EXPECT_EQ(pp::heroEyebrow(arch), "PRIMARY ARCHETYPE");
  EXPECT_EQ(pp::heroTitle(arch), QString::fromUtf8(archetypeName(ArchetypeId::fomo).data()));
  EXPECT_EQ(pp::heroSubtitle(arch), QString::fromUtf8(archetypeTagline(ArchetypeId::fomo).data()));

  // 4 of 19 is 21.05%, shown as 21%. With no trades the share is 0% instead of a division by zero.
  EXPECT_EQ(pp::tradeCountText(honesty(19, 4)), "19 trades · 4 tagged (21%)");
  EXPECT_EQ(pp::tradeCountText(honesty(0)), "0 trades · 0 tagged (0%)");
  // Both width limits belong to the larger layout: 900 gets the wide radar box and 720 the single
  // row.
  EXPECT_EQ(pp::radarBoxWidth(899), 250);
  EXPECT_EQ(pp::radarBoxWidth(900), 300);
  EXPECT_FALSE(pp::heroOneRow(719));
  EXPECT_TRUE(pp::heroOneRow(720));
  EXPECT_EQ(pp::addButtonText(1), "Add the column");
  EXPECT_EQ(pp::addButtonText(9), "Add all 9 columns");
  EXPECT_EQ(pp::confidenceLabel(PsyConfidence::insufficient), "Low confidence");
}

TEST(PsycheProfileTexts, HeadVersusHands) {
  struct Split {
    double psych, tech;
    int pw, tw;
  };
  // The weights are per mille with a floor of 1, so a side with no loss keeps a sliver of the bar:
  // 0 and 5 give 1:999. 1 and 3 give 250:750, and two zeros split evenly.
  for (const auto& s : {Split{0, 5, 1, 999}, Split{5, 0, 999, 1}, Split{0, 0, 1, 1}, Split{1, 3, 250, 750}}) {
    EXPECT_EQ(pp::splitWeights(s.psych, s.tech), std::make_pair(s.pw, s.tw)) << s.psych << "/" << s.tech;
  }
  HeadVsHands hvh;
  // The printed share doesn't use the bar's floor: psychology reads 0% here although its bar
  // weight would be 1.
  hvh.techLossR = 5;
  EXPECT_EQ(pp::sharePercent(hvh.psychShare()), "0%");
  EXPECT_EQ(pp::sharePercent(hvh.techShare()), "100%");
  EXPECT_EQ(pp::coverageText(pp::coverage(honesty(0))),
            "Classified 0% of trades — psychology from your tags (0%) · technique from broker data (0%). The rest we "
            "don’t guess.");
  // Two of three trades are classified, giving 67%, and one has a psychology tag, giving 33%. The
  // source shares may overlap, so they need not add up to the classified share.
  EXPECT_EQ(pp::coverageText(pp::coverage(honesty(3, 1, 2, 2))),
            "Classified 67% of trades — psychology from your tags (33%) · technique from broker data (67%). The rest we "
            "don’t guess.");
  struct Total {
    double r;
    const char* text;
    QColor color;
  };
  // A total of zero is written with a plus sign but takes the loss colour; only the positive total
  // here is green.
  for (const auto& t : {Total{0, "+0.0R", QColor(0xF0, 0x66, 0x66)}, Total{-2.46, "-2.5R", QColor(0xF0, 0x66, 0x66)},
                        Total{1.24, "+1.2R", QColor(0x6F, 0xB9, 0x96)}}) {
    EXPECT_EQ(pp::tagTotalText(t.r), t.text);
    EXPECT_EQ(pp::tagTotalColor(t.r), t.color) << t.text;
  }
  // One tag of each category. The system tag belongs to neither side, so each drill list holds one
  // entry.
  hvh.tagImpacts = {{"Revenge", TradeContextCategory::psychological, -3, 2},
                    {"Scaled in", TradeContextCategory::system, -1, 1},
                    {"Slippage", TradeContextCategory::mechanical, -2, 3}};
  // The size is asserted before the element is read, because indexing an empty vector is
  // undefined.
  ASSERT_EQ(pp::drillImpacts(hvh, "psy").size(), 1u);
  EXPECT_EQ(pp::drillImpacts(hvh, "psy")[0].tag, "Revenge");
  ASSERT_EQ(pp::drillImpacts(hvh, "tec").size(), 1u);
  EXPECT_EQ(pp::drillImpacts(hvh, "tec")[0].tag, "Slippage");
  EXPECT_EQ(pp::verdict(HeadVsHandsVerdict::balanced).lead, "It’s split roughly evenly.");
  EXPECT_TRUE(pp::secondaryFallback(ArchetypeId::stubborn).contains("stays \"not yet a loss\" until"));
}

TEST(PsycheProfileTexts, DeeperReadsBadges) {
  auto finding = [](bool triggered, int count, PsyConfidence conf = PsyConfidence::medium) {
    TiltFinding f;
    f.triggered = triggered;
    f.count = count;
    f.confidence = conf;
    return f;
  };
  // The last finding has too little data. It doesn't spoil the "all clean" summary, but its own
  // badge says "Insufficient" and not "Clean".
  const std::vector<TiltFinding> clean = {finding(false, 0), finding(false, 0), finding(false, 0),
                                          finding(false, 0, PsyConfidence::insufficient)};
  EXPECT_EQ(pp::tiltTrailing(clean), "all clean");
  EXPECT_EQ(pp::tiltBadge(clean[0]).text, "Clean");
  EXPECT_EQ(pp::tiltBadge(clean[3]).text, "Insufficient");
  // The triggered flag decides "detected", even with a count of 0. An untriggered finding with a
  // count above 0 is "occasional", which gives 2 and 1 here.
  const std::vector<TiltFinding> mixed = {finding(true, 3), finding(true, 0), finding(false, 2)};
  EXPECT_EQ(pp::tiltTrailing(mixed), "2 detected · 1 occasional");
  EXPECT_EQ(pp::tiltBadge(mixed[0]).text, "Detected");
  EXPECT_EQ(pp::tiltBadge(mixed[2]).text, "2 events");
  EXPECT_EQ(pp::tiltBadge(finding(false, 1)).text, "1 event");
  EXPECT_EQ(pp::tiltBadge(finding(false, 1)).background, QColor(0x1A, 0x1D, 0x22));
  EXPECT_EQ(pp::trapBadge(TrapSeverity::medium).text, "Moderate");
  EXPECT_EQ(pp::trapBadge(TrapSeverity::critical).color, QColor(0xF0, 0x66, 0x66));
  // An unknown phase yields an empty label, not a bare "Phase:" prefix.
  EXPECT_EQ(pp::phaseLabel(ConfidenceCyclePhase::unknown), "");
  EXPECT_EQ(pp::phaseLabel(ConfidenceCyclePhase::streakWarm), "Phase: Streak-warm");
}

TEST(PsycheProfileTexts, EnergyMap) {
  // Heights run linearly from the lowest average to the highest. 0.5 lies two thirds of the way
  // from −0.3 to 0.9, so 10.36 + 2/3 × 57.72 = 48.84.
  const std::vector<EnergyBar> four = {{9, 0.9, 5}, {10, 0.5, 5}, {11, 0.1, 5}, {14, -0.3, 5}};
  const double heights[] = {68.08, 48.84, 29.6, 10.36};
  const QColor colors[] = {QColor("#6FB996"), QColor("#4D9C76"), QColor("#6B6B70"), QColor("#F06666")};
  for (std::size_t i = 0; i < four.size(); ++i) {
    EXPECT_NEAR(pp::energyBarHeight(four, i), heights[i], 1e-9) << i;
    EXPECT_EQ(pp::energyBarColor(four, i), colors[i]) << i;
  }
  // The strongest hour is the one with the highest average, 9. The warning names 14, the hour
  // whose average is below zero.
  EXPECT_EQ(pp::energyCaption(four, false),
            "Your strongest hour is 9:00 AM (avg +0.90R). After 2:00 PM average R turns negative — a hard time-stop "
            "protects the day.");
  struct One {
    double avg;
    QColor color;
  };
  // A single bar has no range to scale against, so it gets the fixed height 37 whatever its
  // average. The colour still depends on the value.
  for (const auto& o : {One{0.4, QColor("#6FB996")}, One{0, QColor("#4D9C76")}, One{-0.2, QColor("#F06666")}}) {
    const std::vector<EnergyBar> bar = {{13, o.avg, 2}};
    EXPECT_EQ(pp::energyBarHeight(bar, 0), 37);
    EXPECT_EQ(pp::energyBarColor(bar, 0), o.color) << o.avg;
  }
  // A lone losing hour is both the strongest and the one warned about. With a positive average the
  // second sentence disappears.
  EXPECT_EQ(pp::energyCaption({{13, -0.2, 2}}, true),
            "Your strongest hour is 13:00 (avg -0.20R). After 13:00 average R turns negative — a hard time-stop "
            "protects the day.");
  EXPECT_EQ(pp::energyCaption({{13, 0.2, 2}}, true), "Your strongest hour is 13:00 (avg +0.20R).");
  struct Hour {
    int hour;
    bool h24;
    const char *bar, *caption;
  };
  // Midnight and noon are the cases where hour modulo 12 is 0 and must read 12. In 24-hour form
  // the bar label drops the minutes that the caption keeps.
  for (const auto& h : {Hour{0, false, "12a", "12:00 AM"}, Hour{13, false, "1p", "1:00 PM"}, Hour{12, false, "12p", "12:00 PM"},
                        Hour{0, true, "00", "00:00"}, Hour{13, true, "13", "13:00"}}) {
    EXPECT_EQ(pp::energyHourLabel(h.hour, h.h24), h.bar);
    EXPECT_EQ(pp::energyCaptionHour(h.hour, h.h24), h.caption);
  }
}

TEST(PsycheProfileTexts, EmotionTable) {
  // fmtR writes the typographic minus U+2212, while tagTotalText and the energy caption use a
  // plain hyphen, so the strings aren't interchangeable. The sign follows the raw value: −0.004
  // keeps its minus even when it shows as 0.0.
  EXPECT_EQ(pp::fmtR(-0.004, 1), "\u22120.0R");
  EXPECT_EQ(pp::fmtR(0.3, 2), "+0.30R");
  EXPECT_EQ(pp::fmtR(-1.24, 1), "\u22121.2R");
  struct Dot {
    Opt net;
    const char* color;
  };
  // Values near zero look the same as a missing net, which keeps rounding noise from appearing as
  // gain or loss. The value text below has its own tighter band: 0.006 is already green there.
  for (const auto& d : {Dot{-0.004, "#6b6b70"}, Dot{std::nullopt, "#6b6b70"}, Dot{0.06, "#4d9c76"}, Dot{-0.06, "#f06666"}})
    EXPECT_EQ(pp::emotionDotColor(d.net).name(), d.color);
  EXPECT_EQ(pp::emotionValueColor(-0.004), QColor(0xD4, 0xD4, 0xD4));
  EXPECT_EQ(pp::emotionValueColor(0.006), QColor(0x6F, 0xB9, 0x96));
  // The maximum is taken over absolute values, so −0.6 sets the scale. The third row has no net
  // and adds nothing.
  const std::vector<EmotionStat> rows = {{"calm", 0, 2, {}, {}, 0.3}, {"fear", 0, 2, {}, {}, -0.6}, {"bored", 0, 1}};
  EXPECT_EQ(pp::emotionMaxNet(rows), 0.6);
  // The largest net gets half the width, 92 / 2 = 46, and 0.3 out of 0.6 gets half of that, 23.
  EXPECT_EQ(pp::netBarLength(0.3, 0.6, 92), 23.0);
  EXPECT_EQ(pp::netBarLength(std::nullopt, 0.6, 92), std::nullopt);
  // With a maximum of zero there is no scale to divide by, so no bar is drawn.
  EXPECT_EQ(pp::netBarLength(0.0, 0.0, 92), std::nullopt);
  // Capitalising has to work on characters, not bytes: a Cyrillic letter takes two bytes in UTF-8.
  EXPECT_EQ(pp::emotionName("спокойный"), "Спокойный");
}

// ---- the page ----

PsycheProfile warming(int trades) {
  // The edge score stays unset and the scales are empty. A quarter of the trades count as tagged,
  // rounded down, so 19 trades have 4 tagged.
  PsycheProfile p;
  p.insufficient = true;
  p.discipline = ScaleResult::empty("discipline");
  p.stability = ScaleResult::empty("stability");
  p.fearGreed = ScaleResult::empty("fearGreed");
  p.honesty = honesty(trades, trades / 4);
  return p;
}

TEST(PsycheProfileScreen, WarmingUpPage) {
  // One column is present, so the banner sentence has to list the ones still missing. That
  // sentence stands in for the missingNote of the full page.
  auto c = profileContainer(columnsOf({"EXIT_REASON"}));
  PsycheProfileContent view(*c, warming(19));
  view.resize(1000, 1400);
  view.show();
  settle();
  ASSERT_TRUE(view.showsPlaceholder());
  EXPECT_EQ(partText(view, "bannerTitle"), "Your profile is warming up");
  EXPECT_TRUE(partText(view, "bannerLine").startsWith("The full read needs at least 20 trades — you have 19."));
  EXPECT_TRUE(partText(view, "columnSentence").contains("Trade Context, Market Condition, Mistakes"));
  EXPECT_EQ(view.part("missingNote"), nullptr);
  EXPECT_EQ(partText(view, "eyebrow"), "YOUR PROFILE");
  EXPECT_EQ(partText(view, "heroTitle"), "Your baseline, forming");
  EXPECT_EQ(partText(view, "heroSubtitle"), "Not enough resolvable data yet — keep logging.");
  EXPECT_TRUE(partText(view, "tradeCount").startsWith("19 trades"));
  EXPECT_NE(view.part("placeholderSections"), nullptr);
  EXPECT_NE(view.part("preview")->graphicsEffect(), nullptr);
  view.toggleNarrative();
  EXPECT_FALSE(view.showNarrative());
  // The method panel still opens on the placeholder page, while the narrative is not shown after
  // its toggle.
  view.togglePanel("method");
  EXPECT_TRUE(static_cast<Expandable*>(view.part("panel-method"))->isOpen());
  EXPECT_TRUE(view.grab().save(screensDir() + "/psyche_profile_warming_up.png"));

  // This view is never shown or resized; its texts are already in place after construction.
  PsycheProfileContent empty(*c, warming(0));
  EXPECT_EQ(textOf(empty.part("tradeCount")), "0 trades · 0 tagged (0%)");
}

TEST(PsycheProfileScreen, MissingColumnsAndAdd) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> present;  // none: still loading
    bool note;
    QString button;
  };
  // The skipped name must be in the table: find would otherwise return end(), and erasing that is
  // undefined.
  auto allBut = [](const std::string& skip) {
    auto t = allTypes();
    t.erase(std::find(t.begin(), t.end(), skip));
    return t;
  };
  // While the columns load, the page behaves as if none were present and offers all nine. With
  // everything present there is no button at all, which the check below reads as an empty text.
  const Case cases[] = {
      {"one missing", allBut("STOP_ATR"), true, "Add the column"},
      {"none present", std::vector<std::string>{}, true, "Add all 9 columns"},
      {"loading", std::nullopt, true, "Add all 9 columns"},
      {"all present", allTypes(), false, ""},
  };
  for (const auto& k : cases) {
    auto c = profileContainer(k.present ? std::optional(columnsOf(*k.present)) : std::nullopt);
    PsycheProfileContent view(*c, scored(60, 60, 60, 50));
    EXPECT_EQ(view.part("missingNote") != nullptr, k.note) << k.name;
    auto* button = static_cast<AddColumnsButton*>(view.part("addButton"));
    EXPECT_EQ(button ? button->labelText() : QString(), k.button) << k.name;
  }

  // A scripted add: the types in table order, a second tap while adding is ignored.
  auto c = profileContainer(columnsOf(allBut("STOP_ATR")));
  // The window receives the snack bars and is the view's parent. The view lives on the heap
  // because the last step deletes it; a deleted child leaves its parent's list, so the window
  // won't delete it again.
  QWidget window;
  window.resize(900, 900);
  auto* view = new PsycheProfileContent(*c, scored(60, 60, 60, 50), false, &window);
  view->resize(900, 900);
  window.show();
  settle();
  int calls = 0;
  std::vector<std::string> asked;
  auto* button = static_cast<AddColumnsButton*>(view->part("addButton"));
  // The adder runs inside the tap, which is the moment when adding() must be true. The nested tap
  // would call this function again if it weren't ignored, and calls would pass 1.
  view->setColumnAdder([&](const std::vector<std::string>& types) {
    ++calls;
    asked = types;
    EXPECT_TRUE(button->adding());
    button->tap();
    return 1;
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asked, std::vector<std::string>{"STOP_ATR"});
  EXPECT_FALSE(button->adding());
  // The number in the message is the adder's return value, not the length of the requested list.
  EXPECT_EQ(snackTexts(window), QStringList{"Added 1 column to this sheet"});

  // Nothing added: no snack bar. A throwing add: the page stays, the button idles, the list stays.
  for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) delete l;
  view->setColumnAdder([](const std::vector<std::string>&) { return 0; });
  button->tap();
  EXPECT_TRUE(snackTexts(window).isEmpty());
  // The return type has to be spelled out: a body that only throws deduces void, which doesn't fit
  // a callback returning int.
  view->setColumnAdder([](const std::vector<std::string>&) -> int { throw std::runtime_error("disk full"); });
  button->tap();
  EXPECT_FALSE(button->adding());
  EXPECT_EQ(view->missing().size(), 1u);
  EXPECT_EQ(snackTexts(window), QStringList{"Adding columns failed: disk full"});

  // The view closed during the add: no snack bar, nothing touched afterwards.
  for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) delete l;
  // Deleting the view here destroys it while its add is still running. After the callback returns,
  // the add must notice this before it touches the view or the button, and the returned 2 must not
  // produce a message.
  view->setColumnAdder([&](const std::vector<std::string>&) {
    delete view;
    return 2;
  });
  button->tap();
  EXPECT_TRUE(snackTexts(window).isEmpty());
}

TEST(PsycheProfileScreen, MentorViewAndCompareMode) {
  // No column is present, so an owner's page would ask for all of them. That makes the missing
  // prompts below an effect of the mentor flag.
  auto c = profileContainer(std::vector<db::TemplateColumn>{});
  c->notifier(psycheCompareModeProvider).set(true);
  // The third argument marks the mentor view. It ignores the compare mode held in the shared
  // container and offers no way to add columns, whether the profile is warming up or complete.
  PsycheProfileContent mentor(*c, warming(5), true);
  EXPECT_FALSE(mentor.showsCompare());
  EXPECT_EQ(mentor.part("columnSentence"), nullptr);
  EXPECT_EQ(mentor.part("addButton"), nullptr);
  PsycheProfileContent mentorFull(*c, scored(60, 60, 60, 50), true);
  EXPECT_EQ(mentorFull.part("missingNote"), nullptr);

  // Same container, no mentor flag: this view follows the compare mode.
  PsycheProfileContent own(*c, scored(60, 60, 60, 50));
  EXPECT_TRUE(own.showsCompare());
  // The panel is toggled while the comparison covers the profile. It must still be open after
  // switching back, so the open set can't live in the widgets that get replaced.
  own.togglePanel("method");
  c->notifier(psycheCompareModeProvider).set(false);
  settle();
  EXPECT_FALSE(own.showsCompare());
  EXPECT_EQ(own.expanded(), std::set<std::string>{"method"});
}

TEST(PsycheProfileScreen, HeroLayoutAndMetaRow) {
  auto c = profileContainer(columnsOf(allTypes()));
  PsycheProfileContent view(*c, scored(70, 50, 40, 70));
  // Without an archetype there is nothing to expand, so both the meta row and the "see more"
  // control are absent.
  EXPECT_EQ(view.part("heroMetaRow"), nullptr);
  EXPECT_EQ(view.part("seeMore"), nullptr);
  EXPECT_EQ(partText(view, "heroSubtitle"), "The edge is real — position sizing is the thing to tighten.");
  auto* hero = static_cast<Hero*>(view.part("hero"));
  struct W {
    int width;
    bool oneRow;
    int box;
  };
  // layoutFor is called directly, so the limits are tested at exact widths without showing a
  // window. 720 and 899 share the single row but still use the smaller box.
  for (const auto& w : {W{719, false, 250}, W{720, true, 250}, W{899, true, 250}, W{900, true, 300}}) {
    hero->layoutFor(w.width);
    EXPECT_EQ(hero->oneRow(), w.oneRow) << w.width;
    EXPECT_EQ(hero->radarBox(), w.box) << w.width;
  }
  PsycheProfile arch = scored(70, 50, 40, 70);
  arch.archetypes = ArchetypeResult{};
  // The false in third place means the tags don't back this archetype, which brings the second
  // callout in the expected titles. There is no secondary, so its chip and header must be absent.
  arch.archetypes->primary = ArchetypeScore{ArchetypeId::stubborn, 70, false, PsyConfidence::medium};
  arch.archetypes->description = "Holds losers.";
  PsycheProfileContent withArch(*c, arch);
  ASSERT_NE(withArch.part("seeMore"), nullptr);
  EXPECT_EQ(withArch.part("secondaryChip"), nullptr);
  EXPECT_EQ(withArch.part("narrative"), nullptr);
  // The narrative doesn't exist until this click creates it, hence the null check before and the
  // fresh lookup after.
  QTest::mouseClick(withArch.part("seeMore"), Qt::LeftButton);
  ASSERT_NE(withArch.part("narrative"), nullptr);
  EXPECT_NE(withArch.part("primaryHeader"), nullptr);
  EXPECT_EQ(withArch.part("secondaryHeader"), nullptr);
  QStringList titles;
  for (auto* l : withArch.part("narrative")->findChildren<QLabel*>("calloutTitle")) titles << l->text();
  EXPECT_EQ(titles, (QStringList{"The hold, not the entry", "The numbers lean this way — the tags don’t confirm it yet"}));
}

TEST(PsycheProfileScreen, NarrativeWithSecondaryAndCombo) {
  // The combination has a title but no body, so three callout titles stand against two bodies.
  // Both archetypes are backed by tags, so the "lean this way" callout doesn't appear.
  ArchetypeResult r;
  r.primary = ArchetypeScore{ArchetypeId::avenger, 80, true, PsyConfidence::high};
  r.secondary = ArchetypeScore{ArchetypeId::stubborn, 60, true, PsyConfidence::medium};
  r.comboTitle = "Revenge and hold";
  r.traits = {"Fast re-entry", "Wide stops"};
  // The function hands back a widget without a parent, so the test has to own it.
  std::unique_ptr<QWidget> w(archetypeNarrative(r));
  EXPECT_NE(w->findChild<QWidget*>("secondaryHeader"), nullptr);
  QStringList titles, bodies;
  for (auto* l : w->findChildren<QLabel*>("calloutTitle")) titles << l->text();
  for (auto* l : w->findChildren<QLabel*>("calloutBody")) bodies << l->text();
  EXPECT_EQ(titles, (QStringList{"The trade after the loss, not the loss", "The hold, not the entry", "Revenge and hold"}));
  EXPECT_EQ(bodies.size(), 2);  // the combination has no body
  // The secondary has no description of its own, so its section uses the text from
  // secondaryFallback. The label has no known name, so all of them are searched.
  bool fallback = false;
  for (auto* l : w->findChildren<QLabel*>()) fallback |= l->text().startsWith("A losing trade stays ");
  EXPECT_TRUE(fallback);
}

TEST(PsycheProfileScreen, HeadVersusHandsSection) {
  PsycheHonesty h = honesty(0);
  // A default value has no verdict yet, so a notice takes the place of the split bar.
  HeadVsHands insufficient;
  std::unique_ptr<QWidget> a(headVsHandsSection(insufficient, h, std::nullopt, [](const std::string&) {}));
  EXPECT_NE(a->findChild<QWidget*>("hvhInsufficient"), nullptr);
  EXPECT_EQ(a->findChild<QWidget*>("splitBar"), nullptr);

  HeadVsHands hvh;
  hvh.techLossR = 5;
  hvh.verdict = HeadVsHandsVerdict::techDominant;
  hvh.tagImpacts = {{"Scaled in", TradeContextCategory::system, -1, 1},
                    {"Slippage", TradeContextCategory::mechanical, -2.46, 3},
                    {"Gap", TradeContextCategory::mechanical, 0, 1}};
  std::string tapped;
  // The side is open but has no tags of its own, since the three tags are system and mechanical. A
  // note fills the otherwise empty list.
  std::unique_ptr<QWidget> psy(headVsHandsSection(hvh, h, "psy", [&](const std::string& s) { tapped = s; }));
  EXPECT_EQ(psy->findChild<QWidget*>("splitBar")->property("weights").toString(), "1:999");
  QStringList shares;
  for (auto* l : psy->findChildren<QLabel*>("share")) shares << l->property("plainText").toString();
  EXPECT_EQ(shares, (QStringList{"Psychology 0%", "Technique 100%"}));
  EXPECT_EQ(textOf(psy->findChild<QWidget*>("drillNote")),
            "No psychology tags yet — add Trade Context or mistake tags and they show here.");
  EXPECT_EQ(textOf(psy->findChild<QWidget*>("coverage")).left(40), "Classified 0% of trades — psychology fro");
  // A click only reports the side through the callback. The section keeps no selection, so showing
  // "tec" takes a newly built one.
  QTest::mouseClick(psy->findChild<QWidget*>("side-tec"), Qt::LeftButton);
  EXPECT_EQ(tapped, "tec");
  std::unique_ptr<QWidget> tec(headVsHandsSection(hvh, h, "tec", [](const std::string&) {}));
  QStringList totals;
  for (auto* l : tec->findChildren<QLabel*>("tagTotal")) totals << l->text();
  EXPECT_EQ(totals, (QStringList{"-2.5R", "+0.0R"}));  // the system tag is on neither side
}

TEST(PsycheProfileScreen, DeeperReadsPanels) {
  PsycheProfile p = scored(60, 60, 60, 50);
  // A cycle with an unknown phase and no text still gets its panel, with an empty trailing label.
  // Tilt has no findings and gets none.
  p.cycle = ConfidenceCycle{ConfidenceCyclePhase::unknown, ""};
  p.traps = {{"a", "Sunk cost", TrapSeverity::medium, "Holds", true}, {"b", "B", TrapSeverity::high, "", true},
             {"c", "C", TrapSeverity::critical, "", true}};
  p.emotional = EmotionalProfile{};
  // Only the after list is filled. The body starts on the before list, so it first shows the note
  // about missing emotion tags.
  p.emotional->after = {{"calm", 50, 3, 66, 0.2, 0.6}, {"fear", 50, 3, 33, -0.1, -0.3}};
  std::set<std::string> open;
  DeeperReads reads(p, open, [](const std::string&) {});
  EXPECT_EQ(reads.panel("tilt"), nullptr);
  EXPECT_EQ(reads.panel("cycle")->trailingText(), "");
  EXPECT_EQ(reads.panel("traps")->trailingText(), "top 3");
  reads.setExpanded({"emotional", "traps", "cycle"});
  EXPECT_EQ(textOf(reads.panel("cycle")->body()->findChild<QWidget*>("cycleText")), "");
  QStringList badges;
  for (auto* l : reads.panel("traps")->body()->findChildren<QLabel*>("badge")) badges << l->text();
  EXPECT_EQ(badges, (QStringList{"Moderate", "High", "Critical"}));
  auto* body = reads.panel("emotional")->body()->findChild<EmotionalBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->before());
  EXPECT_EQ(textOf(body->findChild<QWidget*>("noEmotions")), "No emotion tags on these trades yet.");
  body->setBefore(false);
  settle();
  EXPECT_EQ(body->findChildren<QWidget*>("emotionRow").size(), 2);
  auto bars = body->findChildren<NetBar*>("netBar");
  ASSERT_EQ(bars.size(), 2);
  // The nets are 0.6 and −0.3. Length ignores the sign: 0.3 / 0.6 of the 46 available on one side
  // is 23.
  EXPECT_EQ(bars[1]->length(), 23.0);

  PsycheProfile bare = scored(60, 60, 60, 50);
  bare.emotional = EmotionalProfile{};  // abstained: no panel, no section
  // With none of the deeper reads filled in, the section as a whole is left out.
  EXPECT_FALSE(pp::deeperReadsShown(scored(60, 60, 60, 50)));
  DeeperReads abstained(bare, open, [](const std::string&) {});
  EXPECT_EQ(abstained.panel("emotional"), nullptr);
}

// A profile with every section filled, as a long journal gives.
PsycheProfile fullProfile() {
  PsycheProfile p = scored(68, 58, 52, 64);
  p.honesty = honesty(300, 180, 140, 240);
  p.composure = ScaleResult{"composure", 61, {{"Re-entry after a loss", 0.4, 55, "Calm"}, {"Size after a loss", 0.6, 66, {}}}};
  p.focus = ScaleResult{"focus", 47, {}};
  p.archetypes = ArchetypeResult{};
  // The reference points into the optional, so it is valid only because the line above has given
  // it a value.
  auto& a = *p.archetypes;
  a.primary = ArchetypeScore{ArchetypeId::avenger, 72, true, PsyConfidence::high};
  a.secondary = ArchetypeScore{ArchetypeId::overconfident, 58, false, PsyConfidence::medium};
  a.comboTitle = "Chasing the loss, then the streak";
  a.comboBody = "After a loss the size goes up; after a run of wins it goes up again.";
  a.description = "You come back fast after a stop, often bigger. Most of the R lost in your journal sits in the trade "
                  "straight after a loss rather than in the loss itself.";
  a.traits = {"Fast re-entry", "Size after stops", "Strong mornings"};
  HeadVsHands h;
  h.psychLossR = 21.5;
  h.techLossR = 9.2;
  h.verdict = HeadVsHandsVerdict::psychDominant;
  // The overlong tag name puts pressure on the column width in the pictures.
  h.tagImpacts = {{"Revenge trade with a very long name that goes on and on past the column", TradeContextCategory::psychological, -8.4, 11},
                  {"FOMO", TradeContextCategory::psychological, -4.2, 7},
                  {"Slippage", TradeContextCategory::mechanical, -2.1, 5}};
  h.noiseStopNote = "Several stops sat inside normal noise — a wider stop may cut these.";
  p.headVsHands = h;
  // One finding of each kind: detected, occasional and clean.
  p.tilt = {{"a", "Revenge re-entry", "Re-entered within 5 min after a stop 6 times.", true, 6, PsyConfidence::high},
            {"b", "Size after losses", "Size grew after 3 of 40 losses.", false, 3, PsyConfidence::medium},
            {"c", "Loss streak spiral", "No streak longer than 3.", false, 0, PsyConfidence::medium}};
  p.cycle = ConfidenceCycle{ConfidenceCyclePhase::streakWarm, "Four wins in a row: size tends to creep from here."};
  p.traps = {{"t1", "Sunk cost", TrapSeverity::high, "Losers held 2.1× longer than winners.", true},
             {"t2", "Recency", TrapSeverity::medium, "Setups chosen after the last win.", true}};
  p.emotional = EmotionalProfile{};
  // The last number is the net over all trades, here 90 × 0.42 = 37.8. The Cyrillic name and the
  // net of −0.004 bring the capitalising and near-zero rules onto the page.
  p.emotional->before = {{"calm", 40, 90, 61, 0.42, 37.8}, {"тревога", 20, 45, 38, -0.31, -14}, {"bored", 10, 20, 50, 0, -0.004}};
  p.emotional->after = {{"relief", 50, 60, 55, 0.1, 6}};
  p.emotional->insight = "Calm entries carry your edge; anxious ones give back a third of it.";
  p.emotional->euphoriaNote = "After three wins the next trade averages −0.2R.";
  // Twelve hourly bars fall by 0.09 each, from 0.6 at 8:00. Hour 14 still averages 0.06 and hour
  // 15 is −0.03, so the chart shows both signs.
  for (int hr = 8; hr < 20; ++hr) p.energy.push_back({hr, 0.6 - (hr - 8) * 0.09, 20});
  p.recommendations = {{1, "Wait 15 minutes after any stop before the next entry."},
                       {2, "Keep size flat for the trade after a win streak."},
                       {3, "Stop trading after 2 PM, where the average turns negative."}};
  return p;
}

TEST(PsycheProfileScreen, FullProfileKeepsScrollAndPictures) {
  auto c = profileContainer(columnsOf({"EXIT_REASON", "EMOTION_BEFORE"}));
  PsycheProfileContent view(*c, fullProfile());
  view.resize(1280, 900);
  view.show();
  settle();
  EXPECT_NE(view.part("energy"), nullptr);
  EXPECT_NE(view.part("recommendations"), nullptr);
  // The page must be able to scroll past 400. A scroll bar clamps larger values, and the later
  // comparison with 400 would then prove nothing.
  ASSERT_GT(view.scrollArea()->verticalScrollBar()->maximum(), 400);
  view.scrollArea()->verticalScrollBar()->setValue(400);
  ASSERT_EQ(view.scrollArea()->verticalScrollBar()->value(), 400);
  // These calls all change the page's content or height, the usual causes of a jump in scroll
  // position.
  view.toggleNarrative();
  view.selectSide("psy");
  for (const char* k : {"tilt", "cycle", "traps", "emotional", "method"}) view.togglePanel(k);
  view.selectSpoke("comp");
  settle();
  EXPECT_EQ(view.scrollArea()->verticalScrollBar()->value(), 400);
  // Selecting the open side again closes it. The third call reopens it, so the drill list is
  // visible in the picture.
  view.selectSide("psy");
  EXPECT_FALSE(view.hvhSide());
  view.selectSide("psy");
  EXPECT_EQ(view.hvhSide(), "psy");
  settle();

  // The whole page at 1280 wide.
  QWidget* page = view.part("page");
  // The view is made as tall as the page needs at this width, plus a small margin, so the picture
  // shows everything without scrolling.
  view.resize(1280, page->heightForWidth(1280) + 8);
  QTest::qWait(220);  // the chevrons finish turning
  settle();
  EXPECT_TRUE(view.grab().save(screensDir() + "/psyche_profile_full.png"));

  // 700 is below the 720 limit, so the hero has to stack. A second view is used because the first
  // has been resized and expanded.
  PsycheProfileContent narrow(*c, fullProfile());
  narrow.resize(700, 1200);
  narrow.show();
  settle();
  EXPECT_FALSE(static_cast<Hero*>(narrow.part("hero"))->oneRow());
  EXPECT_TRUE(narrow.grab().save(screensDir() + "/psyche_profile_700.png"));
}

}  // namespace
}  // namespace vp::test
