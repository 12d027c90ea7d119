/*
 * Counts how often each answer was given in a study and derives the summary's figures from those
 * counts. `countStudyAnswerMaps` builds the tallies per question; the yes/no, ranking and
 * percentage functions work on them without touching the entries again. Prerequisite answers take
 * their own path, under keys made of column id and row index. The study's prerequisites and hidden
 * meta columns come from the trade filter's JSON text: reading treats an unreadable filter as
 * empty, while `withHiddenMeta` refuses to write over it. No state is kept between calls.
 */
#include "presentation/screens/research/utils/study_summary_counts.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "domain/models/research_answer.h"

namespace vp::research {

namespace {

// Only ASCII words are compared, so a byte-wise lower case is enough.
std::string summaryLowerAscii(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

// Answer counts with an index beside them, so counting stays linear on wide studies.
struct SummaryKeyTally {
  AnswerCounts answers;
  std::unordered_map<std::string, size_t> index;
  void add(const std::string& text) {
    if (text.empty()) return;
    // A new answer is indexed at the current size, which is the place it takes in the next step.
    // "A", "B", "A" gives A with 2 and B with 1, in the order first met.
    auto [it, inserted] = index.try_emplace(text, answers.size());
    if (inserted) answers.emplace_back(text, 0);
    ++answers[it->second].second;
  }
};

Json summaryParsedFilter(const std::optional<std::string>& tradeFilter) {
  if (!tradeFilter) return Json::object();
  // Parsing with exceptions off yields a discarded value for malformed text. That is not an
  // object, so it ends up as the empty filter too.
  Json parsed = Json::parse(*tradeFilter, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

}  // namespace

std::vector<QuestionAnswerCounts> countStudyAnswers(const std::vector<db::ResearchEntry>& entries) {
  // Holds pointers into `entries`, which avoids copying the data and is valid only during this
  // call.
  std::vector<const Json*> maps;
  maps.reserve(entries.size());
  for (const auto& entry : entries) maps.push_back(&entry.data);
  return countStudyAnswerMaps(maps);
}

std::vector<QuestionAnswerCounts> countStudyAnswerMaps(const std::vector<const Json*>& dataMaps) {
  std::vector<std::string> keys;
  std::unordered_map<std::string, SummaryKeyTally> tallies;
  for (const Json* data : dataMaps) {
    if (!data || !data->is_object()) continue;
    for (const auto& [key, value] : data->items()) {
      // Keys starting with an underscore are not counted as questions.
      if (!key.empty() && key[0] == '_') continue;
      if (value.is_null()) continue;
      // A question takes its place with its first counted answer.
      auto count = [&](const std::string& text) {
        if (text.empty()) return;
        auto [it, inserted] = tallies.try_emplace(key);
        if (inserted) keys.push_back(key);
        it->second.add(text);
      };
      if (value.is_array()) {
        // Each item of a list counts on its own, so one entry answering ["A", "B"] adds 1 to both,
        // and a question's total can exceed the number of entries. Null items become empty text
        // and are dropped.
        for (const auto& item : value) count(item.is_null() ? std::string() : researchAnswerText(item));
      } else {
        count(researchAnswerText(value));
      }
    }
  }
  std::vector<QuestionAnswerCounts> out;
  out.reserve(keys.size());
  // Each key was listed once, when its tally was made, so moving the answers out is done once per
  // tally.
  for (const auto& key : keys) out.push_back({key, std::move(tallies[key].answers)});
  return out;
}

int64_t totalAnswerCount(const AnswerCounts& counts) {
  int64_t total = 0;
  for (const auto& [answer, count] : counts) total += count;
  return total;
}

bool isBooleanColumn(const db::TemplateColumn* column, const AnswerCounts& counts) {
  return isBooleanQuestion(column ? &column->dataType : nullptr, counts);
}

bool isBooleanQuestion(const std::string* dataType, const AnswerCounts& counts) {
  // The declared type settles it even without answers. Otherwise, including when the type is
  // unknown, every answer has to be a yes/no word.
  if (dataType && *dataType == "boolean") return true;
  for (const auto& [answer, count] : counts) {
    const std::string lower = summaryLowerAscii(answer);
    if (lower != "true" && lower != "false" && lower != "yes" && lower != "no") return false;
  }
  // A question nobody answered is not one; the summary skips it before asking.
  return !counts.empty();
}

int64_t boolPositiveCount(const AnswerCounts& counts) {
  int64_t positive = 0;
  for (const auto& [answer, count] : counts) {
    const std::string lower = summaryLowerAscii(answer);
    if (lower == "true" || lower == "yes") positive += count;
  }
  return positive;
}

int64_t roundedPercent(int64_t part, int64_t total) {
  // For 1 of 3 this is 203 / 6 = 33, and for 1 of 8 it is 208 / 16 = 13, as 12.5 rounds up.
  if (total <= 0) return 0;
  // floor(part × 100 / total + 1/2) in whole numbers.
  return (part * 200 + total) / (2 * total);
}

std::optional<int64_t> roundedShare(int64_t part, int64_t total) {
  if (total <= 0) return std::nullopt;
  return roundedPercent(part, total);
}

YesNoShares yesNoShares(const AnswerCounts& counts) {
  const int64_t total = totalAnswerCount(counts);
  const int64_t positive = boolPositiveCount(counts);
  // Both shares are rounded separately, so they need not add up to 100: 1 yes among 8 answers
  // gives 13 and 88. Without answers both are 0.
  return {roundedPercent(positive, total), roundedPercent(total - positive, total)};
}

AnswerCounts rankedAnswers(const AnswerCounts& counts) {
  AnswerCounts ranked = counts;
  // The stable sort leaves equally frequent answers in the order first met.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return ranked;
}

DominantAnswers dominantAnswers(const AnswerCounts& counts) {
  DominantAnswers out;
  // The highest count has to be known before the second pass can collect all answers that share
  // it.
  for (const auto& [answer, count] : counts) out.count = std::max(out.count, count);
  for (const auto& [answer, count] : counts)
    if (count == out.count) out.answers.push_back(answer);
  return out;
}

std::string prerequisiteAnswerKey(const std::string& columnId, size_t index) {
  return columnId + ":" + std::to_string(index);
}

std::vector<std::string> prerequisitesOf(const std::optional<std::string>& tradeFilter) {
  const Json filter = summaryParsedFilter(tradeFilter);
  auto it = filter.find("prerequisites");
  if (it == filter.end() || !it->is_array()) return {};
  std::vector<std::string> out;
  out.reserve(it->size());
  // An item that isn't text is kept as its JSON text instead of being skipped, since skipping
  // would shift the row indexes that the answer keys are built from.
  for (const auto& item : *it) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return out;
}

std::optional<int64_t> prerequisitePercentage(const std::vector<db::ResearchEntry>& entries,
                                              const std::string& columnId, size_t rowIndex) {
  const std::string key = prerequisiteAnswerKey(columnId, rowIndex);
  int64_t yes = 0;
  int64_t no = 0;
  for (const auto& entry : entries) {
    if (!entry.data.is_object()) continue;
    auto it = entry.data.find(key);
    // Only stored booleans enter the total, so unanswered entries don't lower the percentage. If
    // none is answered, the result is none, not 0.
    if (it == entry.data.end() || !it->is_boolean()) continue;
    (it->get<bool>() ? yes : no) += 1;
  }
  return roundedShare(yes, yes + no);
}

PercentBand percentBand(int64_t percent) {
  if (percent >= 80) return PercentBand::green;
  if (percent >= 60) return PercentBand::amber;
  return PercentBand::red;
}

std::optional<bool> splitButtonTap(std::optional<bool> pending, bool tick) {
  // An empty choice equals neither value, so a first tap always sets one. Tapping the chosen side
  // again clears it, and tapping the other side switches.
  if (pending == tick) return std::nullopt;
  return tick;
}

void setPendingAnswer(PendingAnswers& pending, const std::string& key, std::optional<bool> value) {
  for (auto& answer : pending)
    if (answer.key == key) {
      // Clearing an answer keeps its key with an empty value, so the list doesn't shrink and
      // `pendingAnswerOf` gives none as it does for an unknown key.
      answer.value = value;
      return;
    }
  pending.push_back({key, value});
}

std::optional<bool> pendingAnswerOf(const PendingAnswers& pending, const std::string& key) {
  for (const auto& answer : pending)
    if (answer.key == key) return answer.value;
  return std::nullopt;
}

bool allPrerequisitesAnswered(const PendingAnswers& pending, size_t prerequisiteCount, size_t visibleColumnCount) {
  const size_t cells = prerequisiteCount * visibleColumnCount;
  // With no prerequisites or no visible columns there is nothing to answer, and that doesn't count
  // as complete. Otherwise 3 prerequisites in 2 columns need 6 answers.
  if (cells == 0) return false;
  size_t answered = 0;
  for (const auto& answer : pending)
    if (answer.value) ++answered;
  return answered >= cells;
}

Json pendingAnswersData(const PendingAnswers& pending) {
  // Starts as an object so that the result is {} and not null when nothing is answered; cleared
  // answers are left out.
  Json data = Json::object();
  for (const auto& answer : pending)
    if (answer.value) data[answer.key] = *answer.value;
  return data;
}

std::vector<std::string> hiddenMetaOf(const std::optional<std::string>& tradeFilter) {
  const Json filter = summaryParsedFilter(tradeFilter);
  auto it = filter.find("_hiddenMeta");
  if (it == filter.end() || !it->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : *it)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string withHiddenMeta(const std::optional<std::string>& tradeFilter, const std::string& metaKey, bool hide) {
  Json filter = Json::object();
  if (tradeFilter) {
    filter = Json::parse(*tradeFilter, nullptr, false);
    // Writing over a filter that cannot be read would lose it.
    if (!filter.is_object()) throw std::invalid_argument("the study's trade filter is not a JSON object");
  }
  std::vector<std::string> hidden = hiddenMetaOf(tradeFilter);
  auto at = std::find(hidden.begin(), hidden.end(), metaKey);
  if (hide && at == hidden.end()) hidden.push_back(metaKey);
  if (!hide && at != hidden.end()) hidden.erase(at);
  // The key is removed once nothing is hidden, so no empty list stays in the filter. All other
  // keys are written back.
  if (hidden.empty()) filter.erase("_hiddenMeta");
  else filter["_hiddenMeta"] = hidden;
  return filter.dump();
}

int studyWorkspaceWidth(bool tradeStudy, const std::vector<db::TemplateColumn>& columns) {
  int64_t width = (tradeStudy ? 230 : 40) + 40;
  // Applies the same limits as the table's column widths: stored widths of 30 and 600 add 60 and
  // 500. With the 270 of a trade study that makes 830, which the minimum then raises to 1000.
  for (const auto& column : columns) width += std::clamp<int64_t>(column.width, 60, 500);
  return static_cast<int>(std::max<int64_t>(width, 1000));
}

}  // namespace vp::research
