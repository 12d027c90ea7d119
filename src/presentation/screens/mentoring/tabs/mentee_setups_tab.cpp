#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/mentoring/mentee_snapshot.h"
#include "domain/models/setup_layout.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {

using mentoring::rowText;

std::optional<std::string> setupsTabOptionalText(const Json& row, const char* key) {
  const Json& v = jsonMember(row, key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() || v.is_array()) return v.dump();
  return std::nullopt;
}

// A tile: the image panel and its caption; a click anywhere but an image in error opens
// the viewer.
class MenteeSetupTile : public QWidget {
 public:
  MenteeSetupTile(QWidget* panel, const QString& caption, std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), _onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("menteeSetupTile"));
    setFixedWidth(160);
    setCursor(Qt::PointingHandCursor);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    panel->setParent(this);
    v->addWidget(panel);
    if (!caption.isEmpty()) {
      auto* label = new QLabel(this);
      label->setObjectName(QStringLiteral("tileCaption"));
      label->setFont(menteeTabFont(11));
      label->setWordWrap(true);
      label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
      const QFontMetrics fm(label->font());
      // At most two lines.
      QString shown = caption;
      if (fm.boundingRect(QRect(0, 0, 160, 1000), Qt::TextWordWrap, shown).height() > 2 * fm.lineSpacing()) {
        while (shown.size() > 1 &&
               fm.boundingRect(QRect(0, 0, 160, 1000), Qt::TextWordWrap, shown + QStringLiteral("…")).height() >
                   2 * fm.lineSpacing())
          shown.chop(1);
        shown += QStringLiteral("…");
      }
      label->setText(shown);
      v->addWidget(label);
    }
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};

QLabel* setupsTabText(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(menteeTabFont(px, weight));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

}  // namespace

std::vector<MenteeSetupImageSection> menteeSetupImageSections(const Json& setup, const state::JsonMapList& images) {
  std::vector<MenteeSetupImageSection> out;
  std::vector<std::string> seen;
  const auto overrides = setupDecodeStringMap(setupsTabOptionalText(setup, "category_title_overrides_json"));
  auto add = [&](const std::string& category, std::string title) {
    if (std::find(seen.begin(), seen.end(), category) != seen.end()) return;
    seen.push_back(category);
    MenteeSetupImageSection section{category, std::move(title), {}};
    for (const Json& image : images) {
      std::string c = rowText(image, "category");
      if (c.empty()) c = "general";
      if (c == category) section.images.push_back(image);
    }
    if (!section.images.empty()) out.push_back(std::move(section));
  };
  for (std::string_view key : kSetupCategoryKeys) {
    const std::string* custom = setupStringMapValue(overrides, key);
    const std::string trimmed = custom ? trimUtf8(*custom) : std::string();
    add(std::string(key), trimmed.empty() ? setupDefaultCategoryLabel(key) : trimmed);
  }
  for (const auto& block : setupReadCustomBlocks(setupsTabOptionalText(setup, "custom_blocks_json")))
    add(block.key, block.title);
  for (const Json& image : images) {
    std::string c = rowText(image, "category");
    if (!c.empty()) add(c, c);
  }
  return out;
}

// ---- the detail ---------------------------------------------------------------------------

MenteeSetupDetail::MenteeSetupDetail(state::ProviderContainer& container, const Json& setup,
                                     const state::JsonMapList& images, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeSetupDetail"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 24);
  v->setSpacing(12);

  auto* head = new QWidget(this);
  auto* h = new QHBoxLayout(head);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  const QColor color = parseHexColor(rowText(setup, "color")).value_or(colors::accent);
  auto* pill = new QLabel(qs(rowText(setup, "identifier")), head);
  pill->setObjectName(QStringLiteral("identifierPill"));
  pill->setFont(menteeTabFont(12, QFont::DemiBold));
  pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 8px;")
                          .arg(color.name(), colors::withOpacity(color, 0.15).name(QColor::HexArgb)));
  h->addWidget(pill);
  std::string name = rowText(setup, "name");
  auto* title = setupsTabText(qs(name.empty() ? std::string("Untitled") : name), 20, QFont::DemiBold, colors::text, head);
  title->setObjectName(QStringLiteral("setupName"));
  h->addWidget(title, 1);
  v->addWidget(head);

  const auto titleOverrides = setupsTabOptionalText(setup, "section_title_overrides_json");
  static constexpr const char* kBodies[] = {"description", "market_context", "entry_rules", "exit_rules"};
  for (size_t i = 0; i < kSetupSectionKeys.size(); ++i) {
    const std::string body = rowText(setup, kBodies[i]);
    if (trimUtf8(body).empty()) continue;
    auto* heading = setupsTabText(qs(setupResolveSectionTitle(titleOverrides, kSetupSectionKeys[i])), 13, QFont::DemiBold,
                                  colors::text, this);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    v->addWidget(heading);
    auto* text = setupsTabText(qs(body), 12, QFont::Normal, colors::secondaryText, this);
    text->setObjectName(QStringLiteral("sectionBody"));
    v->addWidget(text);
  }

  _sections = menteeSetupImageSections(setup, images);
  onOpenImage = [](const std::vector<Json>&, int) {};
  for (size_t s = 0; s < _sections.size(); ++s) {
    auto* heading = setupsTabText(qs(_sections[s].title), 13, QFont::DemiBold, colors::text, this);
    heading->setObjectName(QStringLiteral("imageSectionTitle"));
    v->addWidget(heading);
    auto* grid = new QWidget(this);
    auto* flow = new FlowLayout(12, 12, grid);
    flow->setContentsMargins(0, 0, 0, 0);
    _tiles.emplace_back();
    const auto& list = _sections[s].images;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string path = rowText(list[i], "storage_path");
      if (path.empty()) continue;
      auto* panel = makeMenteeSetupImageTile(_container, path, grid);
      auto* tile = new MenteeSetupTile(panel, qs(rowText(list[i], "caption")),
                                       [this, s, i] { onOpenImage(_sections[s].images, static_cast<int>(i)); }, grid);
      flow->addWidget(tile);
      _tiles.back().push_back(tile);
    }
    v->addWidget(grid);
  }
  v->addStretch(1);
}

std::vector<QWidget*> MenteeSetupDetail::tiles(size_t section) const {
  return section < _tiles.size() ? _tiles[section] : std::vector<QWidget*>{};
}

// ---- the tab ------------------------------------------------------------------------------

MenteeSetupsTab::MenteeSetupsTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeSetupsTab"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  const auto rebuild = [this](const auto&) { _scheduleBuild(); };
  _subs.push_back(_container.listen(state::menteeSetupsProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeSetupImagesProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeSelectedSetupIdProvider(_menteeId), rebuild));
  _build();
}

MenteeSetupsTab::~MenteeSetupsTab() = default;

void MenteeSetupsTab::_scheduleBuild() {
  if (_buildPending) return;
  _buildPending = true;
  QTimer::singleShot(0, this, [this] {
    _buildPending = false;
    _build();
  });
}

void MenteeSetupsTab::_build() {
  // Copies share their rows; they stay whole while other providers are read.
  const auto setups = _container.read(state::menteeSetupsProvider(_menteeId));
  const auto imagesBySetup = _container.read(state::menteeSetupImagesProvider(_menteeId));
  const auto selected = _container.read(state::menteeSelectedSetupIdProvider(_menteeId));

  auto clear = [this] {
    if (_message) _message->deleteLater();
    if (_scroll) _scroll->deleteLater();
    _message = nullptr;
    _scroll = nullptr;
    _detail = nullptr;
    _shownKey.clear();
  };
  auto message = [&](const QString& text) {
    if (_message && _message->text() == text) return;
    clear();
    _message = menteeTabMessage(text, this);
    _layout->addWidget(_message, 1);
  };
  if (setups.empty()) return message(QStringLiteral("No shared setups"));
  const std::string id = selected ? *selected : rowText(setups.front(), "id");
  const Json* setup = nullptr;
  for (const Json& row : setups)
    if (rowText(row, "id") == id) {
      setup = &row;
      break;
    }
  if (!setup) return message(QStringLiteral("Select a setup"));
  state::JsonMapList images;
  if (auto it = imagesBySetup.find(id); it != imagesBySetup.end()) images = it->second;
  // Made again only when what it shows changed, so its tiles keep their pictures.
  const std::string key = setup->dump() + "\n" + [&] {
    std::string all;
    for (const Json& image : images) all += image.dump();
    return all;
  }();
  if (_detail && key == _shownKey) return;
  clear();
  _shownKey = key;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _detail = new MenteeSetupDetail(_container, *setup, images, _menteeId);
  _detail->onOpenImage = [this](const std::vector<Json>& list, int index) {
    showMenteeSetupFullscreenViewer(_container, list, index, this);
  };
  scroll->setWidget(_detail);
  _scroll = scroll;
  _layout->addWidget(scroll, 1);
}

}  // namespace vp
