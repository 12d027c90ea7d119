/*
 * Shows or removes a compact attribution strip, depending on the selected sheet's broker and on
 * the viewer's own connection. New inputs and connection changes are stored first and then meet in
 * _refresh, which compares the wanted state with the strip that exists.
 */
#include "presentation/screens/mentoring/widgets/mentee_rithmic_strip.h"

#include <QVBoxLayout>

#include "presentation/screens/connections/rithmic_attribution_strip.h"
#include "state/providers/broker_connections_provider.h"

namespace vp {

bool menteeSheetIsRithmic(const state::JsonMapList& sheets, const std::optional<std::string>& selectedSheetId) {
  if (!selectedSheetId) return false;
  for (const Json& sheet : sheets) {
    if (!sheet.is_object()) continue;
    const auto id = sheet.find("id");
    // Entries without a text id are passed over, and the first match decides, even if a later
    // sheet has the same id.
    if (id == sheet.end() || !id->is_string() || id->get<std::string>() != *selectedSheetId) continue;
    const auto broker = sheet.find("broker_type");
    return broker != sheet.end() && broker->is_string() && broker->get<std::string>() == "rithmic";
  }
  return false;
}

MenteeRithmicStrip::MenteeRithmicStrip(state::JsonMapList sheets, std::optional<std::string> selectedSheetId,
                                       QWidget* parent)
    : QWidget(parent), _sheets(std::move(sheets)), _selected(std::move(selectedSheetId)) {
  setObjectName(QStringLiteral("vpMenteeRithmicStrip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 6);
  column->setSpacing(0);
  _refresh();
}

MenteeRithmicStrip::MenteeRithmicStrip(state::ProviderContainer& container, state::JsonMapList sheets,
                                       std::optional<std::string> selectedSheetId, QWidget* parent)
    : MenteeRithmicStrip(std::move(sheets), std::move(selectedSheetId), parent) {
  // Listening starts before the value is read, so the read below picks up the current state and
  // later changes arrive through the callback.
  _connectionSub = container.listen(state::hasConnectedRithmicProvider, [this](bool has) {
    _viewerHasRithmic = has;
    _refresh();
  });
  _viewerHasRithmic = container.read(state::hasConnectedRithmicProvider);
  _refresh();
}

void MenteeRithmicStrip::setInputs(state::JsonMapList sheets, std::optional<std::string> selectedSheetId) {
  _sheets = std::move(sheets);
  _selected = std::move(selectedSheetId);
  _refresh();
}

// Can be called repeatedly: a strip is made only when none exists and deleted only when one does.
void MenteeRithmicStrip::_refresh() {
  const bool show = _viewerHasRithmic || menteeSheetIsRithmic(_sheets, _selected);
  if (show && !_strip) {
    _strip = new RithmicAttributionStrip(RithmicAttributionStrip::Variant::compact, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(_strip, 0, Qt::AlignHCenter);
  } else if (!show && _strip) {
    // Deleting the child also takes it out of the layout; the pointer is cleared because
    // showsStrip() and the next refresh test it.
    delete _strip;
    _strip = nullptr;
  }
  setVisible(show);
}

}  // namespace vp
