#include "presentation/screens/import/import_preview_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "presentation/screens/import/broker_import_timezone_row.h"
#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/screens/import/import_progress_dialog.h"
#include "presentation/screens/import/mapping_row.h"
#include "presentation/screens/import/mapping_row_rules.h"
#include "presentation/screens/import/order_reconstruction_preview_dialog.h"
#include "presentation/screens/import/save_as_template_chip.h"
#include "presentation/screens/import/value_mappers.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/mapped/mapped_row_values.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/trades_table_columns.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

constexpr int kSettingWidth = 220;
constexpr int kCellChars = 20;
constexpr int kRawRows = 2;
const QColor kImportPreviewDialogAmber{0xF5, 0x9E, 0x0B};

const char* assetClassLabel(OrderAssetClass c) {
  switch (c) {
    case OrderAssetClass::stocksForexCrypto: return "StocksForexCrypto";
    case OrderAssetClass::futures: return "Futures";
    case OrderAssetClass::options: return "Options";
    case OrderAssetClass::mixed: return "Mixed";
  }
  return "";
}

// A small round icon button of a required chip.
class ChipButton : public QWidget {
 public:
  ChipButton(bool add, const QColor& color, const QString& tip, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _add(add), _color(color), _onTap(std::move(onTap)) {
    setFixedSize(18, 18);
    setToolTip(tip);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 1.6));
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
    if (_add) p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
  }

 private:
  bool _add;
  QColor _color;
  std::function<void()> _onTap;
};

QString chipName(const char* kind, const std::string& type) {
  return QStringLiteral("vpChip%1_").arg(QLatin1String(kind)) + qs(type);
}

// The overlay places its content once; the dialog grows from its loading form.
void recentre(QWidget* dialog) {
  if (auto* layer = dialog->parentWidget())
    dialog->move((layer->width() - dialog->width()) / 2, (layer->height() - dialog->height()) / 2);
}

const std::vector<db::FieldRegistryData>& registryOf(state::ProviderContainer& c) {
  static const std::vector<db::FieldRegistryData> kNone;
  const auto* r = c.read(state::fieldRegistryProvider).valueOrNull();
  return r ? *r : kNone;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& requiredImportFields(ImportMode mode) {
  static const std::vector<std::pair<std::string, std::string>> trades = {
      {"ENTRY_DATETIME", "Entry Date, Time"}, {"EXIT_DATETIME", "Exit Date, Time"},
      {"TICKER", "Ticker"}, {"DIRECTION", "Direction"}};
  static const std::vector<std::pair<std::string, std::string>> orders = {
      {"TICKER", "Ticker"},           {"ORDER_SIDE", "Side"},     {"QUANTITY", "Quantity"},
      {"ORDER_PRICE", "Price / Avg Price"}, {"FILL_TIME", "Fill Time"}, {"EXTERNAL_ID", "External ID"}};
  return mode == ImportMode::orders ? orders : trades;
}

std::vector<std::string> orderFieldAssetClasses(OrderField field) {
  switch (field) {
    case OrderField::putCall:
    case OrderField::strikePrice:
    case OrderField::expiryDate:
    case OrderField::underlyingSymbol: return {"Options", "Mixed"};
    case OrderField::fundingFee:
    case OrderField::swap: return {"StocksForexCrypto", "Mixed"};
    default: return {};
  }
}

std::vector<OrderFieldSpec> offeredOrderFieldSpecs(OrderAssetClass assetClass) {
  std::vector<OrderFieldSpec> out;
  const std::string label = assetClassLabel(assetClass);
  for (const auto& spec : orderFieldSpecs()) {
    const auto classes = orderFieldAssetClasses(spec.field);
    if (assetClass == OrderAssetClass::mixed || classes.empty() ||
        std::find(classes.begin(), classes.end(), label) != classes.end())
      out.push_back(spec);
  }
  return out;
}

std::map<OrderField, int> orderFieldColumns(const std::vector<ColumnMapping>& mappings) {
  std::map<OrderField, int> out;
  for (const auto& m : mappings) {
    if (m.sourceIndex < 0 || !m.targetSemanticType) continue;
    if (const auto* spec = orderFieldSpecBySemantic(*m.targetSemanticType)) out[spec->field] = m.sourceIndex;
  }
  return out;
}

std::vector<ColumnMapping> initialOrderMappings(const std::vector<std::string>& headers) {
  const auto suggestions = suggestMappings(headers, {}, {}, {}, ImportMode::orders);
  std::vector<ColumnMapping> out;
  out.reserve(headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    ColumnMapping m;
    m.sourceIndex = static_cast<int>(i);
    m.sourceHeader = headers[i];
    if (i < suggestions.size()) m.targetSemanticType = suggestions[i].semanticType;
    m.isAutoSuggested = m.targetSemanticType.has_value();
    out.push_back(std::move(m));
  }
  return out;
}

QString previewCellText(const std::string& cell) {
  const QString text = qs(cell);
  // Cut on characters, never inside a surrogate pair.
  const auto chars = text.toUcs4();
  if (chars.size() <= kCellChars) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kCellChars) + QStringLiteral("...");
}

std::vector<std::string> fitPreviewRow(const std::vector<std::string>& row, size_t headerCount) {
  std::vector<std::string> out(row.begin(), row.begin() + static_cast<long>(std::min(row.size(), headerCount)));
  out.resize(headerCount);
  return out;
}

std::string effectiveImportZone(ImportMode mode, const std::optional<std::string>& picked,
                                const std::string& displayZone) {
  if (picked && !picked->empty() && *picked != "auto") return *picked;
  return mode == ImportMode::orders ? displayZone : std::string("UTC");
}

ImportPreviewDialog::ImportPreviewDialog(state::ProviderContainer& container, QWidget* window, ImportMode mode,
                                         std::optional<std::string> sheetId, DialogClose close, QWidget* parent)
    : QWidget(parent), _container(container), _window(window), _mode(mode), _sheetId(std::move(sheetId)),
      _close(std::move(close)) {
  styleImportCard(this, QStringLiteral("vpImportPreviewDialog"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _specs = std::make_shared<const std::vector<OrderFieldSpec>>();
  auto queue = [this](const auto&) {
    if (_rebuildQueued || _closing) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      _rebuildQueued = false;
      rebuild();
    });
  };
  _subscriptions.push_back(_container.listen(state::importPreviewProvider, queue));
  _subscriptions.push_back(_container.listen(state::importMappingsProvider, queue));
  _subscriptions.push_back(_container.listen(state::allColumnsProvider, queue));
  if (_mode == ImportMode::trades) _subscriptions.push_back(_container.listen(state::fieldRegistryProvider, queue));
  rebuild();
  std::weak_ptr<bool> alive = _alive;
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired() || _closing) return;
    if (_mode == ImportMode::orders) initOrderMappings();
    loadSettings();
  });
}

ImportPreviewDialog::~ImportPreviewDialog() { *_alive = false; }

void ImportPreviewDialog::loadSettings() {
  const auto shared = _container.read(state::importFallbackCurrencyProvider);
  std::optional<std::string> currency = shared;
  if (!currency) {
    const auto& d = _container.read(state::defaultCurrencyProvider);
    if (d.value && !d.value->empty()) currency = *d.value;
  }
  if (!currency) currency = "USD";
  _assetClass = _container.read(state::importAssetClassProvider);
  _timeZone = _container.read(state::importTimezoneProvider);
  if (const auto& f = _container.read(state::importDateFormatProvider)) _dateFormat = *f;
  _currency = currency;
  if (!shared) _container.notifier(state::importFallbackCurrencyProvider).set(currency);
  rebuild();
}

void ImportPreviewDialog::initOrderMappings() {
  if (_orderMappingsDone) return;
  const auto preview = _container.read(state::importPreviewProvider);
  if (!preview) return;
  _orderMappingsDone = true;
  _container.notifier(state::importMappingsProvider).set(initialOrderMappings(preview->headers));
}

const std::vector<db::TemplateColumn>& ImportPreviewDialog::columns() const { return *_columns; }

std::vector<std::string> ImportPreviewDialog::missingRequired() const {
  const auto& mappings = _container.read(state::importMappingsProvider);
  static const std::vector<db::TemplateColumn> kNone;
  return findUnmappedRequiredFields(mappings, _columns ? *_columns : kNone, _mode);
}

QString ImportPreviewDialog::titleText() const {
  return _mode == ImportMode::orders ? QStringLiteral("Import Orders CSV") : QStringLiteral("Import Trades CSV");
}

QString ImportPreviewDialog::countsText() const {
  const auto preview = _container.read(state::importPreviewProvider);
  if (!preview) return {};
  return QString::number(preview->totalRows) + QStringLiteral(" rows • ") +
         QString::number(preview->headers.size()) + QStringLiteral(" columns");
}

QString ImportPreviewDialog::primaryLabel() const {
  const auto preview = _container.read(state::importPreviewProvider);
  if (!isReady() || !preview) return QStringLiteral("Map required fields");
  const QString n = QString::number(preview->totalRows);
  return _mode == ImportMode::orders ? QStringLiteral("Reconstruct ") + n + QStringLiteral(" orders")
                                     : QStringLiteral("Import ") + n + QStringLiteral(" trades");
}

QString ImportPreviewDialog::primaryTooltip() const {
  if (isReady()) return {};
  return _mode == ImportMode::orders ? QStringLiteral("Map ticker, side, quantity, price and fill time to continue")
                                     : QStringLiteral("Map all required fields to import");
}

bool ImportPreviewDialog::mixedWarningShown() const { return _mixedWarning && !_mixedWarning->isHidden(); }
bool ImportPreviewDialog::autoMappedNoteShown() const { return _autoNote != nullptr; }
QString ImportPreviewDialog::priceTipText() const { return _priceTip ? _priceTip->text() : QString(); }
QString ImportPreviewDialog::zoneRowText() const { return _zoneRow ? _zoneRow->labelText() : QString(); }
QString ImportPreviewDialog::dateFormatShown() const { return _dateDropdown ? _dateDropdown->shownText() : QString(); }
QString ImportPreviewDialog::currencyShown() const {
  return _currencyDropdown ? _currencyDropdown->shownText() : QString();
}

QStringList ImportPreviewDialog::previewHeaders() const {
  QStringList out;
  if (!_rawPreview) return out;
  for (auto* l : _rawPreview->findChildren<QLabel*>(QStringLiteral("vpRawHeading"))) out << l->text();
  return out;
}

QStringList ImportPreviewDialog::previewRow(int row) const {
  QStringList out;
  if (!_rawPreview) return out;
  for (auto* l : _rawPreview->findChildren<QLabel*>(QStringLiteral("vpRawCell_%1").arg(row))) out << l->text();
  return out;
}

std::vector<MappingRow*> ImportPreviewDialog::mappingRows() const {
  std::vector<MappingRow*> out;
  if (!_rowsHost) return out;
  for (auto* r : _rowsHost->findChildren<MappingRow*>(QString(), Qt::FindDirectChildrenOnly)) out.push_back(r);
  return out;
}

QWidget* ImportPreviewDialog::chipAddButton(const std::string& t) const {
  return findChild<QWidget*>(chipName("Add", t));
}
QWidget* ImportPreviewDialog::chipRemoveButton(const std::string& t) const {
  return findChild<QWidget*>(chipName("Remove", t));
}
bool ImportPreviewDialog::chipSatisfied(const std::string& t) const {
  const auto missing = missingRequired();
  return std::find(missing.begin(), missing.end(), t) == missing.end();
}

void ImportPreviewDialog::setAssetClass(OrderAssetClass value) {
  _assetClass = value;
  _container.notifier(state::importAssetClassProvider).set(value);
  rebuild();
}

void ImportPreviewDialog::setTimeZone(const std::string& zone) {
  _timeZone = zone == "auto" || zone.empty() ? std::nullopt : std::optional<std::string>(zone);
  _container.notifier(state::importTimezoneProvider).set(_timeZone);
  rebuild();
}

void ImportPreviewDialog::setDateFormat(const std::string& key) {
  _dateFormat = key;
  _container.notifier(state::importDateFormatProvider).set(key);
  rebuild();
}

void ImportPreviewDialog::setCurrency(std::optional<std::string> code) {
  _currency = code;
  _container.notifier(state::importFallbackCurrencyProvider).set(std::move(code));
  rebuild();
}

void ImportPreviewDialog::mapColumnToField(int sourceIndex, const std::string& t) {
  std::optional<std::string> columnId;
  for (const auto& c : columns())
    if (c.semanticType == t) {
      columnId = c.id;
      break;
    }
  const bool create = !columnId;
  _container.notifier(state::importNotifierProvider).updateMapping(sourceIndex, std::move(columnId), t, create);
}

void ImportPreviewDialog::openFieldMapping(const std::string& t) {
  QWidget* anchor = chipAddButton(t);
  const auto preview = _container.read(state::importPreviewProvider);
  if (!anchor || !preview) return;
  QString label = qs(t);
  for (const auto& [type, text] : requiredImportFields(_mode))
    if (type == t) label = qs(text);
  QPointer<ImportPreviewDialog> self(this);
  QWidget* panel = _fieldPopup.open(anchor, [self] { if (self) self->_fieldPopup.close(); });
  panel->layout()->addWidget(popupSectionHeader(QStringLiteral("Map ") + label + QStringLiteral(" from")));

  auto* list = new QWidget;
  auto* lines = new QVBoxLayout(list);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  const auto& mappings = _container.read(state::importMappingsProvider);
  for (const auto& m : mappings) {
    if (m.sourceIndex < 0) continue;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* header = new ElidedText(qs(m.sourceHeader), colors::text);
    header->setFixedWidth(110);
    row->addWidget(header);
    const auto samples = mapping_rules::columnSamples(preview->rows, m.sourceIndex);
    auto* sample = new ElidedText(samples.empty() ? QString() : qs(samples.front()), colors::secondaryText);
    sample->setItalic(true);
    sample->setPixelSize(12);
    sample->setTabular(true);
    row->addWidget(sample, 1);
    const int index = m.sourceIndex;
    auto* item = new HoverItem(content, [self, index, t] {
      if (!self) return;
      self->_fieldPopup.close();
      self->mapColumnToField(index, t);
    });
    item->setObjectName(QStringLiteral("vpFieldSource_%1").arg(index));
    lines->addWidget(item);
  }
  auto* scroll = popupScroll(list);
  const int listHeight = std::min(list->sizeHint().height(), 264);
  scroll->setFixedHeight(listHeight);
  panel->layout()->addWidget(scroll);

  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #262A32;"));
  panel->layout()->addWidget(line);
  auto* empty = new ElidedText(QStringLiteral("+ Empty column (the file has none)"), kImportPreviewDialogAmber);
  empty->setWeight(500);
  auto* emptyItem = new HoverItem(empty, [self, t] {
    if (!self) return;
    self->_fieldPopup.close();
    self->addEmptyColumn(t);
  });
  emptyItem->setObjectName(QStringLiteral("vpFieldEmpty"));
  panel->layout()->addWidget(emptyItem);

  const int height = panel->layout()->sizeHint().height();
  _fieldPopup.follow(anchor, [height](const QRect& trigger, const QSize& layer) {
    const int width = 320;
    const int x = std::clamp(trigger.left(), 8, std::max(8, layer.width() - width - 8));
    const bool above = trigger.bottom() + 4 + height > layer.height() - 8 && trigger.top() - 4 - height >= 8;
    const int y = above ? trigger.top() - 4 - height : trigger.bottom() + 4;
    return QRect(x, y, width, height);
  });
}

void ImportPreviewDialog::addEmptyColumn(const std::string& t) {
  auto mappings = _container.read(state::importMappingsProvider);
  ColumnMapping m;
  m.sourceIndex = -1;
  m.targetSemanticType = t;
  bool templateHasIt = false;
  for (const auto& c : columns())
    if (c.semanticType == t) {
      if (!templateHasIt) m.targetColumnId = c.id;
      templateHasIt = true;
    }
  m.sourceHeader = t;
  for (const auto& r : registryOf(_container))
    if (r.semanticType == t) {
      m.sourceHeader = r.defaultDisplayName;
      break;
    }
  m.isAutoCreate = !templateHasIt;
  m.isAutoSuggested = false;
  mappings.push_back(std::move(m));
  _container.notifier(state::importMappingsProvider).set(std::move(mappings));
}

void ImportPreviewDialog::removeEmptyColumn(const std::string& t) {
  auto mappings = _container.read(state::importMappingsProvider);
  std::erase_if(mappings, [&](const ColumnMapping& m) { return m.sourceIndex < 0 && m.targetSemanticType == t; });
  _container.notifier(state::importMappingsProvider).set(std::move(mappings));
}

void ImportPreviewDialog::cancel() {
  if (_closing) return;
  _closing = true;
  _container.notifier(state::importNotifierProvider).clear();
  _container.notifier(state::importFallbackCurrencyProvider).set(std::nullopt);
  _close(std::nullopt);
}

void ImportPreviewDialog::closeKeepingCurrency() {
  if (_closing) return;
  _closing = true;
  _container.notifier(state::importNotifierProvider).clear();
  _close(std::nullopt);
}

void ImportPreviewDialog::startPrimary() {
  if (_closing || !isReady()) return;
  if (_mode == ImportMode::orders) {
    startOrderReconstruction();
  } else {
    startTradesImport();
  }
}

void ImportPreviewDialog::startTradesImport() {
  _closing = true;
  QPointer<QWidget> window = _window;
  auto& container = _container;
  _close(QVariant(true));
  if (window) showImportProgressDialog(window, container);
}

void ImportPreviewDialog::startOrderReconstruction() {
  const auto preview = _container.read(state::importPreviewProvider);
  if (!preview || !_sheetId) return;
  auto mapping = orderFieldColumns(_container.read(state::importMappingsProvider));
  const std::string zone = _timeZone ? *_timeZone : _container.read(state::userTimezoneNameProvider);
  // The date order the user picked in this run, else detection: "month-first" as a mere
  // default would make every ISO date (2024-03-01) unreadable.
  const auto pickedFormat = _container.read(state::importDateFormatProvider);
  auto parser = makeFillTimeParser(makeDateTimeOptions(
      pickedFormat ? std::optional<std::string_view>(*pickedFormat) : std::nullopt,
      zone.empty() ? std::nullopt : std::optional<std::string_view>(zone)));
  auto rows = std::make_shared<std::vector<std::vector<std::string>>>();
  const auto& all = preview->allRows;
  rows->reserve(all.size() > preview->headerRowIndex ? all.size() - preview->headerRowIndex - 1 : 0);
  for (size_t i = preview->headerRowIndex + 1; i < all.size(); ++i) rows->push_back(all.rowVector(i));
  _closing = true;
  QPointer<QWidget> window = _window;
  auto& container = _container;
  const std::string sheetId = *_sheetId;
  const OrderAssetClass assetClass = _assetClass;
  _close(QVariant(true));
  if (!window) return;
  showOrderReconstructionPreviewDialog(window, container, sheetId, std::move(rows), std::move(mapping), assetClass,
                                       std::move(parser), [&container] {
                                         container.notifier(state::importNotifierProvider).clear();
                                       });
}

void ImportPreviewDialog::rebuild() {
  if (_closing) return;
  _fieldPopup.close();  // its anchor, a chip, is made again
  const auto preview = _container.read(state::importPreviewProvider);
  const auto& cols = _container.read(state::allColumnsProvider);
  _columns = std::make_shared<const std::vector<db::TemplateColumn>>(cols.value ? *cols.value
                                                                                : std::vector<db::TemplateColumn>{});
  if (_mode == ImportMode::trades) {
    _registry = std::make_shared<const std::vector<db::FieldRegistryData>>(registryOf(_container));
    _specs = std::make_shared<const std::vector<OrderFieldSpec>>();
  } else {
    _registry = std::make_shared<const std::vector<db::FieldRegistryData>>();
    _specs = std::make_shared<const std::vector<OrderFieldSpec>>(offeredOrderFieldSpecs(_assetClass));
  }

  // Until a format is picked the import detects the order itself; the hint shows what the
  // file's dates look like, never a default that contradicts them.
  if (preview && !_container.read(state::importDateFormatProvider))
    _dateFormat = detectDateOrder(preview->rows, _container.read(state::importMappingsProvider), *_columns)
                      .value_or("month-first");

  _zoneRow = nullptr;
  _dateDropdown = _currencyDropdown = nullptr;
  _mixedWarning = _autoNote = _priceTip = nullptr;
  _rawPreview = _rowsHost = nullptr;
  _primary = nullptr;
  _cancel = nullptr;
  _closeButton = nullptr;
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget(this);
  _layout->addWidget(_content);

  _loading = !preview || (_mode == ImportMode::trades && cols.isLoading() && !cols.value);
  if (_loading) {
    auto* box = new QVBoxLayout(_content);
    box->setContentsMargins(32, 24, 32, 24);
    auto* spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    auto* spinner = new ProgressSpinner(_content);
    spinner->setFixedSize(28, 28);
    spinnerRow->addWidget(spinner);
    spinnerRow->addStretch(1);
    box->addLayout(spinnerRow);
    if (preview)
      box->addWidget(importLabel(QStringLiteral("Loading template columns..."), 13, colors::secondaryText, _content));
    _content->show();
    setFixedSize(QSize(240, preview ? 110 : 80));
    recentre(this);
    return;
  }

  QWidget* host = _window ? _window.data() : window();
  const int width = std::min(host->width() - 64, 800);
  const int height = std::min(host->height() - 64, 720);
  setFixedSize(std::max(width, 320), std::max(height, 320));

  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addSpacing(12);

  // Asset class.
  auto* classes = new QWidget(_content);
  auto* classRow = new QHBoxLayout(classes);
  classRow->setContentsMargins(0, 0, 0, 0);
  classRow->setSpacing(16);
  classRow->addWidget(importLabel(QStringLiteral("Asset class:"), 13, colors::secondaryText, classes));
  const std::pair<OrderAssetClass, const char*> options[] = {{OrderAssetClass::stocksForexCrypto, "Stocks / Forex / Crypto"},
                                                             {OrderAssetClass::futures, "Futures"},
                                                             {OrderAssetClass::options, "Options"},
                                                             {OrderAssetClass::mixed, "Mixed"}};
  for (const auto& [value, text] : options) {
    const bool on = value == _assetClass;
    auto* option = new QWidget(classes);
    option->setObjectName(QStringLiteral("vpAssetClass_") + QLatin1String(assetClassLabel(value)));
    auto* optionRow = new QHBoxLayout(option);
    optionRow->setContentsMargins(0, 0, 0, 0);
    optionRow->setSpacing(6);
    const OrderAssetClass v = value;
    auto* box = new RoundCheckbox(on, [this, v](bool) { setAssetClass(v); }, 16, option);
    optionRow->addWidget(box);
    auto* label = importLabel(QLatin1String(text), 13, on ? colors::accent : colors::text, option, on ? 600 : 400);
    labelField(label, box);
    label->setCursor(Qt::PointingHandCursor);
    optionRow->addWidget(new Clickable(label, [this, v] { setAssetClass(v); }, option));
    classRow->addWidget(option);
  }
  classRow->addStretch(1);
  column->addWidget(classes);

  if (_assetClass == OrderAssetClass::mixed) {
    bool mapped = false;
    for (const auto& m : _container.read(state::importMappingsProvider))
      if (m.sourceIndex >= 0 && (m.targetSemanticType == "ASSET_CLASS" || m.targetSemanticType == "MULTIPLIER"))
        mapped = true;
    if (!mapped) {
      column->addSpacing(8);
      _mixedWarning = importLabel(
          QStringLiteral("Mixed file: we will import every row, but without an Asset Class or Multiplier column mapped, "
                         "PnL and R for futures and options must be filled in manually."),
          12, kImportPreviewDialogAmber, _content);
      _mixedWarning->setWordWrap(true);
      _mixedWarning->setObjectName(QStringLiteral("vpMixedWarning"));
      column->addWidget(_mixedWarning);
    }
  }
  column->addSpacing(12);
  column->addWidget(buildSettings());

  if (_mode == ImportMode::orders) {
    column->addSpacing(10);
    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    info->addWidget(new ImportIconWidget(ImportIcon::info, 16, colors::secondaryText, _content), 0, Qt::AlignTop);
    auto* text = importLabel(QStringLiteral("Gross PnL is computed automatically by pairing your orders into round-trip "
                                            "trades. To also get Net PnL, map Commission / Fee / Funding Fee columns."),
                             12, colors::secondaryText, _content);
    text->setWordWrap(true);
    info->addWidget(text, 1);
    column->addLayout(info);
  }
  const auto& mappings = _container.read(state::importMappingsProvider);
  if (std::any_of(mappings.begin(), mappings.end(), [](const auto& m) { return m.isAutoSuggested; })) {
    column->addSpacing(8);
    _autoNote = importLabel(QStringLiteral("Double-check auto-mapped fields."), 11, colors::secondaryText, _content,
                            400, true);
    column->addWidget(_autoNote);
  }
  column->addSpacing(10);
  column->addWidget(buildRequired());

  if (_mode == ImportMode::trades) {
    std::set<std::string> mappedTypes;
    for (const auto& m : mappings) {
      if (m.targetSemanticType) {
        mappedTypes.insert(*m.targetSemanticType);
      } else if (m.targetColumnId) {
        for (const auto& c : columns())
          if (c.id == *m.targetColumnId && c.semanticType) mappedTypes.insert(*c.semanticType);
      }
    }
    QStringList names;
    for (const auto& c : columns())
      if (c.semanticType &&
          (*c.semanticType == "ENTRY_PRICE" || *c.semanticType == "EXIT_PRICE" || *c.semanticType == "STOP_LOSS_PRICE") &&
          !mappedTypes.count(*c.semanticType))
        names << qs(c.displayName);
    if (!names.isEmpty()) {
      column->addSpacing(6);
      _priceTip = importLabel(QStringLiteral("Tip: Map ") + names.join(QStringLiteral(", ")) +
                                  QStringLiteral(" for richer analytics"),
                              11, colors::secondaryText, _content, 400, true);
      column->addWidget(_priceTip);
    }
  }
  column->addSpacing(12);
  column->addWidget(buildRawPreview());
  column->addSpacing(12);
  column->addWidget(buildMappingArea(), 1);
  column->addSpacing(14);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { cancel(); }, _content);
  buttons->addWidget(_cancel);
  buttons->addWidget(new SaveAsTemplateChip(_container, preview, _content));
  _primary = new PrimaryButton(primaryLabel(), {}, _content);
  _primary->setToolTip(primaryTooltip());
  if (isReady()) _primary->setOnPressed([this] { startPrimary(); });
  buttons->addWidget(_primary);
  column->addLayout(buttons);
  _content->show();
  recentre(this);
}

QWidget* ImportPreviewDialog::buildHeader() {
  auto* header = new QWidget(_content);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new ImportIconWidget(ImportIcon::upload, 22, colors::accent, header));
  row->addWidget(importLabel(titleText(), 17, colors::text, header, 600));
  row->addStretch(1);
  auto* counts = importNumberLabel(countsText(), 13, colors::secondaryText, header);
  counts->setObjectName(QStringLiteral("vpImportCounts"));
  row->addWidget(counts);
  auto* close = new AppIconButton(Glyph::close, [this] { closeKeepingCurrency(); }, 32, 18, header);
  close->setToolTip(QStringLiteral("Close"));
  _closeButton = close;
  row->addWidget(close);
  return header;
}

QWidget* ImportPreviewDialog::buildSettings() {
  auto* line = new QWidget(_content);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const std::string display = _container.read(state::userTimezoneNameProvider);
  _zoneRow = new BrokerImportTimezoneRow(
      _timeZone, std::string("auto"), [this](const std::string& zone) { setTimeZone(zone); },
      effectiveImportZone(_mode, _timeZone, display), line);
  row->addWidget(_zoneRow, 1);

  auto captioned = [line](const QString& caption, QWidget* control) {
    auto* box = new QWidget(line);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(importLabel(caption, 12, colors::secondaryText, box));
    control->setParent(box);
    control->setFixedWidth(kSettingWidth);
    col->addWidget(control);
    return box;
  };
  QList<StyledDropdownItem> formats = {{QStringLiteral("day-first"), QStringLiteral("DD/MM/YYYY")},
                                       {QStringLiteral("month-first"), QStringLiteral("MM/DD/YYYY")},
                                       {QStringLiteral("year-first"), QStringLiteral("YYYY-MM-DD")}};
  _dateDropdown = new GreenHoverDropdown(qs(_dateFormat), formats,
                                         [this](const QVariant& v) { setDateFormat(ss(v.toString())); });
  _dateDropdown->setToolTip(QStringLiteral("Hint the parser which token comes first. Auto tries every variant."));
  row->addWidget(captioned(QStringLiteral("Date format"), _dateDropdown), 1);

  QList<StyledDropdownItem> currencies = {{QVariant(), QStringLiteral("Auto")}};
  static const char* kCodes[] = {"USD", "EUR", "GBP", "JPY", "USDT", "BTC", "ETH"};
  bool listed = !_currency;
  for (const char* code : kCodes) {
    currencies.push_back({QString::fromLatin1(code), QString::fromLatin1(code)});
    if (_currency == code) listed = true;
  }
  if (!listed) currencies.push_back({qs(*_currency), qs(*_currency)});
  _currencyDropdown = new GreenHoverDropdown(
      _currency ? QVariant(qs(*_currency)) : QVariant(), currencies,
      [this](const QVariant& v) {
        setCurrency(v.isValid() && !v.toString().isEmpty() ? std::optional<std::string>(ss(v.toString()))
                                                           : std::nullopt);
      },
      QStringLiteral("Auto"));
  _currencyDropdown->setToolTip(
      QStringLiteral("Default currency for imported rows when the CSV has no ASSET / Currency column."));
  row->addWidget(captioned(QStringLiteral("Currency"), _currencyDropdown), 1);
  return line;
}

QWidget* ImportPreviewDialog::buildRequired() {
  auto* line = new QWidget(_content);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const auto missing = missingRequired();
  row->addWidget(importLabel(QStringLiteral("Required:"), 13, missing.empty() ? colors::accent : colors::error, line, 500));
  const auto& mappings = _container.read(state::importMappingsProvider);
  for (const auto& [type, label] : requiredImportFields(_mode)) {
    const bool ok = std::find(missing.begin(), missing.end(), type) == missing.end();
    bool fromFile = false, hasEmpty = false;
    for (const auto& m : mappings) {
      if (m.sourceIndex >= 0) {
        if (m.targetSemanticType == type) fromFile = true;
        if (m.targetColumnId)
          for (const auto& c : columns())
            if (c.id == *m.targetColumnId && c.semanticType == type) fromFile = true;
      } else if (m.targetSemanticType == type) {
        hasEmpty = true;
      }
    }
    auto* chip = new QWidget(line);
    chip->setObjectName(QStringLiteral("vpRequiredChip_") + qs(type));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    const QColor tone = ok ? colors::accent : colors::error;
    chipRow->addWidget(new ImportIconWidget(ok ? ImportIcon::checkCircle : ImportIcon::error, 14, tone, chip));
    chipRow->addWidget(importLabel(qs(label), 12, tone, chip, ok ? 400 : 500));
    if (_mode == ImportMode::trades && !ok && !fromFile) {
      auto* add = new ChipButton(true, colors::error, QStringLiteral("Map a column to this field"),
                                 [this, t = type] { openFieldMapping(t); }, chip);
      add->setObjectName(chipName("Add", type));
      chipRow->addWidget(add);
    }
    if (_mode == ImportMode::trades && hasEmpty) {
      auto* remove = new ChipButton(false, colors::accent, QStringLiteral("Remove empty column"),
                                    [this, t = type] { removeEmptyColumn(t); }, chip);
      remove->setObjectName(chipName("Remove", type));
      chipRow->addWidget(remove);
    }
    row->addWidget(chip);
  }
  row->addStretch(1);
  return line;
}

QWidget* ImportPreviewDialog::buildRawPreview() {
  const auto preview = _container.read(state::importPreviewProvider);
  auto* box = new QWidget(_content);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(importLabel(QStringLiteral("Preview · first 2 rows"), 12, colors::secondaryText, box, 500));
  auto* scroll = new QScrollArea(box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0; }"
      "QScrollBar::handle:horizontal { background: #373B45; border-radius: 3px; min-width: 24px; }"
      "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
      "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
  auto* table = new QWidget;
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  const size_t n = preview->headers.size();
  for (size_t c = 0; c < n; ++c) {
    auto* heading = importLabel(qs(preview->headers[c]), 12, colors::text, table, 600);
    heading->setObjectName(QStringLiteral("vpRawHeading"));
    heading->setFixedHeight(24);
    grid->addWidget(heading, 0, static_cast<int>(c));
  }
  for (int r = 0; r < kRawRows && r < static_cast<int>(preview->rows.size()); ++r) {
    const auto cells = fitPreviewRow(preview->rows[static_cast<size_t>(r)], n);
    for (size_t c = 0; c < n; ++c) {
      auto* cell = importLabel(previewCellText(cells[c]), 12, colors::secondaryText, table);
      cell->setObjectName(QStringLiteral("vpRawCell_%1").arg(r));
      grid->addWidget(cell, r + 1, static_cast<int>(c));
    }
  }
  scroll->setWidget(table);
  scroll->setFixedHeight(table->sizeHint().height() + 14);
  col->addWidget(scroll);
  _rawPreview = box;
  return box;
}

QWidget* ImportPreviewDialog::buildMappingArea() {
  const auto preview = _container.read(state::importPreviewProvider);
  const auto& mappings = _container.read(state::importMappingsProvider);
  auto* area = new QWidget(_content);
  auto* col = new QVBoxLayout(area);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = new QWidget(area);
  head->setObjectName(QStringLiteral("vpMappingHead"));
  head->setStyleSheet(QStringLiteral("#vpMappingHead { border-bottom: 1px solid #262A32; }"));
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(0, 0, 0, 6);
  headRow->setSpacing(MappingRow::kGap);
  auto* source = importLabel(QStringLiteral("Source Column"), 12, colors::secondaryText, head, 500);
  source->setFixedWidth(MappingRow::kHeaderWidth);
  auto* target = importLabel(QStringLiteral("Map To"), 12, colors::secondaryText, head, 500);
  target->setFixedWidth(MappingRow::kTargetWidth);
  headRow->addWidget(source);
  headRow->addWidget(target);
  headRow->addWidget(importLabel(QStringLiteral("Sample Values"), 12, colors::secondaryText, head, 500), 1);
  col->addWidget(head);

  auto* scroll = new QScrollArea(area);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _rowsHost = new QWidget;
  auto* rows = new QVBoxLayout(_rowsHost);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(2);
  for (const auto& m : mappings) {
    if (m.sourceIndex < 0) continue;
    MappingRowData data;
    data.mapping = m;
    data.templateColumns = _columns;
    data.registry = _registry;
    data.orderSpecs = _specs;
    data.samples = mapping_rules::columnSamples(preview->rows, m.sourceIndex);
    data.distinctValues = mapping_rules::columnDistinctValues(preview->rows, m.sourceIndex, m.dataType);
    data.timeMappedElsewhere = mapping_rules::timeMappedElsewhere(m, mappings);
    const int index = m.sourceIndex;
    auto& c = _container;
    MappingRowCallbacks callbacks;
    callbacks.onTargetChosen = [&c, index](std::optional<std::string> id, std::optional<std::string> type, bool create) {
      c.notifier(state::importNotifierProvider).updateMapping(index, std::move(id), std::move(type), create);
    };
    callbacks.onDataTypeChosen = [&c, index](std::string type) {
      c.notifier(state::importNotifierProvider).updateMappingDataType(index, std::move(type));
    };
    callbacks.onBooleanMapChanged = [&c, index](std::map<std::string, bool> map) {
      c.notifier(state::importNotifierProvider).updateMappingBooleanMap(index, std::move(map));
    };
    callbacks.onValueMapChanged = [&c, index](std::map<std::string, std::string> map) {
      c.notifier(state::importNotifierProvider).updateMappingValueMap(index, std::move(map));
    };
    callbacks.onTimeSplitChanged = [&c, index](std::optional<std::string> type) {
      c.notifier(state::importNotifierProvider).updateMappingTimeSplit(index, std::move(type));
    };
    rows->addWidget(new MappingRow(std::move(data), std::move(callbacks), _rowsHost));
  }
  rows->addStretch(1);
  scroll->setWidget(_rowsHost);
  col->addWidget(scroll, 1);
  return area;
}

ImportPreviewDialog* showImportPreviewDialog(QWidget* window, state::ProviderContainer& container, ImportMode mode,
                                             std::optional<std::string> sheetId, std::function<void()> onClosed) {
  if (!window) {
    if (onClosed) onClosed();
    return nullptr;
  }
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  ImportPreviewDialog* made = nullptr;
  QPointer<QWidget> host(window);
  showBlurredDialog(
      window,
      [&](const DialogClose& close) {
        made = new ImportPreviewDialog(container, host, mode, sheetId, close);
        return made;
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
  return made;
}

}  // namespace vp
