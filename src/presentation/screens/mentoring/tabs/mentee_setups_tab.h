#pragma once
// The "setups" tab of a mentee, read-only: the chosen shared setup with its identifier and
// name, the statistics of the mentee's trades of that setup, the condition analytics, the
// text sections with the entry conditions, and the images in collapsible blocks by
// category; a click on an image opens the full-screen viewer over that block's images.
// Everything comes from the mentee's snapshot; nothing is written.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/summary_metrics.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "domain/utils/json.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace vp {

class ConditionAnalyticsView;
namespace setups {
class ConditionsSection;
}

// The setup's colour: the text without its first "#" read as a hexadecimal number whose
// low 24 bits are red, green and blue (an alpha byte in front is ignored); absent or
// unreadable text gives the accent green.
QColor menteeSetupColor(const Json& value);

// Two columns side by side from this width on, else one.
inline constexpr int kMenteeSetupTwoColumnWidth = 800;
inline bool menteeSetupTwoColumns(int width) { return width >= kMenteeSetupTwoColumnWidth; }

// The statistics rows whose `setup` is the identifier, exactly, in snapshot order.
std::vector<Json> menteeSetupLinkedRows(const state::JsonMapList& statsRows, const std::string& identifier);

// One titled text section: a built-in one (its override or default title) or a custom one.
struct MenteeSetupTextSection {
  std::string key;  // the built-in key, or the custom section's `key`
  std::string title;
  std::string body;
  bool builtIn = false;
  bool operator==(const MenteeSetupTextSection&) const = default;
};
// The four built-in sections in display order, then the custom sections by `sortOrder`.
std::vector<MenteeSetupTextSection> menteeSetupTextSections(const Json& setup);

// One image block: its category key, its title and its images (those without a storage
// path too, so the viewer's positions count them).
struct MenteeSetupImageBlock {
  std::string key;
  std::string title;
  std::vector<Json> images;
};
// The blocks in display order: the five built-in categories and every custom block, each
// even without images, then every other category an image carries, titled with its key.
std::vector<MenteeSetupImageBlock> menteeSetupImageBlocks(const Json& setup, const state::JsonMapList& images);

// One figure of the statistics banner.
using MenteeSetupStatItem = SetupStatItem;
// Trades, Win Rate, Avg R, PF and Total R of a summary with trades.
std::vector<MenteeSetupStatItem> menteeSetupStatItems(const SummaryMetrics& summary);

// The banner over the linked trades: "No linked trades", or five figures of equal width.
class MenteeSetupStatsBanner : public QWidget {
  Q_OBJECT
 public:
  explicit MenteeSetupStatsBanner(const std::vector<Json>& rows, QWidget* parent = nullptr);
  const std::vector<MenteeSetupStatItem>& items() const { return _items; }
  bool hasTrades() const { return !_items.empty(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<MenteeSetupStatItem> _items;
};

// A collapsible block of images: a header with an arrow, the title and the count, and
// while expanded the thumbnails (or "(No images)"). Starts collapsed.
class MenteeImageCategorySection : public QWidget {
  Q_OBJECT
 public:
  using OnTap = std::function<void(const Json& image, int position)>;
  // `container` is not owned and outlives the block.
  MenteeImageCategorySection(state::ProviderContainer& container, const QString& title, std::vector<Json> images,
                             OnTap onTap, QWidget* parent = nullptr);

  bool expanded() const { return _expanded; }
  bool hovered() const { return _hovered; }
  void toggle();
  QWidget* header() const { return _header; }
  QString headerText() const;
  // While expanded: the thumbnails' columns (one per image with a storage path).
  const std::vector<QWidget*>& tiles() const { return _tiles; }
  QLabel* noImagesLabel() const { return _noImages; }
  // The header's tint now, 0 to 1 (it fades over 120 ms).
  double hoverTint() const { return _tint; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _buildBody();
  void _setHovered(bool hovered);

  state::ProviderContainer& _container;
  QString _title;
  std::vector<Json> _images;
  OnTap _onTap;
  bool _expanded = false;
  bool _hovered = false;
  double _tint = 0;
  QWidget* _header = nullptr;
  QLabel* _arrow = nullptr;
  QLabel* _headerLabel = nullptr;
  QWidget* _body = nullptr;
  QLabel* _noImages = nullptr;
  std::vector<QWidget*> _tiles;
  QVariantAnimation* _fade = nullptr;
};

// The read-only detail of one shared setup.
class MenteeSetupDetail : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the detail; `menteeId` keys the snapshot's views.
  MenteeSetupDetail(state::ProviderContainer& container, const Json& setup, const state::JsonMapList& images,
                    std::string menteeId, QWidget* parent = nullptr);

  // `_openFullscreenViewer`; tests replace it to see what a block hands over.
  std::function<void(const std::vector<Json>& images, int index)> onOpenImage;

  const std::vector<MenteeSetupImageBlock>& imageBlocks() const { return _blocks; }
  const std::vector<MenteeImageCategorySection*>& blockWidgets() const { return _blockWidgets; }
  MenteeSetupStatsBanner* statsBanner() const { return _banner; }
  ConditionAnalyticsView* analytics() const { return _analytics; }
  setups::ConditionsSection* conditions() const { return _conditions; }
  QColor setupColor() const { return _color; }
  bool twoColumns() const { return _twoColumns; }
  QWidget* contentColumn() const { return _content; }
  QWidget* imagesColumn() const { return _imagesColumn; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _buildImagesByCategory(const Json& setup, const state::JsonMapList& images);
  void _arrange(int width);

  state::ProviderContainer& _container;  // not owned
  std::string _menteeId;
  QColor _color;
  std::vector<MenteeSetupImageBlock> _blocks;
  std::vector<MenteeImageCategorySection*> _blockWidgets;
  MenteeSetupStatsBanner* _banner = nullptr;
  ConditionAnalyticsView* _analytics = nullptr;
  setups::ConditionsSection* _conditions = nullptr;
  QBoxLayout* _bodyLayout = nullptr;
  QWidget* _content = nullptr;
  QWidget* _imagesColumn = nullptr;
  bool _twoColumns = false;
};

class MenteeSetupsTab : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the tab; `menteeId` is the mentee's (or team
  // member's) user id.
  MenteeSetupsTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MenteeSetupsTab() override;

  const std::string& menteeId() const { return _menteeId; }
  // The centred text ("No shared setups", "Select a setup"), or null.
  QLabel* messageLabel() const { return _message; }
  MenteeSetupDetail* detail() const { return _detail; }

 private:
  void _scheduleBuild();
  void _build();

  state::ProviderContainer& _container;  // not owned
  std::string _menteeId;
  bool _buildPending = false;
  QVBoxLayout* _layout = nullptr;
  QLabel* _message = nullptr;
  MenteeSetupDetail* _detail = nullptr;
  QWidget* _scroll = nullptr;
  std::string _shownKey;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
