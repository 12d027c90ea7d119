/*
 * Checks how registry fields are arranged for browsing. groupFieldsByCategory sorts them into
 * ordered categories, defaultExpandedCategories picks the ones that start open, and
 * browserCategories combines groups, filter, search text and the open set into the entries to
 * show. toggledCategories gives the open set for the next call, so the open state is passed along
 * by the caller. Tests use either the fixture's seeded registry or small lists made with field(),
 * and none of them writes to the database.
 */
#include "services/columns/field_browser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/field_registry_dao.h"

namespace vp::auto_compute_tests {
namespace {

using Keys = std::vector<std::string>;

class FieldBrowserTest : public AutoComputeDbTest {
 protected:
  // Reads the registry and groups it anew on each call, so no test depends on the groups of
  // another.
  std::vector<FieldCategory> seeded() { return groupFieldsByCategory(db->fieldRegistryDao().getAllFields()); }
  static Keys keysOf(const std::vector<BrowserCategory>& entries) {
    Keys keys;
    for (const auto& e : entries) keys.push_back(e.key);
    return keys;
  }
};

// Uses the code as display name too. Both flags are off by default, so such a field gives its
// category no reason to start open.
db::FieldRegistryData field(const char* type, const char* category, bool required = false, bool recommended = false) {
  db::FieldRegistryData f;
  f.semanticType = type;
  f.dataType = "text";
  f.defaultDisplayName = type;
  f.category = category;
  f.isRequiredForStats = required;
  f.isRecommended = recommended;
  return f;
}

TEST_F(FieldBrowserTest, SeededCategoriesComeInOrderWithTheCoreOrderAndTheirTitles) {
  const auto groups = seeded();
  Keys keys;
  for (const auto& g : groups) keys.push_back(g.key);
  // Equality with the full order means that the seeded registry fills each known category and adds
  // no unknown one.
  EXPECT_EQ(keys, fieldCategoryOrder());
  std::vector<std::string> core;
  for (const auto& f : groups.front().fields) core.push_back(f.semanticType);
  // Stops the test here if the list is too short, because the range below reads the first eleven
  // entries.
  ASSERT_GE(core.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(core.begin(), core.begin() + 11),
            (Keys{"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER", "DIRECTION", "NET_RISK_RESULT", "SESSION",
                  "SCENARIO_RESULT", "TRADE_RESULT", "ONE_TO_ONE", "SETUP", "TRIGGERS"}));
  // The rest of "core" keeps the registry's order.
  EXPECT_EQ(core[11], "ASSET_CLASS");
  // Together with the check before it, this shows that fields outside the fixed core order follow
  // on after it.
  EXPECT_EQ(core[12], "RISK_RESULT");
  EXPECT_EQ(fieldCategoryTitle("context"), "Market Context");
  EXPECT_EQ(fieldCategoryTitle("risk"), "Risk Management");
  // A key without a title of its own is shown as it is.
  EXPECT_EQ(fieldCategoryTitle("odd_key"), "odd_key");
}

TEST_F(FieldBrowserTest, SeededCategoriesStartOpenUnlessTheyHoldNothingRequiredOrRecommended) {
  // Eight of the thirteen seeded categories hold a required or recommended field. The other five
  // are the closed titles checked next.
  const auto open = defaultExpandedCategories(seeded());
  EXPECT_EQ(open, (std::set<std::string>{"core", "prices", "tags", "psychology", "plan", "risk", "execution",
                                         "account"}));
  std::set<std::string> titlesClosed;
  // The titles are gathered from the entries and not from the set, which also proves that
  // browserCategories honours the open set it is given.
  for (const auto& e : browserCategories(seeded(), FieldFilter::all, "", open))
    if (!e.open) titlesClosed.insert(e.title);
  EXPECT_EQ(titlesClosed, (std::set<std::string>{"Market Context", "Analysis", "Review", "Computed", "Meta"}));

  // Nothing required or recommended: only the first category in category order opens.
  EXPECT_EQ(defaultExpandedCategories(groupFieldsByCategory({field("A", "meta"), field("B", "prices")})),
            (std::set<std::string>{"prices"}));
  // Without groups there is no first category to fall back on, so the set stays empty.
  EXPECT_TRUE(defaultExpandedCategories({}).empty());
}

TEST_F(FieldBrowserTest, UnknownCategoryKeysComeLastUnderTheirRawKey) {
  // The input is deliberately out of order. Known keys are sorted into category order, while
  // unknown ones keep the order of arrival: zeta stays ahead of alpha.
  const auto groups = groupFieldsByCategory({field("Z", "zeta"), field("A", "meta"), field("Y", "alpha"),
                                             field("C", "core")});
  Keys keys;
  for (const auto& g : groups) keys.push_back(g.key);
  EXPECT_EQ(keys, (Keys{"core", "meta", "zeta", "alpha"}));
  EXPECT_EQ(browserCategories(groups, FieldFilter::all, "", {}).back().title, "alpha");
}

TEST_F(FieldBrowserTest, SearchIsLowerCasedUntrimmedAndMatchesNamesCodesAndKeys) {
  const auto groups = seeded();
  const auto all = db->fieldRegistryDao().getAllFields();
  for (const char* text : {"risk", "RISK", "RiSk"}) {
    SCOPED_TRACE(text);
    std::set<std::string> found;
    // Hits are collected over all entries, because one search can match fields in several
    // categories.
    for (const auto& e : browserCategories(groups, FieldFilter::all, text, {}))
      for (const auto& f : e.fields) found.insert(f.semanticType);
    // Every field of the "risk" category, and others by name or code.
    for (const auto& f : all)
      if (f.category == "risk") { EXPECT_TRUE(found.count(f.semanticType)) << f.semanticType; }
    EXPECT_TRUE(found.count("RISK_RESULT"));      // by code and name ("Gross R" has no "risk")
    EXPECT_TRUE(found.count("NET_RISK_RESULT"));  // by code
    // A field matching by neither name, code nor category must be left out, otherwise a search
    // that returns everything would pass.
    EXPECT_FALSE(found.count("TICKER"));
  }
  // "market" is no category key ("context"), but names hold it.
  std::set<std::string> market;
  // The title "Market Context" also contains the word, but titles are not searched, so the rest of
  // that category does not appear.
  for (const auto& e : browserCategories(groups, FieldFilter::all, "market", {}))
    for (const auto& f : e.fields) market.insert(f.semanticType);
  EXPECT_EQ(market, (std::set<std::string>{"MARKET_CONDITION"}));
  // Blanks stay part of the search.
  EXPECT_TRUE(browserCategories(groups, FieldFilter::all, " ticker ", {}).empty());
  // The same word without the blanks does match, so the empty result above is due to the blanks
  // alone.
  EXPECT_EQ(keysOf(browserCategories(groups, FieldFilter::all, "ticker", {})), (Keys{"core"}));
}

TEST_F(FieldBrowserTest, FiltersKeepTheirRowsAndOpenEveryShownCategory) {
  const auto groups = seeded();
  // The open set passed in is empty, so an entry that comes back open was opened by the filter.
  const auto required = browserCategories(groups, FieldFilter::required, "", {});
  EXPECT_EQ(keysOf(required), (Keys{"core", "risk", "execution"}));
  for (const auto& e : required) {
    EXPECT_TRUE(e.open) << e.key;
    EXPECT_TRUE(e.anyRequired);
    for (const auto& f : e.fields) EXPECT_TRUE(f.isRequiredForStats) << f.semanticType;
  }
  const auto recommended = browserCategories(groups, FieldFilter::recommended, "", {});
  for (const auto& e : recommended) {
    EXPECT_TRUE(e.open);
    EXPECT_TRUE(e.anyRecommended);
    // The flags describe the rows shown, not the whole category. Core holds the required
    // DIRECTION, but under this filter it shows recommended rows such as SESSION and must not be
    // marked as required.
    EXPECT_FALSE(e.anyRequired) << e.key;
  }
  EXPECT_EQ(fieldFilterKey(FieldFilter::all), "all");
  EXPECT_EQ(fieldFilterKey(FieldFilter::required), "required");
  EXPECT_EQ(fieldFilterKey(FieldFilter::recommended), "recommended");

  // Under "all" a header tap closes what is open and opens what is closed.
  auto open = defaultExpandedCategories(groups);
  // The last argument is the present state of the header: true takes the key out of the set, false
  // puts it in.
  open = toggledCategories(open, "core", true);
  open = toggledCategories(open, "meta", false);
  const auto entries = browserCategories(groups, FieldFilter::all, "", open);
  // Core is the first category and meta the last, so front and back are the two that were toggled.
  EXPECT_FALSE(entries.front().open);
  EXPECT_TRUE(entries.back().open);
}

TEST_F(FieldBrowserTest, BadgesLabelsAndSuffixes) {
  // One field for each status: DIRECTION is required, SESSION is recommended and NOTE is neither.
  const auto direction = db->fieldRegistryDao().getBySemanticType("DIRECTION").value();
  const auto session = db->fieldRegistryDao().getBySemanticType("SESSION").value();
  const auto note = db->fieldRegistryDao().getBySemanticType("NOTE").value();
  // Being added already outranks being required, so the same field shows a different badge once it
  // is in use.
  EXPECT_EQ(fieldStatusBadge(direction, true), (FieldBadge{"Added", BadgeTone::added}));
  EXPECT_EQ(fieldStatusBadge(direction, false), (FieldBadge{"Required", BadgeTone::required}));
  EXPECT_EQ(fieldStatusBadge(session, false), (FieldBadge{"Recommended", BadgeTone::recommended}));
  EXPECT_EQ(fieldStatusBadge(note, false), std::nullopt);

  EXPECT_EQ(fieldRequirementBadge("UTILIZATION")->text, "US futures only");
  EXPECT_EQ(fieldRequirementBadge("RISK_LOAD")->text, "US futures only");
  EXPECT_EQ(fieldRequirementBadge("NET_RISK_RESULT")->text, "Needs PnL Net + Risk $ (or Planned Risk $)");
  // Codes are compared whole. This one contains UTILIZATION and still gets no badge.
  EXPECT_EQ(fieldRequirementBadge("RISK_UTILIZATION"), std::nullopt);

  // Covers the codes with a wording of their own, such as "Yes / no" for boolean, and the empty
  // code, which gives an empty label.
  const std::pair<const char*, const char*> labels[] = {
      {"number", "Number"},   {"text", "Text"},           {"date", "Date"},
      {"datetime", "Date & time"}, {"time", "Time"},      {"duration", "Duration"},
      {"dropdown", "Dropdown"}, {"multiselect", "Multi-select"}, {"boolean", "Yes / no"},
      {"autocomplete", "Autocomplete"}, {"longtext", "Longtext"}, {"computed", "Computed"},
      {"", ""}};
  for (const auto& [code, label] : labels) EXPECT_EQ(dataTypeLabel(code), label) << code;

  // Zero and negative counts both leave the suffix out, so a caller can append the result without
  // checking the count.
  EXPECT_EQ(backfillSuffix(0), "");
  EXPECT_EQ(backfillSuffix(-2), "");
  // One row takes the singular. The text starts with a blank and a bullet, ready to follow other
  // text.
  EXPECT_EQ(backfillSuffix(1), " \u2022 backfilled 1 row");
  EXPECT_EQ(backfillSuffix(12), " \u2022 backfilled 12 rows");
}

}  // namespace
}  // namespace vp::auto_compute_tests
