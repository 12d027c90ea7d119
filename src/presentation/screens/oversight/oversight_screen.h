#pragma once
// The page at "/oversight": a team account's access groups, one collapsible section each,
// with every member's trades, net P&L and total R from the owner's summary. A member row
// opens that member's detail page.
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

class QScrollArea;
class QVBoxLayout;

namespace vp {

class OversightGroupSection;

class OversightScreen : public QWidget {
  Q_OBJECT
 public:
  OversightScreen(state::ProviderContainer& container, std::function<void(const std::string&)> navigate,
                  QWidget* parent = nullptr);
  ~OversightScreen() override;

  const std::vector<OversightGroupSection*>& sections() const { return _sections; }
  // The empty state's title, or empty while sections show.
  QString emptyTitle() const;

 protected:
  // Each visit reads the team again: what others changed shows without waiting.
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();

  state::ProviderContainer& _container;
  std::function<void(const std::string&)> _navigate;
  QScrollArea* _scroll = nullptr;
  std::vector<OversightGroupSection*> _sections;
  QWidget* _empty = nullptr;
  // Collapsed sections stay collapsed when the page is rebuilt with new figures.
  std::map<std::string, bool> _collapsed;
  std::vector<state::Subscription> _subs;
};

// One access group: a header that folds it and a row per member.
class OversightGroupSection : public QWidget {
  Q_OBJECT
 public:
  OversightGroupSection(QWidget* header, std::vector<QWidget*> rows, std::vector<QWidget*> captions, bool expanded,
                        std::function<void(bool)> onToggle, QWidget* parent = nullptr);
  bool expanded() const { return _expanded; }
  void toggle();
  QWidget* header() const { return _header; }
  const std::vector<QWidget*>& rows() const { return _rows; }

 private:
  QWidget* _header;
  std::vector<QWidget*> _rows;
  std::vector<QWidget*> _captions;
  QWidget* _rowBox;
  bool _expanded;
  std::function<void(bool)> _onToggle;
};

}  // namespace vp
