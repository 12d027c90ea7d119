// The header menus of the research table and what they lead to: inserting, renaming and
// hiding question columns, renaming meta columns, freezing, and the option editor.
#include <QPointer>
#include <QScreen>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/table/research_option_editor.h"
#include "presentation/screens/research/table/research_table.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::research {

namespace {

constexpr int kResearchQuestionMenuWidth = 240;
constexpr int kResearchMetaMenuWidth = 220;

}  // namespace

// The ids are the strings that applyColumnMenuChoice compares, so the two must change together.
// The option editor is offered only for the two types that have options.
QList<AppMenuItem> ResearchTable::columnHeaderMenuItems(const db::TemplateColumn& column) {
  QList<AppMenuItem> items{{QStringLiteral("insert_left"), QStringLiteral("Insert 1 Question Left")},
                           {QStringLiteral("insert_right"), QStringLiteral("Insert 1 Question Right")},
                           AppMenuItem::divider(),
                           {QStringLiteral("rename"), QStringLiteral("Rename")}};
  if (column.dataType == "dropdown" || column.dataType == "multiselect")
    items.append({QStringLiteral("edit_options"), QStringLiteral("Edit options")});
  items.append(AppMenuItem::divider());
  items.append({QStringLiteral("hide"), QStringLiteral("Hide Column")});
  return items;
}

QList<AppMenuItem> ResearchTable::metaColumnMenuItems(int slot, int frozen) {
  QList<AppMenuItem> items{{QStringLiteral("rename"), QStringLiteral("Rename")}};
  // Slots up to the frozen count are already frozen. With a count of 1, _date in slot 1 offers to
  // unfreeze and _ticker in slot 2 offers to freeze.
  if (frozen < slot) items.append({QStringLiteral("freeze"), QStringLiteral("Freeze Column")});
  else items.append({QStringLiteral("unfreeze"), QStringLiteral("Unfreeze Column")});
  items.append(AppMenuItem::divider());
  items.append({QStringLiteral("hide"), QStringLiteral("Hide Column")});
  return items;
}

void ResearchTable::showColumnHeaderMenu(int q) {
  if (q < 0 || q >= static_cast<int>(_columns.size())) return;
  // A copy, because the choice arrives later, when _columns may have been rebuilt.
  const db::TemplateColumn column = _columns[static_cast<size_t>(q)].column;
  const QRect h = headerRect(_metaCount() + q);
  const QPoint anchor = mapToGlobal(QPoint(h.center().x(), h.bottom() + 1));
  const int screenW = screen() ? screen()->geometry().width() : 1920;
  QPointer<ResearchTable> guard(this);
  // The flag before the width is true when a menu opening rightwards from the anchor would come
  // within 8 pixels of the screen's right edge. On a 1920 wide screen an anchor at 1700 gives
  // 1940, beyond 1912, so it is set.
  showAppMenu(
      anchor, this, columnHeaderMenuItems(column),
      [guard, column](std::optional<QVariant> value) {
        // The table may have been destroyed or hidden while the menu was open, and an empty value
        // means nothing was chosen.
        if (!guard || !guard->isVisible() || !value) return;
        guard->applyColumnMenuChoice(column, value->toString());
      },
      anchor.x() + kResearchQuestionMenuWidth > screenW - 8, kResearchQuestionMenuWidth);
}

void ResearchTable::showMetaColumnMenu(const std::string& metaKey) {
  int index = -1;
  for (int k = 0; k < _metaCount(); ++k)
    if (_metaCols[static_cast<size_t>(k)].metaKey == metaKey) index = k;
  // Keys without a frozen slot have no menu, and a column that is currently not shown has no
  // header to hang one from.
  if (index < 0 || frozenSlotOf(metaKey) == 0) return;
  const QRect h = headerRect(index);
  const QPoint anchor = mapToGlobal(QPoint(h.center().x(), h.bottom() + 1));
  const int screenW = screen() ? screen()->geometry().width() : 1920;
  QPointer<ResearchTable> guard(this);
  showAppMenu(
      anchor, this, metaColumnMenuItems(frozenSlotOf(metaKey), frozenCount()),
      [guard, metaKey](std::optional<QVariant> value) {
        if (!guard || !guard->isVisible() || !value) return;
        guard->applyMetaMenuChoice(metaKey, value->toString());
      },
      anchor.x() + kResearchMetaMenuWidth > screenW - 8, kResearchMetaMenuWidth);
}

void ResearchTable::applyColumnMenuChoice(const db::TemplateColumn& column, const QString& value) {
  if (value == QLatin1String("insert_left")) {
    // The new question's place is given as a sort order: for a column at 4, left asks for 4 and
    // right for 5.
    if (onInsertQuestion) onInsertQuestion(column.sortOrder);
  } else if (value == QLatin1String("insert_right")) {
    if (onInsertQuestion) onInsertQuestion(column.sortOrder + 1);
  } else if (value == QLatin1String("rename")) {
    showRenameDialog(column);
  } else if (value == QLatin1String("edit_options")) {
    showEditOptionsDialog(column);
  } else if (value == QLatin1String("hide")) {
    hideColumn(column);
  }
}

// Freezing works as a count from the left, not as a flag per column. Freezing _ticker sets 2 and
// so takes in _date, while unfreezing _date sets 0 and releases _ticker as well.
void ResearchTable::applyMetaMenuChoice(const std::string& metaKey, const QString& value) {
  const int slot = frozenSlotOf(metaKey);
  if (value == QLatin1String("rename")) {
    QString label;
    // The dialog starts from the label now on screen, which may already be a custom one.
    for (const auto& m : _metaCols)
      if (m.metaKey == metaKey) label = m.label;
    QPointer<ResearchTable> guard(this);
    showResearchRenameDialog(this, label, [guard, metaKey](std::optional<std::string> result) {
      if (guard) guard->renameMetaColumn(metaKey, result);
    });
  } else if (value == QLatin1String("freeze")) {
    _container.notifier(state::frozenColumnProviderResearch(_studyId)).setCount(slot);
  } else if (value == QLatin1String("unfreeze")) {
    _container.notifier(state::frozenColumnProviderResearch(_studyId)).setCount(slot - 1);
  } else if (value == QLatin1String("hide")) {
    if (onHideMetaColumn) onHideMetaColumn(metaKey);
  }
}

// Hiding clears a flag on the stored column and deletes nothing, so its answers remain in the
// entries. If the write throws, the function returns before _afterColumnWrite and nothing is
// announced or queued.
void ResearchTable::hideColumn(const db::TemplateColumn& column) {
  db::TemplateColumnsCompanion c;
  c.isVisible = false;
  c.updatedAt = nowSeconds();
  try {
    db::TemplateDao(*_container.read(state::databaseProvider)).updateColumnFields(column.id, c);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("hiding a column failed: ") + e.what());
    return;
  }
  // Queued like a resize, so the cloud copy hides it too.
  _afterColumnWrite(column.id, true);
}

void ResearchTable::showRenameDialog(const db::TemplateColumn& column) {
  QPointer<ResearchTable> guard(this);
  showResearchRenameDialog(this, QString::fromStdString(column.displayName),
                           [guard, column](std::optional<std::string> name) {
                             // An empty result means the dialog was dismissed, which leaves the
                             // name alone.
                             if (guard && name) guard->renameColumn(column, *name);
                           });
}

void ResearchTable::renameColumn(const db::TemplateColumn& column, const std::string& name) {
  // A blank or unchanged name ends here, which spares a new update time and a needless sync.
  if (name.empty() || name == column.displayName) return;
  db::TemplateColumnsCompanion c;
  c.displayName = name;
  c.updatedAt = nowSeconds();
  try {
    db::TemplateDao(*_container.read(state::databaseProvider)).updateColumnFields(column.id, c);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("renaming a column failed: ") + e.what());
    return;
  }
  _afterColumnWrite(column.id, true);
}

// Custom meta labels live inside the study's trade filter, under _metaLabels. Naming the ticker
// column Symbol stores {"_ticker": "Symbol"} there. No label at all means cancelled, while an
// empty one removes the custom name and brings the built-in label back.
void ResearchTable::renameMetaColumn(const std::string& metaKey, const std::optional<std::string>& label) {
  if (!label || _studyId.empty()) return;
  Json filter = decodeTradeFilter(_tradeFilter);
  // Labels of the wrong shape are replaced by an empty object, because assigning by key to a JSON
  // value that is not an object or null would throw.
  Json labels = filter.contains("_metaLabels") && filter["_metaLabels"].is_object() ? filter["_metaLabels"]
                                                                                    : Json::object();
  if (!label->empty()) labels[metaKey] = *label;
  else labels.erase(metaKey);
  // The last custom name takes the whole key with it, so the filter does not keep an empty object.
  if (labels.empty()) filter.erase("_metaLabels");
  else filter["_metaLabels"] = labels;
  const std::string text = filter.dump();
  db::StudyChanges changes;
  changes.tradeFilter = text;
  try {
    db::ResearchDao(*_container.read(state::databaseProvider)).updateStudy(_studyId, changes);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("renaming a meta column failed: ") + e.what());
    return;
  }
  // Reached only after the local write succeeded, so a failed rename is neither queued nor shown.
  auto sync = _container.read(state::syncServiceProvider);
  if (sync && sync->isEnabled()) sync->enqueueRecord("research_studies", _studyId);
  _container.invalidate(state::researchStudyProvider(_studyId));
  // Passes the text just written, so the headers are rebuilt with the new label without waiting
  // for the study to be read again.
  setStudy(_studyId, _source, text, _hiddenMeta);
}

void ResearchTable::showEditOptionsDialog(const db::TemplateColumn& column) {
  QPointer<ResearchTable> guard(this);
  const std::string columnId = column.id;
  // The namespace is spelled out because the member of the same name hides the free function here.
  research::showEditOptionsDialog(this, column, _studyId, _container.read(state::databaseProvider),
                                  [guard, columnId] {
                                    if (guard) guard->optionsSaved(columnId);
                                  });
}

// Runs after the option editor has saved. The entries are refreshed along with the columns because
// renaming an option also affects the answers that hold it. Both refreshes come before the sync
// check, so they happen with sync switched off too.
void ResearchTable::optionsSaved(const std::string& columnId) {
  _container.invalidate(state::researchColumnsProvider(_studyId));
  _container.invalidate(state::researchEntriesProvider(_studyId));
  auto sync = _container.read(state::syncServiceProvider);
  if (!sync || !sync->isEnabled()) return;
  sync->enqueueRecord("template_columns", columnId, true);
  try {
    // Queues every entry of the study, as the callback does not say which ones held a renamed
    // option. An exception part way leaves those already queued in place.
    for (const auto& e : db::ResearchDao(*_container.read(state::databaseProvider)).getEntriesForStudy(_studyId))
      sync->enqueueRecord("research_entries", e.id);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("queueing the renamed entries failed: ") + e.what());
  }
}

}  // namespace vp::research
