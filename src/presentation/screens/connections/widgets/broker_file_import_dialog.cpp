/*
 * Takes the user from the export instructions to a picked file, then passes its path to the
 * opener's callback once the dialog has been told to close. The constructor builds header,
 * scrolling body, error banner and footer, and _refresh sets the button and the banner from
 * _picking and _error. pickFile drives the flow and ends in one of three ways: back to idle, an
 * error in the banner, or closing followed by the callback. The dialog may be deleted along the
 * way, so pickFile guards itself with a QPointer and copies the members it still needs.
 */
#include "presentation/screens/connections/widgets/broker_file_import_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "domain/utils/log.h"
#include "presentation/screens/connections/broker_header_chip.h"
#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "presentation/screens/import/broker_import_extras.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/qt_open_file_dialog.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/handlers/broker_import_members.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

constexpr int kBrokerFileImportDialogMaxWidth = 720;
constexpr int kBrokerFileImportDialogMaxHeight = 600;
constexpr int kBrokerFileImportDialogPadding = 20;

QLabel* brokerFileImportDialogLabel(const QString& value, int pixelSize, const QColor& color, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(value, parent);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  if (bold) f.setWeight(QFont::DemiBold);
  l->setFont(f);
  // QColor::name() gives #rrggbb without alpha, so a translucent colour would come out opaque
  // here.
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return l;
}

// The small round marks of the instructions pane and the error banner.
class MarkIcon : public QWidget {
 public:
  enum class Kind { info, error };
  MarkIcon(Kind kind, const QColor& color, QWidget* parent) : QWidget(parent), _kind(kind), _color(color) {
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 1.5));
    p.setBrush(Qt::NoBrush);
    // The 13 px ring is inset by 1.5 px, so its 1.5 px stroke stays inside the 16 px widget.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(_color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Both marks are a stem and a dot: info has the dot above the stem, like an "i", and error has
    // it below, like an exclamation mark. The round cap set above makes the single point a round
    // dot.
    if (_kind == Kind::info) {
      p.drawLine(QPointF(8, 7.2), QPointF(8, 11.2));
      p.drawPoint(QPointF(8, 4.9));
    } else {
      p.drawLine(QPointF(8, 4.8), QPointF(8, 8.8));
      p.drawPoint(QPointF(8, 11.2));
    }
  }

 private:
  Kind _kind;
  QColor _color;
};

class Pane : public QWidget {
 public:
  // A border colour with zero alpha means no outline at all; the error banner is built that way.
  Pane(const QColor& fill, const QColor& border, QWidget* parent) : QWidget(parent), _fill(fill), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_border.alpha() ? QPen(_border, 1) : Qt::NoPen);
    p.setBrush(_fill);
    // The half-pixel inset centres the 1 px pen on whole pixels, which keeps the outline sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }

 private:
  QColor _fill;
  QColor _border;
};

QString trimmed(const std::string& text) { return qs(text).trimmed(); }

}  // namespace

BrokerFileImportDialog::BrokerFileImportDialog(std::optional<QString> logo, std::optional<QString> brokerName,
                                               ImportPresetInfo preset, BrokerFileCallback onFile,
                                               state::ProviderContainer& ref, DialogClose close, QWidget* parent)
    : QWidget(parent),
      _logo(std::move(logo)),
      _brokerName(std::move(brokerName)),
      _preset(std::move(preset)),
      _onFile(std::move(onFile)),
      _ref(ref),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("vpBrokerFileImportDialog"));
  setAttribute(Qt::WA_StyledBackground, false);
  // The box paints its own fill; a window style must not paint the rows over it.
  setStyleSheet(QStringLiteral("background: transparent;"));
  setMaximumSize(kBrokerFileImportDialogMaxWidth, kBrokerFileImportDialogMaxHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kBrokerFileImportDialogPadding, kBrokerFileImportDialogPadding, kBrokerFileImportDialogPadding, kBrokerFileImportDialogPadding);
  column->setSpacing(16);
  _header = _buildHeader();
  column->addWidget(_header);
  // The cast holds because _buildBody creates a QScrollArea and returns it as a plain QWidget; a
  // change to what it returns must change this too.
  _body = static_cast<QScrollArea*>(_buildBody());
  // Only the body has a stretch factor, so it takes spare height and gives it up first, while the
  // other parts keep theirs.
  column->addWidget(_body, 1);
  _errorBanner = _buildErrorBanner();
  column->addWidget(_errorBanner);
  _footer = _buildFooter();
  column->addWidget(_footer);
  // Must follow all the build steps, because it uses the choose button, the banner and the error
  // label. It also hides the banner and gives the button its first label.
  _refresh();
  resize(kBrokerFileImportDialogMaxWidth, kBrokerFileImportDialogMaxHeight);
}

void BrokerFileImportDialog::fitInto(const QSize& window) {
  // As large as the window allows, never above 720 x 600.
  const int width = std::clamp(window.width() - 48, 360, kBrokerFileImportDialogMaxWidth);
  // Tall enough for the whole body when the window allows; the body scrolls beyond.
  QWidget* content = _body->widget();
  // For a window 1000 wide, the width is 952 cut to 720, which leaves 720 - 40 = 680 for the
  // content. A window 380 wide would give 332 and is raised to 360.
  const int inner = width - 2 * kBrokerFileImportDialogPadding;
  // Wrapped text grows taller as it gets narrower, so the layout is asked for its height at the
  // real inner width; a plain size hint would not take that width into account.
  const int contentHeight = content->layout()->hasHeightForWidth() ? content->layout()->totalHeightForWidth(inner)
                                                                   : content->sizeHint().height();
  // Padding and the two fixed gaps make 40 + 32 = 72, plus header and footer; a shown banner adds
  // its height and a gap of its own. isVisibleTo is used because the dialog itself is not on
  // screen yet when it is first fitted, and isVisible would then be false.
  const int chrome = 2 * kBrokerFileImportDialogPadding + 2 * 16 + _header->sizeHint().height() + _footer->sizeHint().height() +
                     (_errorBanner->isVisibleTo(this) ? 16 + _errorBanner->sizeHint().height() : 0);
  // The smallest of three limits wins: what the content needs, the window's height less 48 but at
  // least 320, and 600. In a window 500 high the second is 452, so a longer body scrolls.
  const int height = std::min({chrome + contentHeight + 4, std::max(320, window.height() - 48), kBrokerFileImportDialogMaxHeight});
  // The size is fixed from here on, so a banner that appears later takes its room from the
  // scrolling body.
  setFixedSize(width, height);
}

QWidget* BrokerFileImportDialog::_buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  _title = brokerFileImportDialogLabel(QStringLiteral("Import File"), 18, colors::text, header, true);
  texts->addWidget(_title);
  auto* broker = new QHBoxLayout;
  broker->setSpacing(8);
  if (_logo && !_logo->isEmpty()) {
    _chip = new BrokerHeaderChip(*_logo, 22, colors::white, 6, header);
    broker->addWidget(_chip);
  }
  // _fullName keeps the whole text because the label may hold a shortened one; _elideName works
  // from it each time.
  _fullName = _brokerName ? *_brokerName : qs(_preset.title);
  _name = brokerFileImportDialogLabel(_fullName, 13, colors::secondaryText, header);
  _name->setObjectName(QStringLiteral("vpBrokerName"));
  _name->setMinimumWidth(40);
  // With the Ignored policy the text's own length does not widen the dialog; the label takes the
  // width it is given, down to 40, and the name is elided to fit.
  _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  broker->addWidget(_name, 1);
  texts->addLayout(broker);
  row->addLayout(texts, 1);
  _closeButton = new AppIconButton(Glyph::close, [this] { _close(std::nullopt); }, 32, 18, header);
  _closeButton->setTooltipText(QStringLiteral("Close"));
  row->addWidget(_closeButton, 0, Qt::AlignTop);
  return header;
}

QWidget* BrokerFileImportDialog::_buildBody() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("vpBrokerFileImportBody"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(_buildInstructionsPane());
  if (_preset.extras) {
    _extras = buildImportExtrasPanel(*_preset.extras, _ref, content);
    column->addWidget(_extras);
  }
  if (_preset.key == "rithmic") {
    _rithmic = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::wizard, content);
    column->addWidget(_rithmic);
  }
  // Keeps the panes at the top when the scroll area is taller than its content.
  column->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

QWidget* BrokerFileImportDialog::_buildInstructionsPane() {
  auto* pane = new Pane(colors::tallField, colors::divider, this);
  pane->setObjectName(QStringLiteral("vpInstructionsPane"));
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(14, 12, 14, 14);
  column->setSpacing(8);
  auto* caption = new QHBoxLayout;
  caption->setSpacing(8);
  caption->addWidget(new MarkIcon(MarkIcon::Kind::info, colors::accent, pane));
  caption->addWidget(brokerFileImportDialogLabel(QStringLiteral("Where to find this file"), 13, colors::text, pane, true));
  caption->addStretch(1);
  column->addLayout(caption);
  // Instructions made only of whitespace count as missing and bring up the fallback text.
  const QString steps = trimmed(_preset.instructions);
  if (!steps.isEmpty()) {
    _instructions = brokerFileImportDialogLabel(steps, 13, colors::text, pane);
  } else {
    std::optional<std::string> name;
    // The fallback text is given the broker's name only when the opener passed one; the preset's
    // title does not stand in for it, as it does in the header.
    if (_brokerName) name = _brokerName->toStdString();
    _instructions = brokerFileImportDialogLabel(qs(brokerFileImportFallbackText(name)), 13, colors::disabledText, pane);
    QFont f = _instructions->font();
    f.setItalic(true);
    _instructions->setFont(f);
  }
  _instructions->setObjectName(QStringLiteral("vpInstructions"));
  _instructions->setWordWrap(true);
  // Lets the user select and copy parts of the instructions, such as a menu name or a path.
  _instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(_instructions);
  return pane;
}

QWidget* BrokerFileImportDialog::_buildErrorBanner() {
  auto* banner = new Pane(colors::withOpacity(colors::error, 0.1), QColor(0, 0, 0, 0), this);
  banner->setObjectName(QStringLiteral("vpErrorBanner"));
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(8);
  row->addWidget(new MarkIcon(MarkIcon::Kind::error, colors::error, banner), 0, Qt::AlignTop);
  _errorText = brokerFileImportDialogLabel(QString(), 12, colors::error, banner);
  _errorText->setWordWrap(true);
  row->addWidget(_errorText, 1);
  return banner;
}

QWidget* BrokerFileImportDialog::_buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); }, footer);
  row->addWidget(_cancel);
  row->addStretch(1);
  // The label is left empty because _refresh sets it, and changes it again while the picker is
  // open.
  _choose = new PrimaryButton(QString(), [this] { pickFile(); }, footer);
  row->addWidget(_choose);
  return footer;
}

void BrokerFileImportDialog::_refresh() {
  _choose->setLoading(_picking);
  _choose->setLabel(_picking ? QStringLiteral("Opening picker…") : qs(importPresetPickerButtonText(_preset)));
  // The banner is shown exactly while _error holds a value, so code that changes _error or
  // _picking has to call _refresh afterwards.
  _errorBanner->setVisible(_error.has_value());
  _errorText->setText(_error.value_or(QString()));
}

void BrokerFileImportDialog::_elideName() {
  if (!_name) return;
  const int width = std::max(0, _name->width());
  // Eliding starts from the full name, not from the label's current text; otherwise a name once
  // cut would stay cut after the dialog grows.
  _name->setText(QFontMetrics(_name->font()).elidedText(_fullName, Qt::ElideRight, width));
  // The tooltip is set only when the name was shortened.
  _name->setToolTip(_name->text() == _fullName ? QString() : _fullName);
}

void BrokerFileImportDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _elideName();
}

void BrokerFileImportDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void BrokerFileImportDialog::pickFile() {
  // Ignores a second request while a picker is open. _picking is cleared when picking is cancelled
  // or reports an error, and stays set after a successful pick because the dialog is closing.
  if (_picking) return;
  _picking = true;
  // Removes the message of an earlier attempt before the new one starts.
  _error.reset();
  _refresh();

  // Turns null if the dialog is deleted while the picker waits; the checks below then return
  // before any member is touched.
  QPointer<BrokerFileImportDialog> self(this);
  std::optional<std::string> path;
  try {
    std::shared_ptr<OpenFileDialog> picker = _ref.read(state::openFileDialogProvider);
    // The container's picker comes first; Qt's own dialog, opened on this window, is used only
    // when the container gives none.
    if (!picker) picker = std::make_shared<QtOpenFileDialog>(window());
    OpenFileRequest request;
    request.title = "Import File";
    request.filterName = _preset.title;
    request.allowedExtensions = _preset.extensions;
    path = picker->chooseOpenPath(request);
  } catch (const std::exception& e) {
    if (!self) return;
    _picking = false;
    _error = QStringLiteral("File picker error: ") + QString::fromUtf8(e.what());
    _refresh();
    return;
  }
  if (!self) return;
  // No path and an empty path both count as cancelling: the dialog stays open, shows no error and
  // the button is ready again.
  if (!path || path->empty()) {
    _picking = false;
    _refresh();
    return;
  }
  // Everything the callback needs, taken before closing deletes the dialog.
  QPointer<QWidget> context(window());
  BrokerFileCallback onFile = _onFile;
  state::ProviderContainer& ref = _ref;
  // The local copy keeps the function object alive while it runs, even if running it destroys the
  // dialog and its _close member.
  DialogClose close = _close;
  // Closing comes before the callback, so dialogs opened by the import do not stack on this one.
  // No member may be used from here on.
  close(QVariant(true));
  try {
    if (onFile) onFile(context.data(), ref, *path);
  } catch (const std::exception& e) {
    // The error banner may be gone with the dialog by now, so a failing callback is logged and
    // goes no further.
    debugLogLine(std::string("BrokerFileImportDialog handler failed: ") + e.what() + "\n");
  } catch (...) {
    debugLogLine("BrokerFileImportDialog handler failed: Unknown error\n");
  }
}

void showBrokerFileImportDialog(std::optional<QString> logo, std::optional<QString> brokerName, QWidget* context,
                                BrokerFileCallback onFile, const ImportPresetInfo& preset,
                                state::ProviderContainer& ref, std::function<void()> onClosed) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) {
    // Without a window nothing opens, but onClosed still runs, so a caller waiting for it can
    // carry on.
    if (onClosed) onClosed();
    return;
  }
  showBlurredDialog(
      window,
      [&](const DialogClose& close) {
        // This builder captures by reference, so it is valid only while this function is running.
        // The closing callback below runs later and therefore holds its own copy of onClosed.
        auto* dialog = new BrokerFileImportDialog(logo, brokerName, preset, onFile, ref, close);
        dialog->fitInto(window->size());
        return dialog;
      },
      [onClosed](std::optional<QVariant>) {
        // The value is ignored, so a picked file and a cancelled dialog look the same to onClosed.
        if (onClosed) onClosed();
      });
}

}  // namespace vp
