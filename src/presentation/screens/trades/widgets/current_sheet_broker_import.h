#pragma once
// The trades toolbar's shortcut to the current sheet's broker file import: which broker
// types have one, their short names, and the entry that opens the broker file import
// dialog for the sheet.
#include <functional>
#include <optional>
#include <string>

#include "state/container/provider_container.h"

class QWidget;

namespace vp {

// The broker's short display name; none for a missing, empty or unknown type.
std::optional<std::string> brokerImportShortcutLabel(const std::optional<std::string>& brokerType);
// True when the type is not empty, has a shortcut and its import preset exists ("ib_flex"
// uses the "ibkr_flex" preset).
bool brokerHasFileImportShortcut(const std::optional<std::string>& brokerType);

// Opens the broker file import dialog named `label` for the sheet; the picked file runs
// the broker's handler into `sheetId`. Nothing opens for a type without handler or
// preset. `done` runs once the dialog has closed (at once when nothing opens).
void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, state::ProviderContainer& ref,
                                    std::function<void()> done = {});
// The same with the container the widget tree of `context` names (see
// bindBrokerImportContainer); nothing opens without one.
void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, std::function<void()> done = {});

// Names the container for the widgets under `root` (the main window), for callers that
// hold only a widget.
void bindBrokerImportContainer(QWidget* root, state::ProviderContainer& ref);

}  // namespace vp
