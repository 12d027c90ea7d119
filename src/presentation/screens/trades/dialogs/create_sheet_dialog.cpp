#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/unicode.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/sheet_template_actions.h"
#include "state/providers/sync_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

constexpr int kCreateSheetDialogBodyWidth = 380;
constexpr int kCreateSheetDialogRefusalMs = 4000;
constexpr int kCreateSheetDialogScreenMargin = 48;  // kept free around the dialog when it must scroll
constexpr int kCreateSheetDialogScrollBarRoom = 10;  // added beside the body only while it scrolls

using dialog_parts::textLabel;

QString currencyLabel(const std::string& code) {
  const auto symbol = currencyIcon(code);
  return qs(trimUtf8((symbol ? *symbol : std::string()) + " " + code));
}

}  // namespace

// ---------------------------------------------------------------- mode card

class SheetModeCard : public KitControl {
 public:
  SheetModeCard(DialogIcon icon, QString title, QString description, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _icon(icon), _title(std::move(title)), _description(std::move(description)),
        _onTap(std::move(onTap)) {
    setFixedHeight(10 + textHeight() + 10);
  }
  void setChosen(bool chosen) {
    _chosen = chosen;
    update();
  }
  bool chosen() const { return _chosen; }
  QString title() const { return _title; }
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _title; }
  std::optional<bool> accessibleChecked() const override { return _chosen; }
  QSize sizeHint() const override { return {kCreateSheetDialogBodyWidth, height()}; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_chosen ? colors::withOpacity(colors::accent, 0.6) : colors::divider, 1));
    p.setBrush(_chosen ? QBrush(colors::withOpacity(colors::accent, 0.08)) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const double midY = height() / 2.0;
    paintDialogIcon(p, _icon, QRectF(12, midY - 9, 18, 18), _chosen ? colors::accent : colors::secondaryText);
    const double textLeft = 12 + 18 + 10;
    const double right = width() - 12 - (_chosen ? 18 + 10 : 0);
    const QFont tf = titleFont(), df = descriptionFont();
    const QFontMetrics tm(tf), dm(df);
    double y = 10;
    p.setFont(tf);
    p.setPen(_chosen ? colors::accent : colors::text);
    p.drawText(QRectF(textLeft, y, right - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_title, Qt::ElideRight, int(right - textLeft)));
    y += tm.height();
    p.setFont(df);
    p.setPen(colors::withOpacity(colors::secondaryText, 0.8));
    p.drawText(QRectF(textLeft, y, right - textLeft, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(_description, Qt::ElideRight, int(right - textLeft)));
    if (_chosen)
      paintDialogIcon(p, DialogIcon::checkCircle, QRectF(width() - 12 - 18, midY - 9, 18, 18), colors::accent);
  }

 private:
  QFont titleFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
  }
  QFont descriptionFont() const {
    QFont f = font();
    f.setPixelSize(11);
    return f;
  }
  int textHeight() const { return QFontMetrics(titleFont()).height() + QFontMetrics(descriptionFont()).height(); }

  DialogIcon _icon;
  QString _title, _description;
  std::function<void()> _onTap;
  bool _chosen = false;
};

// ---------------------------------------------------------------- column chips

class ChipFlow : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) { setFixedWidth(kCreateSheetDialogBodyWidth); }
  void setTexts(QStringList texts) {
    _texts = std::move(texts);
    setFixedHeight(layoutChips().second);
    update();
  }
  const QStringList& texts() const { return _texts; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(chipFont());
    const QFontMetrics fm(chipFont());
    const auto chips = layoutChips().first;
    for (int i = 0; i < chips.size(); ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::divider, 0.4));
      p.drawRoundedRect(chips[i], 4, 4);
      p.setPen(colors::secondaryText);
      const QRectF text = chips[i].adjusted(8, 0, -8, 0);
      p.drawText(text, Qt::AlignCenter, fm.elidedText(_texts[i], Qt::ElideRight, int(text.width()) + 1));
    }
  }

 private:
  QFont chipFont() const {
    QFont f = font();
    f.setPixelSize(11);
    return f;
  }
  // The chips' boxes, flowing in lines 6 px apart and lines 4 px apart, and the height.
  std::pair<QList<QRectF>, int> layoutChips() const {
    const QFontMetrics fm(chipFont());
    const double h = fm.height() + 6;
    QList<QRectF> boxes;
    double x = 0, y = 0;
    for (const QString& t : _texts) {
      const double w = std::min<double>(fm.horizontalAdvance(t) + 16, width());
      if (x > 0 && x + w > width()) {
        x = 0;
        y += h + 4;
      }
      boxes << QRectF(x, y, w, h);
      x += w + 6;
    }
    return {boxes, _texts.isEmpty() ? 0 : int(y + h + 0.5)};
  }
  QStringList _texts;
};

// ---------------------------------------------------------------- the dialog

const std::vector<std::string>& CreateSheetDialog::listedCurrencies() {
  static const std::vector<std::string> codes = {"USD", "EUR", "GBP", "USDT", "BTC", "ETH"};
  return codes;
}

namespace {
bool isListed(const QString& code) {
  const auto& codes = CreateSheetDialog::listedCurrencies();
  return std::find(codes.begin(), codes.end(), ss(code)) != codes.end();
}
}  // namespace

CreateSheetDialog::CreateSheetDialog(state::ProviderContainer& container, CreateSheetDialogOptions options,
                                     DialogClose close, QWidget* parent)
    : FittedDialogSurface(parent), _container(container), _options(std::move(options)), _close(std::move(close)) {
  setObjectName(QStringLiteral("createSheetDialog"));
  // The default currency holds its value from the first read; "USD" stands in without one.
  const auto& defaultCurrency = _container.read(state::defaultCurrencyProvider);
  if (defaultCurrency.value && !defaultCurrency.value->empty()) _currency = qs(*defaultCurrency.value);
  _customMode = !isListed(_currency);

  _body = new QWidget;
  _body->setFixedWidth(kCreateSheetDialogBodyWidth);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(dialog_parts::labeledField(QStringLiteral("Sheet Name"), QStringLiteral("e.g., 2024 Live Trading"),
                                                &_nameField, _body));
  // Enter in the name must not create: a half-typed name would make a sheet.
  dialog_parts::onEnter(_nameField, {});
  column->addWidget(dialog_parts::gap(20, _body));
  column->addWidget(textLabel(QStringLiteral("Columns"), 12, colors::secondaryText, _body, true));
  column->addWidget(dialog_parts::gap(8, _body));
  _cards << _buildModeOption(QStringLiteral("Ready-to-use journal"), DialogIcon::tableChart,
                             QStringLiteral("Vorn Plix Template"), SheetCreationMode::defaultColumns);
  _cards << _buildModeOption(QStringLiteral("Add your own columns from scratch"), DialogIcon::addBox,
                             QStringLiteral("Start Empty"), SheetCreationMode::empty);
  _cards << _buildModeOption(QStringLiteral("Use an existing template's columns"), DialogIcon::copy,
                             QStringLiteral("From Template"), SheetCreationMode::fromTemplate);
  for (int i = 0; i < _cards.size(); ++i) {
    if (i) column->addWidget(dialog_parts::gap(6, _body));
    column->addWidget(_cards[i]);
  }

  _templateSection = new QWidget(_body);
  auto* tplColumn = new QVBoxLayout(_templateSection);
  tplColumn->setContentsMargins(0, 12, 0, 0);
  tplColumn->setSpacing(0);
  _noTemplates = textLabel(QStringLiteral("No templates available."), 12,
                           colors::withOpacity(colors::secondaryText, 0.7), _templateSection);
  tplColumn->addWidget(_noTemplates);
  _templateField = new FormDropdownField(_templateSection);
  _templateField->setHint(QStringLiteral("Choose template"));
  _templateField->setOnChanged([this](const QVariant& value) {
    _selectedTemplateId = ss(value.toString());
    _refreshTemplateSection();
    _loadColumnsForTemplate(*_selectedTemplateId);
  });
  tplColumn->addWidget(_templateField);
  _previewGap = dialog_parts::gap(8, _templateSection);
  tplColumn->addWidget(_previewGap);
  _preview = new ChipFlow(_templateSection);
  tplColumn->addWidget(_preview);
  column->addWidget(_templateSection);

  if (!_options.hideCurrency) {
    column->addWidget(dialog_parts::gap(20, _body));
    column->addWidget(textLabel(QStringLiteral("Currency"), 12, colors::secondaryText, _body, true));
    column->addWidget(dialog_parts::gap(8, _body));
    _currencyField = new FormDropdownField(_body);
    _currencyField->setFixedWidth(200);
    _currencyField->setOnChanged([this](const QVariant& value) { _chooseCurrency(value.toString()); });
    column->addWidget(_currencyField);
    _customRow = new QWidget(_body);
    auto* customColumn = new QVBoxLayout(_customRow);
    customColumn->setContentsMargins(0, 8, 0, 0);
    _customField = new QLineEdit(_customRow);
    _customField->setFixedSize(120, 34);
    _customField->setMaxLength(6);
    _customField->setPlaceholderText(QStringLiteral("Custom code"));
    QFont f = _customField->font();
    f.setPixelSize(13);
    _customField->setFont(f);
    QPalette pal = _customField->palette();
    pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
    pal.setColor(QPalette::Text, colors::text);
    _customField->setPalette(pal);
    if (_customMode) _customField->setText(_currency);
    connect(_customField, &QLineEdit::textChanged, this, [this](const QString& text) { _customCodeEdited(text); });
    dialog_parts::onEnter(_customField, {});
    customColumn->addWidget(_customField);
    column->addWidget(_customRow);
  }

  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->setFixedWidth(kCreateSheetDialogBodyWidth);
  _body->setObjectName(QStringLiteral("sheetDialogBody"));
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#sheetDialogBody"
                                        " { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _body->setAutoFillBackground(false);
  _scroll->setWidget(_body);

  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _createButton = new PrimaryButton(QStringLiteral("Create"), [this] { _create(); });
  auto* actions = new DialogActionsRow({cancel, _createButton});
  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("New Sheet"), nullptr), _scroll, actions,
                       kCreateSheetDialogBodyWidth + kCreateSheetDialogScrollBarRoom);
  setFocusProxy(_nameField);

  _chooseMode(SheetCreationMode::defaultColumns);
  _refreshCurrencySection();
  _loadTemplates();
}

QWidget* CreateSheetDialog::modeCard(SheetCreationMode mode) const { return _cards.value(int(mode)); }

SheetModeCard* CreateSheetDialog::_buildModeOption(const QString& description, DialogIcon icon, const QString& title,
                                                   SheetCreationMode mode) {
  auto* card = new SheetModeCard(icon, title, description, [this, mode] { _chooseMode(mode); }, _body);
  card->setObjectName(QStringLiteral("modeCard"));
  return card;
}

void CreateSheetDialog::_chooseMode(SheetCreationMode mode) {
  _mode = mode;
  for (int i = 0; i < _cards.size(); ++i) _cards[i]->setChosen(i == int(mode));
  _refreshTemplateSection();
}

void CreateSheetDialog::_loadTemplates() {
  try {
    auto db = _container.read(state::databaseProvider);
    _templates = db->templateDao().getTemplatesForUser(_container.read(state::currentUserIdProvider),
                                                      /*includeAutoGenerated=*/false);
  } catch (const std::exception& e) {
    debugLog("Sheets", std::string("templates for a new sheet failed: ") + e.what());
    _templates.clear();
  }
  _selectedTemplateId = _templates.empty() ? std::nullopt : std::optional<std::string>(_templates.front().id);
  _refreshTemplateSection();
  if (_selectedTemplateId) _loadColumnsForTemplate(*_selectedTemplateId);
}

// The reads are small and run here on the UI thread, so the last choice is the preview.
void CreateSheetDialog::_loadColumnsForTemplate(const std::string& templateId) {
  std::vector<db::TemplateColumn> columns;
  try {
    columns = _container.read(state::databaseProvider)->templateDao().getColumnsForTemplate(templateId);
  } catch (const std::exception& e) {
    debugLog("Sheets", std::string("template columns failed: ") + e.what());
  }
  std::erase_if(columns, [](const auto& c) { return c.deletedAt.has_value(); });
  std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  _previewColumns = std::move(columns);
  _refreshTemplateSection();
}

void CreateSheetDialog::_refreshTemplateSection() {
  const bool show = _mode == SheetCreationMode::fromTemplate;
  _templateSection->setVisible(show);
  _noTemplates->setVisible(_templates.empty());
  _templateField->setVisible(!_templates.empty());
  QList<LabeledDropdownItem> items;
  std::optional<QString> shown;
  for (const auto& t : _templates) {
    const bool marked = _selectedTemplateId && *_selectedTemplateId == t.id;
    items << LabeledDropdownItem(qs(t.id), qs(t.name), marked);
    if (marked) shown = qs(t.name);
  }
  if (!shown && _selectedTemplateId && !_templates.empty()) shown = qs(_templates.front().name);
  _templateField->setItems(items);
  _templateField->setValueText(shown);
  QStringList chips;
  for (const auto& c : _previewColumns) chips << qs(c.displayName);
  _preview->setTexts(chips);
  const bool preview = !_templates.empty() && !chips.isEmpty();
  _previewGap->setVisible(preview);
  _preview->setVisible(preview);
  _refit();
}

void CreateSheetDialog::_refreshCurrencySection() {
  if (!_currencyField) return;
  QList<LabeledDropdownItem> items;
  for (const auto& code : listedCurrencies())
    items << LabeledDropdownItem(qs(code), currencyLabel(code), _currency == qs(code));
  items << LabeledDropdownItem(QString::fromLatin1(kCustomValue), QStringLiteral("Custom…"), !isListed(_currency));
  _currencyField->setItems(items);
  _currencyField->setValueText(isListed(_currency) ? currencyLabel(ss(_currency)) : QStringLiteral("Custom…"));
  _customRow->setVisible(_customMode);
  _refit();
}

void CreateSheetDialog::_chooseCurrency(const QString& value) {
  if (value == QLatin1String(kCustomValue)) {
    _customMode = true;
  } else {
    _currency = value;
    _customMode = false;
    _customField->clear();
  }
  _refreshCurrencySection();
  if (_customMode) _customField->setFocus();
}

void CreateSheetDialog::_customCodeEdited(const QString& text) {
  if (!_customMode) return;
  const QString code = qs(trimUtf8(ss(text))).toUpper();
  if (code.isEmpty()) return;  // an emptied field keeps the last code
  _currency = code;
  _refreshCurrencySection();
}

void CreateSheetDialog::_setCreating(bool creating) {
  _creating = creating;
  _createButton->setLoading(creating);
}

void CreateSheetDialog::_create() {
  if (_creating) return;
  const std::string name = trimUtf8(ss(_nameField->text()));
  if (name.empty()) return;
  if (_mode == SheetCreationMode::fromTemplate && (!_selectedTemplateId || _selectedTemplateId->empty())) {
    showSnackBar(this, QStringLiteral("Please select a template."), kCreateSheetDialogRefusalMs, colors::elevated);
    return;
  }
  CreateSheetRequest request;
  request.userId = _container.read(state::currentUserIdProvider);
  request.name = name;
  request.mode = _mode;
  if (_mode == SheetCreationMode::fromTemplate) request.templateId = *_selectedTemplateId;
  request.currency = ss(_currency);
  request.brokerType = _options.brokerType;
  request.brokerConnectionId = _options.brokerConnectionId;
  auto db = _container.read(state::databaseProvider);
  auto sync = _container.read(state::syncServiceProvider);
  _setCreating(true);

  struct Outcome {
    std::optional<CreatedSheet> created;
    QString error;
  };
  // The write runs on a worker so the spinner turns; once it has run, the state follows
  // it even when the dialog is gone, since the sheet exists and is the default.
  auto* watcher = new QFutureWatcher<Outcome>;
  QPointer<CreateSheetDialog> self(this);
  state::ProviderContainer* container = &_container;
  connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, self, container] {
    const Outcome outcome = watcher->result();
    watcher->deleteLater();
    if (outcome.created) state::selectCreatedSheet(*container, *outcome.created);
    if (self) self->_finishCreate(outcome.created, outcome.error);
  });
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [db, sync, request]() -> Outcome {
    try {
      return {createSheet(*db, request, sync.get()), {}};
    } catch (const std::exception& e) {
      return {std::nullopt, qs(e.what())};
    }
  }));
}

void CreateSheetDialog::_finishCreate(std::optional<CreatedSheet> created, const QString& error) {
  if (created) {
    _close(QVariant(qs(created->sheetId)));
    _setCreating(false);
    return;
  }
  _setCreating(false);
  debugLog("Sheets", "create sheet failed: " + ss(error));
  showSnackBar(this, QStringLiteral("Failed to create sheet: ") + error, SnackKind::failure);
}

namespace {

// Drops the sizes the dialog's layouts keep from before a change. They settle only on a
// later pass of the event loop, and a size read before that is the old content's: the body
// would then be given the new height while the dialog keeps the old one, and run over the
// buttons below it.
void dropKeptSizes(QWidget* root) {
  const QList<QWidget*> all = root->findChildren<QWidget*>();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {  // the innermost first
    if (QLayout* l = (*it)->layout()) l->invalidate();
    (*it)->updateGeometry();
  }
  if (QLayout* l = root->layout()) l->invalidate();
}

}  // namespace

bool CreateSheetDialog::event(QEvent* event) {
  const bool handled = FittedDialogSurface::event(event);
  // Shown means polished: the fonts and styles it is measured in are the final ones.
  if (event->type() == QEvent::Show) _refit();
  return handled;
}

// As tall as the content, but never taller than the layer allows: then the body scrolls
// inside the dialog, and the title and the buttons keep their places.
void CreateSheetDialog::_refit() {
  if (!_scroll || _refitting) return;
  _refitting = true;
  dropKeptSizes(this);
  const int bodyHeight = _body->sizeHint().height();
  _scroll->setFixedSize(kCreateSheetDialogBodyWidth, bodyHeight);
  dropKeptSizes(this);
  const int chrome = sizeHint().height() - bodyHeight;  // title, margins, spacing, buttons
  if (QWidget* p = parentWidget()) {
    const int room = p->height() - kCreateSheetDialogScreenMargin;
    if (chrome + bodyHeight > room) {
      _scroll->setFixedSize(kCreateSheetDialogBodyWidth + kCreateSheetDialogScrollBarRoom,
                            std::max(80, room - chrome));
      dropKeptSizes(this);
    }
  }
  resize(sizeHint());
  dialog_parts::centreInParent(this);
  _refitting = false;
}

QWidget* showCreateSheetDialog(QWidget* context, state::ProviderContainer& container, CreateSheetDialogOptions options,
                               std::function<void(std::optional<std::string>)> onResult) {
  return showBlurredDialog(
      context,
      [&container, options](const DialogClose& close) -> QWidget* {
        return new CreateSheetDialog(container, options, close);
      },
      [onResult = std::move(onResult)](std::optional<QVariant> value) {
        if (!onResult) return;
        if (value && value->isValid()) onResult(ss(value->toString()));
        else onResult(std::nullopt);
      });
}

}  // namespace vp
