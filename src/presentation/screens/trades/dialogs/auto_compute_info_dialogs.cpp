/*
 * Builds two read-only dialogs that explain why an auto-computed cell is empty. Each constructor
 * turns its facts struct into a body through startBody(), which adds one CheckRow per requirement
 * and records it in _rows, then appends notes below and passes title, body and button to
 * dialog_parts::frame(). The facts are read only during construction, so an open dialog does not
 * follow later changes to the trade or the settings. The button reports back through the
 * DialogClose callback.
 */
#include "presentation/screens/trades/dialogs/auto_compute_info_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/screens/trades/dialogs/column_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"

namespace vp {

namespace {

constexpr int kInfoWidth = 380;
constexpr int kNetRiskWidth = 400;

QWidget* titleRow(const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // Top alignment keeps the glyph beside the first line when the title wraps; the title's stretch
  // of 1 gives it the remaining width.
  layout->addWidget(new ColumnDialogGlyph(ColumnDialogIcon::function, 20, colors::accent, row), 0, Qt::AlignTop);
  QLabel* title = dialog_parts::title(text, row);
  title->setWordWrap(true);
  layout->addWidget(title, 1);
  return row;
}

QLabel* wrapped(const QString& text, int px, const QColor& color, QWidget* parent, bool italic = false) {
  QLabel* label = dialog_parts::textLabel(text, px, color, parent);
  label->setWordWrap(true);
  if (italic) {
    // Copying the label's own font keeps the pixel size set by textLabel and changes the slant
    // alone.
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
  }
  return label;
}

QColor dim() { return colors::withOpacity(colors::secondaryText, 0.8); }

// The shared body: the explanation, the heading and the requirement lines.
QVBoxLayout* startBody(QWidget* body, const QString& text, const QList<std::pair<QString, bool>>& lines,
                       QList<CheckRow*>& rows) {
  // The layout installs itself on body, so body must arrive without one. It is returned so that
  // the caller can add its notes under the requirement lines.
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(wrapped(text, 13, colors::secondaryText, body));
  column->addSpacing(16);
  column->addWidget(dialog_parts::textLabel(QStringLiteral("To populate this row, you need:"), 13, colors::text,
                                             body, /*medium=*/true));
  column->addSpacing(8);
  for (const auto& [line, met] : lines) {
    auto* row = new CheckRow(line, met, body);
    rows << row;
    // The 4 px gap follows the last row too. With layout spacing 0, a caller that adds 12 px next
    // gets 4 + 12 = 16 px before its note.
    column->addWidget(row);
    column->addSpacing(4);
  }
  return column;
}

QWidget* gotIt(const DialogClose& close) {
  // The lambda copies close because the reference points at a constructor parameter, which is gone
  // by the time the button is pressed.
  auto* button = new PrimaryButton(QStringLiteral("Got it"), [close] { close(QVariant(true)); });
  return new DialogActionsRow({button});
}

}  // namespace

AutoComputeInfoDialog::AutoComputeInfoDialog(const AutoComputeInfoFacts& f, DialogClose close, QWidget* parent)
    : DialogSurface(parent) {
  // The first two lines each join two facts, so a column that exists but holds nothing usable
  // counts as unmet: hasStopTicksColumn true with hasStopTicks false gives an unmet row.
  // hasPropRisk already includes the "above 0" test.
  auto* body = new QWidget;
  QVBoxLayout* column = startBody(
      body,
      QStringLiteral("Utilization and Risk Load auto-calculate for US futures (ES, NQ, CL, GC, etc.) using your stop "
                     "size and active Prop Settings risk."),
      {{QStringLiteral("Ticker column with a US futures symbol"), f.hasTickerColumn && f.isUsFutures},
       {QStringLiteral("Stop Ticks column with your stop size in ticks"), f.hasStopTicksColumn && f.hasStopTicks},
       {QStringLiteral("Active Prop Settings with risk per trade > 0"), f.hasPropRisk}},
      _rows);
  column->addSpacing(12);
  column->addWidget(wrapped(QStringLiteral("If you trade non-futures assets, you can fill this cell manually — "
                                           "auto-calc only covers US futures."),
                            12, dim(), body, /*italic=*/true));
  // The wrapped labels need a known width to work out their height, so the body is fixed to the
  // same width that frame() receives.
  body->setFixedWidth(kInfoWidth);
  dialog_parts::frame(this, titleRow(QStringLiteral("Auto-calculated column")), body, gotIt(close), kInfoWidth);
}

NetRiskResultInfoDialog::NetRiskResultInfoDialog(const NetRiskResultInfoFacts& f, DialogClose close, QWidget* parent)
    : DialogSurface(parent), _fallbackGreen(f.hasStopInputs) {
  auto* body = new QWidget;
  QVBoxLayout* column = startBody(
      body,
      QStringLiteral("R Net is your fee-inclusive realised R — the R-multiple you actually keep after every "
                     "commission, swap and spread. Pair it with R Gross (your planned R by stretch) to see the fee "
                     "drag per trade, per setup, per session."),
      {{QStringLiteral("PnL Net column with the trade's realised $ result"), f.hasPnlNetColumn && f.hasPnlNet},
       {QStringLiteral("Risk $ column with the $ you risked on this trade"), f.hasRiskColumn && f.hasNonZeroRisk}},
      _rows);
  column->addSpacing(12);
  column->addWidget(wrapped(
      QStringLiteral("For more accurate R math also add a Planned Risk $ column with the budget you committed to "
                     "BEFORE entry. R Net then divides PnL by your plan (not the actual fill) — R stays a portable "
                     "unit even on futures/options where ticks block hitting an exact $-budget."),
      12, dim(), body, true));
  column->addSpacing(8);
  // This note is tinted independently of the two rows above. With hasRiskColumn false and
  // hasStopInputs true, the Risk $ line shows as unmet while the note turns accent, telling the
  // user that the other route has its inputs. fallbackHighlighted() reports the same flag.
  _fallback = wrapped(QStringLiteral("Or, as a fallback: Entry Price + Stop Loss Price + Position Size (the $ risk is "
                                     "derived from your stop distance)."),
                      12, _fallbackGreen ? colors::accent : dim(), body, true);
  _fallback->setObjectName(QStringLiteral("vpFallbackNote"));
  column->addWidget(_fallback);
  column->addSpacing(8);
  column->addWidget(wrapped(QStringLiteral("You can also type a value into the cell directly — the manual override "
                                           "always wins over the auto-computed value."),
                            12, dim(), body, true));
  body->setFixedWidth(kNetRiskWidth);
  dialog_parts::frame(this, titleRow(QStringLiteral("R Net auto-calculates from PnL Net ÷ Risk $")), body,
                       gotIt(close), kNetRiskWidth);
}

}  // namespace vp
