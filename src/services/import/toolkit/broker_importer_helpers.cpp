/*
 * Writes template columns together with their sync entries, runs an import as one transaction and
 * reads numbers in mixed notations. The column paths meet in writeColumn, which revives a
 * soft-deleted row or inserts a new one and queues the matching operation. ensureColumn,
 * ensureNamedColumn and seedEmptyTemplate look for live columns inside the transaction that
 * writes; seedColumns makes no such test. The pusher is woken after that transaction has returned,
 * and only if something was written.
 */
#include "services/import/toolkit/broker_importer_helpers.h"

#include <cmath>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "data/database/tables/template_columns.h"
#include "domain/broker/broker_list.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"
#include "services/import/toolkit/import_failure_text.h"

namespace vp {

namespace {

std::optional<Json> optionsJson(const std::optional<std::vector<std::string>>& options) {
  if (!options) return std::nullopt;
  Json list = Json::array();
  for (const auto& o : *options) list.push_back(o);
  return list;
}

void enqueueColumn(db::AppDatabase& db, const std::string& columnId, const char* operation,
                   int64_t now, const std::string& userId) {
  db::enqueueUnderRowNamespace(db, "template_columns", columnId, operation, userId, now, /*silent=*/true);
}

std::optional<std::string> deletedColumnOfType(db::Connection& conn, const std::string& templateId,
                                               const std::string& semanticType) {
  return conn.queryText(
      "SELECT id FROM template_columns WHERE template_id = ? AND semantic_type = ? "
      "AND deleted_at IS NOT NULL LIMIT 1",
      templateId, semanticType);
}

// Writes the column's values over a soft-deleted row and brings it back.
void reviveColumn(db::Connection& conn, const std::string& columnId,
                  db::TemplateColumnsCompanion values) {
  // The new id, template and creation time are dropped so that the revived row keeps its own;
  // references to the old id stay valid.
  values.id.reset();
  values.templateId.reset();
  values.createdAt.reset();
  // A present value holding null, not an absent one: the update has to write NULL into deleted_at,
  // which is what makes the row live again.
  values.deletedAt = db::present(std::optional<int64_t>());
  db::templateColumnsTable().update(conn, values, "id = ?", columnId);
}

// Inserts the column, or revives the template's soft-deleted column of its type; queues
// the outbox entry either way.
void writeColumn(db::AppDatabase& db, db::TemplateColumnsCompanion values,
                 const std::optional<std::string>& semanticType, const std::string& templateId,
                 int64_t now, const std::string& userId) {
  // Call this inside a transaction, so that the row and its outbox entry are committed or rolled
  // back together.
  db::Connection& conn = db.connection();
  // A column without a semantic type has nothing to match a deleted row by, so it is inserted as
  // new every time.
  if (semanticType) {
    if (auto deletedId = deletedColumnOfType(conn, templateId, *semanticType)) {
      reviveColumn(conn, *deletedId, std::move(values));
      // Queued under the revived row's id; the ULID made for `values` is not used on this path.
      enqueueColumn(db, *deletedId, "update", now, userId);
      return;
    }
  }
  const std::string id = *values.id;
  db::templateColumnsTable().insert(conn, values);
  enqueueColumn(db, id, "create", now, userId);
}

db::TemplateColumnsCompanion columnValues(const std::string& templateId,
                                          const std::string& displayName,
                                          const std::optional<std::string>& semanticType,
                                          const std::string& dataType,
                                          const std::optional<std::vector<std::string>>& options,
                                          int64_t sortOrder, int64_t width, int64_t now) {
  db::TemplateColumnsCompanion c;
  // Every call draws a fresh id, even for a column that ends up reviving an old row.
  c.id = newUlid();
  c.templateId = templateId;
  c.displayName = displayName;
  c.semanticType = db::present(semanticType);
  c.dataType = dataType;
  c.sortOrder = sortOrder;
  c.isVisible = true;
  c.isRequired = false;
  if (options) c.dropdownOptions = db::present(optionsJson(options));
  c.width = width;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

// After a write's own commit; inside a caller's transaction the caller wakes it.
void wakePusher(db::AppDatabase& db) {
  if (!db.connection().inTransaction()) db::SyncQueueDao::onEnqueue().notify();
}

}  // namespace

void ensureColumn(db::AppDatabase& db, const std::string& displayName,
                  const std::string& semanticType, const std::string& templateId,
                  const std::string& userId, const std::string& dataType,
                  const std::optional<std::vector<std::string>>& options, int64_t width) {
  // The lambda's result comes back through transaction(), so the wake below happens only once the
  // write is done and only if there was one.
  const bool written = db.transaction([&] {
    db::Connection& conn = db.connection();
    const int64_t live = conn.queryInt(
        "SELECT COUNT(*) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL "
        "AND semantic_type = ?",
        templateId, semanticType).value_or(0);
    if (live > 0) return false;
    const std::optional<int64_t> maxOrder = conn.queryInt(
        "SELECT MAX(sort_order) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL",
        templateId);
    // MAX over no live rows is NULL, which gives 0. Otherwise the column goes after the highest
    // live order: 0, 1 and 4 give 5, and gaps are not filled.
    const int64_t sortOrder = maxOrder ? *maxOrder + 1 : 0;
    const int64_t now = nowSeconds();
    writeColumn(db,
                columnValues(templateId, displayName, semanticType, dataType, options, sortOrder,
                             width, now),
                semanticType, templateId, now, userId);
    return true;
  });
  if (written) wakePusher(db);
}

void ensureNamedColumn(db::AppDatabase& db, const std::string& displayName, const std::string& templateId,
                       const std::string& userId, const std::string& dataType, int64_t width) {
  const bool written = db.transaction([&] {
    db::Connection& conn = db.connection();
    const int64_t live = conn.queryInt(
        "SELECT COUNT(*) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL "
        "AND display_name = ?",
        templateId, displayName).value_or(0);
    if (live > 0) return false;
    const std::optional<int64_t> maxOrder = conn.queryInt(
        "SELECT MAX(sort_order) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL",
        templateId);
    const int64_t now = nowSeconds();
    // Without a semantic type writeColumn does not look for deleted rows, so a soft-deleted column
    // of the same name stays deleted and a new one is added.
    writeColumn(db,
                columnValues(templateId, displayName, std::nullopt, dataType, std::nullopt,
                             maxOrder ? *maxOrder + 1 : 0, width, now),
                std::nullopt, templateId, now, userId);
    return true;
  });
  if (written) wakePusher(db);
}

namespace {

// The seed's writes; the caller holds the transaction.
void writeSeed(db::AppDatabase& db, const std::vector<ColumnSpec>& specs, const std::string& templateId,
               const std::string& userId, int64_t now) {
  for (size_t i = 0; i < specs.size(); ++i) {
    const ColumnSpec& spec = specs[i];
    std::optional<std::vector<std::string>> options;
    // An empty option list is treated like none, so the dropdown options stay unset.
    if (spec.options && !spec.options->empty()) options = spec.options;
    // The position in `specs` becomes the sort order. Live columns are not considered, so in a
    // template that has some the orders could repeat.
    writeColumn(db,
                columnValues(templateId, spec.displayName, spec.semanticType, spec.dataType,
                             options, static_cast<int64_t>(i), spec.width, now),
                spec.semanticType, templateId, now, userId);
  }
}

}  // namespace

void seedColumns(db::AppDatabase& db, const std::vector<ColumnSpec>& specs,
                 const std::string& templateId, const std::string& userId) {
  if (specs.empty()) return;
  const int64_t now = nowSeconds();
  // One timestamp and one transaction cover the whole seed: a failure at a later column also
  // undoes the earlier ones.
  db.transaction([&] { writeSeed(db, specs, templateId, userId, now); });
  wakePusher(db);
}

bool seedEmptyTemplate(db::AppDatabase& db, const std::vector<ColumnSpec>& specs,
                       const std::string& templateId, const std::string& userId) {
  if (specs.empty()) return false;
  const int64_t now = nowSeconds();
  const bool seeded = db.transaction([&] {
    // Counts live columns only; a template whose columns are all soft-deleted counts as empty and
    // is seeded, reviving those whose types match.
    const int64_t live = db.connection().queryInt(
        "SELECT COUNT(*) FROM template_columns WHERE template_id = ? AND deleted_at IS NULL",
        templateId).value_or(0);
    if (live > 0) return false;
    writeSeed(db, specs, templateId, userId, now);
    return true;
  });
  if (seeded) wakePusher(db);
  return seeded;
}

bool commitIf(db::AppDatabase& db, const std::function<bool()>& body) {
  // A private type, thrown to make transaction() roll back when `body` returns false. It is caught
  // below and becomes the false result, while every other exception passes on to the caller.
  struct RolledBack {};
  try {
    db.transaction([&] {
      if (!body()) throw RolledBack{};
      // The journal closing under the run (the program quitting) fails the writes after
      // that moment one by one, each as a failed row, while this transaction is still
      // open on the connection: what came before would be committed without the rest.
      if (!db.isOpen())
        throw ImportFailedError("The journal was closed before the import ended: nothing was imported.");
    });
    return true;
  } catch (const RolledBack&) {
    return false;
  }
}

std::vector<ColumnSpec> brokerDefColumnSpecs() { return brokerDefColumnSpecs(oandaBrokerColumnDefs()); }

std::vector<ColumnSpec> brokerDefColumnSpecs(const std::vector<BrokerColumnDef>& defs) {
  std::vector<ColumnSpec> specs;
  specs.reserve(defs.size());
  for (const BrokerColumnDef& def : defs) {
    ColumnSpec spec;
    spec.displayName = std::string(def.displayName);
    spec.dataType = std::string(def.dataType);
    spec.semanticType = std::string(def.semanticType);
    // Without dropdown options the optional stays unset instead of holding an empty list.
    if (!def.dropdownOptions.empty()) {
      spec.options.emplace(def.dropdownOptions.begin(), def.dropdownOptions.end());
    }
    spec.width = 100;
    specs.push_back(std::move(spec));
  }
  return specs;
}

void seedFromBrokerDefs(db::AppDatabase& db, const std::string& templateId,
                        const std::string& userId) {
  seedColumns(db, brokerDefColumnSpecs(), templateId, userId);
}

// Strips a currency code and the spaces, then decides from the last comma and the last dot which
// one marks the decimals, and rewrites the text with a plain dot for parseDouble.
std::optional<double> parseNumericEuropean(std::string_view input) {
  if (input.empty()) return std::nullopt;
  std::string text = trimUtf8(input);
  // A trailing currency code: "1.234,56 EUR".
  if (text.size() >= 4) {
    const size_t n = text.size();
    bool code = true;
    // Only three capitals A to Z after a space count as a code. In "1.234,56 EUR" n is 12, the
    // space is at index 8, and the first 12 - 3 - 1 = 8 bytes remain.
    for (size_t i = n - 3; code && i < n; ++i) code = text[i] >= 'A' && text[i] <= 'Z';
    size_t spaceBytes = 0;
    if (isAsciiSpace(text[n - 4])) {
      spaceBytes = 1;
    } else if (n >= 5 && static_cast<unsigned char>(text[n - 5]) == 0xC2 &&
               static_cast<unsigned char>(text[n - 4]) == 0xA0) {
      // In UTF-8 this space takes two bytes, C2 A0, and both must go: removing one would leave
      // half a character at the end of the number.
      spaceBytes = 2;  // no-break space
    }
    if (code && spaceBytes > 0) {
      text = trimUtf8(std::string_view(text).substr(0, n - 3 - spaceBytes));
    }
  }
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Spaces inside the number are grouping: "1 234,56" becomes "1234,56".
    if (text[i] == ' ') continue;
    if (static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;  // no-break space
      continue;
    }
    s.push_back(text[i]);
  }
  if (s.empty()) return std::nullopt;

  const size_t comma = s.rfind(',');
  const size_t dot = s.rfind('.');
  auto removeAll = [](std::string v, char c) {
    std::erase(v, c);
    return v;
  };
  std::string number;
  if (comma == std::string::npos && dot == std::string::npos) {
    number = s;
  } else if (comma != std::string::npos && dot != std::string::npos && comma > dot) {
    // The comma comes last, so dots are grouping and the comma marks the decimals: "1.234,56"
    // becomes "1234,56", then "1234.56".
    number = removeAll(s, '.');
    for (char& c : number)
      if (c == ',') c = '.';
  } else if (comma != std::string::npos && dot == std::string::npos) {
    // With commas only, exactly three characters after the last one mean grouping: in "12,345,678"
    // that is 10 - 6 - 1 = 3, giving 12345678. Any other count makes the comma a decimal mark.
    if (s.size() - comma - 1 == 3) {
      number = removeAll(s, ',');
    } else {
      number = s;
      for (char& c : number)
        if (c == ',') c = '.';
    }
  } else {
    // Here the last dot follows any comma, so commas are grouping and the dot stays. A lone dot is
    // a decimal mark even before three digits: "1.234" is 1.234, unlike "1,234".
    number = removeAll(s, ',');
  }
  std::optional<double> v = parseDouble(number);
  // Infinity and NaN are refused as well, so callers only ever receive a finite number.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace vp
