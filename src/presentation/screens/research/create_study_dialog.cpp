/*
 * Runs a three-step wizard that collects a name, a data source and a list of questions, then
 * creates a study from them. User actions change plain members such as _source, _filter and
 * _questions; when the shape of a step changes, its widgets are thrown away and built again from
 * those members, and _refit sizes the dialog to the result. onNext and onBack move _step, and
 * _showStep brings the screen in line with it. On the last step _submit copies the state into a
 * request, runs it on the worker pool, and _finishSubmit closes the dialog and navigates, or
 * reports the error.
 */
#include "presentation/screens/research/create_study_dialog.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "data/database/app_database.h"
#include "data/database/daos/setups_dao.h"
#include "domain/utils/log.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/screens/research/wizard_column_picker_dialog.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {

// Gives the setups of one user, keyed by user id. The query runs inside the read, and a thrown
// exception becomes a failure value, so _buildFilterRow can branch on the state instead of
// catching anything.
const state::Family<state::AsyncValue<std::vector<db::Setup>>, std::string> setupsForFilterProvider(
    "setupsForFilterProvider", [](state::Ref& ref, const std::string& userId) {
      try {
        return state::AsyncValue<std::vector<db::Setup>>::data(
            ref.read(state::databaseProvider)->setupsDao().getSetupsForUser(userId));
      } catch (const std::exception& e) {
        return state::AsyncValue<std::vector<db::Setup>>::failure(e.what());
      }
    });

namespace {

using research::gap;

constexpr int kSnackMs = 4000;
constexpr int kScrollMs = 280;
constexpr int kChromeHeight = 22 + 16 + 24 + 20 + 36 + 28;  // frame paddings, title, actions, subtitle

// The height a step's content may take: the dialog's own limit, and the room its layer leaves.
int createStudyPageRoom(const QWidget* dialog, int maxHeight) {
  // The chrome adds up to 146 pixels. With a parent 600 high the parent's limit is 600 - 48 - 146
  // = 406, and the smaller of that and maxHeight - 146 wins. A parent 300 high would leave 106,
  // which is raised to 160, the same minimum that _refit uses for a page.
  int room = maxHeight - kChromeHeight;
  if (const QWidget* p = dialog->parentWidget()) room = std::min(room, std::max(160, p->height() - 48 - kChromeHeight));
  return room;
}

// The key is the value that ends up in _source and in the creation request, and _rebuildSource,
// _rebuildQuestions and onNext compare against it. Renaming a key means changing those comparisons
// too; title and subtitle are display text only.
struct SourceInfo {
  const char* key;
  const char* title;
  const char* subtitle;
  const char* icon;
};
constexpr SourceInfo kSources[] = {
    {"trades", "My Trades", "Pull trades from your journal", "candlestick_chart"},
    {"charts", "Charts", "Manually add rows", "query_stats"},
    {"prerequisites", "Prerequisites", "Define conditions. Answer Yes or No.", "checklist"},
};

// The label is shown on the chip, while the type string is stored in the question. The strings
// "dropdown" and "multiselect" must agree with isChoiceType, or the option editor would not appear
// for them.
struct TypeChip {
  const char* label;
  const char* type;
};
constexpr TypeChip kTypeChips[] = {{"Yes / No", "boolean"}, {"Dropdown", "dropdown"}, {"Multi-select", "multiselect"},
                                   {"Number", "number"},    {"Text", "text"},         {"Date / Time", "time"}};

// Each text serves as both the stored filter value and the label. _buildTradeSettings compares
// _filter.period with "Last N sessions" and "Last N trades" to decide whether a count field is
// needed, so a rewording here has to be repeated there.
const char* const kPeriods[] = {"Last 7 days", "Last 30 days", "Last 90 days", "Last N sessions", "Last N trades", "All time"};

struct StepText {
  const char* title;
  const char* subtitle;
};
// Indexed by _step, so the order must match the order in which the constructor adds the pages to
// _pages.
constexpr StepText kSteps[] = {{"Create Research Study", "Name your study"},
                               {"Data Source", "What will you review?"},
                               {"Research Questions", "Define the questions you want to answer"}};

// The choices of each dropdown filter.
std::vector<std::string> filterChoices(const std::string& key) {
  // An empty result is meaningful: _buildFilterRow then falls back to a free text field. The first
  // entry of each list is what the dropdown shows while no listed value is set.
  if (key == "direction") return {"All", "Long", "Short"};
  if (key == "result") return {"All", "Winners", "Losers"};
  if (key == "scenarioResult") return {"All", "Win", "Loss", "BE"};
  if (key == "tradeResult")
    return {"All", "Take Profit", "Stop Loss", "Manual Profit", "Manual Loss", "Trailed", "Breakeven"};
  if (key == "oneToOne") return {"All", "Yes", "No"};
  return {};
}

std::string filterLabel(const std::string& key) {
  for (const auto& f : studyOptionalFilters())
    if (key == f.key) return f.label;
  // An unknown key is shown as it is, so a row or menu entry still has some text.
  return key;
}

bool isChoiceType(const std::string& type) { return type == "dropdown" || type == "multiselect"; }

QLabel* heading(const QString& text, QWidget* parent) { return dialog_parts::textLabel(text, 13, colors::text, parent, true); }
QLabel* greyLabel(const QString& text, QWidget* parent) { return dialog_parts::textLabel(text, 12, colors::secondaryText, parent); }

// Builds a dropdown from pairs of stored value and visible label. The callback receives the value,
// never the label. If current matches no item, the first label is shown but no item is marked as
// selected and onChosen is not called, so the caller's state stays as it was.
FormDropdownField* dropdown(const std::vector<std::pair<QString, QString>>& items, const QString& current,
                            std::function<void(const QString&)> onChosen, QWidget* parent) {
  auto* field = new FormDropdownField(parent);
  QList<LabeledDropdownItem> list;
  QString shown;
  for (const auto& [value, label] : items) {
    list << LabeledDropdownItem(value, label, value == current);
    if (value == current) shown = label;
  }
  field->setItems(list);
  field->setValueText(shown.isEmpty() && !items.empty() ? items.front().second : shown);
  field->setOnChanged([onChosen = std::move(onChosen)](const QVariant& v) { onChosen(v.toString()); });
  return field;
}

// A labelled block: grey label above the control.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(greyLabel(label, box));
  // The control arrives with some other parent; from here the box owns it and deletes it along
  // with itself.
  control->setParent(box);
  column->addWidget(control);
  return box;
}

// One of the three source cards.
class SourceCard : public KitControl {
 public:
  SourceCard(const SourceInfo& info, bool chosen, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _info(info), _chosen(chosen), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sourceCard:") + QString::fromLatin1(info.key));
    setFixedHeight(132);
  }
  // The chosen state is fixed at construction. A tap changes nothing in the card itself: it calls
  // chooseSource, which rebuilds the step with three new cards.
  bool chosen() const { return _chosen; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the pen width, 1.0 for the 2 pixel pen and 0.5 for the 1 pixel pen. The
    // stroke is centred on the rectangle's edge, so without the inset its outer half would be
    // clipped by the widget.
    const double inset = _chosen ? 1.0 : 0.5;
    p.setPen(QPen(_chosen ? colors::accent : colors::divider, _chosen ? 2 : 1));
    p.setBrush(_chosen ? colors::withOpacity(colors::accent, 0.08) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
    const QColor iconColor = _chosen ? colors::accent : colors::secondaryText;
    paintMaterialIcon(p, QString::fromLatin1(_info.icon), QRectF((width() - 28) / 2.0, 18, 28, 28), iconColor);
    QFont title = font();
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    p.setPen(_chosen ? colors::accent : colors::text);
    const int titleTop = 18 + 28 + 10;
    const int titleHeight = QFontMetrics(title).height();
    p.drawText(QRect(6, titleTop, width() - 12, titleHeight), Qt::AlignCenter, QString::fromUtf8(_info.title));
    QFont sub = font();
    sub.setPixelSize(11);
    p.setFont(sub);
    p.setPen(colors::secondaryText);
    // The subtitle gets what is left below the title. With a title 16 high it starts at 56 + 16 +
    // 4 = 76 and is 132 - 56 - 16 - 8 = 52 high, so it ends at 128, 4 pixels above the card's
    // lower edge.
    p.drawText(QRect(8, titleTop + titleHeight + 4, width() - 16, height() - titleTop - titleHeight - 8),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(_info.subtitle));
  }

 private:
  SourceInfo _info;
  bool _chosen;
  std::function<void()> _onTap;
};

}  // namespace

// ---------------------------------------------------------------- the wizard

struct CreateStudyDialog::Question {
  // Held through a shared_ptr, so the callbacks of a question row can keep the definition itself
  // rather than an index. The pointer stays valid when other questions are removed, when the
  // vector reallocates, and while an old row still waits for its deferred deletion.
  StudyQuestion def;
};

// Builds the fixed parts once: title row, name page, two empty scroll areas and the buttons. Texts
// that depend on the step are left blank, because _showStep fills them in. That call has to come
// last, since it touches the labels, both buttons and the pages, and measures the finished layout.
CreateStudyDialog::CreateStudyDialog(state::ProviderContainer& container, std::optional<std::string> groupId,
                                     Navigate navigate, DialogClose close, QWidget* parent)
    : FittedDialogSurface(parent),
      _container(container),
      _groupId(std::move(groupId)),
      _navigate(std::move(navigate)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("createStudyDialog"));

  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  _title = dialog_parts::title(QString(), titleRow);
  titleLayout->addWidget(_title);
  titleLayout->addStretch(1);
  _stepLabel = dialog_parts::textLabel(QString(), 12, colors::secondaryText, titleRow);
  _stepLabel->setObjectName(QStringLiteral("stepLabel"));
  _stepLabel->setFont(tabularFont(_stepLabel->font()));
  titleLayout->addWidget(_stepLabel);

  auto* body = new QWidget;
  body->setFixedWidth(kBodyWidth);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);
  _subtitle = dialog_parts::textLabel(QString(), 13, colors::secondaryText, body);
  bodyColumn->addWidget(_subtitle);
  bodyColumn->addWidget(gap(16, body));
  _pages = new QStackedWidget(body);
  bodyColumn->addWidget(_pages);

  // Step 1: the name and description.
  auto* info = new QWidget;
  auto* infoColumn = new QVBoxLayout(info);
  infoColumn->setContentsMargins(0, 0, 0, 0);
  infoColumn->setSpacing(0);
  _name = research::denseField(QStringLiteral("e.g., \"FVG Continuation Study\""), info);
  _name->setObjectName(QStringLiteral("studyName"));
  infoColumn->addWidget(labelled(QStringLiteral("Study Name"), _name, info));
  _nameError = research::fieldError(info);
  _nameError->setObjectName(QStringLiteral("studyNameError"));
  infoColumn->addWidget(_nameError);
  // Editing does not validate again, but a refusal of the earlier text no longer applies.
  connect(_name, &QLineEdit::textEdited, this, [this] {
    // Most keystrokes end here, which spares a new layout of the dialog for each typed character.
    // Only the first edit after a refusal clears the message and shrinks the dialog again.
    if (_nameError->isHidden()) return;
    _nameError->clear();
    _nameError->hide();
    _refit();
  });
  infoColumn->addWidget(gap(16, info));
  _description = new QPlainTextEdit(info);
  _description->setObjectName(QStringLiteral("studyDescription"));
  _description->setPlaceholderText(QStringLiteral("What are you trying to learn?"));
  {
    QFont f = _description->font();
    f.setPixelSize(13);
    _description->setFont(f);
    const int line = QFontMetrics(f).lineSpacing();
    // Room for two lines of text plus 18 pixels around them: a line spacing of 17 gives 2 * 17 +
    // 18 = 52.
    _description->setFixedHeight(2 * line + 18);
    QPalette pal = _description->palette();
    pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
    pal.setColor(QPalette::Text, colors::text);
    _description->setPalette(pal);
    // A plain text edit would otherwise insert a tab character, and the keyboard could not leave
    // the field with Tab.
    _description->setTabChangesFocus(true);
  }
  infoColumn->addWidget(labelled(QStringLiteral("Description (optional)"), _description, info));
  infoColumn->addStretch(1);
  // The pages are added in step order, because _showStep passes _step straight to setCurrentIndex
  // and _refit measures widget 0 as the name page.
  _pages->addWidget(info);
  dialog_parts::onEnter(_name, [this] { onNext(); });

  // Step 2: rebuilt whenever the source or its settings change shape.
  _sourceScroll = research::transparentScroll(QStringLiteral("sourceBody"));
  _pages->addWidget(_sourceScroll);

  // Step 3: the head stays, only the question list scrolls.
  _questionsPage = new QWidget;
  auto* questionsColumn = new QVBoxLayout(_questionsPage);
  questionsColumn->setContentsMargins(0, 0, 0, 0);
  questionsColumn->setSpacing(0);
  _questionsHead = new QVBoxLayout;
  _questionsHead->setSpacing(0);
  questionsColumn->addLayout(_questionsHead);
  _questionScroll = research::transparentScroll(QStringLiteral("questionList"));
  questionsColumn->addWidget(_questionScroll, 1);
  _pages->addWidget(_questionsPage);

  _back = new SecondaryButton(QString(), [this] { onBack(); });
  _back->setObjectName(QStringLiteral("wizardBack"));
  _next = new PrimaryButton(QString(), [this] { onNext(); });
  _next->setObjectName(QStringLiteral("wizardNext"));
  dialog_parts::frame(this, titleRow, body, new DialogActionsRow({_back, _next}), kBodyWidth);
  setFocusProxy(_name);
  _showStep();
}

CreateStudyDialog::~CreateStudyDialog() = default;

// Returns copies of the definitions in display order, so the caller may keep or change them
// without touching the rows that are still being edited.
std::vector<StudyQuestion> CreateStudyDialog::questions() const {
  std::vector<StudyQuestion> out;
  for (const auto& q : _questions) out.push_back(q->def);
  return out;
}

// Brings the widgets in line with _step; callers change _step first. Steps 2 and 3 are rebuilt on
// each visit, which is how a source chosen in step 2 reaches the question rows of step 3. _refit
// comes last, so it measures the page with its new content.
void CreateStudyDialog::_showStep() {
  _title->setText(QString::fromUtf8(kSteps[_step].title));
  _subtitle->setText(QString::fromUtf8(kSteps[_step].subtitle));
  _stepLabel->setText(QStringLiteral("Step %1 of 3").arg(_step + 1));
  _back->setLabel(_step == 0 ? QStringLiteral("Cancel") : QStringLiteral("Back"));
  _next->setLabel(_step == 2 ? QStringLiteral("Create Study") : QStringLiteral("Next"));
  if (_step == 1) _rebuildSource();
  if (_step == 2) _rebuildQuestions();
  _pages->setCurrentIndex(_step);
  if (_step == 0) _name->setFocus();
  _refit();
}

void CreateStudyDialog::onBack() {
  // While a creation runs the dialog must stay open and on its last step, because _finishSubmit
  // restores the buttons and shows its message here.
  if (_submitting) return;
  if (_step == 0) {
    _close(std::nullopt);
    return;
  }
  --_step;
  _showStep();
}

void CreateStudyDialog::onNext() {
  if (_submitting) return;
  if (_step == 0) {
    // A name of spaces only counts as blank. The check does not alter the text, and _submit sends
    // the name as typed.
    const bool blank = isBlankUtf8(ss(_name->text()));
    _nameError->setText(blank ? QStringLiteral("Please enter a name") : QString());
    _nameError->setVisible(blank);
    if (blank) {
      _refit();
      return;
    }
  } else if (_step == 1) {
    // Only the prerequisites source has a condition of its own. Trades and charts pass with
    // whatever is set.
    if (_source == "prerequisites" && _prerequisites.empty()) {
      showSnackBar(this, QStringLiteral("Add at least one prerequisite"), kSnackMs, colors::elevated);
      return;
    }
  } else {
    _submit();
    return;
  }
  // Reached only from steps 0 and 1, as the last step returns above. _step therefore stays within
  // 0 to 2, the range that kSteps and _pages can be indexed with.
  ++_step;
  _showStep();
}

// Switches the source but keeps prerequisites, filter and questions, so a user who switches back
// finds the earlier entries again.
void CreateStudyDialog::chooseSource(const std::string& source) {
  _source = source;
  _rebuildSource();
}

void CreateStudyDialog::addPrerequisite(const QString& text) {
  // The callers in _buildPrerequisites pass _prerequisiteDraft itself, so the trimmed copy has to
  // be taken before the draft is cleared below. " FVG present " is stored as "FVG present"; blank
  // input returns early and leaves the draft alone. Duplicates are accepted.
  const std::string trimmed = trimUtf8(ss(text));
  if (trimmed.empty()) return;
  _prerequisites.push_back(trimmed);
  _prerequisiteDraft.clear();
  _rebuildSource();
}

void CreateStudyDialog::removePrerequisite(size_t index) {
  if (index >= _prerequisites.size()) return;
  _prerequisites.erase(_prerequisites.begin() + static_cast<std::ptrdiff_t>(index));
  _rebuildSource();
}

// Lists the optional filters that are not active yet, in the order of studyOptionalFilters. An
// empty result makes _buildTradeSettings leave out the "Add filter" link.
std::vector<std::string> CreateStudyDialog::addableFilters() const {
  std::vector<std::string> keys;
  for (const auto& f : studyOptionalFilters())
    if (!_filter.isActive(f.key)) keys.emplace_back(f.key);
  return keys;
}

void CreateStudyDialog::addFilter(const std::string& key) {
  // Keeps each key at most once in activeFilters; a second entry would produce two rows editing
  // the same value.
  if (_filter.isActive(key)) return;
  _filter.activeFilters.push_back(key);
  _rebuildSource();
}

void CreateStudyDialog::removeFilter(const std::string& key) {
  // Only the active key is dropped. The entry in _filter.values stays behind, and the key becomes
  // available again in addableFilters.
  std::erase(_filter.activeFilters, key);
  _rebuildSource();
}

// Does not rebuild, unlike the methods around it. It is called on each keystroke of a filter's
// text field, and a rebuild would replace that field while the user is typing in it.
void CreateStudyDialog::setFilterValue(const std::string& key, const std::string& value) { _filter.values[key] = value; }

void CreateStudyDialog::addQuestion() {
  _questions.push_back(std::make_shared<Question>());
  _rebuildQuestions();
  _scrollQuestionsToEnd();
}

void CreateStudyDialog::removeQuestion(size_t index) {
  if (index >= _questions.size()) return;
  _questions.erase(_questions.begin() + static_cast<std::ptrdiff_t>(index));
  _rebuildQuestions();
}

void CreateStudyDialog::setQuestionType(size_t index, const std::string& type) {
  if (index >= _questions.size()) return;
  StudyQuestion& q = _questions[index]->def;
  q.type = type;
  // A choice question starts with one blank option, so its row has a field to type in. Existing
  // options are kept, whatever the new type: going from "dropdown" to "number" and back shows the
  // same options again.
  if (isChoiceType(type) && q.options.empty()) q.options.emplace_back();
  _rebuildQuestions();
  // Only the last question can grow past the lower end of the list. With three questions, index 2
  // scrolls (2 + 1 == 3), while a change to index 1 keeps the scroll position that the rebuild
  // restored.
  if (index + 1 == _questions.size()) _scrollQuestionsToEnd();
}

void CreateStudyDialog::addOption(size_t index) {
  if (index >= _questions.size()) return;
  _questions[index]->def.options.emplace_back();
  _rebuildQuestions();
  if (index + 1 == _questions.size()) _scrollQuestionsToEnd();
}

// Turns a picked column into a question that carries its label, type, semantic type and option
// colours. A pick without options gets an empty list, and no blank option is added here as
// setQuestionType would do.
void CreateStudyDialog::addPickedColumn(const WizardPick& pick) {
  auto q = std::make_shared<Question>();
  q->def.label = pick.displayName;
  q->def.type = pick.dataType;
  q->def.options = pick.options.value_or(std::vector<std::string>{});
  q->def.semanticType = pick.semanticType;
  q->def.dropdownOptionColors = pick.optionColors;
  _questions.push_back(std::move(q));
  _rebuildQuestions();
  _scrollQuestionsToEnd();
}

void CreateStudyDialog::openColumnPicker() {
  // Gathers what the study already contains for the picker. Labels go in lower case, so "Setup"
  // and "setup" become one entry; questions without a semantic type add only their label.
  std::set<std::string> types, labels;
  for (const auto& q : _questions) {
    if (q->def.semanticType) types.insert(*q->def.semanticType);
    labels.insert(toLowerUtf8(q->def.label));
  }
  // The picker can answer after this dialog has been destroyed. The QPointer is then null and the
  // pick is dropped.
  QPointer<CreateStudyDialog> self(this);
  showWizardColumnPicker(this, _container, types, labels, [self](std::optional<WizardPick> pick) {
    if (self && pick) self->addPickedColumn(*pick);
  });
}

// ---- step 2

void CreateStudyDialog::_rebuildSource() {
  // The button lives inside the content that is about to be replaced, so the pointer is cleared
  // first. It is set again only if _buildTradeSettings creates a new link.
  _addFilterButton = nullptr;
  const int scrolled = _sourceScroll->verticalScrollBar()->value();
  // The rebuild is often started by a widget inside the old content, such as a tapped source card.
  // Deleting it at once would destroy that widget while its handler is still running, so it is
  // hidden and deleted later. takeWidget hands over ownership, which makes the deletion our job.
  if (QWidget* old = _sourceScroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("sourceBody"));
  content->setFixedWidth(kBodyWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildSourceCards(content));
  if (_source == "prerequisites") {
    column->addWidget(gap(20, content));
    column->addWidget(_buildPrerequisites(content));
  } else if (_source == "trades") {
    column->addWidget(gap(20, content));
    column->addWidget(_buildTradeSettings(content));
  }
  column->addStretch(1);
  // A step that will scroll leaves its scroll bar a gutter, so no right edge is cut off.
  if (content->sizeHint().height() > createStudyPageRoom(this, kMaxHeight))
    content->setFixedWidth(kBodyWidth - _sourceScroll->verticalScrollBar()->sizeHint().width() - 4);
  _sourceScroll->setWidget(content);
  // Has to follow setWidget, because the scroll range belongs to the new content. A value beyond a
  // now shorter range is clamped by the scroll bar.
  _sourceScroll->verticalScrollBar()->setValue(scrolled);
  _refit();
}

QWidget* CreateStudyDialog::_buildSourceCards(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (const auto& info : kSources) {
    const std::string key = info.key;
    layout->addWidget(new SourceCard(info, _source == key, [this, key] { chooseSource(key); }, row), 1);
  }
  return row;
}

QWidget* CreateStudyDialog::_buildPrerequisites(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("prerequisitesBlock"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(heading(QStringLiteral("Define Prerequisites"), box));
  column->addWidget(gap(10, box));
  if (!_prerequisites.empty()) {
    auto* chips = new research::WrapRow(kBodyWidth, 6, box);
    chips->setObjectName(QStringLiteral("prerequisiteChips"));
    for (size_t i = 0; i < _prerequisites.size(); ++i) {
      // The chip captures its position, which stays right because each change to the list rebuilds
      // the step and with it the chips.
      auto* chip = new research::RemovableChip(qs(_prerequisites[i]), [this, i] { removePrerequisite(i); }, chips);
      chip->setObjectName(QStringLiteral("prerequisiteChip"));
      chips->addItem(chip);
    }
    column->addWidget(chips);
    column->addWidget(gap(10, box));
  }
  auto* entry = new QWidget(box);
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* field = research::denseField(QStringLiteral("e.g., \"FVG present\""), entry);
  field->setObjectName(QStringLiteral("prerequisiteField"));
  // The text is restored from the draft, since a rebuild replaces the field. The connection below
  // keeps the draft current on each change, so a half-typed prerequisite survives a switch to
  // another source and back.
  field->setText(_prerequisiteDraft);
  connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { _prerequisiteDraft = t; });
  row->addWidget(field, 1);
  auto* add = new PrimaryButton(QStringLiteral("Add"), [this] { addPrerequisite(_prerequisiteDraft); }, entry);
  add->setObjectName(QStringLiteral("addPrerequisite"));
  add->setIcon(Glyph::plus);
  row->addWidget(add);
  dialog_parts::onEnter(field, [this] { addPrerequisite(_prerequisiteDraft); });
  column->addWidget(entry);
  // Delayed until control returns to the event loop, when the field has been placed in the scroll
  // area. It also puts the cursor back after each added prerequisite, so several can be typed in a
  // row. With the field as context, the call is dropped if the field is deleted first.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  return box;
}

QWidget* CreateStudyDialog::_buildTradeSettings(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("tradeSettings"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const auto& sheets = _container.read(state::userSheetsProvider);
  // Without a loaded list of tables the whole block is left out, and _filter.sheetId keeps its
  // value.
  if (sheets.hasValue() && !sheets.hasError()) {
    column->addWidget(heading(QStringLiteral("Table Source"), box));
    column->addWidget(gap(10, box));
    std::vector<std::pair<QString, QString>> items = {{QString(), QStringLiteral("All tables")}};
    QString current;
    for (const auto& sheet : *sheets.value) {
      if (sheet.deletedAt) continue;
      items.emplace_back(qs(sheet.id), qs(sheet.name));
      if (_filter.sheetId == sheet.id) current = qs(sheet.id);
    }
    auto* field = dropdown(items, current, [this](const QString& v) {
      // The "All tables" entry has no id, and choosing it clears the sheet filter instead of
      // storing a blank id.
      _filter.sheetId = v.isEmpty() ? std::nullopt : std::optional<std::string>(ss(v));
      _rebuildSource();
    }, box);
    field->setObjectName(QStringLiteral("sheetDropdown"));
    column->addWidget(labelled(QStringLiteral("From table"), field, box));
    column->addWidget(gap(20, box));
  }

  column->addWidget(heading(QStringLiteral("Filter Trades"), box));
  column->addWidget(gap(10, box));
  std::vector<std::pair<QString, QString>> periods;
  for (const char* p : kPeriods) periods.emplace_back(QString::fromUtf8(p), QString::fromUtf8(p));
  auto* period = dropdown(periods, qs(_filter.period), [this](const QString& v) {
    _filter.period = ss(v);
    // The rebuild is needed because the count field exists only for the two "Last N" periods.
    _rebuildSource();
  }, box);
  period->setObjectName(QStringLiteral("periodDropdown"));
  column->addWidget(labelled(QStringLiteral("Period"), period, box));

  // Adds a number field that writes straight into a member of _filter. The pointer is captured by
  // value and targets the dialog's own member, so it outlives this function and the field.
  // Shortening 20 to "2" stores 2; clearing the field then keeps 2, which the next rebuild shows
  // again.
  auto countField = [&](const QString& label, int64_t* count, const char* name) {
    column->addWidget(gap(12, box));
    auto* field = research::denseField(QString(), box);
    field->setObjectName(QString::fromLatin1(name));
    field->setText(QString::number(*count));
    connect(field, &QLineEdit::textChanged, this, [count](const QString& t) {
      // Only a whole number above 0 replaces the count; anything else keeps it.
      if (auto n = parseInt(ss(t)); n && *n > 0) *count = *n;
    });
    column->addWidget(labelled(label, field, box));
  };
  if (_filter.period == "Last N sessions") countField(QStringLiteral("Number of sessions"), &_filter.sessionCount, "sessionCount");
  if (_filter.period == "Last N trades") countField(QStringLiteral("Number of trades"), &_filter.tradeCount, "tradeCount");

  column->addWidget(gap(12, box));
  auto* ticker = research::denseField(QStringLiteral("e.g., NQ"), box);
  ticker->setObjectName(QStringLiteral("tickerField"));
  ticker->setText(qs(_filter.ticker));
  // Only the stored value is normalised, so " nq " is kept as "NQ" while the field shows what was
  // typed. The next rebuild fills the field from the stored form.
  connect(ticker, &QLineEdit::textChanged, this,
          [this](const QString& t) { _filter.ticker = toUpperUtf8(trimUtf8(ss(t))); });
  column->addWidget(labelled(QStringLiteral("Ticker (optional)"), ticker, box));

  for (const auto& key : _filter.activeFilters) {
    column->addWidget(gap(12, box));
    column->addWidget(_buildFilterRow(key, box));
  }

  const auto addable = addableFilters();
  if (!addable.empty()) {
    column->addWidget(gap(12, box));
    auto* add = new research::IconLink(Glyph::plus, QStringLiteral("Add filter"), colors::accent,
                                       [this] { _openAddFilterMenu(); }, box);
    add->setObjectName(QStringLiteral("addFilter"));
    _addFilterButton = add;
    column->addWidget(add, 0, Qt::AlignLeft);
  }
  return box;
}

void CreateStudyDialog::_openAddFilterMenu() {
  if (!_addFilterButton) return;
  QList<AppMenuItem> items;
  // The menu item's value is the filter key and its text is the label; the key is what comes back
  // in the callback and goes to addFilter.
  for (const auto& k : addableFilters()) items << AppMenuItem(qs(k), qs(filterLabel(k)));
  QPointer<CreateStudyDialog> self(this);
  // Over the button itself: the menu's top-left corner on the button's.
  showAppMenu(_addFilterButton->mapToGlobal(QPoint(0, 0)), _addFilterButton, items, [self](std::optional<QVariant> v) {
    if (self && v) self->addFilter(ss(v->toString()));
  });
}

QWidget* CreateStudyDialog::_buildFilterRow(const std::string& key, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(qs("filterRow:" + key));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const QString label = qs(filterLabel(key));
  QWidget* control = nullptr;
  // A setup filter has two forms: a dropdown when setups were loaded, and otherwise a text field,
  // which covers an empty list, a failed query and a value still loading. The field is disabled
  // only while loading. The dropdown stores the identifier of a setup and shows its name.
  if (key == "setup") {
    const std::string userId = _container.read(state::currentUserIdProvider);
    const auto& setups = _container.read(setupsForFilterProvider(userId));
    const QString value = qs(_filter.value(key));
    if (setups.hasValue() && !setups.value->empty()) {
      std::vector<std::pair<QString, QString>> items = {{QString(), QStringLiteral("All setups")}};
      for (const auto& s : *setups.value) items.emplace_back(qs(s.identifier), qs(s.name));
      control = dropdown(items, value, [this](const QString& v) { setFilterValue("setup", ss(v)); }, row);
    } else {
      auto* field = research::denseField(setups.hasValue() ? QStringLiteral("No setups defined") : QString(), row);
      field->setText(value);
      field->setEnabled(!setups.isLoading());
      connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { setFilterValue("setup", ss(t)); });
      control = field;
    }
    control = labelled(QStringLiteral("Setup (optional)"), control, row);
  } else if (auto choices = filterChoices(key); !choices.empty()) {
    std::vector<std::pair<QString, QString>> items;
    for (const auto& c : choices) items.emplace_back(qs(c), qs(c));
    auto* field = dropdown(items, qs(_filter.value(key)), [this, key](const QString& v) { setFilterValue(key, ss(v)); }, row);
    control = labelled(label, field, row);
  } else {
    auto* field = research::denseField(QString(), row);
    field->setText(qs(_filter.value(key)));
    connect(field, &QLineEdit::textChanged, this, [this, key](const QString& t) { setFilterValue(key, trimUtf8(ss(t))); });
    control = labelled(label + QStringLiteral(" (optional)"), field, row);
  }
  layout->addWidget(control, 1);
  // The key is captured by value. The parameter refers to an element of activeFilters, which
  // removeFilter erases and whose row it then rebuilds.
  auto* remove = new AppIconButton(Glyph::close, [this, key] { removeFilter(key); }, 28, 16, row);
  remove->setObjectName(qs("removeFilter:" + key));
  remove->setTooltipText(QStringLiteral("Remove filter"));
  remove->setColor(colors::secondaryText);
  layout->addWidget(remove, 0, Qt::AlignBottom);
  return row;
}

// ---- step 3

void CreateStudyDialog::_rebuildQuestions() {
  // Deleting a layout item does not delete its widget, so both are handled. The widget goes later
  // because "Add Question" sits in this head and its click leads here. Hiding it keeps the old row
  // from being painted beside the new one until then.
  while (QLayoutItem* item = _questionsHead->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // For prerequisites the extra questions are optional, so the empty hint is not shown. "Add
  // Column" and the type chips are left out as well, and questions made under another source keep
  // the type they had.
  const bool checklist = _source == "prerequisites";
  if (checklist) {
    auto* note = dialog_parts::textLabel(
        QStringLiteral("A \"Present\" column is auto-created. Add additional Yes/No questions below (optional)."), 12,
        colors::secondaryText, _questionsPage);
    note->setObjectName(QStringLiteral("presentNote"));
    note->setWordWrap(true);
    _questionsHead->addWidget(note);
    _questionsHead->addWidget(gap(12, _questionsPage));
  }
  auto* buttons = new QWidget(_questionsPage);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(8);
  auto* add = new research::IconLink(Glyph::plus, QStringLiteral("Add Question"), colors::accent, [this] { addQuestion(); },
                                     buttons);
  add->setObjectName(QStringLiteral("addQuestion"));
  buttonRow->addWidget(add);
  if (!checklist) {
    auto* column = new research::IconLink(Glyph::columns, QStringLiteral("Add Column"), colors::accent,
                                          [this] { openColumnPicker(); }, buttons);
    column->setObjectName(QStringLiteral("addColumn"));
    buttonRow->addWidget(column);
  }
  buttonRow->addStretch(1);
  _questionsHead->addWidget(buttons);
  _questionsHead->addWidget(gap(10, _questionsPage));

  // Saved before the list is replaced, so editing a question in the middle does not throw the user
  // back to the top. Methods that want the end call _scrollQuestionsToEnd afterwards.
  const int scrolled = _questionScroll->verticalScrollBar()->value();
  if (QWidget* old = _questionScroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("questionList"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (_questions.empty() && !checklist) {
    auto* hint = dialog_parts::textLabel(QStringLiteral("Add at least one research question to define the columns in your study table."),
                           12, colors::secondaryText, list);
    hint->setObjectName(QStringLiteral("noQuestionHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
  }
  for (size_t i = 0; i < _questions.size(); ++i) column->addWidget(_buildQuestionRow(i, list));
  column->addStretch(1);
  _questionScroll->setWidget(list);
  _questionScroll->verticalScrollBar()->setValue(scrolled);
  _refit();
}

// Builds one question's editor. The index serves only to find the question and to print its
// number, 0 becoming "1."; the callbacks hold the shared pointer instead. Typing writes directly
// into the definition without a rebuild, so the cursor stays put, while changes of type or of the
// number of options rebuild the list.
QWidget* CreateStudyDialog::_buildQuestionRow(size_t index, QWidget* parent) {
  std::shared_ptr<Question> q = _questions[index];
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("questionRow"));
  row->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one widget, so the border and background do not spread to the fields
  // and buttons inside the row.
  row->setStyleSheet(QStringLiteral("QWidget#questionRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(colors::elevated.name(), colors::divider.name()));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(10, 6, 6, 8);
  column->setSpacing(6);

  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  auto* number = dialog_parts::textLabel(QStringLiteral("%1.").arg(index + 1), 13, colors::secondaryText, row, true);
  number->setFont(tabularFont(number->font()));
  first->addWidget(number);
  auto* label = research::denseField(QStringLiteral("Question label"), row, /*borderless=*/true);
  label->setObjectName(QStringLiteral("questionLabel"));
  label->setText(qs(q->def.label));
  connect(label, &QLineEdit::textChanged, this, [q](const QString& t) { q->def.label = ss(t); });
  first->addWidget(label, 1);
  auto* remove = new AppIconButton(Glyph::close, [this, q] {
    // The position is looked up at the time of the click, and a question that is no longer in the
    // list is ignored.
    auto at = std::find(_questions.begin(), _questions.end(), q);
    if (at != _questions.end()) removeQuestion(static_cast<size_t>(at - _questions.begin()));
  }, 26, 16, row);
  remove->setObjectName(QStringLiteral("removeQuestion"));
  remove->setTooltipText(QStringLiteral("Remove question"));
  remove->setColor(colors::secondaryText);
  first->addWidget(remove);
  column->addLayout(first);

  // Returns the size of the list if the question is gone. setQuestionType and addOption ignore an
  // index that large, so a late click has no effect.
  const auto indexOf = [this, q] {
    return static_cast<size_t>(std::find(_questions.begin(), _questions.end(), q) - _questions.begin());
  };
  if (_source != "prerequisites") {
    auto* chips = new research::WrapRow(kBodyWidth - 30, 6, row);
    chips->setObjectName(QStringLiteral("typeChips"));
    for (const auto& chip : kTypeChips) {
      const std::string type = chip.type;
      auto* c = new research::ChoiceChip(QString::fromUtf8(chip.label), q->def.type == type,
                                         [this, indexOf, type] { setQuestionType(indexOf(), type); }, chips);
      c->setObjectName(QStringLiteral("typeChip:") + QString::fromLatin1(chip.type));
      chips->addItem(c);
    }
    column->addWidget(chips);
  }
  if (isChoiceType(q->def.type)) {
    for (size_t o = 0; o < q->def.options.size(); ++o) {
      auto* line = new QHBoxLayout;
      line->setContentsMargins(18, 0, 0, 0);
      line->setSpacing(6);
      line->addWidget(dialog_parts::textLabel(QStringLiteral("\u2022"), 13, colors::secondaryText, row));
      auto* option = research::denseField(QStringLiteral("Option"), row, /*borderless=*/true);
      option->setObjectName(QStringLiteral("optionField"));
      option->setText(qs(q->def.options[o]));
      connect(option, &QLineEdit::textChanged, this, [q, o](const QString& t) {
        if (o < q->def.options.size()) q->def.options[o] = ss(t);
      });
      line->addWidget(option, 1);
      // With a single option left there is no remove button, so this editor cannot empty the list
      // of a choice question.
      if (q->def.options.size() >= 2) {
        auto* drop = new AppIconButton(Glyph::close, [this, q, o] {
          // Erasing moves later options down by one, so the positions captured by the other fields
          // no longer fit. The rebuild right after creates fields with new positions: removing
          // option 1 of three makes the former option 2 the new option 1.
          if (o < q->def.options.size()) q->def.options.erase(q->def.options.begin() + static_cast<std::ptrdiff_t>(o));
          _rebuildQuestions();
        }, 22, 12, row);
        drop->setObjectName(QStringLiteral("removeOption"));
        drop->setColor(colors::secondaryText);
        line->addWidget(drop);
      }
      column->addLayout(line);
    }
    auto* addOptionLink = new research::IconLink(Glyph::plus, QStringLiteral("Add option"), colors::accent,
                                                 [this, indexOf] { addOption(indexOf()); }, row);
    addOptionLink->setObjectName(QStringLiteral("addOption"));
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(14, 0, 0, 0);
    holder->addWidget(addOptionLink);
    holder->addStretch(1);
    column->addLayout(holder);
  }
  return row;
}

// Runs after a rebuild has put the old scroll position back, so the list glides from there to its
// end. The work waits for the event loop and resizes the content first, because the maximum of the
// scroll bar is only right once the new row has been counted.
void CreateStudyDialog::_scrollQuestionsToEnd() {
  QPointer<QScrollArea> scroll(_questionScroll);
  QTimer::singleShot(0, this, [scroll] {
    if (!scroll || !scroll->widget()) return;
    scroll->widget()->adjustSize();
    QScrollBar* bar = scroll->verticalScrollBar();
    // The animation is a child of the scroll bar, so it cannot outlive its target, and it deletes
    // itself when it stops.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(kScrollMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(bar->maximum());
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// ---- creation

void CreateStudyDialog::_submit() {
  if (_submitting) return;
  StudyCreationRequest request;
  request.userId = _container.read(state::currentUserIdProvider);
  request.name = ss(_name->text());
  request.description = ss(_description->toPlainText());
  request.groupId = _groupId;
  // Prerequisites and filter are sent along whatever the source is; the source tells which of them
  // the user was shown.
  request.source = _source;
  request.prerequisites = _prerequisites;
  request.filter = _filter;
  request.questions = questions();
  auto db = _container.read(state::databaseProvider);
  auto sync = _container.read(state::syncServiceProvider);
  // Set before the work starts. From here until _finishSubmit the flag turns away onBack, onNext
  // and a second submit, and the two button changes make that visible.
  _submitting = true;
  _next->setLoading(true);
  _back->setEnabled(false);

  struct Outcome {
    std::optional<CreatedStudy> created;
    QString error;
  };
  auto* watcher = new QFutureWatcher<Outcome>(this);
  // Connected before setFuture, so a job that finishes at once is not missed. Watcher and
  // connection both belong to the dialog: if it is destroyed first, the handler does not run,
  // while the worker still finishes its job.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    const Outcome outcome = watcher->result();
    watcher->deleteLater();
    _finishSubmit(outcome.created, outcome.error);
  });
  watcher->setFuture(QtConcurrent::run(&workerPool(), [db, sync, request]() -> Outcome {
    try {
      return {createResearchStudy(*db, request, sync.get()), {}};
    } catch (const std::exception& e) {
      return {std::nullopt, qs(e.what())};
    }
  }));
}

void CreateStudyDialog::_finishSubmit(std::optional<CreatedStudy> created, const QString& error) {
  // The controls are restored before the outcome is looked at. After a failure the dialog stays
  // open with its entries intact, and the user can press "Create Study" again.
  _submitting = false;
  _next->setLoading(false);
  _back->setEnabled(true);
  if (!created) {
    debugLog("Research", "create study failed: " + ss(error));
    showSnackBar(this, QStringLiteral("Error creating study: ") + error, SnackKind::failure);
    return;
  }
  const std::string location = "/research/" + created->studyId;
  // Copied to a local because _navigate may be destroyed by the close below. After _close no
  // member may be used, which is why the location is also worked out beforehand. A study id of
  // "abc" leads to "/research/abc".
  Navigate navigate = _navigate;
  _close(std::nullopt);  // may delete this
  if (navigate) navigate(location);
}

// ---- size

void CreateStudyDialog::_refit() {
  if (!_pages) return;
  const int room = createStudyPageRoom(this, kMaxHeight);
  int wanted = 0;
  if (_step == 0) {
    // Measured afresh: the cached hint predates a message shown or hidden just now.
    QLayout* form = _pages->widget(0)->layout();
    form->invalidate();
    wanted = form->totalSizeHint().height();
  } else if (_step == 1) {
    if (QWidget* w = _sourceScroll->widget()) {
      w->adjustSize();
      wanted = w->sizeHint().height();
    }
  } else {
    int head = 0;
    // The head's layout has no spacing and its gaps are widgets too, so adding up the hints gives
    // its full height.
    for (int i = 0; i < _questionsHead->count(); ++i)
      if (QWidget* w = _questionsHead->itemAt(i)->widget()) head += w->sizeHint().height();
    int list = 0;
    if (QWidget* w = _questionScroll->widget()) list = w->sizeHint().height();
    wanted = head + list;
  }
  // Short steps are raised to 160 and tall ones cut to the room. With a room of 406, a wanted
  // height of 90 gives 160, 300 stays 300, and 900 gives 406, where the scroll area takes over.
  const int height = std::min(room, std::max(wanted, 160));
  _pages->setFixedHeight(height);
  // The frame's layout keeps its children's old hints until its next pass; size from fresh ones.
  for (QWidget* w = _pages; w && w != this; w = w->parentWidget()) w->updateGeometry();
  if (layout()) layout()->invalidate();
  adjustSize();
  dialog_parts::centreInParent(this);
}

QWidget* showCreateStudyDialog(QWidget* context, state::ProviderContainer& container,
                               std::optional<std::string> groupId, CreateStudyDialog::Navigate navigate) {
  // The container is captured by reference and must outlive the dialog; the group id and the
  // callback are copied. The close result is ignored because cancelling and success both close
  // with no value, and a created study is announced through navigate.
  return showBlurredDialog(
      context,
      [&container, groupId, navigate](const DialogClose& close) -> QWidget* {
        return new CreateStudyDialog(container, groupId, navigate, close);
      },
      [](std::optional<QVariant>) {});
}

}  // namespace vp
