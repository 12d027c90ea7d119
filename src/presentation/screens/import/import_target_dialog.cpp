/*
 * Asks where imported trades should go and makes an existing sheet the current one when it is
 * chosen. Clicks and changes of the sheet list all end in rebuild(), which recreates the options
 * from _target, _picked and the sheets that exist at that moment. confirm() checks the choice
 * again, switches the default and selected sheet if an existing one was picked, and closes with
 * the target as an int. showImportTargetDialog() turns that value back into an ImportTarget, and
 * pickImportSheetTarget() goes on to a sheet id, opening the create dialog for a new sheet.
 */
#include "presentation/screens/import/import_target_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/screens/import/import_new_sheet.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/platform/qt_text.h"
#include "services/sync_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {

// Width of the body, and the base for shortening sheet names, which therefore needs no update on
// resize.
constexpr int kImportTargetDialogWidth = 380;

// Read from the database at each use: a sheet deleted while the dialog is open is no
// choice any more.
std::optional<db::Sheet> importTargetDialogCurrentSheetOf(state::ProviderContainer& c) { return state::liveCurrentSheet(c); }

// A bordered box that selects its target on a click anywhere inside.
class TargetOption : public QWidget {
 public:
  // `selected` is fixed for the life of the box; a changed selection shows because rebuild() makes
  // new boxes.
  TargetOption(ImportIcon icon, const QString& title, const QString& subtitle, bool selected,
               std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _selected(selected), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    const QColor tone = selected ? colors::accent : colors::secondaryText;
    row->addWidget(new ImportIconWidget(icon, 18, tone, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(importLabel(title, 13, selected ? colors::accent : colors::text, this, 500));
    auto* second = importLabel(subtitle, 11, colors::secondaryText, this);
    second->setObjectName(QStringLiteral("vpImportTargetSubtitle"));
    texts->addWidget(second);
    row->addLayout(texts, 1);
    if (selected) row->addWidget(new ImportIconWidget(ImportIcon::checkCircle, 18, colors::accent, this));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release inside the box, so a press can still be called off by dragging out. The
    // callback leads to rebuild(), which discards this very box.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_selected ? colors::accent : colors::divider, 1));
    p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.08) : QColor(Qt::transparent));
    // A 1 px pen is centred on its path; the half pixel inset keeps the whole border inside the
    // widget and sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  bool _selected;
  std::function<void()> _onTap;
};

// One 32-high line of the sheet picker.
class SheetLine : public QWidget {
 public:
  SheetLine(const QString& name, bool picked, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _onTap(std::move(onTap)) {
    // rebuild() counts on this height when it sizes the picker.
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    if (picked) {
      row->addWidget(new ImportIconWidget(ImportIcon::check, 14, colors::accent, this));
    } else {
      // As wide as the check icon, so picked and unpicked names start at the same place.
      row->addSpacing(14);
    }
    auto* label = importLabel(name, 13, picked ? colors::accent : colors::text, this, picked ? 600 : 400);
    label->setMinimumWidth(0);
    // The label's own width wish is ignored, so a long name cannot widen the list.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Measured with the label's own font, hence after the label exists. Names wider than 380 - 70
    // = 310 px end in an ellipsis.
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, kImportTargetDialogWidth - 70));
    row->addWidget(label, 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// These object names link rebuild(), which sets them, with optionBox(), which searches for them.
const char* optionName(ImportTarget t) {
  switch (t) {
    case ImportTarget::currentSheet: return "vpImportTarget_current";
    case ImportTarget::existingSheet: return "vpImportTarget_existing";
    case ImportTarget::newSheet: return "vpImportTarget_new";
  }
  return "";
}

}  // namespace

// Starts on the current sheet if there is a live one, else on a new sheet.
ImportTargetDialog::ImportTargetDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _close(std::move(close)),
      _target(importTargetDialogCurrentSheetOf(container) ? ImportTarget::currentSheet : ImportTarget::newSheet) {
  styleImportCard(this, QStringLiteral("vpImportTargetDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);
  column->addWidget(importLabel(QStringLiteral("Import Destination"), 16, colors::text, this, 600));
  column->addSpacing(16);
  _body = new QWidget(this);
  _body->setFixedWidth(kImportTargetDialogWidth);
  column->addWidget(_body);
  column->addSpacing(20);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); }, this);
  // Has no action yet; rebuild() sets it according to isReady().
  _continue = new PrimaryButton(QStringLiteral("Continue"), {}, this);
  actions->addWidget(_cancel);
  actions->addSpacing(8);
  actions->addWidget(_continue);
  column->addLayout(actions);
  // rebuild() empties and refills this layout without a null check, and also uses _continue, so
  // both must exist before the first rebuild.
  new QVBoxLayout(_body);
  // A sheet added, renamed or deleted while the dialog is open refreshes the options. _sheets
  // holds the subscription.
  _sheets = _container.listen(state::userSheetsProvider, [this](const auto&) { rebuild(); });
  rebuild();
}

// Only an existing sheet needs a second step, the pick; the other two targets are complete by
// themselves.
bool ImportTargetDialog::isReady() const { return _target != ImportTarget::existingSheet || _picked.has_value(); }

// The user's sheets without the current one, which has its own option. Empty while the provider
// holds no value, and rebuild() then leaves out the "Existing sheet" option.
std::vector<db::Sheet> ImportTargetDialog::candidates() const {
  const auto current = importTargetDialogCurrentSheetOf(_container);
  std::vector<db::Sheet> out;
  if (const auto* sheets = _container.read(state::userSheetsProvider).valueOrNull())
    for (const auto& s : *sheets)
      if (!current || s.id != current->id) out.push_back(s);
  return out;
}

// _picked is kept, so going to another option and back finds the same sheet still picked, provided
// it is still offered.
void ImportTargetDialog::select(ImportTarget target) {
  _target = target;
  rebuild();
}

// Leaves _target alone. An id that is not among the candidates is dropped again by rebuild().
void ImportTargetDialog::pickSheet(const std::string& sheetId) {
  _picked = sheetId;
  rebuild();
}

// Null for a target that has no box, such as the current sheet when there is none.
QWidget* ImportTargetDialog::optionBox(ImportTarget target) const {
  return _body->findChild<QWidget*>(QString::fromLatin1(optionName(target)));
}

// The search is recursive, which it must be to reach lines inside the scroll area. They are
// created only while "Existing sheet" is selected.
QWidget* ImportTargetDialog::sheetLine(const std::string& sheetId) const {
  return _body->findChild<QWidget*>(QStringLiteral("vpImportTargetSheet_") + qs(sheetId));
}

// Safe to repeat at any time in the dialog's life: it first corrects _target and _picked, then
// builds the boxes, then fits the size. The corrections must come first because the boxes take
// their selected look from both fields.
void ImportTargetDialog::rebuild() {
  auto* layout = static_cast<QVBoxLayout*>(_body->layout());
  while (auto* item = layout->takeAt(0)) {
    // Deletion is deferred because a rebuild often starts in the mouse handler of one of these
    // widgets. The layout item does not own its widget and is freed separately.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(importLabel(QStringLiteral("Where should the imported trades go?"), 13, colors::secondaryText, _body));

  // Only choices that exist are offered; a choice that went away (its sheet deleted
  // meanwhile) gives way to a new sheet.
  const auto current = importTargetDialogCurrentSheetOf(_container);
  const auto offered = candidates();
  // Also drops a pick that has meanwhile become the current sheet, since candidates() leaves that
  // one out.
  if (_picked && std::none_of(offered.begin(), offered.end(), [&](const db::Sheet& s) { return s.id == *_picked; }))
    _picked.reset();
  // A deleted pick alone does not change the target: while other sheets are offered, "Existing
  // sheet" stays selected and waits for a new pick.
  if ((_target == ImportTarget::currentSheet && !current) || (_target == ImportTarget::existingSheet && offered.empty()))
    _target = ImportTarget::newSheet;
  // The click handler copies `t` and captures no other local, as it runs long after this function
  // has returned.
  auto add = [&](ImportTarget t, ImportIcon icon, const QString& title, const QString& subtitle) {
    auto* box = new TargetOption(icon, title, subtitle, _target == t, [this, t] { select(t); }, _body);
    box->setObjectName(QString::fromLatin1(optionName(t)));
    layout->addWidget(box);
  };
  if (current) add(ImportTarget::currentSheet, ImportIcon::info, QStringLiteral("Current sheet"), qs(current->name));
  if (!offered.empty()) {
    QString second = QStringLiteral("Pick a different sheet");
    // The pick's name replaces the hint. The first sheet's name is a starting value that the loop
    // overwrites on a match.
    if (_picked) {
      const auto* sheets = _container.read(state::userSheetsProvider).valueOrNull();
      if (sheets && !sheets->empty()) {
        second = qs(sheets->front().name);
        for (const auto& s : *sheets)
          if (s.id == *_picked) second = qs(s.name);
      }
    }
    add(ImportTarget::existingSheet, ImportIcon::copy, QStringLiteral("Existing sheet"), second);
    if (_target == ImportTarget::existingSheet) {
      auto* frame = new QScrollArea(_body);
      frame->setObjectName(QStringLiteral("vpExistingSheetPicker"));
      frame->setWidgetResizable(true);
      frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      frame->setVerticalScrollBarPolicy(offered.size() > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
      frame->setStyleSheet(QStringLiteral("QScrollArea#vpExistingSheetPicker { border: 1px solid #262A32; border-radius: 8px;"
                                          " background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
      auto* list = new QWidget;
      auto* lines = new QVBoxLayout(list);
      lines->setContentsMargins(0, 2, 0, 2);
      lines->setSpacing(0);
      for (const auto& s : offered) {
        // The id is copied because `offered` ends with this call. An empty _picked compares
        // unequal to any id, so no line is marked.
        auto* line = new SheetLine(qs(s.name), _picked == s.id, [this, id = s.id] { pickSheet(id); }, list);
        line->setObjectName(QStringLiteral("vpImportTargetSheet_") + qs(s.id));
        lines->addWidget(line);
      }
      frame->setWidget(list);
      // Each line is 32 high; the 6 covers the list's margins (2 + 2) and the border (1 + 1).
      // Three sheets give 3 * 32 + 6 = 102; five would give 166 and are cut to 160, after which
      // the list scrolls.
      frame->setFixedHeight(std::min<int>(160, static_cast<int>(offered.size()) * 32 + 6));
      layout->addWidget(frame);
    }
  }
  // Added without a condition, so the fallback to a new sheet has a box to show as selected.
  add(ImportTarget::newSheet, ImportIcon::bookmarkAdd, QStringLiteral("Create new sheet"),
      QStringLiteral("Set up a new sheet first, then import"));
  layout->addStretch(1);
  // Set anew each time, as a pick or a lost sheet changes readiness. The empty function leaves the
  // button without an action.
  _continue->setOnPressed(isReady() ? std::function<void()>([this] { confirm(); }) : std::function<void()>());
  // New children of a visible parent start hidden, and a layout gives hidden widgets no room. They
  // are shown before measuring, or the height below would come out too small; those hidden on
  // purpose stay hidden.
  for (auto* w : _body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  _body->layout()->activate();
  // Works from the inside out: the body gets its height, the outer layout takes that in, then the
  // dialog resizes. The centring after it needs the final width and height.
  _body->setFixedHeight(_body->layout()->sizeHint().height());
  this->layout()->activate();
  adjustSize();
  // The overlay places its content once; keep it centred as the options grow.
  if (auto* layer = parentWidget()) move((layer->width() - width()) / 2, (layer->height() - height()) / 2);
}

// Nothing is written until the choice has passed both checks. For the current or a new sheet the
// dialog just closes with the target.
void ImportTargetDialog::confirm() {
  if (!isReady()) return;
  // The choice is checked against the database once more: a sheet deleted since the last
  // rebuild is no destination.
  const bool gone = (_target == ImportTarget::currentSheet && !importTargetDialogCurrentSheetOf(_container)) ||
                    (_target == ImportTarget::existingSheet && _picked && !state::liveSheet(_container, *_picked));
  // Stays open and shows what is left to choose from, instead of closing with a target that no
  // longer exists.
  if (gone) {
    rebuild();
    return;
  }
  if (_target == ImportTarget::existingSheet && _picked) {
    auto db = _container.read(state::databaseProvider);
    const std::string userId = _container.read(state::currentUserIdProvider);
    auto& sheets = db->sheetsDao();
    // Read before the switch; afterwards the default is the picked sheet and the former one could
    // not be found for the sync.
    const auto previous = sheets.getDefaultSheet(userId);
    sheets.setDefaultSheet(userId, *_picked);
    // The selection follows the new default and the template follows the sheet. The invalidated
    // providers are then worked out afresh, so later readers do not get the former sheet.
    _container.notifier(state::selectedSheetIdProvider).set(*_picked);
    if (const auto sheet = sheets.getSheet(*_picked))
      _container.notifier(state::selectedTemplateIdProvider).set(sheet->templateId);
    _container.invalidate(state::currentSheetProvider);
    _container.invalidate(state::currentTemplateProvider);
    if (auto sync = _container.read(state::syncServiceProvider); sync && sync->isEnabled()) {
      // The switch concerns two records, the former default and the new one, so both are queued.
      // If the pick was the default already, it is queued once.
      if (previous && previous->id != *_picked) sync->enqueueRecord("sheets", previous->id, true);
      sync->enqueueRecord("sheets", *_picked);
    }
  }
  _close(QVariant(static_cast<int>(_target)));
}

// `container` is captured by reference and must outlive the dialog. Without a window onResult gets
// nullopt at once, the same answer as for Cancel.
void showImportTargetDialog(QWidget* context, state::ProviderContainer& container,
                            std::function<void(std::optional<ImportTarget>)> onResult) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) {
    if (onResult) onResult(std::nullopt);
    return;
  }
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  showBlurredDialog(
      window, [&container](const DialogClose& close) { return new ImportTargetDialog(container, close); },
      [onResult](std::optional<QVariant> value) {
        if (!onResult) return;
        // Tests whether there is a value, not what it is, so an enumerator equal to 0 still counts
        // as a choice.
        if (!value || !value->isValid()) return onResult(std::nullopt);
        onResult(static_cast<ImportTarget>(value->toInt()));
      },
      options);
}

// onResult must be callable, as it is called here without a check. It gets nullopt if the user
// cancels, if `context` is destroyed meanwhile or if no sheet comes out of the choice.
void pickImportSheetTarget(QWidget* context, state::ProviderContainer& container,
                           std::function<void(std::optional<std::string>)> onResult) {
  // The dialogs end long after this function returns, and the widget may be gone by then; the
  // QPointer turns null in that case.
  QPointer<QWidget> guard(context);
  showImportTargetDialog(context, container, [guard, &container, onResult](std::optional<ImportTarget> target) {
    if (!target || !guard) return onResult(std::nullopt);
    if (*target == ImportTarget::newSheet) {
      openImportCreateSheetDialog(guard, container, [guard, onResult](std::optional<std::string> id) {
        // Checked again, since the widget can also go away while the create dialog is open.
        onResult(guard ? id : std::nullopt);
      });
      return;
    }
    // Serves both remaining targets: for an existing sheet confirm() has already made the pick the
    // selected one, so reading the current sheet yields it.
    const auto sheet = importTargetDialogCurrentSheetOf(container);
    onResult(sheet ? std::optional<std::string>(sheet->id) : std::nullopt);
  });
}

}  // namespace vp
