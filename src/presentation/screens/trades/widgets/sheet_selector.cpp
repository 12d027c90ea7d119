/*
 * Draws the sheet selector, whose trigger names the current sheet and whose searchable menu lists
 * the sheets, and carries out the actions on them. _rebuild reads the providers and derives the
 * label and the menu rows from scratch; subscriptions to those providers call it again on a
 * change. The free functions in the rules section turn sheets, connections and the broker catalog
 * into labels, logos and texts without touching widgets or providers, except
 * buildSubBrokerLeading, which makes a widget. A row's menu button leads through _openRowMenu and
 * runRowAction to the sheet operations, which call the state layer and report errors in a snack
 * bar. Deleting is the one operation handed to a worker thread here.
 */
#include "presentation/screens/trades/widgets/sheet_selector.h"

#include <QEnterEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <stdexcept>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/connections/broker_header_chip.h"
#include "presentation/screens/mentoring/mentor_select_dialog.h"
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/screens/trades/dialogs/template_management_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/remote_logo.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"
#include "services/platform/qt_text.h"
#include "services/sync_service.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/router_provider.h"
#include "state/providers/sheet_selector_actions.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trades_table_undo.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

constexpr int kMaxLabelChars = 20;
constexpr int kSheetSelectorNoticeMs = 2000;
constexpr int kSheetSelectorRefusalMs = 4000;
constexpr int kFadeMs = 150;
constexpr int kFieldWidth = 300;
const QColor kHoverFill{0x20, 0x24, 0x2A};
const QColor kUnreadDot{0xF5, 0xB9, 0x45};

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Writes the animated value straight into `*t` and repaints the owner. `t` must point to something
// that lives as long as `owner`, such as its own member; animation and connection both end with
// the owner.
QVariantAnimation* makeFade(QWidget* owner, double* t) {
  auto* fade = new QVariantAnimation(owner);
  fade->setDuration(kFadeMs);
  QObject::connect(fade, &QVariantAnimation::valueChanged, owner, [owner, t](const QVariant& v) {
    *t = v.toDouble();
    owner->update();
  });
  return fade;
}

// Callers pass the current value as `from`, so a fade that turns round midway goes on from where
// it is. Leaving at 0.6 runs from 0.6 to 0, without a jump to 1 first.
void fadeTo(QVariantAnimation* fade, double from, double to) {
  fade->stop();
  fade->setStartValue(from);
  fade->setEndValue(to);
  fade->start();
}

QString sheetSelectorQuoted(const std::string& name) { return QStringLiteral("\"") + qs(name) + QStringLiteral("\""); }

void sheetSelectorNotice(QWidget* context, const QString& text) { showSnackBar(context, text, kSheetSelectorNoticeMs, colors::elevated); }
// A refusal stays up for 4 seconds, twice as long as a notice, since it tells why nothing
// happened.
void refusal(QWidget* context, const QString& text) { showSnackBar(context, text, kSheetSelectorRefusalMs, colors::elevated); }
// Logs the error as well as showing it, so the text is still there after the snack bar has gone.
void failure(QWidget* context, const QString& prefix, const std::exception& e) {
  debugLog("Sheets", ss(prefix) + e.what());
  showSnackBar(context, prefix + qs(e.what()), SnackKind::failure);
}

// The dialog frame of this selector: the title, the body and Cancel beside the confirm button.
void frameDialog(QWidget* dialog, const QString& title, QWidget* body, const DialogClose& close,
                 PrimaryButton* confirm) {
  dialog_parts::frame(dialog, dialog_parts::title(title, nullptr), body,
                       new DialogActionsRow(
                           {new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); }), confirm}),
                       kFieldWidth);
}

// One text field, prefilled; "confirm" or Enter runs `act` with the trimmed text unless it
// is blank, and closes the dialog when `act` says so.
void showNameDialog(QWidget* context, const QString& title, const QString& label, const QString& initial,
                    const QString& confirmLabel, const QString& objectName, std::function<bool(const std::string&)> act) {
  // Everything is captured by copy, because the submit handler runs long after this function and
  // its arguments are gone.
  showBlurredDialog(
      context,
      [=](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(objectName);
        auto* body = new QWidget;
        body->setFixedWidth(kFieldWidth);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        // labeledField fills in this pointer. `submit` copies it, so the lambda has to be made
        // after that call.
        QLineEdit* field = nullptr;
        column->addWidget(dialog_parts::labeledField(label, {}, &field, body));
        field->setText(initial);
        field->setObjectName(QStringLiteral("sheetNameField"));
        // Shared by Enter and the confirm button. Text of blanks only trims to nothing and is
        // ignored. When `act` returns false, as after a failed rename, the dialog stays open with
        // the text still in the field.
        auto submit = [field, close, act] {
          const std::string name = trimUtf8(ss(field->text()));
          if (name.empty()) return;
          if (act(name)) close(QVariant(true));
        };
        dialog_parts::onEnter(field, submit);
        frameDialog(dialog, title, body, close, new PrimaryButton(confirmLabel, submit));
        // Focus given to the dialog goes on to the field, so typing can start at once.
        dialog->setFocusProxy(field);
        return dialog;
      },
      {});
}

// A message and a red confirm button; `onConfirm` gets the dialog's close.
void showConfirmDialog(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                       const QString& objectName, std::function<void(PrimaryButton*, const DialogClose&)> onConfirm) {
  showBlurredDialog(
      context,
      [=](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(objectName);
        auto* body = dialog_parts::textLabel(message, 13, colors::secondaryText, nullptr);
        body->setWordWrap(true);
        body->setFixedWidth(kFieldWidth);
        auto* confirm = new PrimaryButton(confirmLabel);
        confirm->setDestructive(true);
        // Set after construction because the handler needs the button's own pointer. The dialog
        // does not close by itself on confirm: `onConfirm` has to call `close`, at once or when
        // its work is done.
        confirm->setOnPressed([confirm, close, onConfirm] { onConfirm(confirm, close); });
        frameDialog(dialog, title, body, close, confirm);
        return dialog;
      },
      {});
}

// The filled 8-px dot of a sheet with unread mentor comments.
class UnreadDot : public QWidget {
 public:
  explicit UnreadDot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetUnreadDot"));
    setFixedSize(8, 8);
    // Lets presses through to the row beneath, so a click on the dot still counts as a click on
    // the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kUnreadDot);
    p.drawEllipse(QRectF(rect()));
  }
};

// The people mark of a sheet shared with a mentor.
class SharedBadge : public QWidget {
 public:
  explicit SharedBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetSharedBadge"));
    setFixedSize(16, 16);  // a 10-px icon with 3 px all round
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.1));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    paintGlyph(p, Glyph::people, QRectF(3, 3, 10, 10), colors::accent);
  }
};

// Gives nothing while the current sheet is loading or has no value, so callers handle both cases
// alike.
std::optional<db::Sheet> sheetSelectorCurrentSheetOf(state::ProviderContainer& container) {
  const auto& current = container.read(state::currentSheetProvider);
  if (current.isLoading() || !current.value) return std::nullopt;
  return *current.value;
}

}  // namespace

// ---------------------------------------------------------------- rules

QString sheetSelectorLabel(const std::optional<db::Sheet>& sheet) {
  // Shown while the sheet is still loading as well as when there is none.
  if (!sheet) return QStringLiteral("...");
  const QString name = qs(sheet->name);
  if (name.size() <= kMaxLabelChars) return name;
  // The ellipsis takes the place of the last character, so the result is never longer than the
  // limit: 20 characters stay as they are, while 21 become the first 19 plus the ellipsis.
  return name.left(kMaxLabelChars - 1) + QStringLiteral("\u2026");
}

// Prepares the lookups once per rebuild, so that labelling a sheet doesn't search the lists again.
// Connection tables are keyed by connection id, platform tables by adapter key. With `showLogos`
// off both logo tables stay empty while the labels are still filled.
SheetLookupTables buildSheetLookupTables(const std::vector<db::BrokerConnection>& connections,
                                         const std::vector<BrokerCatalogEntry>& catalog, bool showLogos) {
  SheetLookupTables t;
  for (const auto& c : connections) {
    t.connectionLabel[c.id] = shortenPlatformName(qs(c.displayName));
    if (showLogos) {
      const BrokerCatalogEntry* entry = brokerCatalogEntryForAdapterKey(catalog, c.brokerType);
      if (entry && entry->logo && !entry->logo->empty()) t.connectionLogo[c.id] = *entry->logo;
    }
    // Keeps the pair of broker type and sub-broker id, which is the key _rebuild passes to
    // subBrokerByIdProvider.
    if (c.subBrokerId && !c.subBrokerId->empty()) t.subBrokerKey[c.id] = {c.brokerType, *c.subBrokerId};
  }
  for (const auto& e : catalog) {
    // Platform tables are keyed by the adapter key, so a catalog entry without one can't be stored
    // or found here.
    if (!e.adapterKey) continue;
    if (showLogos && e.logo && !e.logo->empty()) t.platformLogo[*e.adapterKey] = *e.logo;
    t.platformLabel[*e.adapterKey] = shortenPlatformName(qs(e.name));
  }
  return t;
}

// A connection id decides first, then the broker type, and a sheet with neither is "Manual". An id
// or type that the tables don't know gives the general word "Broker", so a sheet whose connection
// is no longer listed is not taken for a manual one.
QString sheetSourceLabel(const db::Sheet& sheet, const SheetLookupTables& t) {
  if (!sheet.brokerConnectionId && !sheet.brokerType) return QStringLiteral("Manual");
  if (!sheet.brokerConnectionId) {
    auto it = t.platformLabel.find(*sheet.brokerType);
    return it != t.platformLabel.end() ? it->second : QStringLiteral("Broker");
  }
  auto it = t.connectionLabel.find(*sheet.brokerConnectionId);
  return it != t.connectionLabel.end() ? it->second : QStringLiteral("Broker");
}

std::optional<std::string> sheetLogo(const db::Sheet& sheet, const SheetLookupTables& t) {
  if (sheet.brokerConnectionId) {
    auto it = t.connectionLogo.find(*sheet.brokerConnectionId);
    if (it != t.connectionLogo.end()) return it->second;
    // A sheet with a connection stops here even without a logo; it does not borrow the logo of the
    // platform.
    return std::nullopt;
  }
  if (sheet.brokerType) {
    auto it = t.platformLogo.find(*sheet.brokerType);
    if (it != t.platformLogo.end()) return it->second;
  }
  return std::nullopt;
}

// The double mark needs both logos, so a missing or empty one on either side gives nothing, and
// the row then keeps only the single logo that sheetLogo found. The sub-broker with the id "paper"
// is left out even if it has a logo.
std::optional<SubBrokerLeading> platformSubBrokerLeading(const std::optional<SubBrokerEntry>& subBroker,
                                                         const std::optional<std::string>& platformLogo,
                                                         bool logosShown) {
  if (!logosShown || !subBroker || subBroker->id == "paper" || subBroker->logo.empty()) return std::nullopt;
  if (!platformLogo || platformLogo->empty()) return std::nullopt;
  return SubBrokerLeading{*platformLogo, subBroker->logo};
}

QWidget* buildSubBrokerLeading(const SubBrokerLeading& leading, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("subBrokerLeading"));
  // Presses on the logos go through to the row, which can then still be picked.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(3);
  h->addWidget(new BrokerHeaderChip(qs(leading.platformLogo), 16, QColor(Qt::transparent), 4, row));
  h->addWidget(new RemoteLogo(qs(leading.subBrokerLogo), 16, 4, row));
  return row;
}

// The first text of an item is the value that runRowAction compares against, so the two must be
// changed together. Sharing entries and their divider appear only with a mentor, and show one of
// "share" and "disconnect" depending on the sheet's state.
QList<AppMenuItem> sheetRowMenuItems(bool hasMentor, bool shared) {
  QList<AppMenuItem> items;
  if (hasMentor) {
    if (shared) items << AppMenuItem(QStringLiteral("disconnect"), QStringLiteral("Disconnect"), Glyph::linkOff);
    else items << AppMenuItem(QStringLiteral("share"), QStringLiteral("Share to mentor"), Glyph::personAdd);
    items << AppMenuItem::divider();
  }
  items << AppMenuItem(QStringLiteral("rename"), QStringLiteral("Rename"))
        << AppMenuItem(QStringLiteral("clear"), QStringLiteral("Clear sheet"))
        << AppMenuItem(QStringLiteral("delete"), QStringLiteral("Delete"), Glyph::none, true, true);
  return items;
}

// The plural follows the count: 3 gives "3 trades", 1 gives "1 trade". showClearSheetDialog never
// asks with 0.
QString clearSheetMessage(int64_t tradeCount, const std::string& sheetName) {
  return QStringLiteral("Remove all ") + QString::number(tradeCount) + QStringLiteral(" trade") +
         (tradeCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" from ") + sheetSelectorQuoted(sheetName) +
         QStringLiteral("? The sheet itself will remain. You can undo this.");
}

// ---------------------------------------------------------------- trigger

SelectorTrigger::SelectorTrigger(QWidget* parent) : QWidget(parent), _label(QStringLiteral("...")) {
  setObjectName(QStringLiteral("sheetSelectorTrigger"));
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  setFont(f);
  _fade = makeFade(this, &_t);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The widget has a fixed size policy, so its width comes from sizeHint. updateGeometry makes the
// layout ask for it again; without that, a longer name would be cut off.
void SelectorTrigger::setLabel(const QString& label) {
  if (label == _label) return;
  _label = label;
  updateGeometry();
  update();
}

// An unchanged state returns early, so a repeated Enter doesn't start the fade anew.
void SelectorTrigger::setHovered(bool hovered) {
  if (hovered == _hovered) return;
  _hovered = hovered;
  fadeTo(_fade, _t, hovered ? 1.0 : 0.0);
}

QColor SelectorTrigger::currentFill() const { return mix(colors::elevated, kHoverFill, _t); }
QColor SelectorTrigger::currentForeground() const { return mix(colors::secondaryText, colors::text, _t); }

QSize SelectorTrigger::sizeHint() const {
  const QFontMetrics fm(font());
  // Left padding 10, the text, a gap of 4, the 16-px arrow and right padding 10. A text 80 px wide
  // gives 120. The height is the taller of arrow and font plus 4 above and below. paintEvent
  // relies on the same numbers.
  return {10 + fm.horizontalAdvance(_label) + 4 + 16 + 10, 4 + std::max(16, fm.height()) + 4};
}

void SelectorTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(currentFill());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QColor fg = currentForeground();
  const QRect inner = rect().adjusted(10, 4, -10, -4);
  p.setPen(fg);
  p.setFont(font());
  // The 20 px held back are the gap of 4 and the 16-px arrow. At a width of 120 the inner area is
  // 100 wide, which leaves exactly the 80 px of text that sizeHint allowed for.
  p.drawText(QRect(inner.left(), inner.top(), inner.width() - 20, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
             _label);
  // QRect::right() is one less than left plus width, hence the + 1. With an inner area from 10 to
  // 110, right() is 109 and the arrow starts at 94.
  paintGlyph(p, Glyph::dropDown, QRectF(inner.right() + 1 - 16, inner.center().y() - 7.5, 16, 16), fg);
}

// ---------------------------------------------------------------- row menu button

SheetRowMenuButton::SheetRowMenuButton(std::function<void(SheetRowMenuButton*)> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("sheetRowMenuButton"));
  setFixedSize(24, 24);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  _fade = makeFade(this, &_t);
}

void SheetRowMenuButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  fadeTo(_fade, _t, 1.0);
}

void SheetRowMenuButton::leaveEvent(QEvent*) {
  _hovered = false;
  fadeTo(_fade, _t, 0.0);
}

// The row around the button must not take the press as a pick of the sheet.
void SheetRowMenuButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SheetRowMenuButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Acts on release and only if the pointer is still inside, so a press can be called off by
  // dragging away. The button passes itself along as the anchor for the menu.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap(this);
}

void SheetRowMenuButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The background fades in through its opacity, so at 0 there is nothing to draw but the glyph.
  if (_t > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::elevated, _t));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  paintGlyph(p, Glyph::moreVert, QRectF(4, 4, 16, 16), colors::secondaryText);
}

// ---------------------------------------------------------------- selector

SheetSelector::SheetSelector(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("sheetSelector"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _trigger = new SelectorTrigger;
  _menu = new SearchableSheetMenu(
      _trigger, {}, std::nullopt,
      [this](std::optional<QString> id) {
        // An empty id means that no sheet was picked, so nothing is switched.
        if (id) switchSheet(ss(*id));
      },
      _container.read(state::preferencesStoreProvider), this);
  _menu->setTooltipText(QStringLiteral("Switch sheet"));
  // The hover look of the trigger follows the pointer over the whole menu widget, which is why the
  // events are watched there.
  _menu->installEventFilter(this);
  layout->addWidget(_menu);

  _actions = {
      {QStringLiteral("New Sheet"),
       [this] { showCreateSheetDialog(this, _container, CreateSheetDialogOptions{}, {}); }, Glyph::plus, false},
      {QStringLiteral("Save as Template"), [this] { showSaveAsTemplateDialog(); }, Glyph::save, false},
      {QStringLiteral("Manage Templates\u2026"), [this] { showTemplateManagementDialog(this, _container); },
       Glyph::settings, true},
  };
  _menu->setActions(_actions);

  // One handler serves all sources, since a row mixes data from several of them and _rebuild
  // derives everything anew. The subscriptions are kept in _subs so that they last as long as the
  // selector.
  auto rebuild = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::currentSheetProvider, rebuild));
  _subs.push_back(_container.listen(state::userSheetsProvider, rebuild));
  _subs.push_back(_container.listen(state::unreadCommentsBySheetProvider, rebuild));
  _subs.push_back(_container.listen(state::sharedSheetIdsProvider, rebuild));
  _subs.push_back(_container.listen(state::hasMentorProvider, rebuild));
  _subs.push_back(_container.listen(state::brokerConnectionsProvider, rebuild));
  _subs.push_back(_container.listen(state::showBrokerIconInSelectorProvider, rebuild));
  _subs.push_back(_container.listen(state::brokerCatalogProvider, rebuild));
  _rebuild();
}

SheetSelector::~SheetSelector() = default;

bool SheetSelector::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _menu) {
    if (event->type() == QEvent::Enter) _trigger->setHovered(true);
    else if (event->type() == QEvent::Leave) _trigger->setHovered(false);
  }
  // The hover events are only observed here and go on to the menu as usual.
  return QWidget::eventFilter(watched, event);
}

// Recomputes the label, the rows and the selection from the providers' present values. It also
// replaces _sheets, which _openRowMenu and the delete action read later.
void SheetSelector::_rebuild() {
  // Reading a provider below may trigger a listener that calls back in here. Such a call returns
  // at once, so a second pass never starts while _items is half filled.
  if (_rebuilding) return;
  _rebuilding = true;
  const auto current = sheetSelectorCurrentSheetOf(_container);
  _trigger->setLabel(sheetSelectorLabel(current));
  _sheets = state::StreamNotifier<std::vector<db::Sheet>>::liveValue(_container.read(state::userSheetsProvider));
  const auto unread = _container.read(state::unreadCommentsBySheetProvider);
  const auto shared = _container.read(state::sharedSheetIdsProvider);
  _hasMentor = _container.read(state::hasMentorProvider);
  const auto& connections =
      state::StreamNotifier<state::BrokerConnectionList>::liveValue(_container.read(state::brokerConnectionsProvider));
  const bool showLogos = _container.read(state::showBrokerIconInSelectorProvider);
  const auto& catalogValue = _container.read(state::brokerCatalogProvider);
  const state::BrokerCatalog catalog = catalogValue.value ? *catalogValue.value : state::BrokerCatalog{};
  const SheetLookupTables tables = buildSheetLookupTables(connections, catalog, showLogos);

  // Collects the subscriptions this pass needs. Those still wanted are moved over from the old
  // map, and the ones left behind go when _subBrokerSubs is replaced after the loop.
  std::map<std::string, state::Subscription> subBrokerSubs;
  _items.clear();
  _items.reserve(_sheets.size());
  for (const auto& sheet : _sheets) {
    SheetMenuItem item;
    item.id = qs(sheet.id);
    item.name = qs(sheet.name);
    item.createdAt = sheet.createdAt;
    item.updatedAt = sheet.updatedAt;
    item.source = sheetSourceLabel(sheet, tables);
    auto u = unread.find(sheet.id);
    // A badge is set only from one unread comment upwards; an entry with a count of 0 shows no
    // dot.
    if (u != unread.end() && u->second >= 1) item.badge = [](QWidget* parent) -> QWidget* { return new UnreadDot(parent); };
    const bool isShared = shared.count(sheet.id) > 0;
    const std::string id = sheet.id;
    // The menu calls this whenever it builds the row, possibly after the selector is gone; an
    // empty widget is returned then, so the caller still gets one. `isShared` is fixed per pass,
    // and a change to the shared ids starts a new one.
    item.trailing = [self = QPointer<SheetSelector>(this), id, isShared](QWidget* parent) {
      return self ? self->_rowTrailing(id, isShared, parent) : new QWidget(parent);
    };
    if (auto logo = sheetLogo(sheet, tables)) item.brokerLogoAsset = qs(*logo);
    if (sheet.brokerConnectionId) {
      auto k = tables.subBrokerKey.find(*sheet.brokerConnectionId);
      if (k != tables.subBrokerKey.end()) {
        const auto member = state::subBrokerByIdProvider(k->second);
        const std::string memberKey = state::keyText(k->second);
        // Several sheets can belong to the same sub-broker. Without this check the second one
        // would find the old entry already moved from and put it over the live subscription.
        if (!subBrokerSubs.count(memberKey)) {
          auto old = _subBrokerSubs.find(memberKey);
          if (old != _subBrokerSubs.end()) subBrokerSubs[memberKey] = std::move(old->second);
          else subBrokerSubs[memberKey] = _container.listen(member, [this](const auto&) { _rebuild(); });
        }
        const auto& sub = _container.read(member);
        std::optional<std::string> platformLogo;
        // Tries the exact adapter key first, then the catalog's own lookup for a key the table
        // lacks. With logos switched off the table is empty and the fallback may still find one,
        // but platformSubBrokerLeading then returns nothing because `showLogos` is false.
        auto p = tables.platformLogo.find(k->second.first);
        if (p != tables.platformLogo.end()) platformLogo = p->second;
        else if (const auto* entry = brokerCatalogEntryForAdapterKey(catalog, k->second.first)) platformLogo = entry->logo;
        if (auto leading = platformSubBrokerLeading(sub, platformLogo, showLogos)) {
          // Copied by value into the builder, since `leading` ends with this block and the row may
          // be built much later.
          const SubBrokerLeading mark = *leading;
          item.leading = [mark](QWidget* parent) { return buildSubBrokerLeading(mark, parent); };
        }
      }
    }
    _items.push_back(std::move(item));
  }
  _subBrokerSubs = std::move(subBrokerSubs);
  _menu->setItems(_items);
  // Follows setItems, so the id being selected belongs to the list just given. Without a current
  // sheet the selection is cleared.
  _menu->setSelectedId(current ? std::optional<QString>(qs(current->id)) : std::nullopt);
  _rebuilding = false;
}

// Builds the right end of a row: the shared mark, if any, and the menu button. The button
// remembers the sheet's id and not the sheet, so _openRowMenu looks up the latest data on a press.
QWidget* SheetSelector::_rowTrailing(const std::string& sheetId, bool shared, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("sheetRowTrailing"));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  if (shared) {
    h->addWidget(new SharedBadge(box));
    h->addSpacing(4);
  }
  QPointer<SheetSelector> self(this);
  h->addWidget(new SheetRowMenuButton(
      [self, sheetId](SheetRowMenuButton* button) {
        if (self) self->_openRowMenu(button, sheetId);
      },
      box));
  return box;
}

void SheetSelector::_openRowMenu(SheetRowMenuButton* button, const std::string& sheetId) {
  // Searches the latest list, as the sheet may have been renamed or removed since the row was
  // built. If it is gone, no menu opens.
  std::optional<db::Sheet> sheet;
  for (const auto& s : _sheets)
    if (s.id == sheetId) sheet = s;
  if (!sheet) return;
  const bool shared = _container.read(state::sharedSheetIdsProvider).count(sheetId) > 0;
  // The point 4 px below the button's lower left corner, in screen coordinates.
  const QPoint anchor = button->mapToGlobal(QPoint(0, button->height() + 4));
  QPointer<SheetSelector> self(this);
  // The sheet is copied into the callback because a rebuild may replace _sheets while the menu is
  // open. Closing the menu without a choice gives no value and leaves the sheet list open; a
  // choice dismisses that list before the action opens its own dialog.
  showAppMenu(anchor, button, sheetRowMenuItems(_hasMentor, shared), [self, sheet](std::optional<QVariant> value) {
    if (!value || !self) return;
    SearchableSheetMenu::dismissActive();
    self->runRowAction(value->toString(), *sheet);
  });
}

// Takes the values set in sheetRowMenuItems; an unknown one does nothing. Deleting also gets the
// current list, which it needs to refuse the last sheet and to know which ones remain.
void SheetSelector::runRowAction(const QString& value, const db::Sheet& sheet) {
  if (value == QLatin1String("share")) shareSheet(sheet.id);
  else if (value == QLatin1String("disconnect")) disconnectSheet(sheet.id);
  else if (value == QLatin1String("rename")) showRenameDialog(sheet.id, sheet.name);
  else if (value == QLatin1String("clear")) showClearSheetDialog(sheet.id, sheet.name);
  else if (value == QLatin1String("delete")) showDeleteDialog(sheet.id, _sheets);
}

void SheetSelector::switchSheet(const std::string& sheetId) {
  try {
    state::switchSheet(_container, sheetId);
  } catch (const std::exception& e) {
    failure(this, QStringLiteral("Failed to switch sheet: "), e);
  }
}

// A failed rename returns false, which keeps the dialog open so that the name can be corrected or
// tried again.
void SheetSelector::showRenameDialog(const std::string& sheetId, const std::string& name) {
  QPointer<SheetSelector> self(this);
  showNameDialog(this, QStringLiteral("Rename Sheet"), QStringLiteral("Name"), qs(name), QStringLiteral("Rename"),
                 QStringLiteral("renameSheetDialog"), [self, sheetId](const std::string& text) {
                   if (!self) return false;
                   try {
                     state::renameSheet(self->_container, sheetId, text);
                     return true;
                   } catch (const std::exception& e) {
                     failure(self, QStringLiteral("Failed to rename sheet: "), e);
                     return false;
                   }
                 });
}

void SheetSelector::showSaveAsTemplateDialog() {
  // The sheet is fixed when the dialog opens, so the template is made from it even if another
  // sheet becomes current before the user confirms. Its name also gives the suggestion: "Swing"
  // becomes "Swing Template".
  const auto sheet = sheetSelectorCurrentSheetOf(_container);
  if (!sheet) return;
  QPointer<SheetSelector> self(this);
  showNameDialog(this, QStringLiteral("Save as Template"), QStringLiteral("Template Name"),
                 qs(sheet->name) + QStringLiteral(" Template"), QStringLiteral("Save"),
                 QStringLiteral("saveAsTemplateDialog"), [self, sheet](const std::string& text) {
                   if (!self) return false;
                   try {
                     state::saveSheetAsTemplate(self->_container, *sheet, text);
                     return true;
                   } catch (const std::exception& e) {
                     failure(self, QStringLiteral("Failed to save template: "), e);
                     return false;
                   }
                 });
}

// Counts the trades first, for two reasons: an empty sheet needs only a notice, and the question
// names the number. If counting fails, no dialog is shown.
void SheetSelector::showClearSheetDialog(const std::string& sheetId, const std::string& name) {
  int64_t count = 0;
  try {
    count = _container.read(state::databaseProvider)->tradesDao().getTradeCountForSheets({sheetId});
  } catch (const std::exception& e) {
    failure(this, QStringLiteral("Clear failed: "), e);
    return;
  }
  if (count == 0) {
    sheetSelectorNotice(this, QStringLiteral("Sheet is already empty."));
    return;
  }
  QPointer<SheetSelector> self(this);
  showConfirmDialog(this, QStringLiteral("Clear Sheet"), clearSheetMessage(count, name), QStringLiteral("Clear"),
                    QStringLiteral("clearSheetDialog"), [self, sheetId](PrimaryButton*, const DialogClose& close) {
                      if (self) {
                        try {
                          // Goes through the undo notifier and not straight to the database, which
                          // is what backs the dialog's promise that clearing can be undone.
                          self->_container.notifier(state::undoRedoProvider).clearSheetWithUndo(sheetId);
                        } catch (const std::exception& e) {
                          failure(self, QStringLiteral("Clear failed: "), e);
                        }
                      }
                      // Closes after a failure too, with the error shown in the snack bar.
                      close(QVariant(true));
                    });
}

// Refuses to delete the last sheet, then asks, and after confirmation deletes the rows on a worker
// thread. The result comes back to this widget's thread, where the state is updated and the dialog
// closed.
void SheetSelector::showDeleteDialog(const std::string& sheetId, const std::vector<db::Sheet>& sheets) {
  if (sheets.size() <= 1) {
    refusal(this, QStringLiteral("Cannot delete the only sheet."));
    return;
  }
  // The sheets that stay, taken from the list given when the dialog opened; the worker passes them
  // to deleteSheetRows.
  std::vector<db::Sheet> remaining;
  for (const auto& s : sheets)
    if (s.id != sheetId) remaining.push_back(s);
  QPointer<SheetSelector> self(this);
  // Captured beside `self` because a finished deletion must be applied even if the selector is
  // gone by then. The container therefore has to outlive the running work.
  state::ProviderContainer* container = &_container;
  showConfirmDialog(
      this, QStringLiteral("Delete Sheet"),
      QStringLiteral("This sheet and its trades will be removed. This cannot be undone."), QStringLiteral("Delete"),
      QStringLiteral("deleteSheetDialog"),
      [self, container, sheetId, remaining](PrimaryButton* confirm, const DialogClose& close) {
        // The flag sits on the button itself, so a second press while the worker runs can't start
        // another deletion.
        if (confirm->property("vpBusy").toBool()) return;
        confirm->setProperty("vpBusy", true);
        confirm->setLoading(true);
        // Everything from the container is read here, before the work starts, so the worker uses
        // only its own copies and never the container.
        auto db = container->read(state::databaseProvider);
        auto sync = container->read(state::syncServiceProvider);
        const std::string userId = container->read(state::currentUserIdProvider);
        // A sheet of many trades takes a while; the window stays live meanwhile.
        auto* watcher = new QFutureWatcher<state::SheetDeletion>;
        QPointer<PrimaryButton> button(confirm);
        // Connected before setFuture, so that even a deletion that ends at once is noticed. The
        // watcher has no parent and deletes itself when done, so it doesn't depend on the dialog
        // or the selector.
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self, container, close, button] {
          const state::SheetDeletion outcome = watcher->result();
          watcher->deleteLater();
          // Decided apart from the error: an outcome can report the sheet as deleted and still
          // carry one, and the state must then follow the deletion all the same.
          if (outcome.sheetDeleted) state::applySheetDeletion(*container, outcome);
          if (self && outcome.error) {
            debugLog("Sheets", "delete sheet failed: " + *outcome.error);
            showSnackBar(self, QStringLiteral("Delete failed: ") + qs(*outcome.error), SnackKind::failure);
          }
          // The dialog may have been cancelled while the worker ran. The button is then gone and
          // there is nothing left to close.
          if (button) close(QVariant(true));
        });
        watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, sync, userId, sheetId, remaining] {
          // The task holds copies of `db` and `sync`, so what they own stays alive until the
          // deletion has ended.
          return state::deleteSheetRows(*db, sync.get(), userId, sheetId, remaining);
        }));
      });
}

// Stops silently without a mentor service or any mentor; otherwise the user picks one, and closing
// the picker shares nothing.
void SheetSelector::shareSheet(const std::string& sheetId) {
  if (!_container.read(state::mentorServiceProvider)) return;
  const auto mentors =
      state::StreamNotifier<state::MentorRelationshipList>::liveValue(_container.read(state::menteeMentorsProvider));
  if (mentors.empty()) return;
  QPointer<SheetSelector> self(this);
  showMentorSelectDialog(this, _container, mentors, [self, sheetId](std::optional<db::MentorRelationship> picked) {
    if (self && picked) self->_share(*picked, sheetId);
  });
}

void SheetSelector::_share(const db::MentorRelationship& relationship, const std::string& sheetId) {
  // Read again, because the service may have gone away while the picker was open.
  auto mentor = _container.read(state::mentorServiceProvider);
  if (!mentor) return;
  QPointer<SheetSelector> self(this);
  // Said once the share's rows and its share row are in the cloud, not while they are sent:
  // a share that fails on the way leaves the sheet unshared and says so instead.
  auto outcome = [self](std::exception_ptr error) {
    if (!self) return;
    if (!error) return sheetSelectorNotice(self, QStringLiteral("Sheet shared with mentor"));
    try {
      // An exception_ptr can't be inspected directly; rethrowing it is how its message is reached.
      // The second handler covers types not derived from std::exception.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      failure(self, QStringLiteral("Error sharing sheet: "), e);
    } catch (...) {
      failure(self, QStringLiteral("Error sharing sheet: "), std::runtime_error("unknown error"));
    }
  };
  // Catches what the call throws before it gets going; errors that come up later arrive through
  // `outcome`.
  try {
    state::shareSheetWithMentor(_container, *mentor, relationship, sheetId, outcome);
  } catch (const std::exception& e) {
    failure(this, QStringLiteral("Error sharing sheet: "), e);
  }
}

// Unlike sharing, this finishes within the call, so the result can be reported straight from the
// number of rows removed.
void SheetSelector::disconnectSheet(const std::string& sheetId) {
  auto mentor = _container.read(state::mentorServiceProvider);
  if (!mentor) return;
  try {
    // A sheet shared through the relationship's share-all flag has no row of its own:
    // removing nothing must not claim the mentor lost access.
    if (state::disconnectSheetFromMentor(_container, *mentor, sheetId) > 0) {
      sheetSelectorNotice(this, QStringLiteral("Sheet disconnected from mentor"));
    } else {
      showSnackBar(this,
                   QStringLiteral("Disconnect failed: this sheet is shared through your mentor's access to all your "
                                  "sheets"),
                   SnackKind::failure);
    }
  } catch (const std::exception& e) {
    failure(this, QStringLiteral("Disconnect failed: "), e);
  }
}

}  // namespace vp
