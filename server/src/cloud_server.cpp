/*
 * Brings the server up and down as one unit: a worker pool, plus a dedicated Qt thread on which
 * the front end, purge schedule, realtime and relay services are built under one anchor object.
 * start() prepares secrets and migrations, creates the pool, then builds the rest on that thread
 * while the caller waits. stop() takes things down in a fixed order, and also cleans up after a
 * failed listen.
 */
#include "cloud_server.h"

#include "epoll_event_dispatcher.h"
#include "http_frontend.h"
#include "migrations.h"
#include "realtime_service.h"
#include "relay_service.h"
#include "storage_purge.h"
#include "worker_pool.h"

#include <QThread>

#include <stdexcept>

namespace vp::cloud {

struct CloudServer::Impl {
  ServerConfig config;
  ServerSecrets secrets;
  std::unique_ptr<WorkerPool> pool;
  QThread thread;
  QObject* anchor = nullptr;          // lives on thread, to run code there
  HttpFrontend* frontend = nullptr;   // owned by anchor, on thread
  // Written on the HTTP thread while start() blocks, so the caller reads it without a lock
  // afterwards.
  uint16_t port = 0;
  bool running = false;
};

CloudServer::CloudServer(ServerConfig config) : _impl(std::make_unique<Impl>()) {
  _impl->config = std::move(config);
  if (_impl->config.sqlDir.isEmpty()) _impl->config.sqlDir = QStringLiteral(VP_CLOUD_SQL_DIR);
  // Held by shared_ptr, so copies of the config share one limiter.
  _impl->config.rateLimiter = std::make_shared<RateLimiter>(_impl->config.conninfo);
  _impl->thread.setObjectName(QStringLiteral("vp-cloud-http"));
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::start() {
  if (_impl->running) return;
  Impl& d = *_impl;
  d.secrets = loadOrCreateSecrets(d.config.dataDir);
  // Runs before the pool exists, so no worker meets a half-migrated schema; an exception here
  // leaves no thread running.
  if (!d.config.ownerConninfo.empty()) runMigrations(d.config.ownerConninfo, d.config.sqlDir);

  WorkerPool::Limits limits;
  limits.statementTimeoutMs = d.config.statementTimeoutMs;
  limits.callerConcurrency =
      WorkerPool::callerConcurrencyFor(d.config.callerConcurrency, d.config.workerCount);
  limits.callerQueueLimit = d.config.callerQueueLimit;
  d.pool = std::make_unique<WorkerPool>(d.config.workerCount, d.config.conninfo, limits);
  d.anchor = new QObject;
  // An object can only be moved by its current thread and without a parent, hence before the
  // thread starts.
  d.anchor->moveToThread(&d.thread);
  // This thread holds every client's socket: its loop must not poll them all on each wake-up.
  // A thread that ran before keeps the dispatcher it had.
  if (!d.thread.eventDispatcher()) d.thread.setEventDispatcher(new EpollEventDispatcher);
  d.thread.start();
  std::string error;
  // The lambda may refer to the local error because the blocking connection holds this thread
  // until it returns. Failure travels out as text, as an exception must not pass through Qt's
  // event loop.
  QMetaObject::invokeMethod(
      d.anchor,
      [&d, &error] {
        auto* frontend = new HttpFrontend(d.config, d.secrets, *d.pool, d.anchor);
        QString why;
        if (!frontend->listen(d.config.bindAddress, d.config.port, &why)) {
          error = d.config.bindAddress.toString().toStdString() + ":" +
                  std::to_string(d.config.port) + ": " + why.toStdString();
          delete frontend;
          return;
        }
        d.frontend = frontend;
        schedulePurges(d.config, *d.pool, d.anchor);
        realtime::RealtimeSettings settings;
        settings.maxQueuedBytes = d.config.maxQueuedSocketBytes;
        auto* realtime =
            new realtime::RealtimeService(d.config, d.secrets, *d.pool, d.anchor, settings);
        auto* relay = new relay::RelayService(d.config.relayTestModes, d.secrets.jwtSecret, d.anchor);
        relay->setStore(relay::makePgRoomStore(*d.pool, relay));
        // Set before serve(), so the relay's hook is in place when sockets are handed over.
        realtime->otherRoutes = [relay](std::unique_ptr<QWebSocket>& s) { return relay->take(s); };
        realtime->serve(d.frontend->webSockets());
        d.port = d.frontend->port();
      },
      Qt::BlockingQueuedConnection);
  if (!error.empty()) {
    stop();
    throw std::runtime_error("cannot listen on " + error);
  }
  d.running = true;
}

void CloudServer::stop() {
  Impl& d = *_impl;
  if (d.pool) d.pool->stop();  // no worker touches the frontend after this
  if (d.anchor) {
    // Deleted on its own thread, which runs pending deletions as it finishes.
    d.anchor->deleteLater();
    d.anchor = nullptr;
    d.frontend = nullptr;
  }
  if (d.thread.isRunning()) {
    d.thread.quit();
    // Waiting comes before the pool is freed: the services were built with references to it.
    d.thread.wait();
  }
  d.pool.reset();
  d.running = false;
}

uint16_t CloudServer::port() const { return _impl->port; }

QString CloudServer::baseUrl() const {
  QString host = _impl->config.bindAddress.toString();
  if (_impl->config.bindAddress.protocol() == QAbstractSocket::IPv6Protocol) {
    host = QLatin1Char('[') + host + QLatin1Char(']');
  }
  return QStringLiteral("http://%1:%2").arg(host).arg(_impl->port);
}

const ServerConfig& CloudServer::config() const { return _impl->config; }
const ServerSecrets& CloudServer::secrets() const { return _impl->secrets; }

}  // namespace vp::cloud
