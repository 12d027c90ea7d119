#pragma once
// The radar of the psyche profile's hero and the section under it: one legend button per
// spoke, and the drill of the selected spoke's scale with a meter per component.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "presentation/screens/psyche/psyche_painters.h"

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace vp {

struct Spoke {
  std::string spokeKey;  // "disc", "comp", "stab", "focus", "fg"
  QString label;
  std::optional<double> value;      // what the legend shows
  std::optional<ScaleResult> scale;  // what the drill lists
};
std::vector<Spoke> psycheSpokes(const PsycheProfile& profile);
// The radar's five values in spoke order.
std::vector<std::optional<double>> radarValues(const PsycheProfile& profile);

// The grey sentence above a scale's components; "" for an unknown key.
QString scaleExplainer(const std::string& key);
// The colour of a component's note read without weight.
QColor readColor(const std::optional<std::string>& note);

// What one component row shows on its right.
struct CompRowView {
  enum class Kind { note, meter, reading };
  QString label;
  QString weight;  // "25%", or empty without weight
  Kind kind = Kind::note;
  QString text;  // the note, "not scored", the value, or the reading
  QColor textColor;
  std::optional<double> meterValue;
};
CompRowView compRowView(const ScaleComponent& component);
// At most two lines of `text` at `width`, the second cut with an ellipsis when it overflows.
QString twoLineElided(const QString& text, const QFont& font, int width);
// The meter's fill colour: green from 60, amber below (the meter has no red).
QColor meterColor(double value);

class RadarChart : public QWidget {
  Q_OBJECT
 public:
  explicit RadarChart(QWidget* parent = nullptr);
  // Repaints only when the values differ.
  void setValues(std::vector<std::optional<double>> values);
  const RadarPainter& painter() const { return _painter; }
  QSize sizeHint() const override { return {300, 260}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  RadarPainter _painter;
};

class Meter : public QWidget {
  Q_OBJECT
 public:
  explicit Meter(double value, QWidget* parent = nullptr);
  double value() const { return _value; }
  QSize sizeHint() const override { return {70, 5}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _value;
};

class CompRow : public QWidget {
  Q_OBJECT
 public:
  explicit CompRow(const ScaleComponent& component, QWidget* parent = nullptr);
  const CompRowView& view() const { return _view; }

 private:
  CompRowView _view;
};

class ScaleDrill : public QWidget {
  Q_OBJECT
 public:
  explicit ScaleDrill(const ScaleResult& scale, QWidget* parent = nullptr);
};

class LegendButton : public QWidget {
  Q_OBJECT
 public:
  LegendButton(const Spoke& spoke, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  bool selected() const { return _selected; }
  // Fades the background in or out over 150 ms.
  void setSelected(bool selected);
  QString valueText() const;
  QString hintText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  bool _selected;
  std::function<void()> _onTap;
  void _applyColors();
  QString _fullLabel;
  QLabel* _label = nullptr;
  QLabel* _value = nullptr;
  QLabel* _hint = nullptr;
  QVariantAnimation* _fade = nullptr;
  double _fill = 0;  // 0 transparent .. 1 the selected background
};

class RadarSection : public QWidget {
  Q_OBJECT
 public:
  // `onSelect` gets the tapped spoke's key; the host decides what is selected next.
  RadarSection(PsycheProfile profile, std::optional<std::string> selectedSpoke,
               std::function<void(const std::string&)> onSelect, QWidget* parent = nullptr);
  void setSelectedSpoke(std::optional<std::string> key);
  const std::optional<std::string>& selectedSpoke() const { return _selected; }
  LegendButton* legendButton(const std::string& key) const;
  // The drill under the row, the note, or null when nothing is selected.
  QWidget* detail() const { return _detail; }

 private:
  void _rebuildDetail();

  PsycheProfile _profile;
  std::optional<std::string> _selected;
  std::function<void(const std::string&)> _onSelect;
  QVBoxLayout* _layout = nullptr;
  std::vector<std::pair<std::string, LegendButton*>> _buttons;
  QWidget* _row = nullptr;
  QWidget* _detail = nullptr;
};

}  // namespace vp
