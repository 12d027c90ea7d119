// The dialogs of cloud sync and storage modes: the cloud-required guard, the leave-cloud and
// broker-pause warnings, and the fills onboarding, with the Escape-aware surface they share.
#include "presentation/widgets/key_dismiss_surface.h"
#include "presentation/widgets/cloud_required_dialog.h"
#include "presentation/widgets/local_only_transition_dialog.h"
#include "presentation/screens/connections/broker_pause_warning_dialog.h"
#include "presentation/screens/onboarding/fills_onboarding_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp {

KeyDismissSurface::KeyDismissSurface(std::function<void()> onEscape, QWidget* parent)
    : DialogSurface(parent), _onEscape(std::move(onEscape)) {
  setFocusPolicy(Qt::StrongFocus);
}

void KeyDismissSurface::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && _onEscape) {
    event->accept();
    auto onEscape = _onEscape;  // closing may delete this surface
    onEscape();
    return;
  }
  DialogSurface::keyPressEvent(event);
}

QLabel* wrappedTextLabel(const QString& text, int px, const QColor& color, double lineHeight, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(px);
  label->setFont(f);
  const QString body = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // A fixed line height in pixels: a proportional one would scale the font's own line spacing.
  label->setText(QStringLiteral("<div style=\"line-height:%1px;\">%2</div>").arg(qRound(px * lineHeight)).arg(body));
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.alphaF()));
  return label;
}

}  // namespace vp

namespace vp {

namespace {

void runWhenCloudNamespace(const state::Provider<bool>& enabled, const char* ns, const QString& message,
                           const QString& confirmLabel, std::function<void()> action, QWidget* context,
                           state::ProviderContainer& container) {
  if (container.read(enabled)) {
    if (action) action();
    return;
  }
  QPointer<QWidget> mounted(context);
  state::ProviderContainer* c = &container;
  showCloudRequiredDialog(context, message, confirmLabel, [mounted, c, ns, action](bool yes) {
    if (!yes) return;
    _upgradeWithNamespace(*c, ns);
    if (mounted && action) action();
  });
}

}  // namespace

QString brokerCloudRequiredMessage() {
  return QStringLiteral(
      "To connect a broker for auto-sync, broker-imported trades need to live in the cloud so they can sync. "
      "Right now Broker Cloud is off.\n\nEnable Broker Cloud and we will continue automatically.");
}

QString mentorCloudRequiredMessage(const QString& actionPhrase) {
  return QStringLiteral("To ") + actionPhrase +
         QStringLiteral(
             ", mentor-shared sessions need to live in the cloud so your mentor can see them. Right now Mentor "
             "Cloud is off.\n\nEnable Mentor Cloud and we will continue automatically.");
}

void showCloudRequiredDialog(QWidget* context, const QString& message, const QString& confirmLabel,
                             std::function<void(bool)> onResult) {
  showBlurredDialog(
      context,
      [message, confirmLabel](const DialogClose& close) -> QWidget* {
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("cloudRequiredDialog"));
        auto* body = wrappedTextLabel(message, 13, colors::secondaryText, 1.4);
        body->setObjectName(QStringLiteral("cloudRequiredMessage"));
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        cancel->setObjectName(QStringLiteral("cloudRequiredCancel"));
        auto* confirm = new PrimaryButton(confirmLabel, [close] { close(QVariant(true)); });
        confirm->setObjectName(QStringLiteral("cloudRequiredConfirm"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Cloud Sync Required"), nullptr), body,
                            new DialogActionsRow({cancel, confirm}), 392);
        return dialog;
      },
      [onResult](std::optional<QVariant> value) {
        if (onResult) onResult(value && value->toBool());
      });
}

void runWhenBrokerCloud(std::function<void()> action, QWidget* context, state::ProviderContainer& container) {
  runWhenCloudNamespace(state::brokerCloudEnabledProvider, state::kNamespaceBroker, brokerCloudRequiredMessage(),
                        QStringLiteral("Enable Broker Cloud"), std::move(action), context, container);
}

void runWhenMentorCloud(std::function<void()> action, const QString& actionPhrase, QWidget* context,
                        state::ProviderContainer& container) {
  runWhenCloudNamespace(state::mentorCloudEnabledProvider, state::kNamespaceMentor,
                        mentorCloudRequiredMessage(actionPhrase), QStringLiteral("Enable Mentor Cloud"),
                        std::move(action), context, container);
}

bool _upgradeWithNamespace(state::ProviderContainer& container, const std::string& ns) {
  const state::StorageMode mode = container.read(state::effectiveStorageModeProvider);
  const bool isMentor = container.read(state::isMentorProvider);
  state::NamespaceSet namespaces = state::StorageModeNamespaces::pushNamespaces(mode);
  namespaces.insert(ns);
  return container.notifier(state::syncModeNotifierProvider)
      .setStorageMode(state::pickSmallestModeFor(namespaces, isMentor));
}

}  // namespace vp

namespace vp {

namespace {

constexpr int kLeaveCloudVariantConfirmPlain = 1;
constexpr int kLeaveCloudVariantConfirmRemove = 2;

// The check-box row: a tap anywhere inverts the value; the box reports the value it shows.
class LeaveCloudCheckboxRow : public QWidget {
 public:
  explicit LeaveCloudCheckboxRow(std::shared_ptr<bool> value) : _value(std::move(value)) {
    setObjectName(QStringLiteral("leaveCloudCheckboxRow"));
    setCursor(handClickableCursor(true));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    _box = new RoundCheckbox(*_value, [this](bool v) { set(v); }, 18, this);
    _box->setObjectName(QStringLiteral("leaveCloudCheckbox"));
    line->addWidget(_box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _first = dialog_parts::textLabel(QStringLiteral("Also remove my personal trades from the cloud now"), 13,
                                     colors::text, this, true);
    _first->setWordWrap(true);
    texts->addWidget(_first);
    auto* second = dialog_parts::textLabel(
        QStringLiteral("Optional. Verified broker trades and anything shared with a mentor are always kept."), 11,
        colors::secondaryText, this);
    second->setWordWrap(true);
    texts->addWidget(second);
    line->addLayout(texts, 1);
    refresh();
  }
  void set(bool v) {
    *_value = v;
    _box->setValue(v);
    refresh();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    _pressed = e->button() == Qt::LeftButton;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    e->accept();
    if (tap) set(!*_value);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(*_value ? colors::accent : colors::divider, 1));
    p.setBrush(colors::windowBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  void refresh() {
    const QColor c = *_value ? colors::accent : colors::text;
    _first->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); background: transparent;")
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue()));
    update();
  }
  std::shared_ptr<bool> _value;
  RoundCheckbox* _box = nullptr;
  QLabel* _first = nullptr;
  bool _pressed = false;
};

}  // namespace

void LeaveCloudWarningDialog::show(QWidget* context, std::function<void(LeaveCloudResult)> onResult) {
  showBlurredDialog(
      context,
      [](const DialogClose& close) -> QWidget* {
        auto value = std::make_shared<bool>(false);
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("leaveCloudWarningDialog"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(wrappedTextLabel(
            QStringLiteral("Your trades will stop syncing to the cloud — new changes stay on this device only. "
                           "Trades already in the cloud stay there as a backup, so nothing is lost: switching back "
                           "to Cloud later just picks up where you left off."),
            13, colors::secondaryText, 1.4));
        column->addWidget(new LeaveCloudCheckboxRow(value));
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(0)); });
        cancel->setObjectName(QStringLiteral("leaveCloudCancel"));
        auto* confirm = new PrimaryButton(QStringLiteral("Switch to Local"), [close, value] {
          close(QVariant(*value ? kLeaveCloudVariantConfirmRemove : kLeaveCloudVariantConfirmPlain));
        });
        confirm->setObjectName(QStringLiteral("leaveCloudConfirm"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Switch storage to Local?"), nullptr), body,
                            new DialogActionsRow({cancel, confirm}), 392);
        return dialog;
      },
      [onResult](std::optional<QVariant> value) {
        if (!onResult) return;
        const int v = value ? value->toInt() : 0;
        if (v == kLeaveCloudVariantConfirmPlain) return onResult({LeaveCloudChoice::confirm, false});
        if (v == kLeaveCloudVariantConfirmRemove) return onResult({LeaveCloudChoice::confirm, true});
        onResult({LeaveCloudChoice::cancel, false});
      });
}

}  // namespace vp

namespace vp {

void BrokerPauseWarningDialog::show(QWidget* context, const std::vector<db::BrokerConnection>& connections,
                                    std::function<void(BrokerToggleOffChoice)> onResult) {
  showBlurredDialog(
      context,
      [connections](const DialogClose& close) -> QWidget* {
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("brokerPauseWarningDialog"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (const auto& c : connections) {
          const QString name = qs(c.displayName.empty() ? c.brokerType : c.displayName);
          auto* row = dialog_parts::textLabel(QStringLiteral("• ") + name, 13, colors::text, body);
          row->setObjectName(QStringLiteral("brokerPauseConnection"));
          column->addWidget(row);
        }
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        cancel->setObjectName(QStringLiteral("brokerPauseCancel"));
        auto* pause = new PrimaryButton(QStringLiteral("Pause Sync"), [close] { close(QVariant(true)); });
        pause->setObjectName(QStringLiteral("brokerPauseConfirm"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Pause broker sync?"), nullptr), body,
                            new DialogActionsRow({cancel, pause}), 360);
        return dialog;
      },
      [onResult](std::optional<QVariant> value) {
        if (!onResult) return;
        onResult(value && value->toBool() ? BrokerToggleOffChoice::pauseSync : BrokerToggleOffChoice::cancel);
      });
}

}  // namespace vp

namespace vp {

namespace {

const QColor kFillsTipGrey(0x6B, 0x6B, 0x70);

QLabel* fillsIcon(const QString& name, int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setFixedSize(size, size);
  icon->setPixmap(materialIcon(name, colors::accent).pixmap(size, size));
  return icon;
}

QLabel* fillsText(const QString& text, int px, const QColor& color, QFont::Weight weight, QWidget* parent) {
  auto* label = dialog_parts::textLabel(text, px, color, parent);
  QFont f = label->font();
  f.setWeight(weight);
  label->setFont(f);
  label->setWordWrap(true);
  return label;
}

// "Got it": a text button in the accent green.
class FillsGotItButton : public KitControl {
 public:
  FillsGotItButton(std::function<void()> onPressed, QWidget* parent) : KitControl(parent), _onPressed(std::move(onPressed)) {
    setObjectName(QStringLiteral("fillsOnboardingGotIt"));
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    setFont(f);
    setFixedSize(QFontMetrics(f).horizontalAdvance(QStringLiteral("Got it")) + 28, 32);
  }

 protected:
  void tapped() override {
    if (_onPressed) _onPressed();
  }
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hoverProgress() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.08 * hoverProgress()));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    p.setPen(colors::accent);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Got it"));
  }

 private:
  std::function<void()> _onPressed;
};

QWidget* fillsBullet(const QString& icon, const QString& title, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("fillsOnboardingBullet"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(fillsIcon(icon, 18, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(fillsText(title, 13, colors::text, QFont::DemiBold, row));
  texts->addWidget(wrappedTextLabel(text, 12, colors::secondaryText, 1.35, row));
  line->addLayout(texts, 1);
  return row;
}

}  // namespace

QWidget* FillsOnboardingDialog::build(const DialogClose& close) {
  auto* dialog = new KeyDismissSurface([close] { close(QVariant(true)); });
  dialog->setObjectName(QStringLiteral("fillsOnboardingDialog"));

  auto* titleRow = new QWidget;
  auto* titleLine = new QHBoxLayout(titleRow);
  titleLine->setContentsMargins(0, 0, 0, 0);
  titleLine->setSpacing(10);
  titleLine->addWidget(fillsIcon(QStringLiteral("auto_awesome"), 20, titleRow));
  auto* title = fillsText(QStringLiteral("What's new in " VP_APP_VERSION), 16, colors::text, QFont::DemiBold, titleRow);
  title->setObjectName(QStringLiteral("dialogTitle"));
  titleLine->addWidget(title, 1);
  auto* closeButton = new AppIconButton(Glyph::close, [close] { close(QVariant(true)); }, 28, 18, titleRow);
  closeButton->setObjectName(QStringLiteral("fillsOnboardingClose"));
  closeButton->setTooltipText(QStringLiteral("Close"));
  closeButton->setColor(colors::secondaryText);
  titleLine->addWidget(closeButton);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(fillsText(QStringLiteral("Auto-synced trades now keep per-execution fills, and you can reorganize "
                                             "them without losing the broker audit trail."),
                              13, colors::secondaryText, QFont::Normal, body));
  column->addWidget(fillsBullet(QStringLiteral("receipt_long_outlined"), QStringLiteral("Fills"),
                                QStringLiteral("Right-click any trade → Fills to see every execution with side, qty, "
                                               "price, commission, and timestamp."),
                                body));
  column->addWidget(fillsBullet(QStringLiteral("call_split"), QStringLiteral("Split trade…"),
                                QStringLiteral("Lift a subset of fills into a new trade — useful when one broker "
                                               "entry actually represents two separate setups."),
                                body));
  column->addWidget(fillsBullet(QStringLiteral("merge"), QStringLiteral("Merge into this trade…"),
                                QStringLiteral("Fold N other trades onto this anchor. Same-symbol only; the math "
                                               "(qty, avg price, PnL) recomputes."),
                                body));
  column->addWidget(fillsText(QStringLiteral("Tip: the source-icon column shows the right glyph for each — auto-sync, "
                                             "split, or merge — and the tooltip reports how many fills are "
                                             "broker-verified."),
                              12, kFillsTipGrey, QFont::Normal, body));

  auto* actions = new QWidget;
  auto* actionLine = new QHBoxLayout(actions);
  actionLine->setContentsMargins(0, 0, 0, 0);
  actionLine->addStretch(1);
  actionLine->addWidget(new FillsGotItButton([close] { close(QVariant(true)); }, actions));

  dialog_parts::frame(dialog, titleRow, body, actions, 460);
  return dialog;
}

bool showFillsOnboardingOnce(QWidget* context, std::shared_ptr<PreferencesStore> prefs,
                             std::function<void()> onClosed) {
  if (!context || !prefs || prefs->getBool(kFillsOnboardingSeenKey).value_or(false)) return false;
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  showBlurredDialog(
      context, [](const DialogClose& close) { return FillsOnboardingDialog::build(close); },
      [prefs, onClosed](std::optional<QVariant> closedByUser) {
        // Only a close by the user marks it seen: a window torn down under it (or a
        // preferences file it could not read) is left as it was.
        if (closedByUser) {
          try {
            prefs->setBool(kFillsOnboardingSeenKey, true);
          } catch (...) {
          }
        }
        if (onClosed) onClosed();
      },
      options);
  return true;
}

}  // namespace vp
