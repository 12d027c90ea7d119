#pragma once
// "/analytics-hub": six tabs in one header, the active tab's controls at its right end, and
// the active tab's body below. The tab and the guide flag live here, for this page only;
// everything else the hub shows or changes lives in the state container.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/statistics/time_analysis.h"
#include "presentation/screens/settings/app_timezone_picker.h"
#include "presentation/widgets/kit_control.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"

class QHBoxLayout;
class QVBoxLayout;

namespace vp {

class HubTitleStrip;

enum class _HubTab { timeAnalysis, distributions, compare, hyperEdge, fullReport, psyche };
inline constexpr _HubTab kHubTabs[] = {_HubTab::timeAnalysis, _HubTab::distributions, _HubTab::compare,
                                       _HubTab::hyperEdge,    _HubTab::fullReport,    _HubTab::psyche};
QString hubTabLabel(_HubTab tab);
// "_HubTab.timeAnalysis"
QString toString(_HubTab tab);

// "Local", "UTC", or the custom zone's last segment with blanks for "_".
QString tzSelectorLabel(TimeAnalysisTzMode mode, const std::string& customZone);
// The period as the export's file and header name it: "last_n_trades", "all_time" ...
std::string exportPeriodLabel(Period period);

// The header's small painted buttons: the zone selector, the guide toggle, the export
// button and the compare chip share one look with their own colours.
class HubHeaderButton : public KitControl {
  Q_OBJECT
 public:
  enum class Kind { tzSelector, guideToggle, exportCsv, compareChip };
  HubHeaderButton(Kind kind, QString text, std::function<void()> onTap, QWidget* parent = nullptr);
  void setText(QString text);
  void setOn(bool on);
  QString text() const { return _text; }
  bool on() const { return _on; }
  QString accessibleLabel() const override {
    return _kind == Kind::tzSelector ? QStringLiteral("Analysis timezone: ") + _text : _text;
  }
  QSize sizeHint() const override;
  void tap() { tapped(); }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont _font() const;
  Kind _kind;
  QString _text;
  bool _on = false;
  std::function<void()> _onTap;
};

class AnalyticsHubScreen : public QWidget {
  Q_OBJECT
 public:
  using TzPicker = std::function<void(QWidget* anchor, std::optional<std::string> current,
                                      std::vector<TimezonePickerLeading> leading,
                                      std::function<void(std::optional<std::string>)> onDone)>;
  explicit AnalyticsHubScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~AnalyticsHubScreen() override;

  _HubTab activeTab() const { return _tab; }
  bool guideOn() const { return _guide; }
  void selectTab(_HubTab tab);
  void setGuide(bool on);

  // Tests put a scripted dialog and picker in place of the window system's.
  void setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog) { _saveDialog = std::move(dialog); }
  void setTzPicker(TzPicker picker) { _tzPicker = std::move(picker); }

  void openTzMenu();
  void exportCsv();

  QWidget* body() const { return _body; }
  QWidget* trailing() const { return _trailing; }
  HubHeaderButton* tzButton() const { return _tzButton; }
  HubHeaderButton* guideToggle() const { return _guideToggle; }
  HubHeaderButton* exportButton() const { return _exportButton; }
  HubHeaderButton* compareChip() const { return _compareChip; }
  QWidget* tabTitle(_HubTab tab) const;
  HubTitleStrip* titleStrip() const { return _titleStrip; }
  // Whether the tab's controls sit on a line of their own under the titles: the window is
  // too narrow for both on one line.
  bool headerStacked() const { return _stacked; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _fitHeader();
  void _rebuild();
  void _rebuildHeader();
  void _rebuildBody();
  QWidget* _tabBody(_HubTab tab, QWidget* holder);
  QWidget* _scrolled(QWidget* content, QMargins margins, QWidget* holder);

  state::ProviderContainer& _container;
  _HubTab _tab = _HubTab::timeAnalysis;
  bool _guide = false;
  std::shared_ptr<SaveFileDialog> _saveDialog;
  TzPicker _tzPicker;
  std::vector<state::Subscription> _subscriptions;  // the header's holders and the gate
  std::vector<state::Subscription> _headerHolderSubs;  // the active tab's metric toggle
  std::vector<state::Subscription> _bodySubscriptions;
  QString _bodyKey;  // what the body was built for; the same key keeps it
  QWidget* _header = nullptr;
  class QGridLayout* _headerGrid = nullptr;
  bool _stacked = false;
  QHBoxLayout* _titles = nullptr;
  QHBoxLayout* _trailingRow = nullptr;
  QVBoxLayout* _bodyColumn = nullptr;
  HubTitleStrip* _titleStrip = nullptr;
  QWidget* _titleRow = nullptr;
  QWidget* _trailing = nullptr;
  QWidget* _body = nullptr;
  HubHeaderButton* _tzButton = nullptr;
  HubHeaderButton* _guideToggle = nullptr;
  HubHeaderButton* _exportButton = nullptr;
  HubHeaderButton* _compareChip = nullptr;
  std::vector<std::pair<_HubTab, QWidget*>> _tabTitles;
};

}  // namespace vp
