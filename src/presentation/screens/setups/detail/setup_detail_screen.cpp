/*
 * Shows one setup on a stack of four pages (loading, error, not found, content) and lets the user
 * edit it. _onSetup() reads the provider and picks the page; _rebuild() then redraws the content
 * from _setup and _editing. enterEditMode() copies the stored row into shared text buffers that
 * the rebuilt fields bind to, so a redraw in the middle of an edit loses no typing. Adding or
 * deleting sections and blocks changes those buffers alone until save() encodes and writes them;
 * save, cancel and leaving then drop them. Condition changes and in-place section saves bypass the
 * buffers and are written at once.
 */
#include "presentation/screens/setups/detail/setup_detail_screen.h"
#include "presentation/screens/setups/setup_delete_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <exception>

#include "domain/models/setup_conditions.h"
#include "domain/models/setup_layout.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"
#include "presentation/screens/setups/condition_analytics_panel.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "presentation/screens/setups/widgets/conditions_section.h"
#include "presentation/screens/setups/widgets/setup_images_actions.h"
#include "presentation/screens/setups/widgets/setup_images_panel.h"
#include "presentation/screens/setups/widgets/setup_section_editor.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/setups_provider.h"

namespace vp {
namespace {

using setups::SetupTextBufferPtr;

// The values are indexes into _pages, so they must follow the order in which the constructor adds
// the pages.
enum SetupDetailPage { kDetailLoading, kDetailError, kDetailNotFound, kDetailContent };

// Rethrowing is the way to reach the text inside an exception_ptr. A null pointer, or something
// thrown that is not a std::exception, gives "unknown error".
QString setupDetailErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return qs(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// A failed write keeps the page as it is and says so in red.
void setupDetailFailure(QWidget* context, const QString& prefix, std::exception_ptr error) {
  // The log line is written even when there is no widget left to show the snack bar on.
  const QString text = prefix + setupDetailErrorText(error);
  debugLog("Setups", ss(text));
  if (context) showSnackBar(context, text, SnackKind::failure);
}

// Hints for empty section bodies. A key without its own hint, such as one added later, gets the
// general one at the end.
const char* setupSectionPlaceholder(std::string_view key) {
  if (key == "description") return "Describe the setup pattern and concept...";
  if (key == "marketContext") return "Sessions, instruments, market conditions...";
  if (key == "entryRules") return "1. Wait for sweep of prev high/low\n2. FVG forms on M5\n3. Enter on retest...";
  if (key == "exitRules") return "TP targets, SL placement, trailing rules...";
  return "Add details...";
}

// Returns a reference into `s`, so the row must outlive its use. Any key not named here falls
// through to exitRules; a new built-in section needs its own branch, or it would show the exit
// rules.
const std::optional<std::string>& setupBodyOf(const db::Setup& s, std::string_view key) {
  if (key == "description") return s.description;
  if (key == "marketContext") return s.marketContext;
  if (key == "entryRules") return s.entryRules;
  return s.exitRules;
}

// A value that is not a string reads as empty text, so damaged stored JSON does not throw here.
std::string setupJsonText(const Json& object, const char* member) {
  const Json& v = jsonMember(object, member);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Anything but an integer counts as 0: both 2.5 and "3" give 0.
int64_t setupJsonOrder(const Json& object) {
  const Json& v = jsonMember(object, "sortOrder");
  return v.is_number_integer() ? v.get<int64_t>() : 0;
}

// Collects the sort orders already in the buffer, from which setupNextBufferSortOrder() derives
// the one for a new entry.
std::vector<int64_t> setupBufferOrders(const std::vector<Json>& buffer) {
  std::vector<int64_t> orders;
  orders.reserve(buffer.size());
  for (const Json& e : buffer) orders.push_back(setupJsonOrder(e));
  return orders;
}

QLineEdit* setupHeaderField(const QString& hint, int px, int weight, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  field->setFont(setups::setupFont(px, weight));
  field->setStyleSheet(QStringLiteral("QLineEdit { background: #131519; color: #F5F5F7; border: 1px solid #262A32; "
                                      "border-radius: 8px; padding: 4px 8px; } QLineEdit:focus { border-color: #4D9C76; }"));
  return field;
}

// Uses the Material arrow when that icon is available and keeps the chevron glyph otherwise.
AppIconButton* setupBackArrow(std::function<void()> onPressed, QWidget* parent) {
  auto* back = new AppIconButton(Glyph::chevronLeft, std::move(onPressed), 32, 20, parent);
  if (materialIconAvailable(QStringLiteral("arrow_back")))
    back->setCustomIcon(materialIcon(QStringLiteral("arrow_back"), colors::text));
  back->setTooltipText(QStringLiteral("Back to setups"));
  back->setObjectName(QStringLiteral("setupDetailBack"));
  return back;
}

}  // namespace

// Builds the fixed frame of all pages once; the header and the text column are filled in later by
// _rebuild(). The subscriptions come last, when every widget their callbacks touch exists.
SetupDetailScreen::SetupDetailScreen(state::ProviderContainer& container, std::string setupId, Navigate navigate,
                                     QWidget* parent)
    : QWidget(parent), _container(container), _setupId(std::move(setupId)), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("setupDetailScreen"));
  _pages = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_pages);

  // Loading.
  _pages->addWidget(centredSpinnerPage());

  // Error.
  _pages->addWidget(centredErrorPage(QStringLiteral("setupDetailError"), _error));

  // Not found.
  auto* missing = new QWidget;
  auto* missingLayout = new QVBoxLayout(missing);
  missingLayout->addStretch(1);
  _notFound = setups::setupLabel(QStringLiteral("Setup not found"), 14, colors::secondaryText, missing);
  _notFound->setObjectName(QStringLiteral("setupNotFound"));
  missingLayout->addWidget(_notFound, 0, Qt::AlignHCenter);
  missingLayout->addSpacing(16);
  _backToSetups = new PrimaryButton(QStringLiteral("Back to Setups"), [this] { goBack(); }, missing);
  _backToSetups->setObjectName(QStringLiteral("backToSetupsButton"));
  missingLayout->addWidget(_backToSetups, 0, Qt::AlignHCenter);
  missingLayout->addStretch(1);
  _pages->addWidget(missing);

  // The setup: a header over the scrolling body, at most 1000 wide.
  auto* content = new QWidget;
  _contentColumn = new QVBoxLayout(content);
  _contentColumn->setContentsMargins(24, 20, 24, 0);
  _contentColumn->setSpacing(16);
  _scroll = new QScrollArea(content);
  _scroll->setObjectName(QStringLiteral("setupDetailScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body follows the width of the viewport, which together with the disabled horizontal bar
  // means that it scrolls vertically only.
  _scroll->setWidgetResizable(true);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("setupDetailBody"));
  _body->setStyleSheet(QStringLiteral("QWidget#setupDetailBody { background: transparent; }"));
  auto* bodyColumn = new QVBoxLayout(_body);
  bodyColumn->setContentsMargins(0, 0, 0, 24);
  bodyColumn->setSpacing(24);
  _split = new QBoxLayout(QBoxLayout::LeftToRight);
  _split->setSpacing(24);
  _textColumn = new QWidget(_body);
  _textColumn->setObjectName(QStringLiteral("setupTextColumn"));
  _textLayout = new QVBoxLayout(_textColumn);
  _textLayout->setContentsMargins(0, 0, 0, 0);
  _textLayout->setSpacing(16);
  // The text column gets 3 parts and the images 2. At the full body width of 952, less the 24 gap,
  // that is about 557 and 371. _applyWidth() changes these stretches when the columns are stacked.
  _split->addWidget(_textColumn, 3, Qt::AlignTop);

  // The images panel is made once with just the setup's id and lives as long as the body;
  // _rebuildImages() supplies the rest through setInputs().
  setups::SetupImagesPanelInputs imagesIn;
  imagesIn.setupId = _setupId;
  _images = new setups::SetupImagesPanel(_container, std::move(imagesIn), setups::setupImagesActionsFor(_container), _body);
  _split->addWidget(_images, 2, Qt::AlignTop);
  bodyColumn->addLayout(_split);
  _metadata = setups::setupLabel(QString(), 11, colors::secondaryText, _body);
  _metadata->setObjectName(QStringLiteral("setupMetadata"));
  bodyColumn->addWidget(_metadata);
  bodyColumn->addStretch(1);
  _scroll->setWidget(_body);
  _contentColumn->addWidget(_scroll, 1);
  _pages->addWidget(new CenteredContent(content, 1000, ContentAlignment::center));

  _subs.push_back(_container.listen(state::setupProvider(_setupId), [this](const auto&) { _onSetup(); }));
  // A change of images feeds the images panel alone and leaves header and text editors untouched.
  // Before a setup has been read there is nothing to show them with.
  _subs.push_back(_container.listen(state::setupImagesByCategoryProvider(_setupId), [this](const auto&) {
    if (_setup) _rebuildImages();
  }));
  // Draws the present state right away instead of waiting for the first change.
  _onSetup();
}

SetupDetailScreen::~SetupDetailScreen() {
  // The subscriptions end first, so no provider callback can reach the screen while its buffers
  // are being dropped.
  _subs.clear();
  _disposeBuffer();
}

// ---------------------------------------------------------------- reading

void SetupDetailScreen::_onSetup() {
  // Runs once from the constructor and again on each change of the provider. Loading and error
  // switch the page but leave _setup, _editing and the buffers alone, so when a value follows, an
  // edit in progress reappears with its text.
  const auto& value = _container.read(state::setupProvider(_setupId));
  if (value.isLoading()) {
    _view = View::loading;
    _pages->setCurrentIndex(kDetailLoading);
    return;
  }
  if (value.hasError()) {
    _view = View::error;
    _error->setText(QStringLiteral("Error: ") + qs(value.error));
    _pages->setCurrentIndex(kDetailError);
    return;
  }
  // There are two levels of "nothing" here: no value at all, and a value that says there is no
  // such row. Both end up as an empty _setup and lead to the not-found page.
  _setup = value.value ? *value.value : std::nullopt;
  if (!_setup) {
    // Gone (here or on another device): nothing is left to edit.
    _disposeBuffer();
    _editing = false;
    _view = View::notFound;
    _pages->setCurrentIndex(kDetailNotFound);
    return;
  }
  _rebuild();
}

// Redraws the whole content page from _setup and _editing. Callers change the mode and the buffers
// first and call this last, because the parts below read them as they stand.
void SetupDetailScreen::_rebuild() {
  if (!_setup) return;
  _view = _editing ? View::editing : View::viewing;
  _rebuildHeader();
  _rebuildTextColumn();
  _rebuildImages();
  const DateTimeFormatter& fmt = _container.read(state::dateTimeFormatterProvider);
  _metadata->setText(QStringLiteral("Created: ") + qs(fmt.dateNamed(_setup->createdAt * 1000)) +
                     QStringLiteral("      Updated: ") + qs(fmt.dateNamed(_setup->updatedAt * 1000)));
  _pages->setCurrentIndex(kDetailContent);
  _applyWidth();
}

void SetupDetailScreen::_rebuildHeader() {
  // Made anew on each change of mode or row: the fields hold the buffers they show.
  if (_header) {
    // Deletion is deferred because this often runs inside a click on one of the header's own
    // buttons (Edit, Cancel, Save), which must survive its handler. Hiding takes the old header
    // off the screen and out of the layout's space at once.
    _header->hide();
    _header->deleteLater();
  }
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("setupDetailHeader"));
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  _back = setupBackArrow([this] { goBack(); }, _header);
  row->addWidget(_back);
  // The old children go with the old header, so every pointer to them is cleared. Those belonging
  // to the other mode then stay null.
  _identifierLabel = _nameLabel = nullptr;
  _idField = _nameField = nullptr;
  _edit = _delete = nullptr;
  _cancel = nullptr;
  _saveButton = nullptr;
  if (!_editing) {
    _identifierLabel = setups::setupLabel(qs(_setup->identifier), 13, colors::secondaryText, _header, QFont::Medium);
    _identifierLabel->setObjectName(QStringLiteral("setupDetailIdentifier"));
    row->addWidget(_identifierLabel);
    _nameLabel = setups::setupLabel(qs(_setup->name), 22, colors::text, _header, QFont::DemiBold);
    _nameLabel->setObjectName(QStringLiteral("setupDetailName"));
    _nameLabel->setMinimumWidth(0);
    // The label's own width is ignored, so a long name cannot push the page wider; the label takes
    // whatever the other header items leave over.
    _nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_nameLabel, 1);
    _edit = new AppIconButton(Glyph::edit, [this] { enterEditMode(); }, 32, 18, _header);
    _edit->setObjectName(QStringLiteral("setupDetailEdit"));
    _edit->setTooltipText(QStringLiteral("Edit"));
    row->addWidget(_edit);
    _delete = new AppIconButton(Glyph::trash, [this] { confirmDelete(); }, 32, 18, _header);
    _delete->setObjectName(QStringLiteral("setupDetailDelete"));
    _delete->setTooltipText(QStringLiteral("Delete setup"));
    _delete->setColor(colors::error);
    _delete->setHoverColor(colors::error);
    row->addWidget(_delete);
  } else {
    _idField = setupHeaderField(QStringLiteral("ID"), 13, QFont::Medium, _header);
    _idField->setObjectName(QStringLiteral("setupDetailIdField"));
    _idField->setFixedWidth(80);
    // The text lives in the buffer and not in the field, so the field of the next rebuild shows
    // what was typed in this one.
    setups::bindToBuffer(_idField, _idController);
    row->addWidget(_idField);
    _nameField = setupHeaderField(QStringLiteral("Setup name"), 18, QFont::DemiBold, _header);
    _nameField->setObjectName(QStringLiteral("setupDetailNameField"));
    setups::bindToBuffer(_nameField, _nameController);
    row->addWidget(_nameField, 1);
    _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { cancelEdit(); }, _header);
    _cancel->setObjectName(QStringLiteral("setupDetailCancel"));
    row->addWidget(_cancel);
    _saveButton = new PrimaryButton(QStringLiteral("Save"), [this] { save(); }, _header);
    _saveButton->setObjectName(QStringLiteral("setupDetailSave"));
    row->addWidget(_saveButton);
  }
  // Index 0 puts the new header above the scroll area, and also above an old one still waiting for
  // its deletion.
  _contentColumn->insertWidget(0, _header);
}

// Needs a non-empty _setup. It first works out which section editors are wanted, then reuses,
// creates or removes editors to match, and last puts everything back into the layout in order.
void SetupDetailScreen::_rebuildTextColumn() {
  const db::Setup& s = *_setup;
  // The banner and the analytics follow the stored identifier.
  if (!_banner || _shownIdentifier != s.identifier) {
    // Both widgets are bound to an identifier for life, so renaming "A" to "B" replaces the pair,
    // while a change of the setup's name alone keeps it.
    if (_banner) {
      _banner->hide();
      _banner->deleteLater();
    }
    if (_analytics) {
      _analytics->hide();
      _analytics->deleteLater();
    }
    _banner = new SetupStatsBanner(_container, s.identifier, _textColumn);
    _analytics = new ConditionAnalyticsPanel(_container, s.identifier, _textColumn);
    _shownIdentifier = s.identifier;
  }

  // One section editor that should exist after this pass. The keys carry a prefix, as in
  // "builtin_description" or "custom_" plus the id, so a custom id can never collide with a
  // built-in key.
  struct Wanted {
    QString key;
    setups::SetupSectionEditorInputs inputs;
  };
  std::vector<Wanted> wanted;
  const std::string setupId = _setupId;
  // The callbacks below are stored in child widgets and run later, so they hold a guarded pointer
  // and their own copies of the ids.
  QPointer<SetupDetailScreen> self(this);
  for (auto keyView : kSetupSectionKeys) {
    const std::string key(keyView);
    setups::SetupSectionEditorInputs in;
    in.title = qs(setupResolveSectionTitle(s.sectionTitleOverridesJson, key));
    in.body = setupBodyOf(s, key);
    in.placeholder = QString::fromUtf8(setupSectionPlaceholder(key));
    in.isEditing = _editing;
    // The shared buffers are handed over in edit mode only; when viewing, the editor works from
    // the stored title and body.
    if (_editing) {
      in.titleController = titleController(key);
      in.bodyController = bodyController(key);
    }
    // Writes this one section straight to the state, without the edit buffers. A missing body is
    // stored as empty text, so clearing a built-in section is a normal save.
    in.onSave = [self, setupId, key](std::optional<std::string> body) {
      if (!self) return;
      try {
        state::updateSetupField(self->_container, setupId, key, body.value_or(std::string()));
      } catch (...) {
        setupDetailFailure(self, QStringLiteral("Failed to save section: "), std::current_exception());
      }
    };
    wanted.push_back({QStringLiteral("builtin_") + qs(key), std::move(in)});
  }

  // Viewing shows the stored sections; edit mode those of the buffer.
  std::vector<std::pair<std::string, std::pair<QString, std::optional<std::string>>>> customs;
  if (_editing) {
    const auto stored = setupReadCustomSections(s.customSectionsJson);
    for (const Json& e : _customSections) {
      const std::string id = setupJsonText(e, "id");
      auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& c) { return c.id == id; });
      customs.push_back({id, {QString::fromUtf8(kSetupNewSectionTitle.data(), int(kSetupNewSectionTitle.size())),
                              it == stored.end() ? std::nullopt : it->body}});
    }
  } else {
    // Stored entries are read leniently: a title that is not a string shows as "New Section", and
    // such a body counts as missing.
    for (const Json& e : setupReadSortedList(s.customSectionsJson)) {
      const std::string id = setupJsonText(e, "id");
      const Json& title = jsonMember(e, "title");
      const Json& body = jsonMember(e, "body");
      customs.push_back({id, {title.is_string() ? qs(title.get<std::string>()) : QStringLiteral("New Section"),
                              body.is_string() ? std::optional<std::string>(body.get<std::string>()) : std::nullopt}});
    }
  }
  for (auto& [id, shown] : customs) {
    setups::SetupSectionEditorInputs in;
    in.title = shown.first;
    in.body = shown.second;
    in.placeholder = QStringLiteral("Add details...");
    in.isEditing = _editing;
    const std::string sectionId = id;
    in.onSave = [self, setupId, sectionId](std::optional<std::string> body) {
      if (!self) return;
      try {
        state::updateCustomSection(self->_container, setupId, sectionId, db::present(body));
      } catch (...) {
        setupDetailFailure(self, QStringLiteral("Failed to save section: "), std::current_exception());
      }
    };
    // Deleting is offered in edit mode only, since it works on the buffers and takes effect in the
    // store with the next save.
    if (_editing) {
      in.titleController = titleController(id);
      in.bodyController = bodyController(id);
      in.onDelete = [self, sectionId] {
        if (self) self->deleteCustomSection(sectionId);
      };
    }
    wanted.push_back({QStringLiteral("custom_") + qs(id), std::move(in)});
  }

  // Keep the editors that stay (their in-place edits with them), make the new ones.
  std::map<QString, setups::SetupSectionEditor*> kept;
  std::vector<setups::SetupSectionEditor*> order;
  for (auto& w : wanted) {
    setups::SetupSectionEditor* editor = nullptr;
    // Editors are matched by key. After "Add section" the existing ones just receive new inputs,
    // and a single new editor is created for the new id.
    if (auto it = _editors.find(w.key); it != _editors.end()) {
      editor = it->second;
      editor->setInputs(std::move(w.inputs));
    } else {
      editor = new setups::SetupSectionEditor(w.key, std::move(w.inputs), _textColumn);
      editor->setObjectName(QStringLiteral("setupSection_") + w.key);
    }
    kept[w.key] = editor;
    order.push_back(editor);
  }
  for (auto& [key, editor] : _editors)
    if (!kept.count(key)) {
      // The editor being removed may be the one whose delete callback led here, so it is hidden
      // now and destroyed later.
      editor->hide();
      editor->deleteLater();
    }
  // Replaced only after the loop above, which needs the old map to find the editors no longer
  // wanted.
  _editors = std::move(kept);
  _editorOrder = std::move(order);

  // Conditions stay editable in both modes and each change is written at once, so "Cancel" does
  // not take them back.
  setups::ConditionsSectionInputs conditionsIn;
  conditionsIn.conditions = SetupConditions::fromJsonString(s.conditionsJson);
  conditionsIn.readOnly = false;
  conditionsIn.onChanged = [self, setupId](const SetupConditions& conditions) {
    if (!self) return;
    try {
      state::updateSetupConditions(self->_container, setupId, conditions);
    } catch (...) {
      setupDetailFailure(self, QStringLiteral("Failed to save conditions: "), std::current_exception());
    }
  };
  // The section is created once and updated in place from then on.
  if (!_conditions) {
    _conditions = new setups::ConditionsSection(std::move(conditionsIn), _textColumn);
    _conditions->setObjectName(QStringLiteral("setupConditionsSection"));
  } else {
    _conditions->setInputs(std::move(conditionsIn));
  }

  // The link and the limit label exclude each other and depend on the buffer's size, so both are
  // dropped and at most one is made again. The link may be the sender of the click that led here,
  // hence the deferred deletion.
  if (_addSection) {
    _addSection->hide();
    _addSection->deleteLater();
    _addSection = nullptr;
  }
  if (_sectionLimit) {
    _sectionLimit->hide();
    _sectionLimit->deleteLater();
    _sectionLimit = nullptr;
  }
  if (_editing) {
    // The text spells out the 4 by itself, so it has to be changed along with
    // kSetupMaxCustomSections.
    if (_customSections.size() >= kSetupMaxCustomSections) {
      _sectionLimit = setups::setupLabel(QStringLiteral("Section limit reached (4)"), 13, colors::secondaryText, _textColumn);
      _sectionLimit->setObjectName(QStringLiteral("setupSectionLimit"));
    } else {
      _addSection = new setups::SetupLink(Glyph::plus, QStringLiteral("Add section"), colors::accent,
                                          [self] {
                                            if (self) self->addCustomSection();
                                          },
                                          _textColumn);
      _addSection->setObjectName(QStringLiteral("setupAddSection"));
    }
  }

  // Lay the column out again in display order.
  while (_textLayout->count() > 0) delete _textLayout->takeAt(0);
  // Emptying the layout deleted its items and not the widgets, which are still children of
  // _textColumn and can simply be added again.
  _textLayout->addWidget(_banner);
  _textLayout->addWidget(_analytics);
  for (size_t i = 0; i < _editorOrder.size(); ++i) {
    _textLayout->addWidget(_editorOrder[i]);
    // A child added to a parent that is already visible stays hidden until it is shown, so new
    // editors need this call; for the others it changes nothing. The conditions go in at index 2,
    // which relies on the order of kSetupSectionKeys.
    _editorOrder[i]->show();
    if (i == 2) _textLayout->addWidget(_conditions);  // after the entry rules
  }
  if (_addSection) _textLayout->addWidget(_addSection, 0, Qt::AlignLeft);
  if (_sectionLimit) _textLayout->addWidget(_sectionLimit, 0, Qt::AlignLeft);
  for (QWidget* w : {static_cast<QWidget*>(_banner), static_cast<QWidget*>(_analytics),
                     static_cast<QWidget*>(_conditions)})
    w->show();
  if (_addSection) _addSection->show();
  if (_sectionLimit) _sectionLimit->show();
}

// Also called on its own when the images change, so it reads the provider and the current mode
// afresh. When viewing, the inputs hold no buffers and no block callbacks.
void SetupDetailScreen::_rebuildImages() {
  setups::SetupImagesPanelInputs in;
  in.setupId = _setupId;
  in.isEditing = _editing;
  in.imagesByCategory = _container.read(state::setupImagesByCategoryProvider(_setupId));
  in.setup = _setup;
  if (_editing) {
    for (auto key : kSetupCategoryKeys) in.categoryControllers[std::string(key)] = categoryController(std::string(key));
    in.customBlocks = _customBlocks;
    // Custom blocks keep their label buffers in the same map as the built-in categories, each
    // under its own key.
    for (const Json& b : _customBlocks) {
      const std::string key = setupJsonText(b, "key");
      in.blockControllers[key] = categoryController(key);
    }
    QPointer<SetupDetailScreen> self(this);
    in.onAddBlock = [self] {
      if (self) self->addCustomBlock();
    };
    in.onDeleteBlock = [self](const std::string& key) {
      if (self) self->deleteCustomBlock(key);
    };
  }
  _images->setInputs(std::move(in));
}

void SetupDetailScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _applyWidth();
}

// Chooses between columns side by side and stacked. Runs after each resize and each rebuild, so it
// returns early when nothing has to change.
void SetupDetailScreen::_applyWidth() {
  // The body's width: the page's content column less its margins, at most 1000.
  const int available = std::min(width(), 1000) - 48;
  // The 48 are the content column's side margins of 24 each. A screen 1200 wide gives 1000 - 48 =
  // 952, one 700 wide gives 652.
  const bool wide = available >= kWideBodyWidth;
  // The direction is compared too, so a _wide flag that happens to match cannot hide a layout that
  // does not.
  if (wide == _wide && _split->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) return;
  _wide = wide;
  _split->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // When stacked, the stretches would divide the height instead of the width; 0 lets text and
  // images each take the height they need.
  _split->setStretch(0, wide ? 3 : 0);
  _split->setStretch(1, wide ? 2 : 0);
}

// ---------------------------------------------------------------- buffers

SetupTextBufferPtr SetupDetailScreen::_buffer(const QString& text) { return std::make_shared<setups::SetupTextBuffer>(text); }

// Built-in keys and custom section ids share this map. Null means there is no such buffer, which
// is the case for every key outside edit mode, as _disposeBuffer() empties the map.
SetupTextBufferPtr SetupDetailScreen::titleController(const std::string& key) const {
  auto it = _titleControllers.find(key);
  return it == _titleControllers.end() ? nullptr : it->second;
}
SetupTextBufferPtr SetupDetailScreen::bodyController(const std::string& key) const {
  auto it = _bodyControllers.find(key);
  return it == _bodyControllers.end() ? nullptr : it->second;
}
// Holds the labels of the built-in categories and of the custom blocks alike; null for an unknown
// key.
SetupTextBufferPtr SetupDetailScreen::categoryController(const std::string& key) const {
  auto it = _categoryControllers.find(key);
  return it == _categoryControllers.end() ? nullptr : it->second;
}

// Copies everything editable from the stored row into fresh buffers and then switches the mode. It
// does nothing without a setup or when already editing, so a second call cannot overwrite typed
// text.
void SetupDetailScreen::enterEditMode() {
  if (!_setup || _editing) return;
  const db::Setup& s = *_setup;
  // The custom lists below are filled by appending, so leftovers from an earlier edit would show
  // up twice.
  _disposeBuffer();
  _idController = _buffer(qs(s.identifier));
  _nameController = _buffer(qs(s.name));
  const SetupStringMap overrides = setupDecodeStringMap(s.sectionTitleOverridesJson);
  for (auto keyView : kSetupSectionKeys) {
    const std::string key(keyView);
    const std::string* o = setupStringMapValue(overrides, key);
    // The title in effect goes into the buffer: the setup's own override if there is one, else the
    // default title.
    _titleControllers[key] = _buffer(qs(o ? *o : setupDefaultSectionTitle(key)));
    _bodyControllers[key] = _buffer(qs(setupBodyOf(s, key).value_or(std::string())));
  }
  for (const Json& e : setupReadSortedList(s.customSectionsJson)) {
    const std::string id = setupJsonText(e, "id");
    const Json& title = jsonMember(e, "title");
    const Json& body = jsonMember(e, "body");
    _titleControllers[id] = _buffer(title.is_string() ? qs(title.get<std::string>()) : QStringLiteral("New Section"));
    _bodyControllers[id] = _buffer(body.is_string() ? qs(body.get<std::string>()) : QString());
    // The list keeps just the id and the sort order; title and body are in the two controller maps
    // under that id.
    _customSections.push_back(Json{{"id", id}, {"sortOrder", setupJsonOrder(e)}});
  }
  const SetupStringMap labels = setupDecodeStringMap(s.categoryTitleOverridesJson);
  for (auto keyView : kSetupCategoryKeys) {
    const std::string key(keyView);
    const std::string* l = setupStringMapValue(labels, key);
    _categoryControllers[key] = _buffer(qs(l ? *l : setupDefaultCategoryLabel(key)));
  }
  for (const Json& e : setupReadSortedList(s.customBlocksJson)) {
    const std::string key = setupJsonText(e, "key");
    const Json& title = jsonMember(e, "title");
    _categoryControllers[key] = _buffer(title.is_string() ? qs(title.get<std::string>()) : QStringLiteral("New Block"));
    _customBlocks.push_back(Json{{"key", key}, {"sortOrder", setupJsonOrder(e)}});
  }
  // Set once all buffers are filled, because the rebuild hands them to the new fields.
  _editing = true;
  _rebuild();
}

// Adds an empty section to the buffers; nothing is stored until save(). The limit is checked here
// as well as in the column, so a call that does not come from the link is held to it too.
void SetupDetailScreen::addCustomSection() {
  if (!_editing || _customSections.size() >= kSetupMaxCustomSections) return;
  // The fresh id is the key in both controller maps, so it must not match an existing section's.
  const std::string id = newUlid();
  const int64_t order = setupNextBufferSortOrder(setupBufferOrders(_customSections));
  _titleControllers[id] = _buffer(QStringLiteral("New Section"));
  _bodyControllers[id] = _buffer(QString());
  _customSections.push_back(Json{{"id", id}, {"sortOrder", order}});
  _rebuild();
}

// Removes the section from the list and drops both its buffers, including unsaved text. The stored
// section is not touched before save(), so "Cancel" brings it back.
void SetupDetailScreen::deleteCustomSection(const std::string& sectionId) {
  if (!_editing) return;
  std::erase_if(_customSections, [&](const Json& e) { return setupJsonText(e, "id") == sectionId; });
  _titleControllers.erase(sectionId);
  _bodyControllers.erase(sectionId);
  _rebuild();
}

void SetupDetailScreen::addCustomBlock() {
  if (!_editing || _customBlocks.size() >= kSetupMaxCustomBlocks) return;
  // The key search looks at keys alone, so the titles are left empty here.
  std::vector<SetupCustomBlock> used;
  for (const Json& b : _customBlocks) used.push_back({setupJsonText(b, "key"), {}});
  const auto key = setupNextCustomBlockKey(used);
  // No free key means that no block is added; the buffers stay as they were.
  if (!key) return;
  const int64_t order = setupNextBufferSortOrder(setupBufferOrders(_customBlocks));
  _categoryControllers[*key] = _buffer(QStringLiteral("New Block"));
  _customBlocks.push_back(Json{{"key", *key}, {"sortOrder", order}});
  _rebuild();
}

void SetupDetailScreen::deleteCustomBlock(const std::string& key) {
  if (!_editing) return;
  // The block's images stay stored under its key.
  std::erase_if(_customBlocks, [&](const Json& b) { return setupJsonText(b, "key") == key; });
  _categoryControllers.erase(key);
  _rebuild();
}

// Takes a plain snapshot of all buffers for the encoder. Sections and categories follow their key
// lists, custom entries the order of their buffer.
SetupEditBufferValues SetupDetailScreen::bufferValues() const {
  SetupEditBufferValues v;
  // A missing buffer reads as empty text, so this can be called outside edit mode too.
  auto text = [](const SetupTextBufferPtr& b) { return b ? ss(b->text()) : std::string(); };
  v.identifier = text(_idController);
  v.name = text(_nameController);
  for (auto keyView : kSetupSectionKeys) {
    const std::string key(keyView);
    v.sectionTitles.emplace_back(key, text(titleController(key)));
    v.sectionBodies.emplace_back(key, text(bodyController(key)));
  }
  for (const Json& e : _customSections) {
    const std::string id = setupJsonText(e, "id");
    v.customSections.push_back({id, text(titleController(id)), text(bodyController(id))});
  }
  for (auto keyView : kSetupCategoryKeys) {
    const std::string key(keyView);
    v.categoryLabels.emplace_back(key, text(categoryController(key)));
  }
  for (const Json& b : _customBlocks) {
    const std::string key = setupJsonText(b, "key");
    v.customBlocks.push_back({key, text(categoryController(key))});
  }
  return v;
}

// Encodes the buffers, writes them in one call and then leaves edit mode. On any failure the mode
// and the buffers stay, so the user can correct the input or try again.
void SetupDetailScreen::save() {
  if (!_editing || !_setup) return;
  const auto writes = setupEncodeEditBuffers(bufferValues(), _setup->identifier, _setup->name);
  // No result is taken to mean an empty ID or name, and nothing is written.
  if (!writes) {
    showSnackBar(this, QStringLiteral("ID and name cannot be empty"), SnackKind::failure);
    return;
  }
  db::SetupChanges changes;
  changes.identifier = writes->identifier;
  changes.name = writes->name;
  // The bodies are read by position, so the encoder has to deliver them in exactly this order:
  // description, market context, entry rules, exit rules.
  changes.description = db::present(writes->bodies[0]);
  changes.marketContext = db::present(writes->bodies[1]);
  changes.entryRules = db::present(writes->bodies[2]);
  changes.exitRules = db::present(writes->bodies[3]);
  db::SetupCustomFields layout;
  layout.customSectionsJson = db::present(writes->customSectionsJson);
  layout.sectionTitleOverridesJson = db::present(writes->sectionTitleOverridesJson);
  layout.customBlocksJson = db::present(writes->customBlocksJson);
  layout.categoryTitleOverridesJson = db::present(writes->categoryTitleOverridesJson);
  // The write may set off listeners, and what they do could remove this screen before the call
  // returns.
  QPointer<SetupDetailScreen> self(this);
  try {
    state::saveSetupEdits(_container, _setupId, changes, layout);
  } catch (...) {
    // Nothing was written: the buffers stay for another try.
    if (self) setupDetailFailure(self, QStringLiteral("Failed to save setup: "), std::current_exception());
    return;
  }
  if (!self) return;
  _editing = false;
  _disposeBuffer();
  // The listener may have found the row gone during the write and emptied _setup; the not-found
  // page is then already up and must stay.
  if (_setup) _rebuild();
}

// _setup was never changed by the edit, so dropping the buffers and redrawing brings the stored
// values back.
void SetupDetailScreen::cancelEdit() {
  if (!_editing) return;
  _editing = false;
  _disposeBuffer();
  _rebuild();
}

// There is no rebuild, as the page is being left. Navigating comes last because it may destroy the
// screen.
void SetupDetailScreen::goBack() {
  // Edits are dropped without a question.
  _editing = false;
  _disposeBuffer();
  if (_navigate) _navigate("/setups");
}

// Empties the buffers and leaves _editing to the caller. Calling it when there is nothing to drop
// does no harm, so the paths that end an edit need not check first.
void SetupDetailScreen::_disposeBuffer() {
  _idController.reset();
  _nameController.reset();
  _titleControllers.clear();
  _bodyControllers.clear();
  _categoryControllers.clear();
  _customSections.clear();
  _customBlocks.clear();
}

void SetupDetailScreen::confirmDelete() {
  if (!_setup) return;
  // The question is put together when asked, so it keeps this name even if the setup is renamed
  // while the dialog is open.
  const QString text = QStringLiteral("Are you sure you want to delete \"") + qs(_setup->name) +
                       QStringLiteral("\"? This action cannot be undone.");
  QPointer<SetupDetailScreen> self(this);
  showBlurredDialog(
      this,
      [text](const DialogClose& close) { return buildSetupDeleteDialog(text, QStringLiteral("deleteSetupDetail"), close); },
      [self](std::optional<QVariant> result) {
        // A dialog dismissed without an answer gives no result and counts as "no", as does an
        // explicit false.
        if (!self || !result || !result->toBool()) return;
        // Container and id are taken out of the screen now, because both are still needed after
        // navigating, when the screen may be gone.
        state::ProviderContainer& container = self->_container;
        const std::string id = self->_setupId;
        try {
          state::deleteSetup(container, id);
        } catch (...) {
          setupDetailFailure(self, QStringLiteral("Failed to delete setup: "), std::current_exception());
          return;
        }
        // Called through a copy, so the function stays alive even if the call destroys the screen
        // that owns the original.
        const Navigate navigate = self->_navigate;
        if (navigate) navigate("/setups");
        // After leaving, so the page does not show "not found" while it slides out.
        container.invalidate(state::setupProvider(id));
      });
}

// Returns a copy in display order, which the map cannot give since it sorts by key.
std::vector<setups::SetupSectionEditor*> SetupDetailScreen::sectionEditors() const { return _editorOrder; }

// Expects the prefixed key, for example "builtin_entryRules"; an unknown key gives null.
setups::SetupSectionEditor* SetupDetailScreen::sectionEditor(const QString& key) const {
  auto it = _editors.find(key);
  return it == _editors.end() ? nullptr : it->second;
}

}  // namespace vp
