#include "state/providers/research_provider.h"

#include <gtest/gtest.h>

#include "data/database/daos/research_dao.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class ResearchProviderTest : public StateDbTest {
 protected:
  std::string study(const std::string& name) {
    db::NewStudy s;
    s.userId = kUser;
    s.name = name;
    s.templateId = "tpl";
    s.source = "charts";
    return db->researchDao().createStudy(s);
  }
  std::string entry(const std::string& studyId, Json data) {
    return db->researchDao().createEntry(data, studyId, kUser);
  }
};

TEST_F(ResearchProviderTest, FrozenCountClampsStoresAndReadsBack) {
  struct Case {
    int set;
    int shown;
  };
  for (const Case tc : {Case{5, 2}, Case{-1, 0}, Case{1, 1}}) {
    auto& n = c().notifier(state::frozenColumnProviderResearch("st1"));
    n.setCount(tc.set);
    EXPECT_EQ(c().read(state::frozenColumnProviderResearch("st1")), tc.shown) << tc.set;
    EXPECT_EQ(prefs->getInt("frozen_col_study_st1"), tc.shown) << tc.set;
  }
  prefs->setInt("frozen_col_study_st2", 7);
  prefs->setInt("frozen_col_study_st3", -4);
  EXPECT_EQ(c().read(state::frozenColumnProviderResearch("st2")), 2);
  EXPECT_EQ(c().read(state::frozenColumnProviderResearch("st3")), 0);
  EXPECT_EQ(c().read(state::frozenColumnProviderResearch("never")), 0);
}

TEST_F(ResearchProviderTest, OneShotReadsOfStudyAndColumns) {
  const std::string id = study("A");
  addColumn("q2", "", "text", 2);
  addColumn("q1", "", "number", 1);
  const auto& columns = c().read(state::researchColumnsProvider(id));
  ASSERT_TRUE(columns.hasValue());
  ASSERT_EQ(columns.value->size(), 2u);
  EXPECT_EQ(columns.value->front().id, "q1");
  EXPECT_EQ(c().read(state::researchStudyProvider(id)).value->value().name, "A");

  // Not followed: a writer invalidates.
  db::StudyChanges rename;
  rename.name = "B";
  db->researchDao().updateStudy(id, rename);
  EXPECT_EQ(c().read(state::researchStudyProvider(id)).value->value().name, "A");
  state::invalidateStudyReads(c(), id);
  EXPECT_EQ(c().read(state::researchStudyProvider(id)).value->value().name, "B");

  const auto& unknownColumns = c().read(state::researchColumnsProvider("nope"));
  EXPECT_TRUE(unknownColumns.hasValue() && unknownColumns.value->empty());
  const auto& unknownStudy = c().read(state::researchStudyProvider("nope"));
  EXPECT_TRUE(unknownStudy.hasValue() && !unknownStudy.value->has_value());
}

TEST_F(ResearchProviderTest, StatsFollowOnlyTheirOwnStudysEntries) {
  const std::string mine = study("mine"), other = study("other");
  entry(mine, Json{{"q", "Yes"}});
  int runs = 0;
  state::Subscription sub = c().listen(state::researchStudyStatsProvider(mine), [&](const auto&) { ++runs; });
  const auto counts = [&] {
    const auto& stats = c().read(state::researchStudyStatsProvider(mine));
    const auto* q = stats.value ? stats.value->find("q") : nullptr;
    return q ? q->answers : std::vector<db::StudyStatistics::AnswerCount>{};
  };
  EXPECT_EQ(counts(), (std::vector<db::StudyStatistics::AnswerCount>{{"Yes", 1}}));

  entry(other, Json{{"q", "No"}});
  const std::string otherEntry = entry(other, Json{{"q", "No"}});
  db->researchDao().deleteEntry(otherEntry);
  EXPECT_EQ(runs, 0);

  entry(mine, Json{{"q", "No"}});
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(counts(), (std::vector<db::StudyStatistics::AnswerCount>{{"Yes", 1}, {"No", 1}}));
}

TEST_F(ResearchProviderTest, SelectionsStartEmpty) {
  EXPECT_EQ(c().read(state::selectedResearchStudyIdProvider), std::nullopt);
  c().notifier(state::researchSelectedEntryProvider).set(std::string("e1"));
  EXPECT_EQ(c().read(state::researchSelectedEntryProvider), std::optional<std::string>("e1"));
}

}  // namespace
}  // namespace vp::state_tests
