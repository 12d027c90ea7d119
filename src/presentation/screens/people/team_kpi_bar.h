#pragma once
// The two elements at the top of the people screen: four figure cards that double as quick
// status filters, and the banner that warns about access windows ending soon.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "domain/teams/team_models.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

// A tap on a card: the same value again goes back to active, another value is set.
teams::TeamPeopleFilter applyKpiFilter(teams::TeamPeopleFilter current, teams::TeamPeopleFilter tapped);
// "2 members lose access within the next 14 days."
QString expiringBannerText(int count, int thresholdDays);

// Heard as a toggle button: its figure and label, and whether its filter is on.
class KpiCard : public KitControl {
  Q_OBJECT
 public:
  KpiCard(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setValue(int value, bool selected, bool warning);
  QString label() const { return _label; }
  QString valueText() const { return _value; }
  bool selected() const { return _selected; }
  bool warning() const { return _warning; }
  QColor accent() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QString accessibleLabel() const override { return _value + QLatin1Char(' ') + _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label, _value = QStringLiteral("0");
  std::function<void()> _onTap;
  bool _selected = false, _warning = false;
};

class TeamKpiBar : public QWidget {
  Q_OBJECT
 public:
  explicit TeamKpiBar(state::ProviderContainer& container, QWidget* parent = nullptr);
  // "Users", "Mentors", "Traders", "Expiring".
  const std::vector<KpiCard*>& cards() const { return _cards; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::vector<KpiCard*> _cards;
  std::vector<state::Subscription> _subs;
};

class ExpiringBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ExpiringBanner(state::ProviderContainer& container, QWidget* parent = nullptr);
  QString text() const;
  bool showing() const { return _showing; }
  void review();
  void dismiss();
  QWidget* reviewLink() const { return _review; }
  QWidget* closeButton() const { return _close; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  QLabel* _text;
  QWidget* _review;
  QWidget* _close;
  QWidget* _box;
  bool _showing = false;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
