/*
 * Shows one of four pages in a stack, chosen from the state of the current template: spinner,
 * error, offer to create a template, or the workspace with filter panel and grid. Provider
 * subscriptions drive it: a template change picks the page, and column and panel changes update
 * the filter panel. A separate path serves requests for the add-trade dialog. It waits for the
 * template if needed, opens the dialog, and clears the request when the dialog closes or cannot be
 * opened. _addTradeScheduled is set for that whole time.
 */
#include "presentation/screens/trades/trades_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/screens/trades/widgets/filters/trades_filter_panel.h"
#include "presentation/screens/trades/widgets/grid_glyphs.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/pending_add_trade_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

namespace {

// The page offered when no template exists. Equal stretches above and below centre its content
// vertically, and the button owns the create callback.
class NoTemplateView : public QWidget {
 public:
  NoTemplateView(std::function<void()> create, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vpNoTemplateView"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->addStretch(1);
    _icon = new QWidget(this);
    _icon->setFixedSize(64, 64);
    // The icon is a plain QWidget without a paintEvent of its own, so this object draws the glyph
    // from eventFilter.
    _icon->installEventFilter(this);
    outer->addWidget(_icon, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* title = new QLabel(QStringLiteral("No template found"), this);
    QFont tf(QStringLiteral("Geist"));
    tf.setPixelSize(16);
    tf.setWeight(QFont::Medium);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    outer->addWidget(title, 0, Qt::AlignHCenter);
    outer->addSpacing(8);
    auto* hint = new QLabel(QStringLiteral("Create a template to start tracking trades"), this);
    QFont hf(QStringLiteral("Geist"));
    hf.setPixelSize(13);
    hint->setFont(hf);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    outer->addWidget(hint, 0, Qt::AlignHCenter);
    outer->addSpacing(16);
    auto* button = new PrimaryButton(QStringLiteral("Create Default Template"), std::move(create), this);
    button->setObjectName(QStringLiteral("vpCreateDefaultTemplateButton"));
    outer->addWidget(button, 0, Qt::AlignHCenter);
    outer->addStretch(1);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == _icon && e->type() == QEvent::Paint) {
      QPainter p(_icon);
      paintGridGlyph(p, GridGlyph::tableOutlined, QRectF(0, 0, 64, 64), colors::withOpacity(colors::secondaryText, 0.5));
      // Reports the paint as handled, so the icon's own paint handler is not run after the glyph
      // is drawn.
      return true;
    }
    return QWidget::eventFilter(watched, e);
  }

 private:
  QWidget* _icon = nullptr;
};

}  // namespace

TradesScreen::TradesScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("vpTradesScreen"));
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
  _spinner = new ProgressSpinner(this);
  _error = new QLabel(this);
  _error->setObjectName(QStringLiteral("vpTradesScreenError"));
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  _error->setStyleSheet(QStringLiteral("color: %1;").arg(colors::error.name()));
  _noTemplate = new NoTemplateView([this] { createDefaultTemplate(); }, this);
  _stack->addWidget(_spinner);
  _stack->addWidget(_error);
  _stack->addWidget(_noTemplate);

  _templateSub = _container.listen(state::currentTemplateProvider, [this](const auto&) { _onTemplateChanged(); });
  _pendingSub = _container.listen(state::pendingAddTradeAfterNavigationProvider,
                                  [this](bool requested) { _onAddTradeRequest(requested); });
  // The subscription covers later changes; this call picks the first page from the state as it is
  // now.
  _onTemplateChanged();
  // A request left pending before this screen was built is honoured now.
  _onAddTradeRequest(_container.read(state::pendingAddTradeAfterNavigationProvider));
}

TradesScreen::~TradesScreen() = default;

void TradesScreen::_onTemplateChanged() {
  const auto& value = _container.read(state::currentTemplateProvider);
  // Loading and error count only while there is no value. When a template is already shown and is
  // being resolved again, isLoading and hasValue are both true, so both branches are passed over
  // and the grid stays up instead of flashing the spinner.
  if (value.isLoading() && !value.hasValue()) {
    _content = Content::loading;
    _stack->setCurrentWidget(_spinner);
  } else if (value.hasError() && !value.hasValue()) {
    _content = Content::error;
    _error->setText(QStringLiteral("Error: ") + QString::fromStdString(value.error));
    _stack->setCurrentWidget(_error);
  } else if (!value.value || !*value.value) {
    _content = Content::noTemplate;
    _stack->setCurrentWidget(_noTemplate);
  } else {
    _content = Content::grid;
    // Built on the first template and then reused, so a template change keeps the same table and
    // panel. Until then table() and filterPanel() return null.
    if (!_table) _buildWorkspace();
    _stack->setCurrentWidget(_workspace);
  }
}

// The filter panel at the left of the grid, shown while the panel state is open.
void TradesScreen::_buildWorkspace() {
  _workspace = new QWidget(this);
  auto* row = new QHBoxLayout(_workspace);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _filterPanel = new TradesFilterPanel(_container, {}, _workspace);
  row->addWidget(_filterPanel);
  _table = new TradesTable(_container, _workspace);
  row->addWidget(_table, 1);
  _stack->addWidget(_workspace);
  // Columns that are not loaded yet, or failed without a value, reach the panel as an empty list.
  auto syncColumns = [this] {
    const auto& columns = _container.read(state::templateColumnsProvider);
    _filterPanel->setColumns(columns.hasValue() ? *columns.value : state::ColumnList{});
  };
  _panelColumnsSub = _container.listen(state::templateColumnsProvider, [syncColumns](const auto&) { syncColumns(); });
  syncColumns();
  _panelOpenSub = _container.listen(state::filterPanelOpenProvider, [this](bool open) { _filterPanel->setVisible(open); });
  // Sets the starting visibility, since the listener above handles the changes that follow.
  _filterPanel->setVisible(_container.read(state::filterPanelOpenProvider));
}

// Only the provider is written; the panel follows through _panelOpenSub. A call made before the
// workspace exists is not lost, because _buildWorkspace reads the provider.
void TradesScreen::setFilterPanelOpen(bool open) { _container.notifier(state::filterPanelOpenProvider).set(open); }

void TradesScreen::createDefaultTemplate() {
  try {
    auto database = _container.read(state::databaseProvider);
    db::createDefaultTemplate(*database, _container.read(state::currentUserIdProvider));
    // Has the template resolved again, which moves the screen off the offer page through
    // _onTemplateChanged. It is skipped when the insert throws.
    _container.invalidate(state::currentTemplateProvider);
  } catch (const std::exception& e) {
    // The view stays as it was.
    debugLog("Trades", std::string("creating the default template failed: ") + e.what());
    showSnackBar(this, QString::fromStdString(e.what()), SnackKind::failure);
  }
}

void TradesScreen::_onAddTradeRequest(bool requested) {
  // The flag stays set from here until _resetAddTradeRequest, so a repeated request does not open
  // a second dialog while one is scheduled or open.
  if (!requested || _addTradeScheduled) return;
  _addTradeScheduled = true;
  // After the current frame.
  QTimer::singleShot(0, this, [this] { _openRequestedAddTrade(); });
}

void TradesScreen::_openRequestedAddTrade() {
  const auto& value = _container.read(state::currentTemplateProvider);
  if (value.isLoading() && !value.hasValue()) {
    // Wait for the template to resolve.
    _awaitTemplateSub = _container.listen(state::currentTemplateProvider, [this](const auto& v) {
      if (v.isLoading() && !v.hasValue()) return;
      // Cancelling waits for the next turn of the event loop, so the subscription is not dropped
      // from inside its own callback. The retry then reads the template afresh.
      QTimer::singleShot(0, this, [this] {
        _awaitTemplateSub.cancel();
        _openRequestedAddTrade();
      });
    });
    return;
  }
  try {
    // Without a template there are no columns to enter, so the request is dropped and the error or
    // offer page stays.
    if (!value.value || !*value.value) {
      _resetAddTradeRequest();
      return;
    }
    auto db = _container.read(state::databaseProvider);
    // Read from the database directly, so opening does not depend on templateColumnsProvider
    // having loaded.
    const auto columns = db->templateDao().getColumnsForTemplate((*value.value)->id);
    // The dialog may report its close after this screen is gone; the guard turns that call into
    // nothing.
    QPointer<TradesScreen> self(this);
    showAddTradeDialog(columns, this, _container, [self] {
      if (self) self->_resetAddTradeRequest();
    });
  } catch (const std::exception& e) {
    debugLog("Trades", std::string("opening the requested add-trade dialog failed: ") + e.what());
    showSnackBar(this, QString::fromStdString(e.what()), SnackKind::failure);
    // The close callback cannot be relied on after a failure, and without this reset the flag
    // would block later requests.
    _resetAddTradeRequest();
  }
}

void TradesScreen::_resetAddTradeRequest() {
  // The flag is cleared before the provider is lowered, so the next request finds the screen
  // ready. The change to false itself is ignored by _onAddTradeRequest.
  _addTradeScheduled = false;
  _container.notifier(state::pendingAddTradeAfterNavigationProvider).set(false);
}

}  // namespace vp
