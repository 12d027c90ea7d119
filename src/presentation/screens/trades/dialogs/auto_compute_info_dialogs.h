#pragma once
// Why an auto-computed cell of the grid is empty: what the sheet needs for utilisation and
// risk load of US futures, and for net R. Read-only; "Got it" or a tap outside closes them.
#include <QList>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"

class QLabel;

namespace vp {

class CheckRow;

struct AutoComputeInfoFacts {
  bool hasPropRisk = false;  // an active prop-settings risk per trade above 0
  bool hasStopTicksColumn = false;
  bool hasStopTicks = false;
  bool hasTickerColumn = false;
  bool isUsFutures = false;
};

struct NetRiskResultInfoFacts {
  bool hasStopInputs = false;  // entry price, stop-loss price and position size
  bool hasPnlNetColumn = false;
  bool hasPnlNet = false;
  bool hasRiskColumn = false;
  bool hasNonZeroRisk = false;
};

class AutoComputeInfoDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  AutoComputeInfoDialog(const AutoComputeInfoFacts& facts, DialogClose close, QWidget* parent = nullptr);
  QList<CheckRow*> checkRows() const { return _rows; }

 private:
  QList<CheckRow*> _rows;
};

class NetRiskResultInfoDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  NetRiskResultInfoDialog(const NetRiskResultInfoFacts& facts, DialogClose close, QWidget* parent = nullptr);
  QList<CheckRow*> checkRows() const { return _rows; }
  QLabel* fallbackNote() const { return _fallback; }
  bool fallbackHighlighted() const { return _fallbackGreen; }

 private:
  QList<CheckRow*> _rows;
  QLabel* _fallback = nullptr;
  bool _fallbackGreen = false;
};

}  // namespace vp
