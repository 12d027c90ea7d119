#pragma once
// The psyche comparison: controls that choose how trades are cut into blocks, then the
// first and last block's edge side by side, the scales from first to last, the archetype
// of every block, a table of every score per block, a legend and a short story. With
// fewer than two blocks, a notice above a dimmed preview of the same layout.
#include <QWidget>

#include <optional>
#include <vector>

#include "state/container/provider_container.h"
#include "state/providers/psyche_compare_provider.h"

class QLabel;
class QVBoxLayout;

namespace vp {

// A block's ring: the compare ring painter with the rounded score in its centre.
class CompareRing : public QWidget {
  Q_OBJECT
 public:
  CompareRing(std::optional<double> edgeScore, bool highlighted, QWidget* parent = nullptr);
  QString centreText() const { return _text; }
  QSize sizeHint() const override { return {120, 120}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> _score;
  bool _highlighted;
  QString _text;
};

class PsycheCompareContent : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the screen. Without a result the screen watches
  // the own comparison; a host with its own result (a mentee's) hands it in.
  explicit PsycheCompareContent(state::ProviderContainer& container,
                                std::optional<state::PsycheCompareResult> result = std::nullopt,
                                QWidget* parent = nullptr);
  ~PsycheCompareContent() override;
  void setResult(state::PsycheCompareResult result);
  const state::PsycheCompareResult& result() const { return _result; }

  // Replaces the shared configuration; every control tap ends here.
  void writeConfig(const state::PsycheCompareConfig& config);

  // For tests: the controls and parts by name ("tab-Months", "chunk-minus", "period-plus",
  // "heroChange", "story", ...).
  QWidget* part(const QString& name) const;
  bool showsPreview() const { return _preview; }

 signals:
  void configWritten(const state::PsycheCompareConfig& config);

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  bool _watching;
  state::PsycheCompareResult _result;
  std::vector<state::Subscription> _subscriptions;
  QVBoxLayout* _column = nullptr;
  QWidget* _body = nullptr;
  bool _preview = false;
};

}  // namespace vp
