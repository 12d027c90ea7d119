#include "data/database/tables/all_tables.h"

#include "data/database/connection.h"
#include "data/database/table.h"
#include "data/database/tables/broker_connections.h"
#include "data/database/tables/chat_history.h"
#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/custom_entries.h"
#include "data/database/tables/custom_tables.h"
#include "data/database/tables/field_registry.h"
#include "data/database/tables/invite_codes.h"
#include "data/database/tables/mentor_hidden_items.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/saved_filters.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/sync_queue.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_comments.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_privacy.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/database/tables/user_custom_columns.h"

namespace vp::db {

const std::vector<const TableCore*>& allTables() {
  static const std::vector<const TableCore*> tables = {
      &fieldRegistryTable(),      &tableTemplatesTable(),
      &templateColumnsTable(),    &sheetsTable(),
      &brokerConnectionsTable(),  &tradesTable(),
      &tradeFillsTable(),         &tradeStatsDataTable(),
      &tradeImagesTable(),        &propSettingsTable(),
      &syncQueueTable(),          &chatHistoryTable(),
      &researchGroupsTable(),     &researchStudiesTable(),
      &researchEntriesTable(),    &customTablesTable(),
      &customEntriesTable(),      &setupsTable(),
      &setupImagesTable(),        &mentorRelationshipsTable(),
      &inviteCodesTable(),        &tradeCommentsTable(),
      &tradePrivacyTableTable(),  &sharedTradeSheetsTable(),
      &sharedSetupsTable(),       &sharedStudiesTable(),
      &savedFiltersTable(),       &mentorHiddenItemsTable(),
      &csvImportTemplatesTable(), &userCustomColumnsTable(),
  };
  return tables;
}

const std::vector<std::string>& allTableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const TableCore* table : allTables()) out.push_back(table->name());
    return out;
  }();
  return names;
}

const std::vector<std::string>& allTableCreateStatements() {
  static const std::vector<std::string> statements = [] {
    std::vector<std::string> out;
    for (const TableCore* table : allTables()) out.push_back(table->createSql());
    return out;
  }();
  return statements;
}

const std::vector<IndexDefinition>& allIndexes() {
  static const std::vector<IndexDefinition> indexes = {
      {"idx_trades_user",
       "CREATE INDEX IF NOT EXISTS idx_trades_user ON trades(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trades_user_created",
       "CREATE INDEX IF NOT EXISTS idx_trades_user_created ON trades(user_id, created_at)"
       " WHERE deleted_at IS NULL"},
      {"idx_trades_sheet",
       "CREATE INDEX IF NOT EXISTS idx_trades_sheet ON trades(sheet_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_sheets_user",
       "CREATE INDEX IF NOT EXISTS idx_sheets_user ON sheets(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_sheets_template",
       "CREATE INDEX IF NOT EXISTS idx_sheets_template ON sheets(template_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_sheets_type",
       "CREATE INDEX IF NOT EXISTS idx_sheets_type ON sheets(type)"
       " WHERE deleted_at IS NULL"},
      {"idx_stats_user_date",
       "CREATE INDEX IF NOT EXISTS idx_stats_user_date ON trade_stats_data(user_id, entry_date)"},
      {"idx_stats_user_ticker",
       "CREATE INDEX IF NOT EXISTS idx_stats_user_ticker ON trade_stats_data(user_id, ticker)"},
      {"idx_stats_user_direction",
       "CREATE INDEX IF NOT EXISTS idx_stats_user_direction ON trade_stats_data(user_id, "
       "direction)"},
      {"idx_stats_user_session",
       "CREATE INDEX IF NOT EXISTS idx_stats_user_session ON trade_stats_data(user_id, session)"},
      {"idx_stats_sheet",
       "CREATE INDEX IF NOT EXISTS idx_stats_sheet ON trade_stats_data(sheet_id)"},
      {"idx_template_cols",
       "CREATE INDEX IF NOT EXISTS idx_template_cols ON template_columns(template_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_images_trade",
       "CREATE INDEX IF NOT EXISTS idx_images_trade ON trade_images(trade_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trade_fills_trade",
       "CREATE INDEX IF NOT EXISTS idx_trade_fills_trade ON trade_fills(trade_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trade_fills_user",
       "CREATE INDEX IF NOT EXISTS idx_trade_fills_user ON trade_fills(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trade_fills_sheet",
       "CREATE INDEX IF NOT EXISTS idx_trade_fills_sheet ON trade_fills(sheet_id)"
       " WHERE sheet_id IS NOT NULL AND deleted_at IS NULL"},
      {"idx_trade_fills_external",
       "CREATE UNIQUE INDEX IF NOT EXISTS idx_trade_fills_external ON trade_fills(user_id, "
       "external_id)"
       " WHERE external_id IS NOT NULL AND deleted_at IS NULL"},
      {"idx_setups_user",
       "CREATE INDEX IF NOT EXISTS idx_setups_user ON setups(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_setup_images_setup",
       "CREATE INDEX IF NOT EXISTS idx_setup_images_setup ON setup_images(setup_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_csv_import_templates_user",
       "CREATE INDEX IF NOT EXISTS idx_csv_import_templates_user ON csv_import_templates(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_user_custom_columns_user",
       "CREATE INDEX IF NOT EXISTS idx_user_custom_columns_user ON user_custom_columns(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_stats_user_setup",
       "CREATE INDEX IF NOT EXISTS idx_stats_user_setup ON trade_stats_data(user_id, setup)"
       " WHERE setup IS NOT NULL"},
      {"idx_mentor_rel_mentor",
       "CREATE INDEX IF NOT EXISTS idx_mentor_rel_mentor ON mentor_relationships(mentor_id)"
       " WHERE status = 'active'"},
      {"idx_mentor_rel_student",
       "CREATE INDEX IF NOT EXISTS idx_mentor_rel_student ON mentor_relationships(student_id)"
       " WHERE status = 'active'"},
      {"idx_invite_codes_mentor",
       "CREATE INDEX IF NOT EXISTS idx_invite_codes_mentor ON invite_codes(mentor_id)"
       " WHERE is_active = 1"},
      {"idx_invite_codes_code",
       "CREATE INDEX IF NOT EXISTS idx_invite_codes_code ON invite_codes(code)"
       " WHERE is_active = 1"},
      {"idx_trade_comments_trade",
       "CREATE INDEX IF NOT EXISTS idx_trade_comments_trade ON trade_comments(trade_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trade_comments_author",
       "CREATE INDEX IF NOT EXISTS idx_trade_comments_author ON trade_comments(author_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_trade_privacy_user",
       "CREATE INDEX IF NOT EXISTS idx_trade_privacy_user ON trade_privacy(user_id)"},
      {"idx_templates_copied_from",
       "CREATE INDEX IF NOT EXISTS idx_templates_copied_from ON table_templates(copied_from_id)"
       " WHERE copied_from_id IS NOT NULL AND deleted_at IS NULL"},
      {"idx_saved_filters_user",
       "CREATE INDEX IF NOT EXISTS idx_saved_filters_user ON saved_filters(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_research_groups_user",
       "CREATE INDEX IF NOT EXISTS idx_research_groups_user ON research_groups(user_id)"
       " WHERE deleted_at IS NULL"},
      {"idx_research_studies_group",
       "CREATE INDEX IF NOT EXISTS idx_research_studies_group ON research_studies(group_id)"
       " WHERE group_id IS NOT NULL AND deleted_at IS NULL"},
      {"idx_shared_sheets_conn",
       "CREATE INDEX IF NOT EXISTS idx_shared_sheets_conn ON shared_trade_sheets(connection_id)"},
      {"idx_shared_sheets_sheet",
       "CREATE INDEX IF NOT EXISTS idx_shared_sheets_sheet ON shared_trade_sheets(sheet_id)"},
      {"idx_hidden_items_mentor_mentee",
       "CREATE INDEX IF NOT EXISTS idx_hidden_items_mentor_mentee ON "
       "mentor_hidden_items(mentor_id, mentee_id)"},
      {"idx_trade_fills_user_external",
       "CREATE INDEX IF NOT EXISTS idx_trade_fills_user_external ON trade_fills(user_id, external_id)"},
      {"idx_sync_queue_user_ns_created",
       "CREATE INDEX IF NOT EXISTS idx_sync_queue_user_ns_created ON sync_queue(user_id, namespace, "
       "created_at)"},
  };
  return indexes;
}

void createAllTables(Connection& db) {
  for (const std::string& sql : allTableCreateStatements()) db.execute(sql);
}

void createIndexes(Connection& db) {
  for (const IndexDefinition& index : allIndexes()) db.execute(std::string(index.sql));
}

}  // namespace vp::db
