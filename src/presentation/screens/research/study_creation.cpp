/*
 * Turns a study request into database rows: a template with its columns, the study that points to
 * it, entries filled from trades when the source is "trades", and queue rows when sync is on. The
 * column builder touches no database; it only shapes questions into companions that the creation
 * step then stores. One timestamp, read before the transaction, is shared by the template, its
 * columns and the queue rows. The ids and counts travel out of the transaction in the result,
 * whose queue count decides whether queue listeners are notified afterwards.
 */
#include "presentation/screens/research/study_creation.h"

#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "services/push_scope_helper.h"
#include "services/sync_service.h"

namespace vp {

namespace {

constexpr const char* kTemplatePrefix = "Research: ";
constexpr const char* kPresentColumn = "Present";

bool isChoice(const std::string& type) { return type == "dropdown" || type == "multiselect"; }

// The column type of a question: pickable types outside the five plain ones read as text.
std::string columnDataType(const std::string& source, const std::string& type) {
  // The source wins over the question's own type, so a dropdown question in a prerequisites study
  // becomes a boolean column and its options and colours are never stored.
  if (source == "prerequisites") return "boolean";
  if (type == "boolean" || isChoice(type) || type == "number" || type == "time") return type;
  return "text";
}

db::TemplateColumnsCompanion column(const std::string& templateId, const std::string& name, const std::string& dataType,
                                    int64_t sortOrder, int64_t now) {
  db::TemplateColumnsCompanion c;
  c.id = newUlid();
  c.templateId = templateId;
  c.displayName = name;
  c.dataType = dataType;
  c.sortOrder = sortOrder;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

// The outbox rows of one creation, through one prepared statement reused for every row.
class OutboxRows {
 public:
  OutboxRows(db::Connection& conn, std::string userId, int64_t now)
      : _st(conn.prepare("INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at, "
                         "user_id, namespace) VALUES (?, ?, ?, 'upsert', '{}', ?, ?, ?)")),
        _userId(std::move(userId)),
        _now(now) {}
  void add(const std::string& table, const std::string& recordId, const std::string& ns) {
    // Six values for eight columns: the operation and the payload are literals in the SQL, so the
    // order here must match the remaining placeholders.
    _st.bindAll(newUlid(), table, recordId, _now, _userId, ns);
    _st.run();
    // Readies the shared statement for the next row's values. The count rises only after the
    // insert has run without throwing.
    _st.reset();
    ++_count;
  }
  size_t count() const { return _count; }

 private:
  db::Statement _st;
  std::string _userId;
  int64_t _now;
  size_t _count = 0;
};

}  // namespace

const std::vector<std::string>& studyOptionPalette() {
  static const std::vector<std::string> palette = {"#4A86C8", "#93C47D", "#E06666", "#F6B26B",
                                                   "#8E7CC3", "#FFD966", "#76A5AF", "#A64D79",
                                                   "#6FA8DC", "#6AA84F", "#CC4125", "#999999"};
  return palette;
}

std::vector<db::TemplateColumnsCompanion> studyTemplateColumns(const std::string& templateId,
                                                               const std::string& source,
                                                               const std::vector<StudyQuestion>& questions,
                                                               int64_t now) {
  std::vector<db::TemplateColumnsCompanion> columns;
  if (source == "prerequisites") columns.push_back(column(templateId, kPresentColumn, "boolean", 0, now));
  for (const StudyQuestion& q : questions) {
    const std::string name = trimUtf8(q.label);
    if (name.empty()) continue;
    const std::string dataType = columnDataType(source, q.type);
    // The number of columns kept so far is the sort order, so skipped blank labels leave no gap:
    // "Setup", " ", "Mood" get 0 and 1, or 1 and 2 when "Present" already holds 0.
    db::TemplateColumnsCompanion c =
        column(templateId, name, dataType, static_cast<int64_t>(columns.size()), now);
    if (q.semanticType && !q.semanticType->empty()) c.semanticType.emplace(*q.semanticType);
    if (isChoice(dataType)) {
      Json options = Json::array();
      for (const auto& o : q.options)
        if (!isBlankUtf8(o)) options.push_back(o);
      // A choice question with only blank options keeps its choice type but gets neither options
      // nor colours.
      if (!options.empty()) {
        Json colors = Json::object();
        // Supplied colours are copied whole and not matched against the options; an option without
        // an entry gets no palette colour as a fallback.
        if (q.dropdownOptionColors && !q.dropdownOptionColors->empty()) {
          for (const auto& [option, color] : *q.dropdownOptionColors) colors[option] = color;
        } else {
          const auto& palette = studyOptionPalette();
          // Positions count after blanks are dropped: "A", "", "B" gives A the first colour and B
          // the second, and a thirteenth option gets the first again. Of two equal options, the
          // later one's colour stays, as both share a key.
          for (size_t i = 0; i < options.size(); ++i) colors[options[i].get<std::string>()] = palette[i % palette.size()];
        }
        // The move empties the local list, so it has to come after the palette loop has read it.
        c.dropdownOptions.emplace(std::move(options));
        c.dropdownOptionColors.emplace(std::move(colors));
      }
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

CreatedStudy createResearchStudy(db::AppDatabase& db, const StudyCreationRequest& request, const SyncService* sync) {
  const std::string name = trimUtf8(request.name);
  // Checked on the trimmed name and before the transaction starts, so a name of spaces throws
  // without touching the database.
  if (name.empty()) throw std::invalid_argument("The study name must not be blank");
  // Read once, so the whole creation either queues its rows or queues none, even if the setting
  // changes meanwhile.
  const bool syncOn = sync && sync->isEnabled();
  const int64_t now = nowSeconds();
  const std::optional<std::string> filterText =
      newStudyTradeFilterText(request.source, request.filter, request.prerequisites);

  CreatedStudy created = db.transaction([&] {
    CreatedStudy out;
    out.templateId = newUlid();
    db::TableTemplatesCompanion tpl;
    tpl.id = out.templateId;
    tpl.userId = request.userId;
    tpl.name = kTemplatePrefix + name;
    tpl.isDefault = false;
    tpl.isAutoGenerated = true;
    tpl.createdAt = now;
    tpl.updatedAt = now;
    db.templateDao().createTemplate(tpl);
    // The columns carry the template's id, which is why the template row is written first.
    for (const auto& c : studyTemplateColumns(out.templateId, request.source, request.questions, now))
      db.templateDao().addColumn(c);

    db::NewStudy study;
    study.userId = request.userId;
    study.name = name;
    if (std::string d = trimUtf8(request.description); !d.empty()) study.description = std::move(d);
    study.groupId = request.groupId;
    study.templateId = out.templateId;
    study.source = request.source;
    study.tradeFilter = filterText;
    auto& research = db.researchDao();
    out.studyId = research.createStudy(study);

    // Stays empty while sync is off, so no statement is prepared then.
    std::optional<OutboxRows> outbox;
    // A new study is shared with nobody yet, and its rows go where it goes: one look-up.
    std::string ns;
    if (syncOn) {
      outbox.emplace(db.connection(), request.userId, now);
      ns = PushScopeHelper(db).namespaceFor("research_studies", out.studyId);
      outbox->add("research_studies", out.studyId, ns);
      // The study's own template and columns, or the study reaches the other devices
      // without its question columns.
      outbox->add("table_templates", out.templateId, ns);
      // The column ids were generated inside the builder and not kept, so they are read back from
      // the stored rows.
      for (const auto& c : db.templateDao().getColumnsForTemplate(out.templateId))
        outbox->add("template_columns", c.id, ns);
    }
    if (request.source == "trades") {
      // Reads the filter back from the same text the study row stores, so the entries follow the
      // saved filter and not the raw request.
      out.entryCount = research.populateFromTrades(readStudyTradeFilter(filterText), out.studyId, request.userId);
      if (outbox && out.entryCount > 0)
        for (const auto& id : research.getEntryIdsForStudy(out.studyId)) outbox->add("research_entries", id, ns);
    }
    // Taken here because the outbox ends with this lambda, while the count is still needed after
    // the transaction.
    out.queuedCount = outbox ? outbox->count() : 0;
    return out;
  });
  // The pusher hears of the entries once they are committed.
  if (created.queuedCount > 0) db::SyncQueueDao::onEnqueue().notify();
  return created;
}

}  // namespace vp
