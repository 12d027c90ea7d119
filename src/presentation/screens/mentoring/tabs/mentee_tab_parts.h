#pragma once
// Small pieces the mentee's tabs share: their fonts, the centred message, the divider
// bar's strip, the screenshot panels of a mentee's images, and the tables tab's toolbar
// chips and toggles.
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "domain/statistics/metric_mode.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/metric_mode_toggle.h"

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;

namespace vp {

QFont menteeTabFont(int px, int weight = QFont::Normal);
// Centred secondary text (14 px unless asked otherwise).
QLabel* menteeTabMessage(const QString& text, QWidget* parent, int px = 14);

// The 24 px strip between the screenshot area and the table: dark, with a line above and
// below.
class MenteeDividerBar : public QWidget {
  Q_OBJECT
 public:
  explicit MenteeDividerBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The preview of a trade's images for the studies tab's screenshot area.
QWidget* makeMenteeTradeImagesPreview(state::ProviderContainer& container, const state::JsonMapList& images,
                                      QWidget* parent);
// A research entry's own screenshot, shown in the compact annotatable viewer.
QWidget* makeMenteeEntryScreenshotPanel(state::ProviderContainer& container, const std::string& storagePath,
                                        QWidget* parent);

// A setup image's 120 px tile picture.
QWidget* makeMenteeSetupImageTile(state::ProviderContainer& container, const std::string& storagePath, QWidget* parent);

// One sub-tab of the tables tab: an 11 px label in a rounded box whose colours ease over
// 150 ms; green and semi-bold when selected.
class MenteeSubTabChip : public KitControl {
  Q_OBJECT
 public:
  MenteeSubTabChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  bool isSelected() const { return _selected; }
  QColor fillColor() const;
  QColor labelColor() const;
  QSize sizeHint() const override;

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont _font() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

// The table's filter switch: "Filter" or "Filter (n)" after a filter icon, filled while the
// panel is open; green while active (the panel open or a filter set).
class MenteeFilterToggleChip : public KitControl {
  Q_OBJECT
 public:
  MenteeFilterToggleChip(bool active, bool open, int count, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const;
  bool isActive() const { return _active; }
  bool isOpen() const { return _open; }
  QColor fillColor() const;
  QColor borderColor() const;
  QColor contentColor() const;
  QSize sizeHint() const override;

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  QFont _font() const;
  bool _active, _open;
  int _count;
  std::function<void()> _onTap;
};

// "Compare" / "Exit compare" over the psyche profile of a mentee.
class MenteeCompareToggle : public KitControl {
  Q_OBJECT
 public:
  MenteeCompareToggle(bool active, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const;
  bool isActive() const { return _active; }
  QSize sizeHint() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  bool _active;
  std::function<void()> _onTap;
};

// A metric-mode switch bound to one mode holder of `container` (not owned; it outlives the
// toggle): a tap writes the holder, a change of the holder shows on the switch.
class MenteeModeToggle : public MetricModeToggle {
  Q_OBJECT
 public:
  MenteeModeToggle(state::ProviderContainer& container,
                   const state::NotifierProvider<state::ValueNotifier<MetricMode>>& mode, QWidget* parent = nullptr);

 private:
  state::Subscription _sub;
};

// A section title of the analysis bodies: the text at 16 px, weight 500 (or `weight`).
QLabel* menteeSectionTitle(const QString& text, QWidget* parent, int weight = QFont::Medium);

}  // namespace vp
