#include "presentation/screens/setups/widgets/setup_images_panel.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <array>
#include <set>
#include <stdexcept>
#include <string_view>

#include "domain/models/setup_layout.h"
#include "presentation/screens/setups/widgets/setup_full_image_viewer.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::setups {

namespace {

// New tiles made in the pass that opens a block: the first rows of the widest page (a
// screenful of the detail page's images column); the rest follow in the next turns.
constexpr size_t kSetupTilesAtOnce = 12;
// Each later pass makes tiles until this long has gone (at least one).
constexpr qint64 kSetupTilesPassNs = 4'000'000;

struct SetupBuiltinCategory {
  std::string_view key;
  const char* hint;
};

constexpr std::array<SetupBuiltinCategory, 5> kSetupBuiltinCategories = {{
    {"good_entry", "Add screenshots of ideal entry points"},
    {"bad_entry", "Add screenshots of entries to avoid"},
    {"good_formation", "Add patterns that confirm this setup"},
    {"bad_formation", "Add patterns that look similar but are NOT this setup"},
    {"general", "Add reference screenshots, charts, notes"},
}};

struct SetupPanelBlock {
  std::string key;
  QString title;
};

QString setupPanelStoredBlockTitle(const Json& block) {
  const auto it = block.find("title");
  if (it != block.end() && it->is_string()) {
    const QString t = QString::fromStdString(it->get<std::string>());
    if (!t.trimmed().isEmpty()) return t;
  }
  return QStringLiteral("Custom block");
}

// The stored blocks in display order; objects without a text key name no images and are left out.
std::vector<SetupPanelBlock> _readCustomBlocks(const std::optional<db::Setup>& setup) {
  std::vector<SetupPanelBlock> out;
  if (!setup) return out;
  for (const Json& block : setupReadSortedList(setup->customBlocksJson)) {
    const auto key = block.find("key");
    if (key == block.end() || !key->is_string()) continue;
    out.push_back({key->get<std::string>(), setupPanelStoredBlockTitle(block)});
  }
  return out;
}

const std::vector<db::SetupImage>& setupPanelImagesOf(const SetupImagesByCategory& all, const std::string& key) {
  static const std::vector<db::SetupImage> none;
  for (const auto& [category, images] : all)
    if (category == key) return images;
  return none;
}

std::string setupPanelErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

void setupPanelFail(QWidget* context, std::exception_ptr error) {
  if (context)
    showSnackBar(context, QStringLiteral("Error: ") + QString::fromStdString(setupPanelErrorText(error)),
                 SnackKind::failure);
}

// The files of one pick, stored one after another. It outlives the section: a pick that has
// started goes on when the page is left, and its failure is still shown in the window.
struct SetupImagePick : std::enable_shared_from_this<SetupImagePick> {
  std::vector<std::string> files;
  size_t next = 0;
  std::string setupId;
  std::string category;
  SetupImagesActions actions;
  QPointer<_CategorySection> section;
  QPointer<QWidget> window;

  void step() {
    if (next >= files.size()) {
      if (section) section->setExpanded(true);
      return;
    }
    const std::string file = files[next];
    auto self = shared_from_this();
    auto done = [self](std::exception_ptr error) {
      if (error) {
        // The rest of the pick is not tried; what was stored stays.
        setupPanelFail(self->section ? self->section.data() : self->window.data(), error);
        return;
      }
      ++self->next;
      self->step();
    };
    try {
      if (!actions.addImage) throw std::runtime_error("Adding images is not available");
      actions.addImage(setupId, file, category, done);
    } catch (...) {
      done(std::current_exception());
    }
  }
};

// The header's background: the scaffold colour faded in while the pointer is over it.
class SetupSectionHeader : public QWidget {
 public:
  explicit SetupSectionHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vpSetupSectionHeader"));
    setAttribute(Qt::WA_Hover);
  }
  double progress = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (progress <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::surface, progress));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

}  // namespace

QString _resolveCategoryLabel(const std::optional<db::Setup>& setup, const std::string& key,
                              const QString& defaultLabel) {
  if (!setup || !setup->categoryTitleOverridesJson || setup->categoryTitleOverridesJson->empty()) return defaultLabel;
  const Json decoded = Json::parse(*setup->categoryTitleOverridesJson, nullptr, false);
  if (!decoded.is_object()) return defaultLabel;
  const auto it = decoded.find(key);
  if (it == decoded.end() || !it->is_string()) return defaultLabel;
  const QString t = QString::fromStdString(it->get<std::string>()).trimmed();
  return t.isEmpty() ? defaultLabel : t;
}

// ---------------------------------------------------------------- _CategorySection

_CategorySection::_CategorySection(state::ProviderContainer& container, Inputs inputs, SetupImagesActions actions,
                                   QWidget* parent)
    : QWidget(parent), _container(container), _in(std::move(inputs)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("vpSetupCategorySection"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  _header = new SetupSectionHeader(this);
  _header->setFixedHeight(32);
  _header->installEventFilter(this);
  _column->addWidget(_header);
  _hoverFade = new QVariantAnimation(this);
  _hoverFade->setDuration(120);
  connect(_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _hoverProgress = v.toDouble();
    static_cast<SetupSectionHeader*>(_header)->progress = _hoverProgress;
    _header->update();
  });
  _rebuildHeader();
  _rebuildBody();
  auto follow = [this](const auto&) {
    for (const auto& image : _in.images)
      if (auto it = _tiles.find(image.id); it != _tiles.end()) it->second->setInputs(_tileInputs(image));
  };
  _fetchSubs.push_back(_container.listen(state::tradeImageFetchesProvider, follow));
  _fetchSubs.push_back(_container.listen(state::cloudStorageProvider, follow));
}

void _CategorySection::setInputs(Inputs inputs) {
  // The first images of a section already drawn open it.
  const bool arrived = _in.images.empty() && !inputs.images.empty();
  _in = std::move(inputs);
  if (arrived) _expanded = true;
  _rebuildHeader();
  _rebuildBody();
  if (_viewer) _viewer->setLiveImages(_in.images);
}

void _CategorySection::setExpanded(bool expanded) {
  if (_expanded == expanded) return;
  _expanded = expanded;
  _rebuildHeader();
  _rebuildBody();
}

void _CategorySection::_setHovered(bool hovered) {
  if (_hovered == hovered) return;
  _hovered = hovered;
  _hoverFade->stop();
  _hoverFade->setStartValue(_hoverProgress);
  _hoverFade->setEndValue(hovered ? 1.0 : 0.0);
  _hoverFade->start();
}

bool _CategorySection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _header) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) _setHovered(true);
    if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) _setHovered(false);
  }
  if (watched == _titleLabel && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    setExpanded(!_expanded);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void _CategorySection::_rebuildHeader() {
  const bool wantField = _in.isEditing && _in.titleController;
  const bool wantDelete = _in.isEditing && bool(_in.onDelete);
  const QString countTitle = _in.title + QStringLiteral(" (%1)").arg(_in.images.size());
  const bool same = _chevron && bool(_titleField) == wantField && bool(_deleteButton) == wantDelete &&
                    (!wantField || _titleField->property("vpBuffer").value<void*>() ==
                                       static_cast<void*>(_in.titleController.get()));
  if (same) {
    _chevron->setGlyph(_expanded ? Glyph::chevronDown : Glyph::chevronRight);
    if (_titleLabel) _titleLabel->setText(countTitle);
    return;
  }
  // A new shape: every part of the row is made again.
  for (QObject* child : _header->children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      w->hide();
      w->deleteLater();
    }
  delete _header->layout();
  _titleLabel = nullptr;
  _titleField = nullptr;
  _deleteButton = nullptr;
  _addButton = nullptr;
  QPointer<_CategorySection> self(this);
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(6);
  _chevron = new SetupIconTap(_expanded ? Glyph::chevronDown : Glyph::chevronRight, 18, colors::secondaryText,
                              [self] {
                                if (self) self->setExpanded(!self->_expanded);
                              },
                              _header);
  _chevron->setObjectName(QStringLiteral("vpSetupSectionChevron"));
  row->addWidget(_chevron);
  if (wantField) {
    _titleField = setupCompactField(QString(), _header, 13);
    _titleField->setProperty("vpBuffer", QVariant::fromValue(static_cast<void*>(_in.titleController.get())));
    bindToBuffer(_titleField, _in.titleController);
    _titleField->setMaximumWidth(280);
    row->addWidget(_titleField, 1);
  } else {
    _titleLabel = setupLabel(countTitle, 13, colors::text, _header, 600);
    _titleLabel->setObjectName(QStringLiteral("vpSetupSectionTitle"));
    _titleLabel->setCursor(Qt::PointingHandCursor);
    _titleLabel->installEventFilter(this);
    row->addWidget(_titleLabel);
  }
  row->addStretch();
  if (wantDelete) {
    _deleteButton = new SetupIconTap(QStringLiteral("delete_outline"), 18, colors::secondaryText,
                                     [self] {
                                       if (self) self->confirmDelete();
                                     },
                                     _header);
    _deleteButton->setObjectName(QStringLiteral("vpSetupSectionDelete"));
    _deleteButton->setToolTip(QStringLiteral("Delete block"));
    row->addWidget(_deleteButton);
  }
  _addButton = new SetupIconTap(QStringLiteral("add_photo_alternate"), 18, colors::secondaryText,
                                [self] {
                                  if (self) self->addImages();
                                },
                                _header);
  _addButton->setObjectName(QStringLiteral("vpSetupSectionAdd"));
  _addButton->setToolTip(QStringLiteral("Add images"));
  row->addWidget(_addButton);
}

void _CategorySection::_rebuildBody() {
  const int generation = ++_bodyGeneration;
  _deferredTiles.clear();
  if (!_expanded || _in.images.empty()) {
    // Tiles are kept only while they are shown.
    for (auto& [id, tile] : _tiles) {
      tile->hide();
      tile->deleteLater();
    }
    _tiles.clear();
    _tileOrder.clear();
  }
  if (_body) {
    _column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
    _body = nullptr;
  }
  _flow = nullptr;
  _hint = nullptr;
  if (!_expanded) return;
  if (_in.images.empty()) {
    _hint = setupLabel(_in.emptyHint, 12, colors::secondaryText, this);
    _hint->setObjectName(QStringLiteral("vpSetupSectionHint"));
    QFont f = _hint->font();
    f.setItalic(true);
    _hint->setFont(f);
    _hint->setContentsMargins(8, 0, 0, 4);
    _body = _hint;
    _column->addWidget(_body);
    return;
  }
  // The grid: tiles 160 wide, 8 apart both ways, kept by image id.
  auto* grid = new QWidget(this);
  grid->setObjectName(QStringLiteral("vpSetupImageGrid"));
  _flow = new FlowLayout(8, 8, grid);
  _flow->setContentsMargins(0, 0, 0, 4);
  // One tile per row id. Only new tiles past the first screenful wait, and only when no
  // tile already made comes after them (the grid keeps the rows' order).
  std::vector<const db::SetupImage*> rows;
  {
    std::set<std::string> ids;
    for (const auto& image : _in.images)
      if (ids.insert(image.id).second) rows.push_back(&image);
  }
  size_t cut = rows.size();
  size_t fresh = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (_tiles.count(rows[i]->id)) {
      cut = rows.size();
      continue;
    }
    if (++fresh > kSetupTilesAtOnce && cut == rows.size()) cut = i;
  }
  std::map<std::string, SetupImageTile*> kept;
  std::vector<std::string> order;
  for (size_t i = 0; i < cut; ++i) {
    const db::SetupImage& image = *rows[i];
    SetupImageTile* tile = nullptr;
    if (auto it = _tiles.find(image.id); it != _tiles.end()) {
      tile = it->second;
      _tiles.erase(it);
      tile->setParent(grid);
      tile->setInputs(_tileInputs(image));
    } else {
      tile = new SetupImageTile(_tileInputs(image), grid);
    }
    tile->show();
    _flow->addWidget(tile);
    kept[image.id] = tile;
    order.push_back(image.id);
  }
  for (auto& [id, tile] : _tiles) {
    tile->hide();
    tile->deleteLater();
  }
  _tiles = std::move(kept);
  _tileOrder = std::move(order);
  _body = grid;
  _column->addWidget(_body);
  if (cut < rows.size()) {
    for (size_t i = cut; i < rows.size(); ++i) _deferredTiles.push_back(*rows[i]);
    QTimer::singleShot(0, this, [this, generation] { _addDeferredTiles(generation); });
  }
}

SetupImageTileInputs _CategorySection::_tileInputs(const db::SetupImage& image) {
  QPointer<_CategorySection> self(this);
  const std::string id = image.id;
  SetupImageTileInputs t;
  t.image = image;
  t.fetching = setupPictureFetching(_container, image);
  t.landed = setupPicturesLanded(_container);
  t.onTap = [self, id] {
    if (!self) return;
    for (const auto& i : self->_in.images)
      if (i.id == id) {
        self->showFullImage(i);
        return;
      }
  };
  t.onDelete = [self, id] {
    if (!self) return;
    try {
      if (self->_actions.deleteImage) self->_actions.deleteImage(id);
    } catch (...) {
      setupPanelFail(self, std::current_exception());
    }
  };
  t.onCaptionChanged = [self, id](std::optional<std::string> caption) {
    if (!self) return;
    try {
      if (self->_actions.updateCaption) self->_actions.updateCaption(id, caption);
    } catch (...) {
      setupPanelFail(self, std::current_exception());
    }
  };
  return t;
}

void _CategorySection::_addDeferredTiles(int generation) {
  // The body has been made again (new rows, closed) since these tiles were put off.
  if (generation != _bodyGeneration || !_flow || _deferredTiles.empty()) return;
  QWidget* grid = _flow->parentWidget();
  QElapsedTimer pass;
  pass.start();
  size_t made = 0;
  while (made < _deferredTiles.size() && (made == 0 || pass.nsecsElapsed() < kSetupTilesPassNs)) {
    const db::SetupImage& image = _deferredTiles[made++];
    auto* tile = new SetupImageTile(_tileInputs(image), grid);
    tile->show();
    _flow->addWidget(tile);
    _tiles[image.id] = tile;
    _tileOrder.push_back(image.id);
  }
  _deferredTiles.erase(_deferredTiles.begin(), _deferredTiles.begin() + std::ptrdiff_t(made));
  if (!_deferredTiles.empty()) QTimer::singleShot(0, this, [this, generation] { _addDeferredTiles(generation); });
}

_FullImageViewer* _CategorySection::openViewer() const { return _viewer.data(); }

std::vector<SetupImageTile*> _CategorySection::tiles() const {
  std::vector<SetupImageTile*> out;
  for (const auto& id : _tileOrder) out.push_back(_tiles.at(id));
  return out;
}

void _CategorySection::addImages() {
  std::vector<std::string> files;
  try {
    if (_actions.pickImages) files = _actions.pickImages();
  } catch (...) {
    setupPanelFail(this, std::current_exception());
    return;
  }
  if (files.empty()) return;
  auto pick = std::make_shared<SetupImagePick>();
  pick->files = std::move(files);
  pick->setupId = _in.setupId;
  pick->category = _in.category;
  pick->actions = _actions;
  pick->section = this;
  pick->window = window();
  pick->step();
}

QString _CategorySection::deleteQuestion() const {
  const QString name = _in.titleController ? _in.titleController->text() : _in.title;
  const int n = int(_in.images.size());
  if (n == 0) return QStringLiteral("Delete \"%1\"?").arg(name);
  return QStringLiteral("Delete \"%1\"? %2 image%3 will become hidden but can be recovered by recreating a block "
                        "under the same key.")
      .arg(name)
      .arg(n)
      .arg(n == 1 ? QString() : QStringLiteral("s"));
}

void _CategorySection::confirmDelete() {
  const QString question = deleteQuestion();
  QPointer<_CategorySection> self(this);
  showBlurredDialog(
      this,
      [question](const DialogClose& close) -> QWidget* {
        auto* surface = new dialog_parts::DialogSurface;
        surface->setObjectName(QStringLiteral("vpDeleteBlockDialog"));
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
        cancel->setObjectName(QStringLiteral("vpDeleteBlockCancel"));
        auto* del = new PrimaryButton(QStringLiteral("Delete"), [close] { close(QVariant(true)); });
        del->setDestructive(true);
        del->setObjectName(QStringLiteral("vpDeleteBlockConfirm"));
        auto* text = dialog_parts::textLabel(question, 13, colors::secondaryText, nullptr);
        text->setObjectName(QStringLiteral("vpDeleteBlockText"));
        text->setWordWrap(true);
        dialog_parts::frame(surface, dialog_parts::title(QStringLiteral("Delete Block"), nullptr), text,
                            new DialogActionsRow({cancel, del}), 360);
        return surface;
      },
      [self](std::optional<QVariant> answer) {
        if (!self || !answer || !answer->toBool()) return;
        if (self->_in.onDelete) self->_in.onDelete();
      });
}

_FullImageViewer* _CategorySection::showFullImage(const db::SetupImage& image) {
  int index = 0;
  for (size_t i = 0; i < _in.images.size(); ++i)
    if (_in.images[i].id == image.id) index = int(i);
  std::vector<db::SetupImage> list = _in.images;
  if (list.empty()) list.push_back(image);
  _viewer = showSetupFullImage(this, _container, list, index, _actions);
  if (_viewer) _viewer->setLiveImages(_in.images);
  return _viewer;
}

// ---------------------------------------------------------------- SetupImagesPanel

SetupImagesPanel::SetupImagesPanel(state::ProviderContainer& container, SetupImagesPanelInputs inputs,
                                   SetupImagesActions actions, QWidget* parent)
    : QWidget(parent), _container(container), _in(std::move(inputs)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("vpSetupImagesPanel"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _rebuild();
}

void SetupImagesPanel::setInputs(SetupImagesPanelInputs inputs) {
  _in = std::move(inputs);
  _rebuild();
}

_CategorySection* SetupImagesPanel::section(const std::string& key) const {
  auto it = _sections.find(key);
  return it == _sections.end() ? nullptr : it->second;
}

void SetupImagesPanel::_rebuild() {
  struct Wanted {
    std::string id;
    _CategorySection::Inputs inputs;
  };
  std::vector<Wanted> wanted;
  for (const auto& c : kSetupBuiltinCategories) {
    const std::string key(c.key);
    _CategorySection::Inputs in;
    in.setupId = _in.setupId;
    in.category = key;
    in.title = _resolveCategoryLabel(_in.setup, key, QString::fromStdString(setupDefaultCategoryLabel(key)));
    in.emptyHint = QString::fromUtf8(c.hint);
    in.images = setupPanelImagesOf(_in.imagesByCategory, key);
    in.isEditing = _in.isEditing;
    if (_in.isEditing)
      if (auto it = _in.categoryControllers.find(key); it != _in.categoryControllers.end())
        in.titleController = it->second;
    wanted.push_back({"builtin_" + key, std::move(in)});
  }
  const std::vector<SetupPanelBlock> stored = _readCustomBlocks(_in.setup);
  std::vector<SetupPanelBlock> blocks;
  if (_in.isEditing) {
    for (const Json& b : _in.customBlocks) {
      const auto key = b.find("key");
      if (key == b.end() || !key->is_string()) continue;
      SetupPanelBlock block{key->get<std::string>(), QStringLiteral("Custom block")};
      for (const auto& s : stored)
        if (s.key == block.key) block.title = s.title;
      blocks.push_back(std::move(block));
    }
  } else {
    blocks = stored;
  }
  std::map<std::string, int> seen;
  for (const auto& b : blocks) {
    _CategorySection::Inputs in;
    in.setupId = _in.setupId;
    in.category = b.key;
    in.title = b.title;
    in.emptyHint = QStringLiteral("Add screenshots\u2026");
    in.images = setupPanelImagesOf(_in.imagesByCategory, b.key);
    in.isEditing = _in.isEditing;
    if (_in.isEditing) {
      if (auto it = _in.blockControllers.find(b.key); it != _in.blockControllers.end())
        in.titleController = it->second;
      const std::string key = b.key;
      auto onDeleteBlock = _in.onDeleteBlock;
      if (onDeleteBlock) in.onDelete = [onDeleteBlock, key] { onDeleteBlock(key); };
    }
    // A key stored twice shows twice; the second section is told apart by its place.
    const int n = seen[b.key]++;
    wanted.push_back({"custom_" + b.key + (n ? "#" + std::to_string(n) : std::string()), std::move(in)});
  }

  // Keep the sections that stay (they keep their open state), make the new, drop the rest.
  while (_column->count() > 0) delete _column->takeAt(0);
  std::map<std::string, _CategorySection*> next;
  _order.clear();
  for (auto& w : wanted) {
    _CategorySection* s = nullptr;
    if (auto it = _sections.find(w.id); it != _sections.end()) {
      s = it->second;
      _sections.erase(it);
      s->setInputs(std::move(w.inputs));
    } else {
      s = new _CategorySection(_container, std::move(w.inputs), _actions, this);
      s->show();
    }
    s->setObjectName(QString::fromStdString(w.id));
    next[w.id] = s;
    _order.push_back(s);
    _column->addWidget(s);
    _column->addSpacing(8);
  }
  for (auto& [id, s] : _sections) {
    s->hide();
    s->deleteLater();
  }
  _sections = std::move(next);

  if (_footer) {
    _footer->hide();
    _footer->deleteLater();
  }
  _footer = nullptr;
  _addBlock = nullptr;
  _limit = nullptr;
  if (_in.isEditing) {
    _footer = new QWidget(this);
    auto* row = new QHBoxLayout(_footer);
    row->setContentsMargins(4, 0, 4, 0);
    if (_in.customBlocks.size() >= kSetupMaxCustomBlocks) {
      _limit = setupLabel(QStringLiteral("Block limit reached (%1)").arg(kSetupMaxCustomBlocks), 13,
                          colors::secondaryText, _footer);
      _limit->setObjectName(QStringLiteral("vpSetupBlockLimit"));
      row->addWidget(_limit);
    } else {
      auto onAdd = _in.onAddBlock;
      _addBlock = new SetupLink(Glyph::plus, QStringLiteral("Add screenshot block"), colors::accent,
                                [onAdd] {
                                  if (onAdd) onAdd();
                                },
                                _footer, 13);
      _addBlock->setObjectName(QStringLiteral("vpSetupAddBlock"));
      row->addWidget(_addBlock);
    }
    row->addStretch();
    _column->addWidget(_footer);
  }
  _column->addStretch();
}

}  // namespace vp::setups
