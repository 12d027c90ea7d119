#pragma once
// How a study's answers are counted and shared out for its summary and its checklist, as
// plain functions over standard types: the study page and the mentor's read-only view of a
// study count the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "domain/utils/json.h"
#include "presentation/screens/research/utils/research_value_format.h"

namespace vp::research {

// One question's answers: its data key and the answer texts with their counts, in the
// order first met.
struct QuestionAnswerCounts {
  std::string key;
  AnswerCounts answers;
  bool operator==(const QuestionAnswerCounts&) const = default;
};

// Counts every answer of the entries per data key, keys and answers in the order first
// counted. Keys starting with "_" (trade metadata) and null values are skipped; a list
// counts each element once (a null element as ""); an empty text form is not counted, so
// a key that only ever held empty answers has no counts at all.
std::vector<QuestionAnswerCounts> countStudyAnswers(const std::vector<db::ResearchEntry>& entries);
// The same count over entries' `data` maps as they come from elsewhere (a mentee's
// snapshot); a null pointer or anything but a map counts nothing.
std::vector<QuestionAnswerCounts> countStudyAnswerMaps(const std::vector<const Json*>& dataMaps);

int64_t totalAnswerCount(const AnswerCounts& counts);

// A yes/no question: its column is of type "boolean", or every answer text, lower-cased,
// is "true", "false", "yes" or "no". Without a column only the texts decide.
bool isBooleanColumn(const db::TemplateColumn* column, const AnswerCounts& counts);
// The same by the column's data type alone (null without a column).
bool isBooleanQuestion(const std::string* dataType, const AnswerCounts& counts);
// The sum of the counts of the answers "true" and "yes", in any case.
int64_t boolPositiveCount(const AnswerCounts& counts);

// part / total as a whole percentage, halves upwards; 0 for a total of 0. The shares are
// never negative, so this is also half away from zero.
int64_t roundedPercent(int64_t part, int64_t total);
// part / total × 100 for a non-negative share, halves away from zero; none for a total of 0.
std::optional<int64_t> roundedShare(int64_t part, int64_t total);

struct YesNoShares {
  int64_t yes = 0;
  int64_t no = 0;
  bool operator==(const YesNoShares&) const = default;
};
// The yes and no percentages, each rounded on its own (they may add up to 99 or 101).
YesNoShares yesNoShares(const AnswerCounts& counts);

// The answers by count, highest first; ties keep their counting order.
AnswerCounts rankedAnswers(const AnswerCounts& counts);
// Every answer that shares the highest count, in counting order, and that count.
struct DominantAnswers {
  std::vector<std::string> answers;
  int64_t count = 0;
  bool operator==(const DominantAnswers&) const = default;
};
DominantAnswers dominantAnswers(const AnswerCounts& counts);

// ---- the checklist of a prerequisites study ----

// A question column's id, ":" and the prerequisite's zero-based index.
std::string prerequisiteAnswerKey(const std::string& columnId, size_t index);
// The "prerequisites" list of a trade filter (JSON text of an object). A missing or
// unreadable filter, or a value that is not a list, gives none; an element that is not a
// text shows as its JSON text, so the indexes of the others keep their meaning.
std::vector<std::string> prerequisitesOf(const std::optional<std::string>& tradeFilter);
// The share of entries holding boolean true under the key among those holding a boolean
// there, halves away from zero; none when no entry holds a boolean under it.
std::optional<int64_t> prerequisitePercentage(const std::vector<db::ResearchEntry>& entries,
                                              const std::string& columnId, size_t rowIndex);
enum class PercentBand { green, amber, red };
// At least 80 green, at least 60 amber, below red.
PercentBand percentBand(int64_t percent);
// The pending value after a tap on the tick (`tick`) or the cross: tapping the lit half
// clears it, the other half sets that half's value.
std::optional<bool> splitButtonTap(std::optional<bool> pending, bool tick);

// One pending answer of an unsaved checklist entry; kept in the order first answered.
struct PendingAnswer {
  std::string key;
  std::optional<bool> value;
  bool operator==(const PendingAnswer&) const = default;
};
using PendingAnswers = std::vector<PendingAnswer>;
// Stores the value under the key (an empty value too), keeping the key's first position.
void setPendingAnswer(PendingAnswers& pending, const std::string& key, std::optional<bool> value);
std::optional<bool> pendingAnswerOf(const PendingAnswers& pending, const std::string& key);
// True when P × V > 0 and at least P × V pending answers hold true or false, whatever
// their keys.
bool allPrerequisitesAnswered(const PendingAnswers& pending, size_t prerequisiteCount, size_t visibleColumnCount);
// The answers with a value, in first-answered order, as an entry's data map.
Json pendingAnswersData(const PendingAnswers& pending);

// ---- the study page's view keys ----

// The "_hiddenMeta" texts of a trade filter; empty when absent or not a list.
std::vector<std::string> hiddenMetaOf(const std::optional<std::string>& tradeFilter);
// The filter with the key added to (hide) or removed from "_hiddenMeta"; an empty list
// drops the key. Other keys stay as stored.
std::string withHiddenMeta(const std::optional<std::string>& tradeFilter, const std::string& metaKey, bool hide);

// The study page's workspace width: 230 for a trade study (else 40), plus 40, plus every
// column's stored width clamped to 60..500, at least 1000.
int studyWorkspaceWidth(bool tradeStudy, const std::vector<db::TemplateColumn>& columns);

}  // namespace vp::research
