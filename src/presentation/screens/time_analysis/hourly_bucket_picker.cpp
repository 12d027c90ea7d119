/*
 * Paints a small button with the current bucket size and opens a menu of sizes in an overlay of
 * the window. A tap opens the menu or closes an open one; a tapped row closes it and then writes
 * its minutes to the provider, whose notification repaints the button, so the label is never set
 * directly. The last row swaps the menu for a dialog whose text has to pass the parser before the
 * same provider is written. The menu's and dialog's callbacks hold the picker through a QPointer,
 * and the destructor takes down whichever of the two is up.
 */
#include "presentation/screens/time_analysis/hourly_bucket_picker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/popup_shadow.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/time_analysis_provider.h"

namespace vp {

namespace {

// Serves twice: as the cap on the panel's height and as the room asked for when the side to open
// on is chosen. The side is therefore picked for 264 px even if the rows need less.
constexpr double kMenuHeight = 264;

class MenuPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::surface);
    // The half-pixel inset centres the 1 px pen on whole pixels, so the border is crisp and not
    // cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// Enter in the field acts like "OK".
class CustomField : public QLineEdit {
 public:
  CustomField(std::function<void()> onSubmit, QWidget* parent) : QLineEdit(parent), _onSubmit(std::move(onSubmit)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Both Enter keys stop here. QLineEdit would leave them unaccepted, and they would travel on
    // to the parent widgets.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      _onSubmit();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void()> _onSubmit;
};

}  // namespace

// Spaces around the number are ignored: " 45 " gives 45, while "4", "481", "7.5", an empty text
// and a number too large for int give none. The dialog has no other range check.
std::optional<int> parseCustomBucket(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < 5 || value > 480) return std::nullopt;
  return value;
}

BucketRow::BucketRow(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
  setFixedHeight(28);
}

// The menu's callbacks dismiss the menu this row sits in. The row outlives the call because the
// layer is deleted later, not at once.
void BucketRow::tapped() {
  if (_onTap) _onTap();
}

void BucketRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_selected || hovered()) {
    p.setPen(Qt::NoPen);
    // Selection wins over hover, so a selected row keeps its 0.3 fill under the pointer.
    p.setBrush(colors::withOpacity(colors::accent, _selected ? 0.3 : 0.1));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  QFont f = viewFont(11, _selected ? QFont::DemiBold : QFont::Normal);
  p.setFont(f);
  p.setPen(_selected ? colors::accent : colors::text);
  const QRect textBox = rect().adjusted(10, 0, -10, 0);
  // Elided with the metrics of the font being painted; measuring another weight would cut the text
  // too early or too late.
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(_label, Qt::ElideRight, textBox.width()));
}

// The holder is kept as a plain pointer, so it must live as long as the picker.
HourlyBucketPicker::HourlyBucketPicker(state::ProviderContainer& container, const BucketHolder* holder, QWidget* parent)
    : KitControl(parent), _container(container), _holder(holder) {
  setToolTip(QStringLiteral("Bucket interval"));
  setFixedHeight(28);
  _subscription = _container.listen(_provider(), [this](int) {
    // A new size can have a longer or shorter label, so the parent layout has to ask for the size
    // hint again; a repaint alone would keep the old width.
    updateGeometry();
    update();
  });
}

HourlyBucketPicker::~HourlyBucketPicker() {
  _dismiss();
  // A dialog that is already gone reads as null through the QPointer and is not deleted twice.
  if (_dialog) delete _dialog.data();
}

const BucketHolder& HourlyBucketPicker::_provider() const {
  return _holder ? *_holder : state::hourlyBucketMinutesProvider;
}

QString HourlyBucketPicker::label() const {
  return time_analysis::bucketLabelFor(_container.read(_provider()));
}

QSize HourlyBucketPicker::sizeHint() const {
  const QFontMetrics fm(viewFont(11, QFont::Medium));
  // Adds up what paintEvent draws: margin, clock icon, gap, label, gap, arrow, margin. A 40 px
  // label gives 92; painting then leaves the text 92 - 28 - 22 = 42 px. Change these numbers in
  // both places.
  return {8 + 14 + 6 + fm.horizontalAdvance(label()) + 2 + 16 + 6, 28};
}

void HourlyBucketPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // While the menu is open the button keeps its full hover look, though the pointer has moved off
  // it.
  const double t = _open ? 1.0 : hoverProgress();
  if (t > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::surface, t));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  const QColor ink = mix(colors::secondaryText, colors::text, t);
  const double cy = height() / 2.0;
  paintMaterialIcon(p, QStringLiteral("schedule_outlined"), QRectF(8, cy - 7, 14, 14), ink);
  p.setFont(viewFont(11, QFont::Medium));
  p.setPen(ink);
  p.drawText(QRectF(28, 0, width() - 28 - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
  paintMaterialIcon(p, QStringLiteral("arrow_drop_down"), QRectF(width() - 22, cy - 8, 16, 16), ink);
}

QWidget* HourlyBucketPicker::menuPanel() const { return _panel; }

// Rows come in the order they were made, with the custom one last: eight while the menu is open,
// none when it is closed.
std::vector<BucketRow*> HourlyBucketPicker::menuRows() const {
  if (!_panel) return {};
  const auto found = _panel->findChildren<BucketRow*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

void HourlyBucketPicker::_show() {
  if (_open) {
    _dismiss();
    return;
  }
  const int current = _container.read(_provider());
  // Checked before anything is built, so a picker without an area to anchor to leaves no layer
  // behind.
  if (width() <= 0 || height() <= 0 || !window()) return;

  auto* layer = new OverlayLayer(this);
  QPointer<HourlyBucketPicker> self(this);
  layer->setOutsideClickHandler([self] {
    if (self) self->_dismiss();
  });
  auto* panel = new MenuPanel(layer);
  applyPopupShadow(panel);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(2);
  for (int minutes : kBucketChoices) {
    // A custom size such as 45 equals none of the choices, and then no row is marked.
    column->addWidget(new BucketRow(time_analysis::bucketLabelFor(minutes), minutes == current,
                                    [self, minutes] {
                                      if (self) self->_choose(minutes);
                                    },
                                    panel));
  }
  auto* divider = new QWidget(panel);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  divider->setStyleSheet(QStringLiteral("background: #262A32;"));
  column->addWidget(divider);
  column->addWidget(new BucketRow(QStringLiteral("Custom\u2026"), false,
                                  [self] {
                                    if (!self) return;
                                    self->_dismiss();
                                    self->_showCustomDialog();
                                  },
                                  panel));

  const int menuWidth = static_cast<int>(dropdownListWidth(width(), 140, 200));
  // Eight 28 px rows, the divider, eight 2 px gaps and 12 px of margins come to 253, which is
  // under the cap.
  const int menuHeight = std::min(static_cast<int>(kMenuHeight), column->sizeHint().height());
  auto place = [self, layer, panel, menuWidth, menuHeight](const QRect* box) {
    if (!self) return;
    // Without a box the panel is hidden, but the menu still counts as open.
    if (!box) {
      panel->hide();
      return;
    }
    // QRect::bottom() is one less than the real lower edge: top 100 and height 28 give 127, hence
    // the + 1.
    const DropdownFlip flip = resolveDropdownFlip(true, kMenuHeight, layer->height(), box->bottom() + 1, box->top());
    self->_flip = flip;
    // Lines up the right edges: a button at 300, 90 wide, puts a 140 px menu at 250, and both end
    // at 390.
    const int x = box->left() + box->width() - menuWidth;
    const int y = flip.opensAbove() ? box->top() + static_cast<int>(flip.offsetY) - menuHeight
                                    : box->top() + box->height() + static_cast<int>(flip.offsetY);
    panel->setGeometry(x, y, menuWidth, menuHeight);
    panel->show();
  };
  new AnchorFollower(this, layer, place);
  // Stored before the layer is shown, so a dismissal from then on finds what it has to close.
  _layer = layer;
  _panel = panel;
  _open = true;
  layer->show();
  layer->raise();
  // Places the panel at once instead of waiting for the follower's next turn.
  if (auto* follower = layer->findChild<AnchorFollower*>()) follower->refresh();
  update();
}

// Harmless when nothing is open. The layer is hidden now and deleted later, since the call may
// come from one of its own rows or its click handler.
void HourlyBucketPicker::_dismiss() {
  if (_layer) {
    // The follower goes at once so that no queued placement runs against a closing menu.
    delete _layer->findChild<AnchorFollower*>();
    _layer->hide();
    _layer->deleteLater();
  }
  _layer = nullptr;
  _panel = nullptr;
  if (_open) {
    _open = false;
    update();
  }
}

void HourlyBucketPicker::_choose(int minutes) {
  _dismiss();
  _container.notifier(_provider()).set(minutes);
}

void HourlyBucketPicker::_showCustomDialog() {
  const QString initial = QString::number(_container.read(_provider()));
  QPointer<HourlyBucketPicker> self(this);
  _dialog = showBlurredDialog(
      this,
      [self, initial](const DialogClose& close) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("customIntervalDialog"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#customIntervalDialog { background: #0C0C0E; border: 1px solid #262A32;"
                                          " border-radius: 12px; }"));
        box->setFixedWidth(320);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(20, 18, 20, 16);
        column->setSpacing(14);
        auto* title = new QLabel(QStringLiteral("Custom interval (minutes)"), box);
        title->setFont(viewFont(14, QFont::DemiBold));
        title->setStyleSheet(QStringLiteral("color: #F5F5F7;"));
        column->addWidget(title);
        // Made empty first: the field needs a callback when it is constructed, while the real one
        // needs the finished field. Field and OK button share it, so both submit alike.
        auto submit = std::make_shared<std::function<void()>>();
        auto* field = new CustomField([submit] { (*submit)(); }, box);
        field->setText(initial);
        field->setPlaceholderText(QStringLiteral("5 \u2013 480"));
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setFont(viewFont(13, QFont::Normal, true));
        column->addWidget(field);
        QPointer<QLineEdit> guard(field);
        *submit = [guard, close] {
          if (!guard) return;
          // Text that does not parse leaves the dialog open as it is.
          if (const auto value = parseCustomBucket(guard->text())) close(QVariant(*value));
        };
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        auto* ok = new PrimaryButton(QStringLiteral("OK"), [submit] { (*submit)(); });
        column->addWidget(new DialogActionsRow({cancel, ok}, box));
        if (self) self->_field = field;
        field->setFocus();
        // With the old number selected, typing replaces it.
        field->selectAll();
        return box;
      },
      [self](std::optional<QVariant> result) {
        if (!self) return;
        self->_field = nullptr;
        self->_dialog = nullptr;
        // Cancelling brings no value and leaves the provider alone.
        if (result && result->isValid()) self->_container.notifier(self->_provider()).set(result->toInt());
      });
}

}  // namespace vp
