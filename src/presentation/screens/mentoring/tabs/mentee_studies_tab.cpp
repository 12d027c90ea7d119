/*
 * Shows one study of a mentee's snapshot as a single message, a prerequisites checklist, or a main
 * view of summary, screenshot area and table. Provider changes, table callbacks and the divider
 * buttons only alter small pieces of state (selected entry, screenshot mode) and then schedule a
 * rebuild; _build() reads the providers again and derives the widgets from that state. The main
 * view is made once and afterwards hidden or refilled, while messages and the checklist are thrown
 * away when something else takes their place.
 */
#include "presentation/screens/mentoring/tabs/mentee_studies_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/widgets/mentor_research_summary_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_research_table_view.h"
#include "presentation/screens/research/utils/study_summary_counts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

using mentoring::rowText;

// Trade images grouped by `trade_id` in list order; rows without one are left out.
state::JsonMapListById studiesTabImagesByTrade(const state::JsonMapList& images) {
  std::map<std::string, state::JsonMapList::Rows> groups;
  for (const Json& image : images) {
    const std::string tradeId = rowText(image, "trade_id");
    if (!tradeId.empty()) groups[tradeId].push_back(image);
  }
  state::JsonMapListById out;
  // The map's rows are moved out, so `groups` is spent after this loop.
  for (auto& [id, rows] : groups) out.emplace(id, state::JsonMapList(std::move(rows)));
  return out;
}

// The result points into `rows`, so the caller must keep that list alive while using it; null
// means no row has the id.
const Json* studiesTabFind(const state::JsonMapList& rows, const std::string& id) {
  for (const Json& row : rows)
    if (rowText(row, "id") == id) return &row;
  return nullptr;
}

QPushButton* studiesTabBarButton(const QString& label, const QString& icon, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setIcon(materialIcon(icon, colors::secondaryText));
  button->setIconSize(QSize(14, 14));
  button->setLayoutDirection(Qt::RightToLeft);  // the arrow after the label
  button->setCursor(Qt::PointingHandCursor);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFont(menteeTabFont(11));
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 4px; }")
                            .arg(colors::secondaryText.name()));
  return button;
}

}  // namespace

// ---- the tab ------------------------------------------------------------------------------

MenteeStudiesTab::MenteeStudiesTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeStudiesTab"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  const auto rebuild = [this](const auto&) { _scheduleBuild(); };
  // The first four sources change only what is displayed, so they go straight to a rebuild and
  // keep the selected entry and the screenshot mode.
  _subs.push_back(_container.listen(state::menteeStudiesProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeStudyEntriesProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeTemplateColumnsProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeTradeImagesProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeSelectedStudyIdProvider(_menteeId),
                                    [this](const std::optional<std::string>&) { _studyChanged(); }));
  // Built directly rather than scheduled, so the tab has its content as soon as it is constructed.
  _build();
}

MenteeStudiesTab::~MenteeStudiesTab() = default;

QLabel* MenteeStudiesTab::messageLabel() const { return _message; }
// isHidden() reports an explicit hide of the main view, so this read-out also works while the tab
// itself is not yet on screen.
MentorResearchSummaryPanel* MenteeStudiesTab::summaryPanel() const {
  return _main && !_main->isHidden() ? _summary : nullptr;
}
MentorResearchTableView* MenteeStudiesTab::tableView() const { return _main && !_main->isHidden() ? _table : nullptr; }
QWidget* MenteeStudiesTab::screenshotArea() const {
  return _main && !_main->isHidden() && _mode != ScreenshotMode::hidden ? _area : nullptr;
}
// Null while the screenshot area is closed. Any name other than "expand" asks for the collapse
// button.
QWidget* MenteeStudiesTab::dividerButton(const QString& name) const {
  if (!screenshotArea()) return nullptr;
  QWidget* button = name == QStringLiteral("expand") ? _expand : _collapse;
  return button && !button->isHidden() ? button : nullptr;
}

// The selected entry belongs to the study being left, so it is dropped and the screenshot area
// closes before the new study is built.
void MenteeStudiesTab::_studyChanged() {
  _selectedEntryId.reset();
  _mode = ScreenshotMode::hidden;
  _scheduleBuild();
}

// Leaves the mode alone: with the area open, the rebuild swaps its content to the new entry; with
// it closed, only the table's selection changes.
void MenteeStudiesTab::selectEntry(const std::optional<std::string>& entryId) {
  _selectedEntryId = entryId;
  _scheduleBuild();
}

void MenteeStudiesTab::openScreenshot(const std::string& entryId) {
  _selectedEntryId = entryId;
  // Hidden opens in normal mode; normal and expanded stay as they are.
  if (_mode == ScreenshotMode::hidden) _mode = ScreenshotMode::normal;
  _scheduleBuild();
}

// Steps back one stage at a time: expanded to normal, then normal to hidden.
void MenteeStudiesTab::collapse() {
  if (_mode == ScreenshotMode::expanded) _mode = ScreenshotMode::normal;
  else _mode = ScreenshotMode::hidden;
  _scheduleBuild();
}

void MenteeStudiesTab::expand() {
  if (_mode != ScreenshotMode::normal) return;
  _mode = ScreenshotMode::expanded;
  _scheduleBuild();
}

void MenteeStudiesTab::_scheduleBuild() {
  if (_buildPending) return;
  _buildPending = true;
  // Several providers change together when a snapshot lands; one rebuild serves them all.
  QTimer::singleShot(0, this, [this] {
    // Cleared before building, so a change that arrives during _build() can schedule another pass
    // instead of being swallowed.
    _buildPending = false;
    _build();
  });
}

void MenteeStudiesTab::_build() {
  // Copies share their rows; they stay whole while other providers are read.
  const auto studies = _container.read(state::menteeStudiesProvider(_menteeId));
  const auto entriesByStudy = _container.read(state::menteeStudyEntriesProvider(_menteeId));
  const auto columnsByTemplate = _container.read(state::menteeTemplateColumnsProvider(_menteeId));
  const auto selectedStudy = _container.read(state::menteeSelectedStudyIdProvider(_menteeId));
  const auto imagesByTrade = studiesTabImagesByTrade(_container.read(state::menteeTradeImagesProvider(_menteeId)));

  // Removes what is displayed except `keep`; null clears everything. The message and the checklist
  // are deleted later by the event loop, but their pointers are nulled at once so the read-outs
  // stop reporting them. The main view is only hidden, which preserves its table and summary for
  // the next build.
  auto showOnly = [this](QWidget* keep) {
    if (_message && _message != keep) {
      _message->deleteLater();
      _message = nullptr;
    }
    if (_prerequisites && _prerequisites != keep) {
      _prerequisites->deleteLater();
      _prerequisites = nullptr;
    }
    if (_main) _main->setVisible(_main == keep);
  };
  auto message = [&](const QString& text) {
    // An unchanged text keeps its label instead of making a new one.
    if (_message && _message->text() == text) return showOnly(_message);
    showOnly(nullptr);
    _message = menteeTabMessage(text, this);
    _layout->addWidget(_message, 1);
  };

  if (studies.empty()) return message(QStringLiteral("No shared research studies"));
  // Without a selection the first study is shown; front() relies on the empty check above. A
  // selected id that is not in the list leaves `study` null, and the steps below allow for that.
  const std::string studyId = selectedStudy ? *selectedStudy : rowText(studies.front(), "id");
  const Json* study = studiesTabFind(studies, studyId);
  state::JsonMapList columns;
  if (study) {
    const std::string templateId = rowText(*study, "template_id");
    if (auto it = columnsByTemplate.find(templateId); !templateId.empty() && it != columnsByTemplate.end())
      columns = it->second;
  }
  state::JsonMapList entries;
  if (auto it = entriesByStudy.find(studyId); it != entriesByStudy.end()) entries = it->second;
  // Points into `entries`, which lives until the end of this build. An id that is not among the
  // entries gives null, and the area then says "No screenshot".
  const Json* selectedEntry = _selectedEntryId ? studiesTabFind(entries, *_selectedEntryId) : nullptr;
  const std::string source = study ? rowText(*study, "source") : std::string();

  // Only a found study can give a non-empty source, so `study` is not null here. This comes before
  // the check for entries so that a checklist without entries is still shown. The view is made
  // anew on every build.
  if (source == "prerequisites") {
    showOnly(nullptr);
    _prerequisites = new MentorPrerequisitesView(*study, entries, columns, this);
    _layout->addWidget(_prerequisites, 1);
    return;
  }
  if (entries.empty()) return message(QStringLiteral("No entries"));

  // Made on the first build that has entries to show; later builds reuse these widgets and only
  // pass them new inputs.
  if (!_main) {
    _main = new QWidget(this);
    auto* v = new QVBoxLayout(_main);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _summary = new MentorResearchSummaryPanel(_container, _main);
    v->addWidget(_summary, 0);
    _area = new QWidget(_main);
    _area->setObjectName(QStringLiteral("studyScreenshotArea"));
    auto* areaLayout = new QVBoxLayout(_area);
    areaLayout->setContentsMargins(12, 8, 12, 8);
    v->addWidget(_area, 60);
    _divider = new MenteeDividerBar(_main);
    auto* bar = new QHBoxLayout(_divider);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(24);
    bar->addStretch(1);
    auto* collapse = studiesTabBarButton(QStringLiteral("Collapse"), QStringLiteral("keyboard_arrow_up"), _divider);
    collapse->setObjectName(QStringLiteral("collapse"));
    connect(collapse, &QPushButton::clicked, this, [this] { this->collapse(); });
    auto* expand = studiesTabBarButton(QStringLiteral("Expand"), QStringLiteral("keyboard_arrow_down"), _divider);
    expand->setObjectName(QStringLiteral("expand"));
    connect(expand, &QPushButton::clicked, this, [this] { this->expand(); });
    _collapse = collapse;
    _expand = expand;
    bar->addWidget(collapse);
    bar->addWidget(expand);
    bar->addStretch(1);
    v->addWidget(_divider, 0);
    _table = new MentorResearchTableView(_container, _main);
    _table->onEntrySelected = [this](const std::optional<std::string>& id) { selectEntry(id); };
    _table->onScreenshotOpen = [this](const std::string& id) { openScreenshot(id); };
    v->addWidget(_table, 40);
    _layout->addWidget(_main, 1);
  }
  showOnly(_main);
  _summary->setInputs(entries, columns);

  auto* v = static_cast<QVBoxLayout*>(_main->layout());
  const bool open = _mode != ScreenshotMode::hidden;
  _area->setVisible(open);
  _divider->setVisible(open);
  _expand->setVisible(_mode == ScreenshotMode::normal);
  // The stretches share the height left by the summary and the divider, which have stretch 0. With
  // 1000 pixels left, normal mode aims at 600 for the area and 400 for the table, expanded mode at
  // 850 and 150, as far as the widgets' size limits allow. While the area is hidden it takes no
  // space and the table gets everything.
  v->setStretchFactor(_area, _mode == ScreenshotMode::expanded ? 85 : 60);
  v->setStretchFactor(_table, !open ? 1 : _mode == ScreenshotMode::expanded ? 15 : 40);
  if (open) _buildScreenshotArea(selectedEntry);

  MentorResearchTableInputs in;
  in.entries = entries;
  in.columns = columns;
  in.source = source.empty() ? std::string("charts") : source;
  // A text filter is passed on as it is and an object as its JSON text; any other kind leaves the
  // table's filter at its default.
  if (study) {
    const Json& filter = jsonMember(*study, "trade_filter");
    if (filter.is_string()) in.tradeFilter = filter.get<std::string>();
    else if (filter.is_object()) in.tradeFilter = filter.dump();
  }
  in.selectedEntryId = _selectedEntryId;
  in.tradeImagesByTradeId = imagesByTrade;
  in.menteeId = _menteeId;
  _table->setInputs(std::move(in));
}

// Chooses the content by priority: the images of the entry's trade, then the entry's own
// screenshot, then a text.
void MenteeStudiesTab::_buildScreenshotArea(const Json* entry) {
  const auto imagesByTrade = studiesTabImagesByTrade(_container.read(state::menteeTradeImagesProvider(_menteeId)));
  const std::string tradeId = entry ? rowText(*entry, "trade_id") : std::string();
  const auto images = tradeId.empty() ? imagesByTrade.end() : imagesByTrade.find(tradeId);
  const std::string path = entry ? rowText(*entry, "screenshot_storage_path") : std::string();
  // The key names the chosen content. An entry with trade "t7" that has images gives "trade:t7";
  // without images but with the path "a.png" it gives "path:a.png". While the key stays the same,
  // the existing widget is kept across rebuilds.
  std::string key;
  if (images != imagesByTrade.end() && !images->second.empty()) key = "trade:" + tradeId;
  else if (!path.empty()) key = "path:" + path;
  else key = "none";
  if (_areaContent && key == _areaKey) return;
  if (_areaContent) _areaContent->deleteLater();
  _areaKey = key;
  QWidget* content = nullptr;
  // rfind with position 0 tests for a prefix. The "trade:" key is set only when the lookup found
  // images, so `images` can be dereferenced in this branch.
  if (key.rfind("trade:", 0) == 0)
    content = makeMenteeTradeImagesPreview(_container, images->second, _area);
  else if (key.rfind("path:", 0) == 0)
    content = makeMenteeEntryScreenshotPanel(_container, path, _area);
  else
    content = menteeTabMessage(QStringLiteral("No screenshot"), _area, 12);
  _areaContent = content;
  _area->layout()->addWidget(content);
}

}  // namespace vp
