#pragma once
// The sections of the psyche profile page under the hero: the archetype narrative, head
// versus hands, the deeper reads, the energy map, the recommendations, the method note and
// the footer, with the building blocks they share.
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/psyche/psyche_engine.h"

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace vp {

// A chevron pointing right that turns a quarter turn down when open, in 180 ms.
class Chevron : public QWidget {
  Q_OBJECT
 public:
  Chevron(int size, bool open, QWidget* parent = nullptr);
  void setOpen(bool open);
  bool open() const { return _open; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _open;
  double _turn;  // 0 closed .. 1 open
  QVariantAnimation* _anim = nullptr;
};

// A panel whose header toggles it; the body is made by `makeBody` each time it opens.
class Expandable : public QWidget {
  Q_OBJECT
 public:
  Expandable(const QString& title, const QString& trailing, bool open, std::function<void()> onTap,
             std::function<QWidget*()> makeBody, QWidget* parent = nullptr);
  void setOpen(bool open);
  bool isOpen() const { return _open; }
  QWidget* header() const { return _header; }
  QWidget* body() const { return _body; }
  QString trailingText() const;

 private:
  bool _open;
  std::function<QWidget*()> _makeBody;
  QWidget* _header = nullptr;
  QLabel* _trailing = nullptr;
  Chevron* _chevron = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _layout = nullptr;
};

QWidget* sectionHeader(const QString& title);
QWidget* archetypeNarrative(const ArchetypeResult& result);
QWidget* headVsHandsSection(const HeadVsHands& hvh, const PsycheHonesty& honesty, const std::optional<std::string>& side,
                            std::function<void(const std::string&)> onSide);

// Panels by key ("tilt", "cycle", "traps", "emotional"); null when the section is left out.
class DeeperReads : public QWidget {
  Q_OBJECT
 public:
  DeeperReads(const PsycheProfile& profile, const std::set<std::string>& expanded,
              std::function<void(const std::string&)> onToggle, QWidget* parent = nullptr);
  Expandable* panel(const std::string& key) const;
  void setExpanded(const std::set<std::string>& expanded);

 private:
  std::vector<std::pair<std::string, Expandable*>> _panels;
};

// The before/after emotion table; the choice is its own and starts on "Before entry".
class EmotionalBody : public QWidget {
  Q_OBJECT
 public:
  explicit EmotionalBody(EmotionalProfile profile, QWidget* parent = nullptr);
  void setBefore(bool before);
  bool before() const { return _before; }

 private:
  void _rebuild();
  EmotionalProfile _profile;
  bool _before = true;
  QVBoxLayout* _layout = nullptr;
  QWidget* _content = nullptr;
};

// The net R bar of an emotion row.
class NetBar : public QWidget {
  Q_OBJECT
 public:
  NetBar(std::optional<double> netR, double maxNet, QWidget* parent = nullptr);
  std::optional<double> length() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> _net;
  double _max;
};

// The hourly bars; `bars` empty paints the placeholder's twelve empty bars.
class EnergyChart : public QWidget {
  Q_OBJECT
 public:
  EnergyChart(std::vector<EnergyBar> bars, bool use24h, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<EnergyBar> _bars;
  bool _use24h;
};

// Null when there are no bars.
QWidget* energySection(const std::vector<EnergyBar>& bars, bool use24h);
QWidget* recommendationsSection(const std::vector<Recommendation>& recs);
Expandable* methodPanel(bool open, std::function<void()> onToggle);
QWidget* methodSection(Expandable* panel);
QWidget* footer();
QWidget* placeholderSections();

}  // namespace vp
