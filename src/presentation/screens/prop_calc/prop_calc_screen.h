#pragma once
// The page of "/prop-calc": the calculator's inputs in one line and what the trades of the
// current sheet would do in a prop-firm evaluation — risk, progress, rounding, contracts per
// instrument and losing-streak odds.
#include <QLineEdit>
#include <QWidget>

#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

class PropCalcSections;

// A borderless number field as wide as its text, taking digits and one point. It reads its
// holder once; every change that parses is stored (divided by `scale`), the rest is ignored.
class PropCalcNumberField : public QLineEdit {
  Q_OBJECT
 public:
  PropCalcNumberField(double value, double scale, int decimals, int pixelSize, QWidget* parent = nullptr);
  std::function<void(double)> onValue;

 private:
  void _fitWidth();
};

class PropCalcScreen : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the screen.
  explicit PropCalcScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~PropCalcScreen() override;

  // The input field labelled `label` ("Target", "MDD", "DLL", "Safety", "Risk/trade").
  PropCalcNumberField* field(const QString& label) const;
  PropCalcNumberField* toleranceField() const { return _tolerance; }
  QLabel* countsLabel() const { return _counts; }

 private:
  void _onStream();
  void _refresh();

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  QStackedLayout* _stack = nullptr;
  QLabel* _error = nullptr;
  QLabel* _counts = nullptr;
  PropCalcNumberField* _tolerance = nullptr;
  std::vector<std::pair<QString, PropCalcNumberField*>> _fields;
  PropCalcSections* _sections = nullptr;
  bool _fillQueued = false;
  bool _filling = false;
};

}  // namespace vp
