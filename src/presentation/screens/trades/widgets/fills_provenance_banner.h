#pragma once
// Where a trade came from: the trades merged into it, with Unmerge, or the trade it was
// split off, with Unsplit. Shows nothing (and takes no space) for any other trade.
#include <QWidget>

#include <functional>
#include <optional>

#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"
#include "state/providers/trade_detail_provider.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class BareButton;

class FillsProvenanceBanner : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { none, mergeAnchor, splitChild };
  // `closeDialog` closes the dialog the banner sits in after a successful undo.
  // `container` is not owned and outlives the banner.
  FillsProvenanceBanner(state::ProviderContainer& container, db::Trade trade, bool readOnly,
                        std::function<void()> closeDialog, QWidget* parent = nullptr);

  Kind kind() const { return _kind; }
  QString title() const;
  QStringList lines() const;
  // The Unmerge or Unsplit button; null when read-only or without a banner.
  BareButton* action() const { return _action; }

  void runUnmerge();
  void runUnsplit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild(const state::AsyncValue<std::optional<state::TradeProvenance>>& value);

  state::ProviderContainer& _container;
  db::Trade _trade;
  bool _readOnly;
  std::function<void()> _closeDialog;
  state::Subscription _sub;
  Kind _kind = Kind::none;
  std::optional<state::TradeProvenance> _provenance;
  QLabel* _title = nullptr;
  QVBoxLayout* _linesBox = nullptr;
  std::vector<QLabel*> _lineLabels;
  BareButton* _action = nullptr;
};

// A small flat text button: red with an action, grey without.
class BareButton : public QWidget {
  Q_OBJECT
 public:
  BareButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool hasAction() const { return bool(_onPressed); }
  QColor labelColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _label;
  std::function<void()> _onPressed;
};

// A tooltip shown `delayMs` after the pointer enters the widget (the toolkit's own wait is
// longer), hidden when it leaves. An empty text removes it.
void setDelayedToolTip(QWidget* widget, const QString& text, int delayMs);

// The snack bar of the trade-detail actions: light text for success, red for failure, on
// the raised surface.
void showTradeDetailSnack(QWidget* context, const QString& text, bool failure);

}  // namespace vp
