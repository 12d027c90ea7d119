#include "state/providers/saved_filter_loader.h"

#include <optional>
#include <string_view>
#include <vector>

#include "domain/compute/cell_readers.h"
#include "state/providers/trades_table_selection.h"

namespace vp::state {

namespace {

// The texts of the list under `listKey`; without such a list, the older single text
// under `singleKey` when it is one.
std::vector<std::string> storedTexts(const Json& data, std::string_view listKey, std::string_view singleKey) {
  std::vector<std::string> texts;
  const Json& list = jsonMember(data, listKey);
  if (list.is_array()) {
    for (const Json& item : list)
      if (item.is_string()) texts.push_back(item.get<std::string>());
    return texts;
  }
  const Json& single = jsonMember(data, singleKey);
  if (single.is_string()) texts.push_back(single.get<std::string>());
  return texts;
}

}  // namespace

void loadSavedFilter(ProviderContainer& container, const db::SavedFilter& filter) {
  const Json& data = filter.filterData;

  FilterMap columns;
  const Json& saved = jsonMember(data, "columns");
  if (saved.is_object()) {
    for (const auto& [key, value] : saved.items()) {
      // A null would become the filter text "null"; it means no filter.
      if (auto text = cellValueText(value)) columns[key] = *text;
    }
  }

  ContextSet contexts;
  for (const auto& text : storedTexts(data, "contexts", "context"))
    if (auto context = db::tradeContextFromValue(text)) contexts.insert(*context);
  SourceSet sources;
  for (const auto& text : storedTexts(data, "sources", "source"))
    if (auto source = db::tradeSourceFromValue(text)) sources.insert(*source);

  container.notifier(filterStateProvider).set(std::move(columns));
  container.notifier(selectedContextProvider).set(std::move(contexts));
  container.notifier(selectedSourceProvider).set(std::move(sources));
  container.notifier(activeSavedFilterIdProvider).set(filter.id);
}

}  // namespace vp::state
