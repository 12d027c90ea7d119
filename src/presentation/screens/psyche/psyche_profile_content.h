#pragma once
// The psyche profile page: a hero with the archetype or edge headline, the edge dial and
// the radar, then the sections in one scrolling column; with too few trades a dimmed
// preview under a "warming up" banner. It offers to add the columns the engine reads
// that the sheet lacks. Outside a mentor's view it gives way to the comparison while
// compare mode is on, keeping its own state across the switch.
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "presentation/screens/psyche/psyche_profile_texts.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class Chevron;
class DeeperReads;
class Expandable;
class PsycheCompareContent;
class RadarSection;

// Adds the given semantic types to the sheet; returns how many were added.
using ColumnAdder = std::function<int(const std::vector<std::string>&)>;

// The add button of both banners: idle "Add …", "Adding…" while the call runs.
class AddColumnsButton : public QWidget {
  Q_OBJECT
 public:
  AddColumnsButton(std::vector<std::string> types, ColumnAdder adder, QWidget* parent = nullptr);
  bool adding() const { return _adding; }
  QString labelText() const;
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _setAdding(bool adding);
  std::vector<std::string> _types;
  ColumnAdder _adder;
  bool _adding = false;
  QLabel* _label = nullptr;
};

class EdgeDial : public QWidget {
  Q_OBJECT
 public:
  explicit EdgeDial(std::optional<double> edge, QWidget* parent = nullptr);
  QString centreText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> _edge;
};

class Hero : public QWidget {
  Q_OBJECT
 public:
  Hero(PsycheProfile profile, bool narrativeOpen, std::function<void()> onToggleNarrative, QWidget* parent = nullptr);
  bool oneRow() const { return _oneRow; }
  int radarBox() const { return _box; }
  void setNarrativeOpen(bool open);
  // Lays out for a width now rather than on the next resize.
  void layoutFor(int width);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _build();
  PsycheProfile _profile;
  bool _narrativeOpen;
  std::function<void()> _onToggle;
  bool _oneRow = true;
  int _box = 300;
  bool _wrapped = false;
  bool _built = false;
  QWidget* _content = nullptr;
  Chevron* _chevron = nullptr;
  QLabel* _link = nullptr;
};

class PsycheProfileContent : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the view. Without a profile the view watches the
  // own profile; the mentor's view hands in the mentee's and sets `mentorView`.
  explicit PsycheProfileContent(state::ProviderContainer& container, std::optional<PsycheProfile> profile = std::nullopt,
                                bool mentorView = false, QWidget* parent = nullptr);
  ~PsycheProfileContent() override;

  // Replaces the call that adds columns (tests script it).
  void setColumnAdder(ColumnAdder adder) { _adder = std::move(adder); }

  void selectSpoke(const std::string& key);
  void selectSide(const std::string& side);
  void togglePanel(const std::string& key);
  void toggleNarrative();

  const std::optional<std::string>& selectedSpoke() const { return _selectedSpoke; }
  const std::optional<std::string>& hvhSide() const { return _hvhSide; }
  const std::set<std::string>& expanded() const { return _expanded; }
  bool showNarrative() const { return _showNarrative; }
  const std::vector<psyche_profile::ColumnLabel>& missing() const { return _missing; }
  const PsycheProfile& profile() const { return _profile; }
  bool showsCompare() const;
  bool showsPlaceholder() const { return _profile.insufficient; }
  QScrollArea* scrollArea() const { return _scroll; }

  // Parts by object name ("banner", "missingNote", "addButton", "hero", "narrative",
  // "headVsHands", "deeperReads", "energy", "recommendations", "method", "footer", ...).
  QWidget* part(const QString& name) const;

 private:
  void _readSources();
  void _rebuildPage();
  void _rebuildNarrative();
  void _rebuildHeadVsHands();
  void _applyCompareMode();
  QWidget* _missingBox(bool banner);
  void _keepScroll(const std::function<void()>& change);

  state::ProviderContainer& _container;
  std::optional<PsycheProfile> _given;
  bool _mentorView;
  ColumnAdder _adder;
  std::vector<state::Subscription> _subscriptions;

  PsycheProfile _profile;
  bool _use24h = false;
  std::vector<psyche_profile::ColumnLabel> _missing;

  std::optional<std::string> _selectedSpoke;
  std::optional<std::string> _hvhSide;
  std::set<std::string> _expanded;
  bool _showNarrative = false;

  QVBoxLayout* _outer = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _page = nullptr;
  PsycheCompareContent* _compare = nullptr;
  Hero* _hero = nullptr;
  RadarSection* _radar = nullptr;
  QVBoxLayout* _narrativeSlot = nullptr;
  QWidget* _narrative = nullptr;
  QVBoxLayout* _hvhSlot = nullptr;
  QWidget* _hvh = nullptr;
  DeeperReads* _deeper = nullptr;
  Expandable* _method = nullptr;
};

}  // namespace vp
