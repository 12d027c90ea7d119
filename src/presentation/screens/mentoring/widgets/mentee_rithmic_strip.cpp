#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"

#include <QVBoxLayout>

#include "presentation/screens/connections/rithmic_attribution_strip.h"

namespace vp {

bool menteeSheetIsRithmic(const state::JsonMapList& sheets, const std::optional<std::string>& selectedSheetId) {
  if (!selectedSheetId) return false;
  for (const Json& sheet : sheets) {
    if (!sheet.is_object()) continue;
    const auto id = sheet.find("id");
    if (id == sheet.end() || !id->is_string() || id->get<std::string>() != *selectedSheetId) continue;
    const auto broker = sheet.find("broker_type");
    return broker != sheet.end() && broker->is_string() && broker->get<std::string>() == "rithmic";
  }
  return false;
}

MenteeRithmicStrip::MenteeRithmicStrip(state::JsonMapList sheets, std::optional<std::string> selectedSheetId,
                                       QWidget* parent)
    : QWidget(parent), _sheets(std::move(sheets)), _selected(std::move(selectedSheetId)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 6);
  column->setSpacing(0);
  _refresh();
}

void MenteeRithmicStrip::setInputs(state::JsonMapList sheets, std::optional<std::string> selectedSheetId) {
  _sheets = std::move(sheets);
  _selected = std::move(selectedSheetId);
  _refresh();
}

void MenteeRithmicStrip::_refresh() {
  // A connected Rithmic account of the mentor's own would show it too; the app does not
  // track that yet, so only the sheet decides.
  const bool show = menteeSheetIsRithmic(_sheets, _selected);
  if (show && !_strip) {
    _strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(_strip, 0, Qt::AlignHCenter);
  } else if (!show && _strip) {
    delete _strip;
    _strip = nullptr;
  }
  setVisible(show);
}

}  // namespace vp
