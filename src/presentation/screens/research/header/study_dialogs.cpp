/*
 * Three dialogs that change a study: its name and description, a new question, and which columns
 * are visible. They share one path for a write: the database first, then the sync queue if sync is
 * enabled, then invalidating the provider that the screens read, so what is shown comes from
 * stored data. A failed write is caught and skips the invalidation. The first two work on a copy
 * of the study taken at opening and close after a successful write, while the visibility dialog
 * follows its providers and writes at each toggle. The show functions at the end wrap them in a
 * blurred overlay that supplies the close callback.
 */
#include "presentation/screens/research/header/study_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/models/study_trade_filter.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/research/header/study_question_writes.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::research {

namespace {

// Folds "no service" and "service switched off" into null, so callers need a single test and a
// local write goes ahead without sync. The returned pointer shares ownership, which keeps the
// service alive while records are queued.
std::shared_ptr<SyncService> enabledSync(state::ProviderContainer& container) {
  auto sync = container.read(state::syncServiceProvider);
  return sync && sync->isEnabled() ? sync : nullptr;
}

// The stretch takes the spare width and keeps the title at the left.
QWidget* studyDialogTitle(const QString& text) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(dialog_parts::title(text, row));
  layout->addStretch(1);
  return row;
}

// A compact type chip: accent green on green at 15 % when chosen, else light on a #262A32 border.
class QuestionTypeChip : public KitControl {
 public:
  // The size is fixed once from the label's width at 11 px, with 10 px of room on either side; a
  // label 40 px wide gives a chip of 60 by 26.
  QuestionTypeChip(QString label, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
    setFixedSize(QFontMetrics(labelFont()).horizontalAdvance(_label) + 20, 26);
  }
  // Changes the look without running the tap action. A tap in turn does not select the chip: the
  // dialog's chooseType does that for the whole row, so that one chip at a time is lit.
  void setSelected(bool selected) {
    _selected = selected;
    update();
  }
  bool selected() const { return _selected; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_selected ? colors::accent : colors::divider, 1));
    p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.15) : QColor(Qt::transparent));
    // The half-pixel inset centres the 1 px pen inside the widget; on the bare edge half of the
    // border would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(labelFont());
    p.setPen(_selected ? colors::accent : colors::text);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }

 private:
  // Shared by the constructor's measuring and by the painting; if the two used different fonts,
  // the label would no longer fit the fixed size.
  QFont labelFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
  }
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
};

}  // namespace

// ---- EditStudyDialog

EditStudyDialog::EditStudyDialog(state::ProviderContainer& container, db::ResearchStudy study, DialogClose close,
                                 QWidget* parent)
    : DialogSurface(parent), _container(container), _study(std::move(study)), _close(std::move(close)) {
  setObjectName(QStringLiteral("editStudyDialog"));
  auto* body = new QWidget;
  body->setFixedWidth(kBodyWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // labeledField creates the line edit and stores it in _nameCtrl through the pointer, so the
  // field can be used just from here on.
  column->addWidget(dialog_parts::labeledField(QStringLiteral("Study Name"), QString(), &_nameCtrl, body));
  _nameCtrl->setObjectName(QStringLiteral("studyNameField"));
  _nameCtrl->setText(qs(_study.name));
  column->addSpacing(12);
  column->addWidget(dialog_parts::textLabel(QStringLiteral("Description (optional)"), 12, colors::secondaryText, body));
  column->addSpacing(6);
  _descCtrl = new QPlainTextEdit(body);
  _descCtrl->setObjectName(QStringLiteral("studyDescriptionField"));
  {
    QFont f = _descCtrl->font();
    f.setPixelSize(13);
    _descCtrl->setFont(f);
    // Two lines of text plus 18 px for the frame and margins: a line spacing of 16 gives 50 px.
    // Longer text scrolls.
    _descCtrl->setFixedHeight(2 * QFontMetrics(f).lineSpacing() + 18);
    QPalette pal = _descCtrl->palette();
    pal.setColor(QPalette::Text, colors::text);
    _descCtrl->setPalette(pal);
    // Tab moves on to the buttons instead of typing a tab character into the description.
    _descCtrl->setTabChangesFocus(true);
  }
  _descCtrl->setPlainText(qs(_study.description.value_or(std::string())));
  column->addWidget(_descCtrl);
  // Enter saves from the name field; in the description it starts a new line.
  dialog_parts::onEnter(_nameCtrl, [this] { save(); });

  // Cancel and a successful save both close with nullopt, so the result does not tell the opener
  // which of them happened.
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  cancel->setObjectName(QStringLiteral("editStudyCancel"));
  auto* saveButton = new PrimaryButton(QStringLiteral("Save"), [this] { save(); });
  saveButton->setObjectName(QStringLiteral("editStudySave"));
  dialog_parts::frame(this, studyDialogTitle(QStringLiteral("Edit Study")), body,
                      new DialogActionsRow({cancel, saveButton}), kBodyWidth);
  setFocusProxy(_nameCtrl);
}

// Writes the trimmed name and description and closes. A name of nothing but spaces is ignored
// without a message and the dialog stays open.
void EditStudyDialog::save() {
  const std::string name = trimUtf8(ss(_nameCtrl->text()));
  if (name.empty()) return;
  const std::string description = trimUtf8(ss(_descCtrl->toPlainText()));
  db::StudyChanges changes;
  changes.name = name;
  // An emptied description has its own flag, because leaving `description` unset would look the
  // same as not changing it.
  if (description.empty()) changes.clearDescription = true;
  else changes.description = description;
  // Guards the close at the end: invalidating the provider can run listeners, and the dialog may
  // be gone by the time they are done.
  QPointer<EditStudyDialog> self(this);
  try {
    _container.read(state::databaseProvider)->researchDao().updateStudy(_study.id, changes);
    if (auto sync = enabledSync(_container)) sync->enqueueRecord("research_studies", _study.id);
  } catch (const std::exception& e) {
    // The dialog stays open with what was typed.
    debugLog("Research", std::string("saving the study failed: ") + e.what());
    return;
  }
  // Reached after a successful write, so that readers of the study fetch the new name and
  // description.
  _container.invalidate(state::researchStudyProvider(_study.id));
  if (self) _close(std::nullopt);
}

// ---- AddQuestionDialog

AddQuestionDialog::AddQuestionDialog(state::ProviderContainer& container, db::ResearchStudy study,
                                     std::optional<int64_t> position, DialogClose close, QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _study(std::move(study)),
      _position(position),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("addQuestionDialog"));
  auto* scroll = transparentScroll(QStringLiteral("addQuestionBody"));
  scroll->setFixedWidth(kBodyWidth);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("addQuestionBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _label = denseField(QStringLiteral("Question label"), body);
  _label->setObjectName(QStringLiteral("questionLabel"));
  column->addWidget(_label);
  column->addSpacing(12);
  _chipRow = new WrapRow(kBodyWidth, 6, body);
  _chipRow->setObjectName(QStringLiteral("typeChips"));
  // Chips are stored in the order of questionTypes(), and chooseType relies on that order to pair
  // a chip with its type by index.
  for (const auto& t : questionTypes()) {
    // Copied into a string that the tap handler can keep beyond this loop.
    const std::string type = t.dataType;
    auto* chip = new QuestionTypeChip(QString::fromUtf8(t.label), [this, type] { chooseType(type); }, _chipRow);
    chip->setObjectName(QStringLiteral("typeChip:") + QString::fromLatin1(t.dataType));
    _chipRow->addItem(chip);
    _chips.push_back(chip);
  }
  column->addWidget(_chipRow);
  _optionsBox = new QWidget(body);
  _optionsBox->setObjectName(QStringLiteral("questionOptions"));
  _optionsLayout = new QVBoxLayout(_optionsBox);
  _optionsLayout->setContentsMargins(0, 12, 0, 0);
  _optionsLayout->setSpacing(2);
  column->addWidget(_optionsBox);
  column->addStretch(1);
  scroll->setWidget(body);
  _scroll = scroll;
  _scrollBody = body;

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    // Ignored while a question is being saved, in step with the disabled look set by _setSaving.
    if (!_saving) _close(std::nullopt);
  });
  _cancel->setObjectName(QStringLiteral("addQuestionCancel"));
  _add = new PrimaryButton(QStringLiteral("Add"), [this] { _submit(); });
  _add->setObjectName(QStringLiteral("addQuestionSubmit"));
  dialog_parts::frame(this, studyDialogTitle(QStringLiteral("Add Question")), scroll,
                      new DialogActionsRow({_cancel, _add}), kBodyWidth);
  dialog_parts::onEnter(_label, [this] { _submit(); });
  setFocusProxy(_label);
  // Comes last because it lights a chip and lays out the options, and so needs the chips, the
  // options box and the scroll area to exist.
  chooseType(_type);
}

// Makes `type` the chosen one, relights the chips and redraws the options. A choice type starts
// with one blank option. Options are not cleared on a change of type, so going from a choice type
// to another kind and back brings the typed ones up again.
void AddQuestionDialog::chooseType(const std::string& type) {
  _type = type;
  if (isChoiceQuestionType(type) && _options.empty()) _options.emplace_back();
  const auto& types = questionTypes();
  // Bounded by both lists, so an index is valid in each.
  for (size_t i = 0; i < _chips.size() && i < types.size(); ++i)
    static_cast<QuestionTypeChip*>(_chips[i])->setSelected(types[i].dataType == type);
  _rebuildOptions();
}

// Redrawing loses no typing, as the fields write every change into _options, from which the new
// rows are filled.
void AddQuestionDialog::addOption() {
  _options.emplace_back();
  _rebuildOptions();
}

void AddQuestionDialog::removeOption(size_t index) {
  // The last option cannot be removed, which matches the rows: a remove button appears from two
  // options upwards. An index past the end is ignored.
  if (index >= _options.size() || _options.size() < 2) return;
  // Later options move up by one, so the rows must be rebuilt to carry the right index. Taking
  // index 1 from A, B, C leaves A, C, and C's new row holds 1 instead of 2.
  _options.erase(_options.begin() + static_cast<std::ptrdiff_t>(index));
  _rebuildOptions();
}

void AddQuestionDialog::_rebuildOptions() {
  while (QLayoutItem* item = _optionsLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // This can run from the click of a remove button inside one of these rows, so the widget is
      // not deleted on the spot but when control is back in the event loop. Until then it is
      // hidden, or it would be drawn over the new rows.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, which is separate from its widget and has to be deleted
    // here.
    delete item;
  }
  const bool choice = isChoiceQuestionType(_type);
  // For types without choices the whole box goes, while _options keeps its content.
  _optionsBox->setVisible(choice);
  if (!choice) {
    _fitScroll();
    return;
  }
  for (size_t i = 0; i < _options.size(); ++i) {
    auto* row = new QWidget(_optionsBox);
    row->setObjectName(QStringLiteral("optionRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* dot = new QWidget(row);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(colors::secondaryText.name()));
    line->addWidget(dot, 0, Qt::AlignVCenter);
    auto* field = denseField(QStringLiteral("Option"), row, /*borderless=*/true);
    field->setObjectName(QStringLiteral("optionField"));
    QFont f = field->font();
    f.setPixelSize(12);
    field->setFont(f);
    field->setText(qs(_options[i]));
    // Connected after setText, so filling the field does not write back. The index is checked
    // because a replaced row lives on until its deferred deletion and may hold one that is past
    // the end by then.
    connect(field, &QLineEdit::textChanged, this, [this, i](const QString& text) {
      if (i < _options.size()) _options[i] = ss(text);
    });
    line->addWidget(field, 1);
    if (_options.size() >= 2) {
      auto* remove = new AppIconButton(Glyph::close, [this, i] { removeOption(i); }, 22, 14, row);
      remove->setObjectName(QStringLiteral("removeOption"));
      remove->setColor(colors::secondaryText);
      line->addWidget(remove);
    }
    _optionsLayout->addWidget(row);
  }
  auto* link = new IconLink(Glyph::plus, QStringLiteral("Add option"), colors::accent, [this] { addOption(); }, _optionsBox);
  link->setObjectName(QStringLiteral("addOption"));
  QFont lf = link->font();
  lf.setPixelSize(11);
  link->setFont(lf);
  auto* holder = new QWidget(_optionsBox);
  auto* holderLayout = new QHBoxLayout(holder);
  holderLayout->setContentsMargins(0, 4, 0, 0);
  holderLayout->addWidget(link);
  holderLayout->addStretch(1);
  _optionsLayout->addWidget(holder);
  _fitScroll();
}

void AddQuestionDialog::_fitScroll() {
  // A steady height: the chips and several option rows fit, more rows scroll.
  if (_scroll) _scroll->setFixedHeight(300);
}

// Keeps the flag and both buttons in step. The flag is what stops a second submit, since Enter in
// the label field does not go through the Add button.
void AddQuestionDialog::_setSaving(bool saving) {
  _saving = saving;
  _add->setLoading(saving);
  _cancel->setEnabled(!saving);
}

// Adds the question and closes. A label that is blank after trimming is ignored, and so is a call
// while a save is running.
void AddQuestionDialog::_submit() {
  if (_saving) return;
  const std::string label = trimUtf8(ss(_label->text()));
  if (label.empty()) return;
  _setSaving(true);
  QPointer<AddQuestionDialog> self(this);
  try {
    auto db = _container.read(state::databaseProvider);
    const AddedQuestion added = addStudyQuestion(*db, _study.templateId, label, _type, _options, _position);
    // A new question can change other columns as well, for instance their order when it goes in at
    // a position, so the ids reported back are queued and not just the new one.
    if (auto sync = enabledSync(_container))
      for (const auto& id : added.changedColumnIds) sync->enqueueRecord("template_columns", id, true);
    _container.invalidate(state::researchColumnsProvider(_study.id));
  } catch (const std::exception& e) {
    // The error message needs the dialog as its parent and the buttons are members, so neither may
    // be touched once it is gone.
    if (!self) return;
    showSnackBar(this, QStringLiteral("Error adding question: ") + qs(e.what()), SnackKind::failure);
    // Unlocks the form with its content untouched, so the user can try again. On success the lock
    // stays on, and a further Enter during closing cannot add the question twice.
    _setSaving(false);
    return;
  }
  if (!self) return;
  _close(std::nullopt);
}

// ---- ColumnVisibilityDialog

ColumnVisibilityDialog::ColumnVisibilityDialog(state::ProviderContainer& container, std::string studyId,
                                               DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _studyId(std::move(studyId)), _close(std::move(close)) {
  setObjectName(QStringLiteral("columnVisibilityDialog"));
  auto* scroll = transparentScroll(QStringLiteral("columnVisibilityBody"));
  scroll->setFixedWidth(kBodyWidth);
  // Shorter lists keep their own height; beyond 420 px the rows scroll.
  scroll->setMaximumHeight(420);
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("columnVisibilityBody"));
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _bodyLayout->setSpacing(0);
  scroll->setWidget(_body);
  auto* done = new PrimaryButton(QStringLiteral("Done"), [this] { _close(std::nullopt); });
  done->setObjectName(QStringLiteral("columnVisibilityDone"));
  dialog_parts::frame(this, studyDialogTitle(QStringLiteral("Column Visibility")), scroll,
                      new DialogActionsRow({done}), kBodyWidth);
  // The rows depend on both the columns and the study's hidden keys, so a change to either redraws
  // them, whether it was made here or elsewhere.
  _subs.push_back(_container.listen(state::researchColumnsProvider(_studyId), [this](const auto&) { _rebuild(); }));
  _subs.push_back(_container.listen(state::researchStudyProvider(_studyId), [this](const auto&) { _rebuild(); }));
  _rebuild();
}

// Redraws the list from what the two providers hold now. Columns that are still loading give a
// spinner and an error gives its text; past those two returns the columns are certain to have a
// value.
void ColumnVisibilityDialog::_rebuild() {
  while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A toggle in one of these rows can lead here through the invalidated provider, so the row
      // is hidden now and deleted later, once its own click handler has finished.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The rows and _error point to widgets that were just dropped, so they are cleared before the
  // early returns.
  _rows.clear();
  _error = nullptr;
  const auto& columns = _container.read(state::researchColumnsProvider(_studyId));
  const auto& studyValue = _container.read(state::researchStudyProvider(_studyId));
  if (!columns.hasValue() && !columns.hasError()) {
    auto* spinner = new ProgressSpinner(_body);
    spinner->setFixedSize(28, 28);
    _bodyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    return;
  }
  // An error takes precedence even if an earlier value is still held.
  if (columns.hasError()) {
    _error = dialog_parts::textLabel(QStringLiteral("Error: ") + qs(columns.error), 13, colors::error, _body);
    _error->setObjectName(QStringLiteral("columnVisibilityError"));
    _error->setWordWrap(true);
    _bodyLayout->addWidget(_error);
    return;
  }
  const auto* study = studyValue.valueOrNull();
  const bool hasStudy = study && study->has_value();
  // The dialog does not wait for the study: until it is there the date and ticker rows are left
  // out, and the listener adds them on arrival.
  const std::vector<std::string> hidden =
      hasStudy ? hiddenMetaKeys(readStudyTradeFilter((*study)->tradeFilter)) : std::vector<std::string>{};
  auto isHidden = [&](const std::string& key) { return std::find(hidden.begin(), hidden.end(), key) != hidden.end(); };

  // Builds one line and records it in _rows with its widget and checkbox. A row carries either a
  // metaKey or a columnId, and the object name shows which. `row.checked` must be set beforehand,
  // as the checkbox takes its first state from it.
  auto addRow = [&](Row row, std::function<void()> onTap, std::function<void(bool)> onChanged) {
    auto* tap = new TapRow(std::move(onTap), false, _body);
    tap->setObjectName(row.metaKey.empty() ? qs("columnRow:" + row.columnId) : qs("metaRow:" + row.metaKey));
    auto* line = new QHBoxLayout(tap);
    line->setContentsMargins(4, 7, 4, 7);
    line->setSpacing(10);
    row.box = new RoundCheckbox(row.checked, std::move(onChanged), 16, tap);
    line->addWidget(row.box);
    line->addWidget(dialog_parts::textLabel(row.label, 13, colors::text, tap), 1);
    row.widget = tap;
    _bodyLayout->addWidget(tap);
    _rows.push_back(std::move(row));
  };

  // Date and ticker are not template columns but keys stored in the study's trade filter, so they
  // are listed by hand, and just for studies whose source is trades.
  if (hasStudy && (*study)->source == "trades") {
    for (const auto& [key, label] : {std::pair<std::string, QString>{"_date", QStringLiteral("Date / Time")},
                                     std::pair<std::string, QString>{"_ticker", QStringLiteral("Ticker")}}) {
      const bool hiddenNow = isHidden(key);
      Row row{label, !hiddenNow, key, {}, nullptr, nullptr};
      // The checkbox means visible while _toggleMeta takes hide, hence the negations. For a hidden
      // date, hiddenNow is true: a tap on the row passes hide = false, and ticking the box sends
      // true and also arrives as false.
      addRow(std::move(row), [this, key = key, hiddenNow] { _toggleMeta(key, !hiddenNow); },
             [this, key = key](bool value) { _toggleMeta(key, !value); });
    }
    _bodyLayout->addWidget(gap(4, _body));
    _bodyLayout->addWidget(divider(_body));
    _bodyLayout->addWidget(gap(4, _body));
  }
  for (const auto& c : *columns.valueOrNull()) {
    Row row{qs(c.displayName), c.isVisible, {}, c.id, nullptr, nullptr};
    // The handlers outlive this loop and the provider's present list, so they keep a copy of the
    // id.
    const std::string id = c.id;
    // The checkbox's new value is not used: toggleColumn flips the flag held by the provider, so
    // the row and the box share one action.
    addRow(std::move(row), [this, id] { toggleColumn(id); }, [this, id](bool) { toggleColumn(id); });
  }
  _bodyLayout->addStretch(1);
}

// Hides or shows one meta column by rewriting the study's trade filter. Without a loaded study
// there is no filter to start from, and nothing happens.
void ColumnVisibilityDialog::_toggleMeta(const std::string& metaKey, bool hide) {
  const auto& value = _container.read(state::researchStudyProvider(_studyId));
  const auto* study = value.valueOrNull();
  if (!study || !study->has_value()) return;
  db::StudyChanges changes;
  // Starts from the stored filter and changes this key in it, so the filter's other content is
  // carried along. The study is read at the click, which picks up a toggle made a moment before.
  changes.tradeFilter = withHiddenMeta((*study)->tradeFilter, metaKey, hide);
  try {
    _container.read(state::databaseProvider)->researchDao().updateStudy(_studyId, changes);
    if (auto sync = enabledSync(_container)) sync->enqueueRecord("research_studies", _studyId);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("hiding a meta column failed: ") + e.what());
    return;
  }
  // Brings the change back on screen: the listener set up in the constructor redraws the rows from
  // the updated study.
  _container.invalidate(state::researchStudyProvider(_studyId));
}

// Flips a column's visibility relative to the provider's current value. An id that is no longer
// among the columns is ignored.
void ColumnVisibilityDialog::toggleColumn(const std::string& columnId) {
  const auto& value = _container.read(state::researchColumnsProvider(_studyId));
  const auto* columns = value.valueOrNull();
  if (!columns) return;
  auto found = std::find_if(columns->begin(), columns->end(), [&](const auto& c) { return c.id == columnId; });
  if (found == columns->end()) return;
  db::TemplateColumnsCompanion changes;
  // Just the flag and the change time are set, which leaves the name, type and position out of the
  // update. `found` points into the provider's list, so it is read here, ahead of the invalidation
  // below.
  changes.isVisible = !found->isVisible;
  changes.updatedAt = nowSeconds();
  try {
    _container.read(state::databaseProvider)->templateDao().updateColumnFields(columnId, changes);
    // The cloud copy and a mentor's view follow the flag like the column's other changes.
    if (auto sync = enabledSync(_container)) sync->enqueueRecord("template_columns", columnId, true);
  } catch (const std::exception& e) {
    debugLog("Research", std::string("hiding a question failed: ") + e.what());
    return;
  }
  _container.invalidate(state::researchColumnsProvider(_studyId));
}

// ---- openers

QWidget* showEditStudyDialog(QWidget* context, state::ProviderContainer& container, const db::ResearchStudy& study) {
  // The study is captured by value, so the builder does not depend on the caller's object; the
  // container is captured by reference and has to outlive the dialog.
  return showBlurredDialog(
      context, [&container, study](const DialogClose& close) -> QWidget* { return new EditStudyDialog(container, study, close); },
      {});
}

QWidget* showAddQuestionDialog(QWidget* context, state::ProviderContainer& container, const db::ResearchStudy& study,
                               std::optional<int64_t> position) {
  return showBlurredDialog(
      context,
      [&container, study, position](const DialogClose& close) -> QWidget* {
        // The position is passed through unchanged to addStudyQuestion when the form is submitted;
        // nullopt means the opener named no place.
        return new AddQuestionDialog(container, study, position, close);
      },
      {});
}

QWidget* showColumnVisibilityDialog(QWidget* context, state::ProviderContainer& container, const std::string& studyId) {
  return showBlurredDialog(
      context,
      [&container, studyId](const DialogClose& close) -> QWidget* {
        // Takes an id where the other two take a study, since this dialog reads its data from the
        // providers for as long as it is open.
        return new ColumnVisibilityDialog(container, studyId, close);
      },
      {});
}

}  // namespace vp::research
