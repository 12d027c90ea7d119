#include "support/live_viewer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QUrl>

namespace vp::test {

bool runEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

LiveViewer::LiveViewer(QString roomAddress, std::string id) : id(std::move(id)), _address(std::move(roomAddress)) {
  connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
    texts.push_back(text);
    take(text.toUtf8());
  });
  connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
    binaries.push_back(bytes);
    take(bytes);
  });
  connect(&socket, &QWebSocket::disconnected, this, [this] {
    closed = true;
    closeCode = socket.closeCode();
    closeReason = socket.closeReason();
  });
}

LiveViewer::~LiveViewer() {
  socket.disconnect(this);
  socket.abort();
}

bool LiveViewer::open() {
  if (bearer.empty()) {
    socket.open(QUrl(_address));
  } else {
    QNetworkRequest request{QUrl(_address)};
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(bearer));
    socket.open(request);
  }
  return runEventsUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) &&
         socket.state() == QAbstractSocket::ConnectedState;
}

bool LiveViewer::join(const std::string& name, int64_t joinedAt) {
  if (!open()) return false;
  hello(id, name, joinedAt);
  return true;
}

void LiveViewer::hello(const std::string& sender, const std::string& name, int64_t joinedAt) {
  live::PeerHello e;
  e.sender = sender;
  e.name = name;
  e.joinedAt = joinedAt;
  send(e);
}

void LiveViewer::requestState() {
  live::StateRequest e;
  e.sender = id;
  send(e);
}

void LiveViewer::send(const live::LiveEvent& event) { sendText(QString::fromStdString(event.toJsonText())); }
void LiveViewer::sendText(const QString& text) { socket.sendTextMessage(text); }
void LiveViewer::sendBinary(const QByteArray& bytes) { socket.sendBinaryMessage(bytes); }

void LiveViewer::annotate(const std::string& sender, annotation::DrawingPtr drawing) {
  live::AnnotationAdd e;
  e.sender = sender;
  e.drawing = std::move(drawing);
  send(e);
}

void LiveViewer::laser(const std::string& sender, double x, double y, bool start) {
  live::LaserPointEvent e;
  e.sender = sender;
  e.x = x;
  e.y = y;
  e.color = 4283276406u;
  e.lineWidth = 3;
  e.start = start;
  send(e);
}

void LiveViewer::close() { socket.close(); }
void LiveViewer::abort() { socket.abort(); }
bool LiveViewer::waitClosed(int timeoutMs) { return runEventsUntil([this] { return closed; }, timeoutMs); }

std::vector<live::LiveEventPtr> LiveViewer::of(std::string_view type) const {
  std::vector<live::LiveEventPtr> out;
  for (const auto& e : events)
    if (e->type() == type) out.push_back(e);
  return out;
}

void LiveViewer::take(const QByteArray& utf8) {
  live::LiveEventPtr event;
  try {
    event = live::LiveEvent::fromJson(Json::parse(utf8.toStdString()));
  } catch (const std::exception&) {
    return;  // kept in texts or binaries
  }
  events.push_back(event);
  apply(event);
}

void LiveViewer::apply(const live::LiveEventPtr& event) {
  using namespace live;
  if (auto s = std::dynamic_pointer_cast<const StateSnapshot>(event)) {
    if (s->to != id) return;
    snapshot = s;
    snapshotBytes.reset();
    _snapshotChunks.reset();
    if (s->screenshot && s->screenshot->bytes()) {
      _snapshotChunks = std::make_unique<ChunkAssembler>(s->screenshot->bytes()->totalChunks);
      if (_snapshotChunks->totalChunks() == 0) snapshotBytes = QByteArray();
    }
  } else if (auto c = std::dynamic_pointer_cast<const StateSnapshotChunk>(event)) {
    if (c->to != id || !_snapshotChunks) return;
    try {
      if (_snapshotChunks->addChunk(c->idx, c->data)) snapshotBytes = _snapshotChunks->assemble();
    } catch (const std::exception&) {
    }
  } else if (auto m = std::dynamic_pointer_cast<const ScreenshotSetMeta>(event)) {
    currentTransfer = m->transferId;
    _transferChunks.reset();
    if (const auto* b = m->screenshot.bytes()) {
      _transferChunks = std::make_unique<ChunkAssembler>(b->totalChunks);
      if (b->totalChunks == 0) {
        screenshots[m->transferId] = QByteArray();
        completedTransfers.push_back(m->transferId);
      }
    }
  } else if (auto sc = std::dynamic_pointer_cast<const ScreenshotSetChunk>(event)) {
    if (sc->transferId != currentTransfer || !_transferChunks) return;
    try {
      if (_transferChunks->addChunk(sc->idx, sc->data)) {
        screenshots[sc->transferId] = _transferChunks->assemble();
        completedTransfers.push_back(sc->transferId);
      }
    } catch (const std::exception&) {
    }
  } else if (std::dynamic_pointer_cast<const ScreenshotClear>(event)) {
    ++screenshotClears;
    currentTransfer.reset();
    _transferChunks.reset();
  } else if (auto t = std::dynamic_pointer_cast<const TradeDataSetEvent>(event)) {
    tradeData.push_back(t->payload);
  } else if (std::dynamic_pointer_cast<const TradeDataClearEvent>(event)) {
    ++tradeDataClears;
  }
}

}  // namespace vp::test
