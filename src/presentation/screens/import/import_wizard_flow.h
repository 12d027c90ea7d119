#pragma once
// The ways into the generic CSV wizard and the orders import: destination, file, read,
// decode and parse (off the UI thread; the wizard's bounded by a time-out), then the preview dialog.
// Every step checks that the element that started it is still there; the loading dialog
// is closed on every way out.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/import/reading/content_parser.h"
#include "state/container/provider_container.h"

namespace vp::import_wizard {

// How the wizard parses, replaceable by tests (a slow parser, a short time-out).
struct ParseSettings {
  std::function<ImportPreview(std::string_view)> parse;  // empty: the import service's
  int timeoutMs = 10000;
};
void setParseSettingsForTesting(std::optional<ParseSettings> settings);

// Stores a parsed preview in the import state with its initial mappings, as parsing in
// one call would.
void storeParsedPreview(state::ProviderContainer& container, std::shared_ptr<const ImportPreview> preview);

// The bytes decoded; a file that holds nothing but a byte-order mark counts as empty.
std::string decodedImportText(std::string bytes);

// The generic wizard; with `newSheet` it goes straight to the create-sheet dialog.
void importFromFile(QWidget* context, bool newSheet, state::ProviderContainer& container);
// Reads, decodes and parses the picked file, then opens the preview in trades mode.
void runGenericImportFromPickedFile(QWidget* context, const std::string& path, state::ProviderContainer& container);
// The same reading and parsing for other starters (the templates picker), waiting for the
// parse however long it takes: `fail` shows each way out's message on the window, `parsed`
// continues with the stored preview.
struct PickedFileSteps {
  std::function<void(QWidget* window, const QString& message)> fail;
  std::function<void(QWidget* window, std::shared_ptr<const ImportPreview> preview)> parsed;
};
void readAndParsePickedFile(QWidget* context, const std::string& path, state::ProviderContainer& container,
                            PickedFileSteps steps);
// The orders import: destination, file, parse, then the preview in orders mode for the
// chosen sheet.
void showManualOrderImportDialog(QWidget* context, state::ProviderContainer& container);

}  // namespace vp::import_wizard
