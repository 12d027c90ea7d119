#pragma once
// The attribution strip under a mentee's Tables tab: the compact Rithmic line while the
// selected sheet's broker is Rithmic, else nothing.
#include <QWidget>

#include <optional>
#include <string>

#include "state/providers/json_map_list.h"

namespace vp {

class RithmicAttributionStrip;

// Whether the selected sheet's `broker_type` is "rithmic"; false with no sheet selected.
bool menteeSheetIsRithmic(const state::JsonMapList& sheets, const std::optional<std::string>& selectedSheetId);

class MenteeRithmicStrip : public QWidget {
  Q_OBJECT
 public:
  MenteeRithmicStrip(state::JsonMapList sheets, std::optional<std::string> selectedSheetId, QWidget* parent = nullptr);
  void setInputs(state::JsonMapList sheets, std::optional<std::string> selectedSheetId);
  bool showsStrip() const { return _strip != nullptr; }

 private:
  void _refresh();
  state::JsonMapList _sheets;
  std::optional<std::string> _selected;
  RithmicAttributionStrip* _strip = nullptr;
};

}  // namespace vp
