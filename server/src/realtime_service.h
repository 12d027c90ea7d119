#pragma once
// Realtime channels over WebSockets (Phoenix channels, JSON v1) with postgres_changes: the
// LISTEN connection says which rows changed, and each subscriber's rows are read again under
// its own role and claims, so row-level security decides who hears what. Lives on the HTTP
// thread; the reads run on the worker pool.
#include "jwt.h"
#include "realtime_filter.h"
#include "server_config.h"
#include "worker_pool.h"

#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vp::cloud::realtime {

class ChangeListener;

struct RealtimeSettings {
  int heartbeatTimeoutMs = 60'000;  // a socket silent on "phoenix" this long is closed
  int maxSubscriptionsPerSocket = 100;
  int maxChannelsPerSocket = 100;
  int coalesceMs = 5;  // notifications this close together are read in one query
  qint64 maxFrameBytes = 4 * 1024 * 1024;
  // A socket whose unsent frames pass this is dropped: a client that does not read would
  // otherwise hold the server's memory.
  qint64 maxQueuedBytes = 16 * 1024 * 1024;
};

// What the realtime side has done since the process started (for benchmarks and logs).
struct RealtimeCounters {
  std::atomic<uint64_t> notifications{0};
  std::atomic<uint64_t> reReadQueries{0};  // one per party and batch of changes
};
RealtimeCounters& realtimeCounters();

class RealtimeService : public QObject {
  Q_OBJECT

 public:
  // config, secrets and pool are not owned and outlive the service.
  RealtimeService(const ServerConfig& config, const ServerSecrets& secrets, WorkerPool& pool,
                  QObject* parent = nullptr, RealtimeSettings settings = {});
  ~RealtimeService() override;

  // Takes the sockets the HTTP server upgrades and starts the LISTEN connection.
  void serve(QWebSocketServer* sockets);
  void accept(std::unique_ptr<QWebSocket> socket);
  // Offered each upgraded socket first; takes it (true) when its path is another route's.
  std::function<bool(std::unique_ptr<QWebSocket>&)> otherRoutes;

  struct TableShape;
  struct Subscription;
  struct Channel;
  struct Client;
  struct Notice;
  struct PendingRead;
  struct Party;
  // A row read again for a party: its change data as JSON text, and which filters it passes.
  struct ReadRow {
    size_t piece = 0;
    std::string data;
    std::vector<bool> passes;
    // For a piece where some subscription may have lost the row: which of the notice's rows
    // it is, and the row's change data as a deletion.
    size_t noticeRow = SIZE_MAX;
    std::string leftData;
  };

 private:
  void onFrame(quint64 clientId, const QString& text);
  void join(Client& client, const nlohmann::json& message);
  void finishJoin(quint64 clientId, const QString& topic, quint64 generation,
                  const nlohmann::json& ref, std::string error,
                  std::map<std::string, std::shared_ptr<const TableShape>> shapes);
  void onNotification(const std::string& payload);
  void flushReads();
  void startRead(const std::string& partyKey);
  void finishRead(const std::string& partyKey, std::vector<PendingRead> pieces, std::vector<ReadRow> rows,
                  const std::vector<size_t>& ended,
                  const std::map<std::pair<quint64, QString>, size_t>& sessionOf);
  void onBroadcast(Client& sender, const Channel& from, const nlohmann::json& payload);
  void sendPresenceDiff(const QString& topic, const nlohmann::json& joins, const nlohmann::json& leaves);
  static nlohmann::json presenceEntry(const Channel& channel);
  bool closeIfTokenExpired(Client& client, Channel& channel);
  void closeChannel(Client& client, const QString& topic, const char* message);
  void onListenerLost();
  void checkHeartbeats();
  void checkSessions();
  void closeSockets(const std::function<bool(const Client&)>& which,
                    QWebSocketProtocol::CloseCode code, const QString& reason);
  void send(Client& client, const nlohmann::json& message);
  void sendText(Client& client, const QString& text);
  void sendPush(Client& client, const std::string& topicJson, const char* event, const std::string& payload);

  const ServerConfig& _config;
  const ServerSecrets& _secrets;
  WorkerPool& _pool;
  RealtimeSettings _settings;
  std::unique_ptr<ChangeListener> _listener;
  bool _listening = false;
  bool _flushScheduled = false;
  quint64 _nextClientId = 0;
  quint64 _nextGeneration = 0;
  int _nextSubscriptionId = 0;
  std::unordered_map<quint64, std::unique_ptr<Client>> _clients;
  std::unordered_map<std::string, std::unique_ptr<Party>> _parties;  // those with reads due
  QTimer _heartbeatTimer;
  bool _checkingSessions = false;
};

}  // namespace vp::cloud::realtime
