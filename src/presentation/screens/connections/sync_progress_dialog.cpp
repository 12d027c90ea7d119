/*
 * Shows the state of a broker sync held in syncProgressProvider and offers its buttons once that
 * sync is complete. The constructor builds the widgets once and subscribes to the provider; from
 * then on _refresh derives the texts and visibility from the provider's current value. The buttons
 * and the zero-delay timer all end in dismiss, which resets the shared provider and then calls the
 * close callback.
 */
#include "presentation/screens/connections/sync_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/broker_sync_provider.h"

namespace vp {

namespace {

QLabel* label(QWidget* parent, int px, const QColor& color, QFont::Weight weight = QFont::Normal) {
  auto* l = new QLabel(parent);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  l->setWordWrap(true);
  return l;
}

// One line of counts, then one line per error message: 3 imported, 1 updated, 0 skipped and two
// messages give three lines.
QString resultLines(const SyncResult& result) {
  QStringList lines;
  lines << QStringLiteral("Imported: %1 · Updated: %2 · Skipped: %3")
               .arg(result.imported)
               .arg(result.updated)
               .arg(result.skipped);
  for (const auto& message : result.errorMessages) lines << qs(message);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

SyncProgressDialog::SyncProgressDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent)
    : QWidget(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("vpSyncProgressDialog"));
  setFixedWidth(380);
  // A QWidget subclass needs this attribute to paint a style sheet background. The id selector
  // below keeps that background off the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#vpSyncProgressDialog { background: %1; border-radius: 12px; }")
                    .arg(colors::surface.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 16, 20);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  _title = label(this, 16, colors::text, QFont::DemiBold);
  head->addWidget(_title, 1);
  auto* x = new AppIconButton(Glyph::close, [this] { dismiss(); }, 28, 16, this);
  x->setObjectName(QStringLiteral("vpSyncProgressClose"));
  x->setTooltipText(QStringLiteral("Close"));
  _closeButton = x;
  head->addWidget(x, 0, Qt::AlignTop);
  column->addLayout(head);
  _message = label(this, 13, colors::secondaryText);
  column->addWidget(_message);
  _result = label(this, 13, colors::secondaryText);
  _result->setObjectName(QStringLiteral("vpSyncProgressResult"));
  column->addWidget(_result);
  auto* actions = new QHBoxLayout;
  // The 8 px here plus the column's right margin of 16 match the left margin of 24, while the
  // close icon in the header sits 8 px further out.
  actions->setContentsMargins(0, 6, 8, 0);
  actions->setSpacing(8);
  actions->addStretch(1);
  auto* reauth = new SecondaryButton(QString(), [this] { dismiss(); }, this);
  reauth->setObjectName(QStringLiteral("vpSyncProgressReauth"));
  _reauth = reauth;
  actions->addWidget(reauth);
  auto* done = new PrimaryButton(QStringLiteral("Done"), [this] { dismiss(); }, this);
  done->setObjectName(QStringLiteral("vpSyncProgressDone"));
  _done = done;
  actions->addWidget(done);
  column->addLayout(actions);

  _sub = _container.listen(state::syncProgressProvider, [this](const auto&) { _refresh(); });
  _refresh();
  // Without any progress (nothing was started, or it returned at once) the dialog has
  // nothing to show: it closes after its first frame.
  QPointer<SyncProgressDialog> self(this);
  // Deferred to the event loop because the constructor still runs inside the builder passed to
  // showBlurredDialog; dismissing here would call the close callback before that builder has
  // returned the widget.
  QTimer::singleShot(0, this, [self] {
    if (self && !self->_container.read(state::syncProgressProvider)) self->dismiss();
  });
}

void SyncProgressDialog::_refresh() {
  const auto& progress = _container.read(state::syncProgressProvider);
  // False without progress, so every later dereference of `progress` that is guarded by _complete
  // is also guarded against an empty value.
  _complete = progress && progress->isComplete;
  _title->setText(_complete ? QStringLiteral("Sync Complete") : QStringLiteral("Syncing..."));
  _message->setText(progress ? qs(progress->message) : QString());
  _result->setText(_complete && progress->result ? resultLines(*progress->result) : QString());
  _result->setVisible(_complete);
  _done->setVisible(_complete);
  // While the sync runs, neither this icon nor the Done button is shown, so the user gets no
  // button that would clear progress still being reported.
  _closeButton->setVisible(_complete);
  const bool reauth = _complete && progress->needsReauth;
  _reauthLabel =
      reauth ? QStringLiteral("Re-enter ") + qs(progress->connectionName) + QStringLiteral(" credentials") : QString();
  static_cast<SecondaryButton*>(_reauth)->setLabel(_reauthLabel);
  _reauth->setVisible(reauth);
  // The width is fixed, so only the height follows the wrapped texts and the rows just shown or
  // hidden.
  adjustSize();
}

QString SyncProgressDialog::title() const { return _title->text(); }
QString SyncProgressDialog::message() const { return _message->text(); }
QString SyncProgressDialog::resultText() const { return _result->text(); }

// Runs its body once, however many buttons or timers reach it. The subscription is cancelled
// before the provider is cleared, or the reset could re-enter _refresh and turn the finished
// dialog back to "Syncing...". The close callback comes last, so no member is touched after it.
void SyncProgressDialog::dismiss() {
  if (_closed) return;
  _closed = true;
  _sub.cancel();
  _container.notifier(state::syncProgressProvider).set(std::nullopt);
  if (_close) _close(std::nullopt);
}

QWidget* showSyncProgressDialog(QWidget* context, state::ProviderContainer& container, std::function<void()> onClosed) {
  // The builder captures this pointer and the dialog keeps a reference, so the container must
  // outlive the dialog.
  auto* c = &container;
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  return showBlurredDialog(
      context, [c](const DialogClose& close) { return new SyncProgressDialog(*c, close); },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp
