#pragma once
// The attribution strip under a mentee's Tables tab: the compact Rithmic line while the
// selected sheet's broker is Rithmic or the viewer has a connected Rithmic account of
// their own, else nothing.
#include <QWidget>

#include <optional>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

namespace vp {

class RithmicAttributionStrip;

// Whether the first sheet whose `id` is the selected one has `broker_type` "rithmic"; false
// with no sheet selected or none matching.
bool menteeSheetIsRithmic(const state::JsonMapList& sheets, const std::optional<std::string>& selectedSheetId);

class MenteeRithmicStrip : public QWidget {
  Q_OBJECT
 public:
  // Without a container only the sheet decides.
  MenteeRithmicStrip(state::JsonMapList sheets, std::optional<std::string> selectedSheetId, QWidget* parent = nullptr);
  // `container` (not owned, outlives the strip) tells whether the viewer has a connected
  // Rithmic account.
  MenteeRithmicStrip(state::ProviderContainer& container, state::JsonMapList sheets,
                     std::optional<std::string> selectedSheetId, QWidget* parent = nullptr);
  void setInputs(state::JsonMapList sheets, std::optional<std::string> selectedSheetId);
  bool showsStrip() const { return _strip != nullptr; }

 private:
  void _refresh();
  state::JsonMapList _sheets;
  std::optional<std::string> _selected;
  bool _viewerHasRithmic = false;
  RithmicAttributionStrip* _strip = nullptr;
  state::Subscription _connectionSub;
};

}  // namespace vp
