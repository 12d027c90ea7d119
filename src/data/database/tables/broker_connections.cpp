#include "data/database/tables/broker_connections.h"

namespace vp::db {

const Table<BrokerConnection, BrokerConnectionsCompanion>& brokerConnectionsTable() {
  using R = BrokerConnection;
  using C = BrokerConnectionsCompanion;
  static const Table<R, C> t("broker_connections", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("broker_type", &R::brokerType, &C::brokerType),
    col("display_name", &R::displayName, &C::displayName),
    col("status", &R::status, &C::status).defaultSql("'disconnected'"),
    col("credential_ref", &R::credentialRef, &C::credentialRef),
    col("last_sync_at", &R::lastSyncAt, &C::lastSyncAt).dateTime(),
    col("last_sync_result", &R::lastSyncResult, &C::lastSyncResult),
    col("account_ids", &R::accountIds, &C::accountIds),
    col("import_settings", &R::importSettings, &C::importSettings),
    col("sub_broker_id", &R::subBrokerId, &C::subBrokerId),
    col("webhook_signing_key", &R::webhookSigningKey, &C::webhookSigningKey).secret(),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("is_deleted", &R::isDeleted, &C::isDeleted).defaultSql("0"),
  });
  return t;
}

}  // namespace vp::db
