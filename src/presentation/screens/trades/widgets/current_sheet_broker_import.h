#pragma once
// The trades toolbar's shortcut to the current sheet's broker file import: which broker
// types have one, their short names, and the entry that opens it.
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vp {

// The broker's short display name; none for a missing, empty or unknown type.
std::optional<std::string> brokerImportShortcutLabel(const std::optional<std::string>& brokerType);
// True when the type is not empty and has both a file-import handler and an import
// preset ("ib_flex" uses the "ibkr_flex" preset).
bool brokerHasFileImportShortcut(const std::optional<std::string>& brokerType);

// Opens the broker's file-import dialog titled with `label` for the sheet, when the type
// has a shortcut; `done` runs once the import has ended (at once when nothing opens).
void importBrokerFileToCurrentSheet(const std::string& label, const std::string& brokerType, QWidget* context,
                                    const std::string& sheetId, std::function<void()> done = {});

}  // namespace vp
