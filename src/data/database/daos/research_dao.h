#pragma once
// Data access for research groups, studies and their entries. Writes nothing to the sync
// outbox: callers queue the rows. "Live" rows are those without deleted_at; every write
// stamps its rows with one "now", and each write of several rows is one transaction.
// A stored entry whose data is not a JSON object fails the read that meets it, with an
// InvalidDataError naming the table and the row id.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/watch_query.h"
#include "domain/utils/json.h"

namespace vp::db {

class AppDatabase;

struct NewStudy {
  std::string userId;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> groupId;
  std::string templateId;
  std::string source;
  std::optional<std::string> tradeFilter;  // JSON text
};

// What updateStudy writes besides updated_at; absent fields stay as they are.
struct StudyChanges {
  std::optional<std::string> name;
  std::optional<std::string> description;
  bool clearDescription = false;  // with no description given: the description becomes none
  std::optional<std::string> tradeFilter;
};

// What updateEntry writes besides updated_at; absent fields stay as they are.
struct EntryChanges {
  std::optional<Json> data;
  std::optional<int64_t> entryDate;
  std::optional<std::string> ticker;
  std::optional<std::string> session;
  std::optional<std::string> screenshotPath;
  bool updateSession = false;    // with no session given: the session becomes none
  bool clearScreenshot = false;  // with no path given: the screenshot path becomes none
};

// Answers counted per data key, keys and answers in the order first met.
struct StudyStatistics {
  struct AnswerCount {
    std::string answer;
    int64_t count = 0;
    bool operator==(const AnswerCount&) const = default;
  };
  struct KeyCounts {
    std::string key;
    std::vector<AnswerCount> answers;  // empty for a key that only ever held empty lists
    bool operator==(const KeyCounts&) const = default;
  };
  std::vector<KeyCounts> keys;

  // Null when no entry holds the key.
  const KeyCounts* find(std::string_view key) const;
  bool operator==(const StudyStatistics&) const = default;
};

// A trade_filter map that cannot be applied: an unparseable "dateFrom" or "dateTo".
class TradeFilterError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ResearchDao {
 public:
  using StudiesListener = std::function<void(const std::vector<ResearchStudy>&)>;
  using GroupsListener = std::function<void(const std::vector<ResearchGroup>&)>;
  using EntriesListener = std::function<void(const std::vector<ResearchEntry>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  // Entries handed to one screenshot upload round.
  static constexpr int64_t kUploadBatchSize = 10;

  explicit ResearchDao(AppDatabase& db) : _db(db) {}
  ResearchDao(const ResearchDao&) = delete;
  ResearchDao& operator=(const ResearchDao&) = delete;

  // ---- studies ----
  // The user's live studies, most recently updated first.
  std::vector<ResearchStudy> getStudies(const std::string& userId);
  std::unique_ptr<WatchQuery> watchStudies(const std::string& userId, StudiesListener onRows,
                                           ErrorListener onError = {});
  // Deleted or not.
  std::optional<ResearchStudy> getStudy(const std::string& studyId);
  std::optional<ResearchStudy> getStudyRaw(const std::string& studyId);
  // Every study of the user, deleted ones included.
  std::vector<ResearchStudy> getAllStudiesForUser(const std::string& userId);
  int64_t countStudiesForUser(const std::string& userId);
  // The new id; an insert error (a group or template that does not exist) reaches the caller.
  std::string createStudy(const NewStudy& study);
  void updateStudy(const std::string& studyId, const StudyChanges& changes);
  // The study and every entry of it; updated_at stays.
  void deleteStudy(const std::string& studyId);

  // Fills the study with one entry per trade of the user that the filter keeps, newest
  // created first, then recounts it; the number of entries written. Keys of the wrong
  // type are ignored (counts fall back to their defaults); an unparseable "dateFrom" or
  // "dateTo" throws TradeFilterError before anything is written. Nothing is written when
  // no trade matches or the study does not exist.
  size_t populateFromTrades(const Json& tradeFilter, const std::string& studyId, const std::string& userId);
  // Adds the trade-metadata keys that the study's trade entries lack and their trade's
  // statistics row has; only entries that gained a key are written.
  void backfillTradeMetadata(const std::string& studyId);

  // ---- entries ----
  // The study's live entries in display order: sort_order, then newest entry date.
  std::vector<ResearchEntry> getEntriesForStudy(const std::string& studyId);
  std::unique_ptr<WatchQuery> watchEntries(const std::string& studyId, EntriesListener onRows,
                                           ErrorListener onError = {});
  // The ids of those entries in the same order, without reading their answers.
  std::vector<std::string> getEntryIdsForStudy(const std::string& studyId);
  // Deleted or not.
  std::optional<ResearchEntry> getEntryRaw(const std::string& entryId);
  // Every entry of the user, deleted ones included.
  std::vector<ResearchEntry> getAllEntriesForUser(const std::string& userId);
  // A new entry after the study's live ones; the study is recounted. The new id.
  std::string createEntry(const Json& data, const std::string& studyId, const std::string& userId,
                          const std::optional<int64_t>& entryDate = std::nullopt,
                          const std::optional<std::string>& ticker = std::nullopt);
  void updateEntry(const std::string& entryId, const EntryChanges& changes);
  // Stamps deleted_at (updated_at stays) and recounts the study.
  void deleteEntry(const std::string& entryId);
  // The old option becomes the new one under the column, as a single answer and as an
  // element of a list answer.
  void renameOptionInEntries(const std::string& studyId, const std::string& columnId, const std::string& oldOption,
                             const std::string& newOption);
  // Several renames at once, each answer mapped once through `renames` (old -> new), so
  // one rename's output is never renamed again; one transaction. The ids of the entries
  // written, in stored order.
  std::vector<std::string> renameOptionsInEntries(const std::string& studyId, const std::string& columnId,
                                                  const std::map<std::string, std::string>& renames);
  void updateEntryAnnotations(const std::string& entryId, const std::optional<std::string>& annotationsJson,
                              bool visible);
  void setScreenshotStoragePath(const std::string& entryId, const std::string& storagePath);
  // At most kUploadBatchSize live entries of the user with a screenshot not uploaded yet,
  // in stored order.
  std::vector<ResearchEntry> getEntriesWithPendingScreenshots(const std::string& userId);
  // Every such entry of those studies.
  std::vector<ResearchEntry> getEntriesWithPendingScreenshotsForStudies(const std::string& userId,
                                                                        const std::vector<std::string>& studyIds);
  // Every answer of the study's live entries counted by its text form (a list counts each
  // element, a null counts as "null").
  StudyStatistics getStudyStatistics(const std::string& studyId);

  // ---- groups ----
  // The user's live groups in sort order.
  std::vector<ResearchGroup> getGroups(const std::string& userId);
  std::unique_ptr<WatchQuery> watchGroups(const std::string& userId, GroupsListener onRows,
                                          ErrorListener onError = {});
  std::optional<ResearchGroup> getGroupRaw(const std::string& groupId);
  // Every group of the user, deleted ones included.
  std::vector<ResearchGroup> getAllGroupsForUser(const std::string& userId);
  std::string createGroup(const std::string& name, const std::string& userId);
  void updateGroup(const std::string& groupId, const std::string& name);
  // The group, and its studies (live or not) taken out of it.
  void deleteGroup(const std::string& groupId);
  std::vector<ResearchStudy> getStudiesInGroup(const std::string& groupId);
  void addStudiesToGroup(const std::vector<std::string>& studyIds, const std::string& groupId);
  void removeStudyFromGroup(const std::string& studyId);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

}  // namespace vp::db
