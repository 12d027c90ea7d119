#pragma once
// The analytics sub-tabs of a mentee's tables tab that are more than one view: the
// distributions, compare, hyper-edge, full-report and psyche bodies. Each works inside the
// tab's analysis scope (not owned; it outlives the body) and shows its empty text while the
// scope has no trades.
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "domain/statistics/optimizer/combinatorial_optimizer.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

#include <QLabel>
class QVBoxLayout;

namespace vp {

// What the tab shows of the mentee's selected sheet (the chosen one, else the first).
struct MenteeSheetInputs {
  std::optional<std::string> sheetId;
  state::JsonMapList columns;  // the sheet's template columns; empty without template
  std::optional<std::string> brokerType;
  state::JsonMapList trades;  // the sheet's trades; empty without any
};
MenteeSheetInputs menteeSheetInputs(state::ProviderContainer& container, const std::string& menteeId);

// A body that is its empty text or its content, made again when the scope's trades come or
// go (and when `rebuildOn` says so).
class MenteeAnalysisBody : public QWidget {
  Q_OBJECT
 public:
  MenteeAnalysisBody(state::ProviderContainer& scope, std::string menteeId, QString emptyText,
                     QWidget* parent = nullptr);
  ~MenteeAnalysisBody() override;
  // The empty text while shown, else null.
  QLabel* emptyLabel() const { return _emptyLabel; }
  QWidget* content() const { return _content; }

 protected:
  // Builds the content for a scope with trades; called again by rebuild().
  virtual QWidget* buildContent() = 0;
  virtual bool hasData() const;
  void rebuild();
  void start();  // the first build, once the subclass is made

  state::ProviderContainer& _scope;
  std::string _menteeId;

 private:
  QString _emptyText;
  QVBoxLayout* _layout = nullptr;
  QWidget* _content = nullptr;
  QLabel* _emptyLabel = nullptr;
  std::optional<bool> _shownWithData;
  std::vector<state::Subscription> _subs;
};

class MenteeDistributionsBody : public MenteeAnalysisBody {
  Q_OBJECT
 public:
  MenteeDistributionsBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent = nullptr);
  QString firstTitle() const;

 protected:
  QWidget* buildContent() override;

 private:
  QPointer<QLabel> _title;  // goes with the content
  state::Subscription _modeSub;
};

class MenteeCompareBody : public MenteeAnalysisBody {
  Q_OBJECT
 public:
  MenteeCompareBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent = nullptr);

 protected:
  QWidget* buildContent() override;
};

class MenteeHyperEdgeBody : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, error, empty, list };
  MenteeHyperEdgeBody(state::ProviderContainer& scope, QWidget* parent = nullptr);
  Shown shown() const { return _shown; }
  // The result area's texts, top to bottom.
  QStringList texts() const;

 private:
  void _show(const state::AsyncValue<CombinatorialResult>& value);
  QVBoxLayout* _column = nullptr;
  QWidget* _result = nullptr;
  Shown _shown = Shown::loading;
  state::Subscription _sub;
};

class MenteeFullReportBody : public MenteeAnalysisBody {
  Q_OBJECT
 public:
  MenteeFullReportBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent = nullptr);

 protected:
  QWidget* buildContent() override;

 private:
  state::Subscription _inputsSub;
};

class MenteePsycheBody : public QWidget {
  Q_OBJECT
 public:
  MenteePsycheBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent = nullptr);
  bool comparing() const { return _comparing; }
  QWidget* toggle() const { return _toggle; }
  QWidget* content() const { return _content; }

 private:
  void _rebuild();
  state::ProviderContainer& _scope;
  std::string _menteeId;
  bool _comparing = false;
  QWidget* _toggle = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _layout = nullptr;
  std::vector<state::Subscription> _subs;
  state::Subscription _contentSub;
};

}  // namespace vp
