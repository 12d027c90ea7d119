#pragma once
// A scripted viewer of a live room: a plain QWebSocket that sends what a test tells it to,
// under any sender, and collects what the room sends it, reassembling the snapshot addressed
// to it and each screenshot transfer with ChunkAssembler.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/live_session/live_event.h"

namespace vp::test {

// Runs the thread's events until `condition` holds or `timeoutMs` passes; gives the condition.
bool runEventsUntil(const std::function<bool()>& condition, int timeoutMs = 10'000);

// A QObject only to own its socket connections.
class LiveViewer : public QObject {
 public:
  // `id` is the viewer's own participant id: the addressee it collects snapshots for.
  LiveViewer(QString roomAddress, std::string id);
  ~LiveViewer() override;

  // Opens the socket and waits for the handshake; false when it did not finish.
  bool open();
  // Opens and sends its hello; false when the socket did not open.
  bool join(const std::string& name = "Viewer", int64_t joinedAt = 1);
  void hello(const std::string& sender, const std::string& name, int64_t joinedAt);
  void requestState();
  void send(const live::LiveEvent& event);
  void sendText(const QString& text);
  void sendBinary(const QByteArray& bytes);
  void annotate(const std::string& sender, annotation::DrawingPtr drawing);
  void laser(const std::string& sender, double x, double y, bool start = false);
  void close();
  void abort();
  bool waitClosed(int timeoutMs = 10'000);

  const std::string id;
  QWebSocket socket;
  // Sent as "Authorization: Bearer" when the socket opens: a host's access token.
  std::string bearer;

  // Everything received, as it came.
  std::vector<QString> texts;
  std::vector<QByteArray> binaries;
  std::vector<live::LiveEventPtr> events;  // those that read as events
  bool closed = false;
  int closeCode = 0;
  QString closeReason;

  // The snapshot addressed to this viewer, and its bytes once all chunks came.
  std::shared_ptr<const live::StateSnapshot> snapshot;
  std::optional<QByteArray> snapshotBytes;
  // Completed screenshot transfers by transferId, the order they completed in, and the
  // current one.
  std::map<std::string, QByteArray> screenshots;
  std::vector<std::string> completedTransfers;
  std::optional<std::string> currentTransfer;
  int screenshotClears = 0;
  std::vector<live::TradeDataPayload> tradeData;
  int tradeDataClears = 0;

  // Events of one type received so far.
  std::vector<live::LiveEventPtr> of(std::string_view type) const;

 private:
  void take(const QByteArray& utf8);
  void apply(const live::LiveEventPtr& event);

  QString _address;
  std::unique_ptr<live::ChunkAssembler> _snapshotChunks;
  std::unique_ptr<live::ChunkAssembler> _transferChunks;
};

}  // namespace vp::test
