/*
 * Provides two modal questions for the team screens: a yes/no confirmation and a pick from a list.
 * Each has a panel widget that knows only a close callback, and a function that shows the panel
 * through showBlurredDialog() and translates its result. The answer travels from a button or row
 * to the close callback as a QVariant, and from there to the caller's function as a bool or an
 * optional index. A dialog closed without a value counts as "no" in the first case and as no
 * choice in the second.
 */
#include "presentation/screens/team/team_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

QLabel* teamDialogLabel(const QString& text, int px, int weight, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  // The colour is set in the style sheet as well as the palette, so the two must stay in step;
  // both come from the same argument.
  label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  return label;
}

// Shared by the row's sizeHint() and paintEvent(), so that the measured and the painted text use
// the same font.
QFont teamPickFont(int px, int weight) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

}  // namespace

// ---- teamConfirm ------------------------------------------------------------------------------

TeamConfirmDialog::TeamConfirmDialog(const QString& title, const QString& message, const QString& confirmLabel,
                                     const QColor& confirmColor, std::function<void(bool)> close, QWidget* parent)
    : QWidget(parent), _title(title), _message(message) {
  setObjectName(QStringLiteral("teamConfirmDialog"));
  setFixedWidth(400);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 20);
  column->setSpacing(0);
  auto* t = teamDialogLabel(title, 16, QFont::Normal, colors::text, this);
  t->setObjectName(QStringLiteral("dialogTitle"));
  t->setWordWrap(true);
  column->addWidget(t);
  column->addSpacing(16);
  auto* m = teamDialogLabel(message, 13, QFont::Normal, colors::secondaryText, this);
  m->setObjectName(QStringLiteral("dialogMessage"));
  m->setWordWrap(true);
  column->addWidget(m);
  column->addSpacing(24);
  // Both buttons only report; closing the dialog is left to the callback, which each lambda keeps
  // as its own copy.
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(false); });
  _confirm = new PrimaryButton(confirmLabel, [close] { close(true); });
  // Only the destructive red changes the button; every other colour keeps its usual look.
  _confirm->setDestructive(confirmColor == kTeamDestructiveColor);
  column->addWidget(new DialogActionsRow({_cancel, _confirm}, this));
}

void TeamConfirmDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The panel draws its own rounded background; the corners outside the radius of 16 stay
  // unpainted.
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 16, 16);
}

// Presses on the panel never reach the barrier behind it.
void TeamConfirmDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
void TeamConfirmDialog::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

QWidget* teamConfirm(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                     std::function<void(bool)> onAnswer, const QColor& confirmColor) {
  return showBlurredDialog(
      context,
      [=](const DialogClose& close) -> QWidget* {
        return new TeamConfirmDialog(title, message, confirmLabel, confirmColor,
                                     [close](bool yes) { close(QVariant(yes)); });
      },
      [onAnswer = std::move(onAnswer)](std::optional<QVariant> value) {
        // No value means the dialog went away without an answer, which is reported as false. A
        // caller therefore cannot tell that from Cancel.
        if (onAnswer) onAnswer(value && value->toBool());
      });
}

// ---- teamPickOne -------------------------------------------------------------------------------

TeamPickRowWidget::TeamPickRowWidget(TeamPickRow row, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _row(std::move(row)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("teamPickRow"));
  setCursor(Qt::PointingHandCursor);
  // Rows stretch to the list's width but keep the height given by sizeHint().
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TeamPickRowWidget::sizeHint() const {
  // Measured with the heavier weight whether or not the row is marked, so a mark does not change
  // the height. With text heights of 16 and 13, a row is 11 + 16 + 11 = 38 high, or 53 with a
  // subtitle.
  int h = 11 + QFontMetrics(teamPickFont(13, 600)).height() + 11;
  if (_row.subtitle) h += 2 + QFontMetrics(teamPickFont(11, 400)).height();
  return {300, h};
}

void TeamPickRowWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered) p.fillRect(rect(), colors::withOpacity(colors::white, 0.04));
  // The right end of the text. In a row 380 wide it is 360, or 336 when marked, which leaves a gap
  // of 8 before the check mark at 344.
  const int right = width() - 20 - (_row.marked ? 16 + 8 : 0);
  const QFont lf = teamPickFont(13, _row.marked ? 600 : 400);
  const QFontMetrics lfm(lf);
  int y = 11;
  p.setFont(lf);
  p.setPen(_row.marked ? colors::accent : colors::text);
  // Text too long for the space ends in an ellipsis instead of running under the check mark.
  p.drawText(QRect(20, y, right - 20, lfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             lfm.elidedText(_row.label, Qt::ElideRight, right - 20));
  y += lfm.height();
  if (_row.subtitle) {
    const QFont sf = teamPickFont(11, 400);
    const QFontMetrics sfm(sf);
    p.setFont(sf);
    p.setPen(colors::secondaryText);
    // The offset of 2 is the gap that sizeHint() adds for a subtitle.
    p.drawText(QRect(20, y + 2, right - 20, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sfm.elidedText(*_row.subtitle, Qt::ElideRight, right - 20));
  }
  if (_row.marked)
    paintMaterialIcon(p, QStringLiteral("check"), QRectF(width() - 20 - 16, height() / 2.0 - 8, 16, 16), colors::accent);
}

void TeamPickRowWidget::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void TeamPickRowWidget::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void TeamPickRowWidget::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // A release outside the row does nothing, so a press can be called off by dragging away. The
  // action comes last because it closes the dialog that holds this row.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

TeamPickDialog::TeamPickDialog(const QString& title, const QString& noneLabel, bool noneMarked,
                               std::vector<TeamPickRow> rows, std::function<void(std::optional<int>)> close,
                               QWidget* parent)
    : QWidget(parent), _title(title) {
  setObjectName(QStringLiteral("teamPickDialog"));
  setFixedWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* t = teamDialogLabel(title, 16, QFont::DemiBold, colors::text, this);
  t->setObjectName(QStringLiteral("dialogTitle"));
  auto* titleBox = new QVBoxLayout;
  titleBox->setContentsMargins(20, 18, 20, 12);
  titleBox->addWidget(t);
  column->addLayout(titleBox);
  // Makes a divider one pixel high; it is used above and below the list.
  auto line = [this] {
    auto* l = new QWidget(this);
    l->setFixedHeight(1);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colors::divider);
    l->setPalette(pal);
    l->setStyleSheet(QStringLiteral("background: #262A32;"));
    return l;
  };
  column->addWidget(line());

  // Has no parent yet; the scroll area takes ownership in setWidget().
  auto* list = new QWidget;
  list->setAutoFillBackground(true);
  QPalette surface = list->palette();
  surface.setColor(QPalette::Window, colors::surface);
  list->setPalette(surface);
  auto* rowsColumn = new QVBoxLayout(list);
  rowsColumn->setContentsMargins(0, 6, 0, 6);
  rowsColumn->setSpacing(0);
  // The index is copied into each tap action, so it still names the right entry after the loop has
  // ended.
  auto add = [&](TeamPickRow row, int index) {
    auto* w = new TeamPickRowWidget(std::move(row), [close, index] { close(index); }, list);
    _rowWidgets.push_back(w);
    rowsColumn->addWidget(w);
  };
  // The "none" row comes first and reports -1, which keeps it apart from the entries, numbered
  // from 0, and from Cancel, which reports nullopt.
  add({noneLabel, std::nullopt, noneMarked}, -1);
  for (int i = 0; i < int(rows.size()); ++i) add(std::move(rows[i]), i);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(true);
  // Gives the area behind the list the same surface colour as the list itself.
  scroll->viewport()->setPalette(surface);
  scroll->setWidget(list);
  // As high as the content below 460 px in all; the list scrolls past that.
  const int titleH = t->sizeHint().height();
  // Created before it is placed, because its height goes into the foot's height: 8 above and 10
  // below, the margins set on the foot layout.
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
  const int footH = 8 + _cancel->sizeHint().height() + 10;
  const int listH = list->sizeHint().height();
  // Takes the list's own height up to a limit that cannot fall below zero. With a title 20 high
  // and a button of 36 the limit is 460 - 20 - 2 - 54 = 384: five rows of 38 with the margins of 6
  // need 202 and fit, while ten need 392 and scroll.
  scroll->setFixedHeight(std::min(listH, std::max(0, 460 - titleH - 2 - footH)));
  column->addWidget(scroll);
  column->addWidget(line());
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(12, 8, 12, 10);
  foot->addStretch(1);
  foot->addWidget(_cancel);
  column->addLayout(foot);
}

void TeamPickDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 12, 12);
}

// Accepting the mouse events here stops them from travelling up to the widgets behind the panel.
void TeamPickDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
void TeamPickDialog::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

QWidget* showTeamPickDialog(QWidget* context, const QString& title, const QString& noneLabel, bool noneMarked,
                            std::vector<TeamPickRow> rows, std::function<void(std::optional<int>)> onPicked) {
  // Held through a shared pointer so that copying the builder does not copy the rows. The dialog
  // gets its own copy on construction, which it may move from while the shared list stays intact.
  auto shared = std::make_shared<std::vector<TeamPickRow>>(std::move(rows));
  return showBlurredDialog(
      context,
      [=](const DialogClose& close) -> QWidget* {
        return new TeamPickDialog(title, noneLabel, noneMarked, *shared, [close](std::optional<int> picked) {
          // An index, -1 included, is wrapped in a QVariant; no choice stays an empty optional.
          close(picked ? std::optional<QVariant>(QVariant(*picked)) : std::nullopt);
        });
      },
      [onPicked = std::move(onPicked)](std::optional<QVariant> value) {
        if (!onPicked) return;
        // Cancel and a dismissal both arrive as nullopt. Otherwise the caller receives the index
        // as picked, so it has to handle -1 for the "none" row before using it on its list.
        if (!value || !value->isValid()) return onPicked(std::nullopt);
        onPicked(value->toInt());
      });
}

}  // namespace vp
