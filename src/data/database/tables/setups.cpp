/*
 * Defines the setups table, whose ids setup_images refers to; rules and context are plain text
 * columns, while sections, blocks, title overrides and conditions are stored as JSON text.
 */
#include "data/database/tables/setups.h"

namespace vp::db {

const Table<Setup, SetupsCompanion>& setupsTable() {
  using R = Setup;
  using C = SetupsCompanion;
  // The _json columns bind to optional strings and carry no jsonObject() mark, so a row holds text
  // that still has to be parsed. sort_order is the one column with a database default.
  static const Table<R, C> t("setups", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("identifier", &R::identifier, &C::identifier),
    col("name", &R::name, &C::name),
    col("description", &R::description, &C::description),
    col("market_context", &R::marketContext, &C::marketContext),
    col("entry_rules", &R::entryRules, &C::entryRules),
    col("exit_rules", &R::exitRules, &C::exitRules),
    col("color", &R::color, &C::color),
    col("sort_order", &R::sortOrder, &C::sortOrder).defaultSql("0"),
    col("custom_sections_json", &R::customSectionsJson, &C::customSectionsJson),
    col("section_title_overrides_json", &R::sectionTitleOverridesJson,
        &C::sectionTitleOverridesJson),
    col("custom_blocks_json", &R::customBlocksJson, &C::customBlocksJson),
    col("category_title_overrides_json", &R::categoryTitleOverridesJson,
        &C::categoryTitleOverridesJson),
    col("conditions_json", &R::conditionsJson, &C::conditionsJson),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::deletedAt, &C::deletedAt).dateTime(),
  });
  return t;
}

}  // namespace vp::db
