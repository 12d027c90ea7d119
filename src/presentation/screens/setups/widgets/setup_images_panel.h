#pragma once
// The screenshot side of the setup detail screen: the five built-in image categories, then
// the custom blocks, each a section that opens and closes over a grid of thumbnails. Images
// are added (several per pick, one after another), captioned and deleted in both modes of
// the page; block titles, new blocks and block deletion only in edit mode, in the page's
// buffers. The panel is given its rows and actions: it reads and writes no store itself.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "domain/utils/json.h"
#include "presentation/screens/setups/widgets/setup_images_actions.h"
#include "presentation/screens/setups/widgets/setup_text_buffer.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace vp {
class FlowLayout;
}
namespace vp::state {
class ProviderContainer;
}

namespace vp::setups {

class SetupIconTap;
class SetupImageTile;
struct SetupImageTileInputs;
class SetupLink;
class _FullImageViewer;

// Category key to its live images in stored order; the five built-in keys always first.
using SetupImagesByCategory = std::vector<std::pair<std::string, std::vector<db::SetupImage>>>;

struct SetupImagesPanelInputs {
  std::string setupId;
  bool isEditing = false;
  SetupImagesByCategory imagesByCategory;
  // The row of the setup; none while it loads.
  std::optional<db::Setup> setup;
  // Edit mode only.
  std::map<std::string, SetupTextBufferPtr> categoryControllers;
  std::vector<Json> customBlocks;  // {"key", "sortOrder"} in the page's order
  std::map<std::string, SetupTextBufferPtr> blockControllers;
  std::function<void()> onAddBlock;
  std::function<void(const std::string& key)> onDeleteBlock;
};

// The label of a built-in category: its non-blank text override, else the default.
QString _resolveCategoryLabel(const std::optional<db::Setup>& setup, const std::string& key,
                              const QString& defaultLabel);

// One block: a header (chevron, title and count, delete in edit mode, add images) over the
// grid of its thumbnails while open.
class _CategorySection : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::string setupId;
    std::string category;
    QString title;
    QString emptyHint;
    std::vector<db::SetupImage> images;
    bool isEditing = false;
    SetupTextBufferPtr titleController;
    std::function<void()> onDelete;
  };

  _CategorySection(state::ProviderContainer& container, Inputs inputs, SetupImagesActions actions,
                   QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return _in; }
  bool expanded() const { return _expanded; }
  bool hovered() const { return _hovered; }
  void setExpanded(bool expanded);

  // The add-images action, as the icon runs it.
  void addImages();
  // The block-delete question, as the icon asks it; its text for the current images.
  void confirmDelete();
  QString deleteQuestion() const;
  // Opens the viewer on one of the section's images; null when its file is missing.
  _FullImageViewer* showFullImage(const db::SetupImage& image);
  _FullImageViewer* openViewer() const;

  // Read-outs for tests.
  QWidget* header() const { return _header; }
  QLabel* titleLabel() const { return _titleLabel; }
  QLineEdit* titleField() const { return _titleField; }
  SetupIconTap* deleteButton() const { return _deleteButton; }
  SetupIconTap* addButton() const { return _addButton; }
  QLabel* emptyHintLabel() const { return _hint; }
  std::vector<SetupImageTile*> tiles() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _rebuildHeader();
  void _rebuildBody();
  SetupImageTileInputs _tileInputs(const db::SetupImage& image);
  void _addDeferredTiles(int generation);
  void _setHovered(bool hovered);

  state::ProviderContainer& _container;
  Inputs _in;
  SetupImagesActions _actions;
  bool _expanded = false;
  bool _hovered = false;
  QVBoxLayout* _column = nullptr;
  QWidget* _header = nullptr;
  QWidget* _body = nullptr;
  QLabel* _titleLabel = nullptr;
  QLineEdit* _titleField = nullptr;
  SetupIconTap* _chevron = nullptr;
  SetupIconTap* _deleteButton = nullptr;
  SetupIconTap* _addButton = nullptr;
  QLabel* _hint = nullptr;
  std::map<std::string, SetupImageTile*> _tiles;
  std::vector<std::string> _tileOrder;
  // Tiles not made yet: a long block is made over several turns of the event loop, the
  // first screenful at once, so that opening it never holds the UI thread long.
  std::vector<db::SetupImage> _deferredTiles;
  int _bodyGeneration = 0;
  FlowLayout* _flow = nullptr;
  QPointer<_FullImageViewer> _viewer;
  double _hoverProgress = 0;
  QVariantAnimation* _hoverFade = nullptr;
  // Files that come from the cloud after their rows: the tiles follow them.
  std::vector<state::Subscription> _fetchSubs;
};

class SetupImagesPanel : public QWidget {
  Q_OBJECT
 public:
  SetupImagesPanel(state::ProviderContainer& container, SetupImagesPanelInputs inputs, SetupImagesActions actions,
                   QWidget* parent = nullptr);
  // The page's rebuild: new rows, mode or buffers. Sections keep their open state.
  void setInputs(SetupImagesPanelInputs inputs);
  const SetupImagesPanelInputs& inputs() const { return _in; }

  // The sections in display order, and one by its key ("builtin_…", "custom_…").
  const std::vector<_CategorySection*>& sections() const { return _order; }
  _CategorySection* section(const std::string& key) const;
  SetupLink* addBlockButton() const { return _addBlock; }
  QLabel* blockLimitLabel() const { return _limit; }

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  SetupImagesPanelInputs _in;
  SetupImagesActions _actions;
  QVBoxLayout* _column = nullptr;
  std::map<std::string, _CategorySection*> _sections;
  std::vector<_CategorySection*> _order;
  QWidget* _footer = nullptr;
  SetupLink* _addBlock = nullptr;
  QLabel* _limit = nullptr;
};

}  // namespace vp::setups
