#pragma once
// The "setups" tab of a mentee, read-only: the chosen shared setup with its identifier,
// name, text sections and image sections; a click on an image opens the full-screen viewer
// over that section's images. Everything comes from the mentee's snapshot.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QVBoxLayout;

namespace vp {

// One image section of a setup: its category, title and every image of that category.
struct MenteeSetupImageSection {
  std::string category;
  std::string title;
  std::vector<Json> images;
};
// The sections by category: the built-in ones, then the setup's custom blocks, then any
// other category an image carries; a category without images has no section.
std::vector<MenteeSetupImageSection> menteeSetupImageSections(const Json& setup, const state::JsonMapList& images);

// The read-only detail of one shared setup.
class MenteeSetupDetail : public QWidget {
  Q_OBJECT
 public:
  MenteeSetupDetail(state::ProviderContainer& container, const Json& setup, const state::JsonMapList& images,
                    std::string menteeId, QWidget* parent = nullptr);

  // Opens the viewer; tests replace it to see what a tile hands over.
  std::function<void(const std::vector<Json>& images, int index)> onOpenImage;

  const std::vector<MenteeSetupImageSection>& imageSections() const { return _sections; }
  // The tiles of a section, by section index (images without a storage path have none).
  std::vector<QWidget*> tiles(size_t section) const;

 private:
  state::ProviderContainer& _container;  // not owned
  std::string _menteeId;
  std::vector<MenteeSetupImageSection> _sections;
  std::vector<std::vector<QWidget*>> _tiles;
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
