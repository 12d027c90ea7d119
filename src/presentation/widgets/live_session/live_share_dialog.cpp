#include "presentation/widgets/live_session/live_share_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include <limits>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"
#include "services/live_session/live_session_controller.h"

namespace vp {
namespace {

QLabel* liveShareDialogLabel(const QString& text, const QColor& color, int size, int weight = 400) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(color.name()).arg(size).arg(weight));
  return l;
}

}  // namespace

LiveShareDialog::LiveShareDialog(std::shared_ptr<live::LiveSessionController> session, LiveStartAction start,
                                 QWidget* parent)
    : QFrame(parent), _session(std::move(session)), _startAction(std::move(start)) {
  setObjectName(QStringLiteral("liveShareDialog"));
  setStyleSheet(QStringLiteral("#liveShareDialog { background: %1; border-radius: 16px; }").arg(colors::elevated.name()));
  setFixedWidth(420);
  _body = new QVBoxLayout(this);
  _body->setContentsMargins(24, 24, 24, 24);
  _body->setSpacing(12);
  _body->addWidget(liveShareDialogLabel(QStringLiteral("Live Session"), colors::text, 18, 600));
  if (_session) _listener = _session->addListener([this] { _rebuild(); });
  _rebuild();
}

LiveShareDialog::~LiveShareDialog() {
  *_alive = false;
  if (_session) _session->removeListener(_listener);
}

QStringList LiveShareDialog::viewerNames() const {
  QStringList out;
  for (QLabel* l : _viewers) out << l->text();
  return out;
}

void LiveShareDialog::_rebuild() {
  const bool active = _session && _session->isActive();
  if (active != _wasActive) _lastError.clear();
  _wasActive = active;
  // Deferred: the button being tapped may be what asked for the rebuild.
  if (_content) {
    _body->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _start = _end = nullptr;
  _error = _link = nullptr;
  _viewers.clear();
  _content = new QWidget;
  auto* v = new QVBoxLayout(_content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  if (!active) {
    v->addWidget(liveShareDialogLabel(QStringLiteral("Stream this screenshot, its notes and your pointer to viewers in their browser."),
                       colors::secondaryText, 14));
    _start = new PrimaryButton(_running ? QStringLiteral("Starting…") : QStringLiteral("Start live session"));
    _start->setObjectName(QStringLiteral("startLiveSession"));
    if (!_running) _start->setOnPressed([this] { _onStart(); });
    _start->setEnabled(!_running);
    _start->setButtonWidth(std::numeric_limits<double>::infinity());
    v->addWidget(_start);
    if (!_lastError.empty()) {
      _error = liveShareDialogLabel(QString::fromStdString(_lastError), colors::error, 13);
      _error->setObjectName(QStringLiteral("liveShareError"));
      v->addWidget(_error);
    }
  } else {
    const auto peers = _session->otherPeers();
    v->addWidget(liveShareDialogLabel(QStringLiteral("Viewers (%1)").arg(peers.size()), colors::text, 14, 600));
    if (peers.empty()) v->addWidget(liveShareDialogLabel(QStringLiteral("No viewers yet"), colors::secondaryText, 13));
    for (const auto& p : peers) {
      auto* l = liveShareDialogLabel(QString::fromStdString(p.displayName.empty() ? std::string("Viewer") : p.displayName), colors::text, 13);
      _viewers << l;
      v->addWidget(l);
    }
    v->addWidget(liveShareDialogLabel(QStringLiteral("Viewer link"), colors::text, 14, 600));
    const std::string link = _session->link() ? _session->link()->viewerLink : std::string();
    _link = liveShareDialogLabel(QString::fromStdString(link), colors::accent, 13);
    _link->setObjectName(QStringLiteral("liveShareLink"));
    _link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(_link);
    _end = new PrimaryButton(QStringLiteral("End session"));
    _end->setObjectName(QStringLiteral("endLiveSession"));
    _end->setDestructive(true);
    std::weak_ptr<live::LiveSessionController> weak = _session;
    _end->setOnPressed([weak] {
      if (auto s = weak.lock()) s->leave({});
    });
    _end->setButtonWidth(std::numeric_limits<double>::infinity());
    v->addWidget(_end);
  }
  _body->addWidget(_content);
  _content->show();
  // Grows or shrinks about its centre, where the dialog layer placed it.
  const QPoint centre = geometry().center();
  const bool placed = isVisible();
  _body->activate();
  setFixedHeight(_body->hasHeightForWidth() ? _body->totalHeightForWidth(width()) : _body->totalSizeHint().height());
  if (placed) move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void LiveShareDialog::_onStart() {
  if (_running || !_startAction) return;
  _running = true;
  _lastError.clear();
  _rebuild();
  std::weak_ptr<bool> alive = _alive;
  _startAction([this, alive](std::string error) {
    if (alive.expired() || !*alive.lock()) return;
    _running = false;
    _lastError = std::move(error);
    _rebuild();
  });
}

}  // namespace vp
