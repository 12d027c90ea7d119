/*
 * Shows the list of research studies with its groups, search and sorting, as one of four stacked
 * pages: loading, error, empty or studies. _rebuild picks the page and, for the last one,
 * refreshes header and body from the providers and from the view state (_openGroup, _searchText,
 * _searchOpen, _sort). Header controls change that state and call _rebuild; the flows behind cards
 * and menus write through the state actions, and the subscriptions made in the constructor call
 * _rebuild when their providers change. Dialog, menu and mentor callbacks may arrive late, so they
 * hold the screen through a QPointer and check it first.
 */
#include "presentation/screens/research/research_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "presentation/screens/mentoring/mentor_select_dialog.h"
#include "presentation/screens/research/create_group_dialog.h"
#include "presentation/screens/research/create_study_dialog.h"
#include "presentation/screens/research/header/study_dialogs.h"
#include "presentation/screens/research/study_card.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/export/csv_export_service.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/research_provider.h"
#include "state/providers/research_screen_actions.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/mentor_provider.h"

namespace vp {
namespace {

constexpr int kResearchNoticeMs = 2000;

// An exception_ptr can be read only by rethrowing it. A null pointer, or something thrown that is
// not a std::exception, gives "unknown error".
QString researchExceptionText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return qs(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

QLabel* researchLabel(const QString& text, int px, const QColor& color, QWidget* parent,
                      QFont::Weight weight = QFont::Normal) {
  auto* label = dialog_parts::textLabel(text, px, color, parent);
  // The weight is changed on a copy of the label's own font, so the pixel size set by textLabel is
  // kept.
  QFont f = label->font();
  f.setWeight(weight);
  label->setFont(f);
  return label;
}

// A square button showing a material icon, with a faint hover square.
class ResearchIconButton : public KitControl {
 public:
  ResearchIconButton(QString icon, QColor color, QString tooltip, std::function<void()> onTap, int size,
                     QWidget* parent)
      : KitControl(parent), _icon(std::move(icon)), _color(color), _onTap(std::move(onTap)), _iconSize(size) {
    // The control is 14 px larger than its icon, which leaves 7 px on each side for the hover
    // square: a 20 px icon makes a 34 px button.
    setFixedSize(size + 14, size + 14);
    setToolTip(tooltip);
  }
  void setIcon(const QString& icon) { _icon = icon; update(); }
  void setColor(const QColor& color) { _color = color; update(); }
  QColor color() const { return _color; }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hoverProgress() > 0) {
      p.setPen(Qt::NoPen);
      // The square fades with the hover animation, up to 6% white at full progress.
      p.setBrush(colors::withOpacity(colors::white, 0.06 * hoverProgress()));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const double inset = (width() - _iconSize) / 2.0;
    paintMaterialIcon(p, _icon, QRectF(inset, inset, _iconSize, _iconSize), _color);
  }

 private:
  QString _icon;
  QColor _color;
  std::function<void()> _onTap;
  int _iconSize;
};

// The breadcrumb's way back: an arrow and "Research Studies" in accent green, brighter
// under the pointer.
class ResearchBackLink : public KitControl {
 public:
  ResearchBackLink(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    setFont(f);
    // The width is the text plus 34: 28 px before the text (6 margin, 18 arrow, 4 gap) and 6 px
    // after it. It is measured with the font set just above, so the font has to come first.
    setFixedSize(QFontMetrics(f).horizontalAdvance(QStringLiteral("Research Studies")) + 34, 30);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.1));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    paintMaterialIcon(p, QStringLiteral("arrow_back"), QRectF(6, (height() - 18) / 2.0, 18, 18), colors::accent);
    p.setPen(colors::accent);
    p.drawText(QRect(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Research Studies"));
  }

 private:
  std::function<void()> _onTap;
};

// A confirmation with "Cancel" and a destructive "Delete"; closes with true for "Delete".
QWidget* researchConfirmDialog(const QString& title, const QString& text, const QString& name,
                               const DialogClose& close) {
  // `name` prefixes the object names: "deleteGroup" gives "deleteGroupDialog", "deleteGroupText",
  // "deleteGroupCancel" and "deleteGroupConfirm".
  auto* dialog = new dialog_parts::DialogSurface;
  dialog->setObjectName(name + QStringLiteral("Dialog"));
  auto* body = dialog_parts::textLabel(text, 13, colors::secondaryText, nullptr);
  body->setObjectName(name + QStringLiteral("Text"));
  body->setWordWrap(true);
  body->setFixedWidth(360);
  // Cancel closes with an explicit false, so callers must test the value itself and not just that
  // there is one.
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
  cancel->setObjectName(name + QStringLiteral("Cancel"));
  auto* confirm = new PrimaryButton(QStringLiteral("Delete"), [close] { close(QVariant(true)); });
  confirm->setObjectName(name + QStringLiteral("Confirm"));
  confirm->setDestructive(true);
  dialog_parts::frame(dialog, dialog_parts::title(title, nullptr), body, new DialogActionsRow({cancel, confirm}), 360);
  return dialog;
}

QString researchLowered(const std::string& text) { return qs(text).toLower(); }

}  // namespace

QString studySortLabel(StudySort sort) {
  switch (sort) {
    case StudySort::updatedDesc: return QStringLiteral("Recently modified");
    case StudySort::createdDesc: return QStringLiteral("Newest first (added)");
    case StudySort::nameAsc: return QStringLiteral("Name A → Z");
    case StudySort::nameDesc: return QStringLiteral("Name Z → A");
  }
  // Reached by a value outside the four enumerators, which a cast from an integer could produce.
  return {};
}

// Takes the list by value and sorts that copy. The sorts are stable, so studies with equal times
// or names keep the order they came in.
std::vector<db::ResearchStudy> sortStudies(std::vector<db::ResearchStudy> studies, StudySort sort) {
  switch (sort) {
    case StudySort::updatedDesc:
      std::stable_sort(studies.begin(), studies.end(),
                       [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
      break;
    case StudySort::createdDesc:
      std::stable_sort(studies.begin(), studies.end(),
                       [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
      break;
    case StudySort::nameAsc:
    case StudySort::nameDesc: {
      // Lower-cased once, compared code unit by code unit.
      std::vector<std::pair<QString, size_t>> keys;
      keys.reserve(studies.size());
      // Each key carries the index of its study, so that the sort moves small pairs and not whole
      // records: "Beta", "alpha" give ("beta", 0), ("alpha", 1), which sort to 1, 0.
      for (size_t i = 0; i < studies.size(); ++i) keys.emplace_back(researchLowered(studies[i].name), i);
      const bool asc = sort == StudySort::nameAsc;
      std::stable_sort(keys.begin(), keys.end(), [asc](const auto& a, const auto& b) {
        const int c = QString::compare(a.first, b.first, Qt::CaseSensitive);
        // Descending flips the comparison instead of reversing the result, so equal names still
        // keep their incoming order.
        return asc ? c < 0 : c > 0;
      });
      std::vector<db::ResearchStudy> out;
      out.reserve(studies.size());
      // Each index occurs once in the keys, so no study is moved from twice.
      for (const auto& k : keys) out.push_back(std::move(studies[k.second]));
      return out;
    }
  }
  return studies;
}

QString researchStudyCountText(size_t count) {
  return QString::number(qulonglong(count)) + (count == 1 ? QStringLiteral(" study") : QStringLiteral(" studies"));
}

// Picks what the body lists. An open group lists its own studies, narrowed by the search; the top
// level without a search lists the groups and the ungrouped studies; the top level with a search
// lists the matching studies of every group and no group rows.
ResearchListing researchListing(const std::vector<db::ResearchStudy>& studies,
                                const std::vector<db::ResearchGroup>& groups,
                                const std::optional<std::string>& openGroup, const std::string& search,
                                StudySort sort) {
  ResearchListing out;
  // Matching ignores case but does not trim: "gap" finds "Opening Gap", and a single space finds
  // the names that contain a space.
  const QString needle = qs(search).toLower();
  auto matches = [&](const db::ResearchStudy& s) { return researchLowered(s.name).contains(needle); };
  if (openGroup) {
    // The comparison is between optionals and openGroup holds a value here, so an ungrouped study
    // cannot match.
    for (const auto& s : studies)
      if (s.groupId == openGroup && (search.empty() || matches(s))) out.studies.push_back(s);
  } else if (search.empty()) {
    out.groups = groups;
    for (const auto& s : studies)
      if (!s.groupId) out.studies.push_back(s);
  } else {
    // Grouped matches go in before ungrouped ones. As the sort below is stable, that order remains
    // visible between studies that tie.
    for (const auto& s : studies)
      if (s.groupId && matches(s)) out.studies.push_back(s);
    for (const auto& s : studies)
      if (!s.groupId && matches(s)) out.studies.push_back(s);
  }
  out.studies = sortStudies(std::move(out.studies), sort);
  return out;
}

// ---------------------------------------------------------------- screen

ResearchScreen::ResearchScreen(state::ProviderContainer& container, Navigate navigate, QWidget* parent)
    : QWidget(parent), _container(container), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("researchScreen"));
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(24, 24, 24, 24);
  contentColumn->setSpacing(0);
  // _rebuild selects pages by index, so the order of the addWidget calls matters: 0 loading, 1
  // error, 2 empty, 3 studies.
  _pages = new QStackedWidget(content);
  contentColumn->addWidget(_pages);

  // Loading.
  _pages->addWidget(centredSpinnerPage());

  // Error.
  _pages->addWidget(centredErrorPage(QStringLiteral("researchError"), _error));

  // Empty state.
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("researchEmptyState"));
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->setSpacing(0);
  // This stretch and the one at the end share the spare height, which centres the block
  // vertically.
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(new research::IconBox(QStringLiteral("science"), 64,
                                               colors::withOpacity(colors::secondaryText, 0.5), empty),
                         0, Qt::AlignHCenter);
  emptyLayout->addSpacing(16);
  emptyLayout->addWidget(
      researchLabel(QStringLiteral("No research studies yet"), 16, colors::secondaryText, empty, QFont::Medium), 0,
      Qt::AlignHCenter);
  emptyLayout->addSpacing(8);
  auto* lines = researchLabel(QStringLiteral("Rapidly annotate trades or chart patterns. Define research questions, "
                                             "answer them across many entries, and see aggregate statistics on what "
                                             "works."),
                              13, colors::secondaryText, empty);
  lines->setAlignment(Qt::AlignCenter);
  lines->setWordWrap(true);
  lines->setFixedWidth(400);
  // An aligned item gets its size hint, which guesses the wrapping: give it the wrapped height.
  lines->setFixedHeight(lines->heightForWidth(400));
  emptyLayout->addWidget(lines, 0, Qt::AlignHCenter);
  emptyLayout->addSpacing(24);
  _createStudy = new PrimaryButton(QStringLiteral("Create Study"), [this] {
    // From the empty state a study never lands in a group.
    showCreateStudyDialog(this, _container, std::nullopt, _navigate);
  }, empty);
  _createStudy->setObjectName(QStringLiteral("createStudyButton"));
  _createStudy->setIcon(Glyph::plus);
  emptyLayout->addWidget(_createStudy, 0, Qt::AlignHCenter);
  emptyLayout->addStretch(1);
  _pages->addWidget(empty);

  // Studies view: header and body.
  auto* viewPage = new QWidget;
  auto* viewColumn = new QVBoxLayout(viewPage);
  viewColumn->setContentsMargins(0, 0, 0, 0);
  viewColumn->setSpacing(20);
  _header = new QWidget(viewPage);
  _header->setObjectName(QStringLiteral("researchHeader"));
  // A fixed height keeps the body from moving when the search field or the breadcrumb appears or
  // goes.
  _header->setFixedHeight(38);
  auto* headerRow = new QHBoxLayout(_header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(6);
  _title = researchLabel(QStringLiteral("Research Studies"), 24, colors::text, _header, QFont::DemiBold);
  headerRow->addWidget(_title);
  _breadcrumb = new QWidget(_header);
  auto* crumbRow = new QHBoxLayout(_breadcrumb);
  crumbRow->setContentsMargins(0, 0, 0, 0);
  crumbRow->setSpacing(4);
  crumbRow->addWidget(new ResearchBackLink([this] { openGroupById(std::nullopt); }, _breadcrumb));
  crumbRow->addWidget(researchLabel(QStringLiteral(" / "), 16, colors::secondaryText, _breadcrumb));
  _crumbName = researchLabel(QString(), 16, colors::text, _breadcrumb, QFont::DemiBold);
  _crumbName->setObjectName(QStringLiteral("researchCrumbName"));
  crumbRow->addWidget(_crumbName);
  auto* deleteGroup = new ResearchIconButton(QStringLiteral("delete"), colors::error, QStringLiteral("Delete Group"),
                                             [this] {
                                               // _openGroup is read at the tap, since the button is
                                               // made once and serves whichever group is open then.
                                               if (_openGroup) deleteGroupFlow(*_openGroup);
                                             },
                                             18, _breadcrumb);
  deleteGroup->setObjectName(QStringLiteral("researchDeleteOpenGroup"));
  crumbRow->addWidget(deleteGroup);
  headerRow->addWidget(_breadcrumb);
  headerRow->addStretch(1);

  _search = research::denseField(QStringLiteral("Search studies..."), _header);
  _search->setObjectName(QStringLiteral("researchSearch"));
  _search->setFixedSize(200, 30);
  // Keeps typed text from running under the clear button, which is a child of the field.
  _search->setTextMargins(0, 0, 22, 0);
  _searchClear = new ResearchIconButton(QStringLiteral("close"), colors::secondaryText, QString(),
                                        [this] { setSearchText(QString()); }, 14, _search);
  _searchClear->setObjectName(QStringLiteral("researchSearchClear"));
  // The button is 14 + 14 = 28 px square, so in the 200x30 field it sits at x 170, y 1.
  _searchClear->move(200 - _searchClear->width() - 2, (30 - _searchClear->height()) / 2);
  // textEdited reports the user's typing but not setText or clear, so the changes that the screen
  // makes to the field itself do not come back through here.
  connect(_search, &QLineEdit::textEdited, this, [this](const QString& text) { setSearchText(text); });
  headerRow->addWidget(_search);
  _searchToggle = new ResearchIconButton(QStringLiteral("search"), colors::secondaryText,
                                         QStringLiteral("Search studies"), [this] { setSearchOpen(!_searchOpen); }, 20,
                                         _header);
  _searchToggle->setObjectName(QStringLiteral("researchSearchToggle"));
  headerRow->addWidget(_searchToggle);
  _sortButton = new ResearchIconButton(QStringLiteral("sort"), colors::secondaryText, QStringLiteral("Sort studies"),
                                       [this] { showSortMenu(); }, 20, _header);
  _sortButton->setObjectName(QStringLiteral("researchSortButton"));
  headerRow->addWidget(_sortButton);
  _createGroup = new ResearchIconButton(QStringLiteral("create_new_folder"), colors::secondaryText,
                                        QStringLiteral("Create Group"), [this] { openCreateGroupDialog(); }, 20,
                                        _header);
  _createGroup->setObjectName(QStringLiteral("researchCreateGroup"));
  headerRow->addWidget(_createGroup);
  headerRow->addSpacing(6);
  auto* newStudy = new PrimaryButton(QStringLiteral("New Study"), [this] { openCreateStudyDialog(); }, _header);
  newStudy->setObjectName(QStringLiteral("newStudyButton"));
  newStudy->setIcon(Glyph::plus);
  headerRow->addWidget(newStudy);
  viewColumn->addWidget(_header);

  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("researchScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The holder follows the viewport's width; with the horizontal bar off, the content has to fit
  // that width.
  _scroll->setWidgetResizable(true);
  // The selectors name the scroll area and its viewport, so the transparent background is not
  // passed on to the cards inside.
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("researchBodyHolder"));
  holder->setStyleSheet(QStringLiteral("QWidget#researchBodyHolder { background: transparent; }"));
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  holderColumn->setSpacing(0);
  _groupBox = new QWidget(holder);
  _groupLayout = new QVBoxLayout(_groupBox);
  _groupLayout->setContentsMargins(0, 0, 0, 0);
  _groupLayout->setSpacing(8);
  holderColumn->addWidget(_groupBox);
  // The gap is a widget and not layout spacing, so that _rebuildBody can hide it when there is
  // nothing to separate.
  _groupGap = dialog_parts::gap(16, holder);
  holderColumn->addWidget(_groupGap);
  _grid = new StudyCardGrid(holder);
  _grid->setObjectName(QStringLiteral("studyCardGrid"));
  holderColumn->addWidget(_grid);
  // Takes up the spare height, so that a short list stays at the top.
  holderColumn->addStretch(1);
  _scroll->setWidget(holder);

  auto* bodyStack = new QWidget;
  auto* bodyColumn = new QVBoxLayout(bodyStack);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->addWidget(_scroll, 1);
  _message = dialog_parts::textLabel(QString(), 14, colors::secondaryText, bodyStack);
  _message->setObjectName(QStringLiteral("researchMessage"));
  _message->setAlignment(Qt::AlignCenter);
  // Message and scroll area both have stretch 1 and _rebuildBody shows one of them at a time, so
  // the one shown fills the body.
  bodyColumn->addWidget(_message, 1);
  viewColumn->addWidget(new WorkspaceCanvas(bodyStack, false, viewPage), 1);
  _pages->addWidget(viewPage);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(content, 1000, ContentAlignment::center, this));

  // Subscribing comes last because _rebuild touches the widgets made above. The direct call at the
  // end shows the current state without waiting for a first change.
  auto rebuild = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::researchStudiesProvider, rebuild));
  _subs.push_back(_container.listen(state::researchGroupsProvider, rebuild));
  _subs.push_back(_container.listen(state::sharedStudyIdsProvider, rebuild));
  _subs.push_back(_container.listen(state::hasMentorProvider, rebuild));
  _rebuild();
}

ResearchScreen::~ResearchScreen() = default;

QString ResearchScreen::errorText() const { return _error->text(); }
// isVisibleTo asks whether the label would show if the screen did, so the answer does not depend
// on the screen itself being on display. It is empty on the other pages and while the list shows.
QString ResearchScreen::messageText() const { return _message->isVisibleTo(this) ? _message->text() : QString(); }
// The cast holds because the constructor creates _sortButton as a ResearchIconButton.
QColor ResearchScreen::sortButtonColor() const { return static_cast<ResearchIconButton*>(_sortButton)->color(); }
std::vector<std::pair<std::string, QString>> ResearchScreen::groupRows() const { return _groupRows; }
QString ResearchScreen::breadcrumbName() const { return _openGroup ? _crumbName->text() : QString(); }

// Null when the study has no card at present, for instance because the search or the open group
// leaves it out.
StudyCard* ResearchScreen::cardFor(const std::string& studyId) const {
  auto it = _cardsById.find(studyId);
  return it == _cardsById.end() ? nullptr : it->second;
}

const std::vector<db::ResearchStudy>& ResearchScreen::_studies() const {
  return state::StreamNotifier<state::ResearchStudyList>::liveValue(_container.read(state::researchStudiesProvider));
}

const std::vector<db::ResearchGroup>& ResearchScreen::_groups() const {
  return state::StreamNotifier<state::ResearchGroupList>::liveValue(_container.read(state::researchGroupsProvider));
}

// Returns a copy, so a flow can go on using it while the list changes. None when the study is no
// longer in the list, in which case the flows that look it up do nothing.
std::optional<db::ResearchStudy> ResearchScreen::_study(const std::string& studyId) const {
  for (const auto& s : _studies())
    if (s.id == studyId) return s;
  return std::nullopt;
}

void ResearchScreen::_fail(const QString& prefix, std::exception_ptr error) {
  const QString text = researchExceptionText(error);
  debugLog("Research", ss(prefix + text));
  showSnackBar(this, prefix + text, SnackKind::failure);
}

void ResearchScreen::_rebuild() {
  const auto& studies = _container.read(state::researchStudiesProvider);
  // Loading and error take over the page only when there is no value. A reload or a failure after
  // the first data leaves the studies on screen.
  if (studies.isLoading() && !studies.hasValue()) {
    _view = View::loading;
    _pages->setCurrentIndex(0);
    return;
  }
  if (studies.hasError() && !studies.hasValue()) {
    _view = View::error;
    _error->setText(QStringLiteral("Error: ") + qs(studies.error));
    _pages->setCurrentIndex(1);
    return;
  }
  // Both lists must be empty: a single group without studies still gets the studies view, where it
  // can be opened, renamed or deleted.
  if (_studies().empty() && _groups().empty()) {
    if (_view == View::studies) {
      // The view's state lives with the page: a page made again starts afresh.
      _searchOpen = false;
      _searchText.clear();
      _search->clear();
      _openGroup.reset();
      _sort = StudySort::updatedDesc;
    }
    _view = View::empty;
    // The cards are dropped from the map and the grid as well as scheduled for deletion, so
    // neither keeps a pointer to a card that is about to go.
    for (auto& [id, card] : _cardsById) card->deleteLater();
    _cardsById.clear();
    _grid->setCards({});
    _pages->setCurrentIndex(2);
    return;
  }
  _view = View::studies;
  _rebuildHeader();
  _rebuildBody();
  // The page is switched after header and body are filled, so it does not appear with its former
  // content.
  _pages->setCurrentIndex(3);
}

void ResearchScreen::_rebuildHeader() {
  _title->setVisible(!_openGroup);
  _breadcrumb->setVisible(bool(_openGroup));
  if (_openGroup) {
    // Stays empty when the open group is not in the list.
    QString name;
    for (const auto& g : _groups())
      if (g.id == *_openGroup) name = qs(g.name);
    _crumbName->setText(name);
  }
  _search->setVisible(_searchOpen);
  // The clear button is a child of the field, so with the search closed it stays hidden whatever
  // is set here.
  _searchClear->setVisible(!_searchText.empty());
  auto* toggle = static_cast<ResearchIconButton*>(_searchToggle);
  toggle->setIcon(_searchOpen ? QStringLiteral("search_off") : QStringLiteral("search"));
  // The accent colour marks a sort order other than the default.
  static_cast<ResearchIconButton*>(_sortButton)
      ->setColor(_sort == StudySort::updatedDesc ? colors::secondaryText : colors::accent);
  _createGroup->setVisible(!_openGroup);
}

void ResearchScreen::_rebuildBody() {
  const auto& all = _studies();
  const ResearchListing listing = researchListing(all, _groups(), _openGroup, _searchText, _sort);

  // Group rows, made again (they are few and cheap).
  while (auto* item = _groupLayout->takeAt(0)) {
    // takeAt hands over the layout item, so it is deleted here. Its widget is deleted later,
    // because this rebuild may have been started by a tap on that very row, whose handler is still
    // running.
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  _groupRows.clear();
  for (const auto& group : listing.groups) {
    // Counted over all studies and not over the listing, which leaves grouped studies out whenever
    // group rows show.
    size_t count = 0;
    for (const auto& s : all)
      if (s.groupId == group.id) ++count;
    _groupRows.emplace_back(group.id, researchStudyCountText(count));
    _groupLayout->addWidget(_makeGroupRow(group, count));
  }
  _groupBox->setVisible(!listing.groups.empty());
  _groupGap->setVisible(!listing.groups.empty() && !listing.studies.empty());

  // Cards: kept by study id, so a card whose study did not change keeps its glimpse.
  const std::set<std::string> shared = _container.read(state::sharedStudyIdsProvider);
  const bool hasMentor = _container.read(state::hasMentorProvider);
  // Cards still wanted move from _cardsById to `kept`, so what remains in _cardsById afterwards is
  // no longer listed. With cards a, b and a listing of b, c, b is reused, c is made and a is
  // deleted.
  std::map<std::string, StudyCard*> kept;
  std::vector<StudyCard*> cards;
  cards.reserve(listing.studies.size());
  for (const auto& study : listing.studies) {
    const bool isShared = shared.count(study.id) > 0;
    StudyCard* card = nullptr;
    if (auto it = _cardsById.find(study.id); it != _cardsById.end()) {
      card = it->second;
      _cardsById.erase(it);
      // The callbacks are renewed along with the study, because which of them are set depends on
      // whether it is in a group.
      card->setState(study, _groups(), isShared, hasMentor, _callbacksFor(study));
    } else {
      card = _makeCard(study, isShared, hasMentor);
    }
    kept[study.id] = card;
    cards.push_back(card);
  }
  for (auto& [id, card] : _cardsById) {
    // Deletion waits for the event loop, so the card is hidden now to keep it from lingering on
    // screen. Deferring it also matters when the card's own menu led to this rebuild.
    card->hide();
    card->deleteLater();
  }
  _cardsById = std::move(kept);
  // The cards are passed in the listing's sorted order, which the map by id does not keep.
  _grid->setCards(std::move(cards));

  const bool nothing = listing.groups.empty() && listing.studies.empty();
  QString message;
  if (nothing) {
    // The search is tested first, so a search without matches inside an open group is reported as
    // such and the group is not called empty.
    if (!_searchText.empty()) message = QStringLiteral("No studies match your search");
    else if (_openGroup) message = QStringLiteral("No studies in this group yet");
    else message = QStringLiteral("No studies yet");
  }
  _message->setText(message);
  _message->setVisible(nothing);
  _scroll->setVisible(!nothing);
}

QWidget* ResearchScreen::_makeGroupRow(const db::ResearchGroup& group, size_t count) {
  // A copy, because the taps below happen after `group` has gone out of reach.
  const std::string id = group.id;
  auto* row = new research::TapRow([this, id] { openGroupById(id); }, true, nullptr);
  // showGroupMenu finds the row by this name, so the two must be changed together.
  row->setObjectName(QStringLiteral("researchGroupRow:") + qs(id));
  row->setFixedHeight(48);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 0, 8, 0);
  layout->setSpacing(10);
  layout->addWidget(new research::IconBox(QStringLiteral("folder"), 20, colors::withOpacity(colors::accent, 0.7), row));
  auto* name = researchLabel(qs(group.name), 14, colors::text, row, QFont::DemiBold);
  // Labels let the mouse through, so that a click on the text lands on the row. The options button
  // keeps its own clicks and so does not open the group.
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(name);
  auto* countLabel = researchLabel(researchStudyCountText(count), 12, colors::secondaryText, row);
  countLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(countLabel);
  layout->addStretch(1);
  auto* options = new ResearchIconButton(QStringLiteral("more_horiz"), colors::secondaryText,
                                         QStringLiteral("Group options"), [this, id] { showGroupMenu(id); }, 18, row);
  options->setObjectName(QStringLiteral("researchGroupOptions"));
  layout->addWidget(options);
  return row;
}

StudyCard* ResearchScreen::_makeCard(const db::ResearchStudy& study, bool shared, bool hasMentor) {
  return new StudyCard(_container, study, _groups(), shared, hasMentor, _callbacksFor(study));
}

StudyCard::Callbacks ResearchScreen::_callbacksFor(const db::ResearchStudy& study) {
  StudyCard::Callbacks cb;
  const std::string id = study.id;
  QPointer<ResearchScreen> self(this);
  // Each runs later, from a menu: the screen may be gone by then.
  auto on = [self, id](void (ResearchScreen::*flow)(const std::string&)) {
    return [self, id, flow] {
      if (self) (self->*flow)(id);
    };
  };
  cb.open = on(&ResearchScreen::openStudy);
  cb.edit = on(&ResearchScreen::editStudyFlow);
  cb.remove = on(&ResearchScreen::deleteStudyFlow);
  cb.share = on(&ResearchScreen::shareFlow);
  cb.disconnect = on(&ResearchScreen::disconnectFlow);
  cb.exportCsv = on(&ResearchScreen::exportFlow);
  // Written out because it takes the target group as an argument, which `on` does not provide for.
  cb.moveToGroup = [self, id](const std::string& groupId) {
    if (self) self->moveStudyFlow(id, groupId);
  };
  // Left empty for a study outside any group.
  if (study.groupId) cb.removeFromGroup = on(&ResearchScreen::removeFromGroupFlow);
  return cb;
}

// ---------------------------------------------------------------- header actions

void ResearchScreen::setSearchOpen(bool open) {
  _searchOpen = open;
  // Closing also drops the text; otherwise a field that is out of sight would go on filtering the
  // list.
  if (!open) {
    _search->clear();
    _searchText.clear();
  }
  _rebuild();
  // Focus comes after the rebuild, which is what makes the field visible.
  if (open) _search->setFocus();
}

void ResearchScreen::setSearchText(const QString& text) {
  // Setting the text moves the cursor to the end, so it is skipped when the call comes from typing
  // and the field already holds the text. The clear button does need it.
  if (_search->text() != text) _search->setText(text);
  _searchText = ss(text);
  _rebuild();
}

void ResearchScreen::setSort(StudySort sort) {
  _sort = sort;
  _rebuild();
}

void ResearchScreen::showSortMenu() {
  QList<AppMenuItem> items;
  // The enum's integer serves as the item's id and is cast back in the callback. The current order
  // gets the check mark.
  for (StudySort s : {StudySort::updatedDesc, StudySort::createdDesc, StudySort::nameAsc, StudySort::nameDesc})
    items << AppMenuItem(int(s), studySortLabel(s), s == _sort ? Glyph::check : Glyph::none);
  QPointer<ResearchScreen> self(this);
  const QPoint anchor = _sortButton->mapToGlobal(QPoint(0, _sortButton->height() + 4));
  showAppMenu(anchor, this, items, [self](std::optional<QVariant> value) {
    // No value means that nothing was chosen, and the order stays as it is.
    if (self && value) self->setSort(static_cast<StudySort>(value->toInt()));
  });
}

void ResearchScreen::openGroupById(const std::optional<std::string>& groupId) {
  // Search text and sort order are left alone, so a search typed at the top level goes on
  // filtering inside the group.
  _openGroup = groupId;
  _rebuild();
}

void ResearchScreen::openCreateGroupDialog() {
  // Taken from the full list, so that a running search does not limit which studies are offered.
  std::vector<db::ResearchStudy> ungrouped;
  for (const auto& s : _studies())
    if (!s.groupId) ungrouped.push_back(s);
  showCreateGroupDialog(this, _container, std::move(ungrouped));
}

// Passes the open group along, unlike the button of the empty page, which passes none.
void ResearchScreen::openCreateStudyDialog() { showCreateStudyDialog(this, _container, _openGroup, _navigate); }

void ResearchScreen::showGroupMenu(const std::string& groupId) {
  QWidget* anchorWidget = nullptr;
  // Rows replaced by a rebuild remain children until their deferred deletion runs, so the name can
  // match more than once; the last match is used. Without a match the menu opens at the screen's
  // top left corner.
  for (auto* row : findChildren<QWidget*>(QStringLiteral("researchGroupRow:") + qs(groupId)))
    anchorWidget = row->findChild<QWidget*>(QStringLiteral("researchGroupOptions"));
  const QPoint anchor = anchorWidget ? anchorWidget->mapToGlobal(QPoint(0, anchorWidget->height() + 4))
                                     : mapToGlobal(QPoint(0, 0));
  QList<AppMenuItem> items{AppMenuItem(QStringLiteral("rename"), QStringLiteral("Rename Group"), Glyph::edit),
                           AppMenuItem(QStringLiteral("delete"), QStringLiteral("Delete Group"), Glyph::trash, true, true)};
  QPointer<ResearchScreen> self(this);
  showAppMenu(anchor, this, items, [self, groupId](std::optional<QVariant> value) {
    // The menu answers later, when the screen may be gone or nothing may have been picked.
    if (!self || !value) return;
    if (value->toString() == QLatin1String("rename")) self->renameGroupFlow(groupId);
    else if (value->toString() == QLatin1String("delete")) self->deleteGroupFlow(groupId);
  });
}

void ResearchScreen::renameGroupFlow(const std::string& groupId) {
  // The present name is looked up before the dialog opens, to fill its field. It stays empty when
  // the group is not in the list.
  QString current;
  for (const auto& g : _groups())
    if (g.id == groupId) current = qs(g.name);
  QPointer<ResearchScreen> self(this);
  showBlurredDialog(
      this,
      [self, groupId, current](const DialogClose& close) -> QWidget* {
        auto* dialog = new dialog_parts::DialogSurface;
        dialog->setObjectName(QStringLiteral("renameGroupDialog"));
        auto* body = new QWidget;
        body->setFixedWidth(300);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        QLineEdit* field = nullptr;
        column->addWidget(dialog_parts::labeledField(QStringLiteral("Group Name"), QString(), &field, body));
        field->setObjectName(QStringLiteral("renameGroupName"));
        field->setText(current);
        // `save` is held by the button and the Enter handler, so it refers to the field through a
        // guarded pointer.
        QPointer<QLineEdit> fieldRef(field);
        auto save = [self, groupId, close, fieldRef] {
          if (!self || !fieldRef) return;
          const std::string name = ss(fieldRef->text().trimmed());
          // A name of nothing but spaces is not stored, and the dialog stays open.
          if (name.empty()) return;
          try {
            state::renameResearchGroup(self->_container, groupId, name);
          } catch (...) {
            // Returning without closing keeps the typed name, so the user can try again. The
            // dialog closes only after a successful write.
            self->_fail(QStringLiteral("Failed to rename group: "), std::current_exception());
            return;
          }
          close(QVariant(true));
        };
        dialog_parts::onEnter(field, save);
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("renameGroupCancel"));
        auto* saveButton = new PrimaryButton(QStringLiteral("Save"), save);
        saveButton->setObjectName(QStringLiteral("renameGroupSave"));
        dialog_parts::frame(dialog, dialog_parts::title(QStringLiteral("Rename Group"), nullptr), body,
                            new DialogActionsRow({cancel, saveButton}), 300);
        dialog->setFocusProxy(field);
        // The field is not yet in a window while the dialog is being built. A zero timer sets the
        // focus on the next turn of the event loop, and the check covers a field that is gone by
        // then.
        QTimer::singleShot(0, field, [fieldRef] {
          if (fieldRef) fieldRef->setFocus();
        });
        return dialog;
      },
      {});
}

void ResearchScreen::deleteGroupFlow(const std::string& groupId) {
  QPointer<ResearchScreen> self(this);
  showBlurredDialog(
      this,
      [](const DialogClose& close) {
        return researchConfirmDialog(QStringLiteral("Delete Group?"),
                                     QStringLiteral("Studies in this group will be ungrouped, not deleted."),
                                     QStringLiteral("deleteGroup"), close);
      },
      [self, groupId](std::optional<QVariant> result) {
        // Three outcomes end here without a write: no value, false from Cancel, and a screen that
        // no longer exists.
        if (!self || !result || !result->toBool()) return;
        try {
          state::deleteResearchGroup(self->_container, groupId);
        } catch (...) {
          // The return also skips the step below, so after a failure the group stays open.
          return self->_fail(QStringLiteral("Failed to delete group: "), std::current_exception());
        }
        // Deleting the open group returns to the top level; otherwise the breadcrumb would name a
        // group that no longer exists. Deleting another group leaves the view where it is.
        if (self->_openGroup == groupId) self->openGroupById(std::nullopt);
      });
}

// ---------------------------------------------------------------- card flows

void ResearchScreen::openStudy(const std::string& studyId) {
  // The selection is set before navigating, so that it is in place by the time the new route is
  // handled.
  _container.notifier(state::selectedResearchStudyIdProvider).set(studyId);
  if (_navigate) _navigate("/research/" + studyId);
}

void ResearchScreen::editStudyFlow(const std::string& studyId) {
  const auto study = _study(studyId);
  if (!study) return;
  QWidget* barrier = research::showEditStudyDialog(this, _container, *study);
  // Null means there is no dialog to wait for.
  if (!barrier) return;
  state::ProviderContainer* container = &_container;
  QPointer<ResearchScreen> self(this);
  // Tied to the barrier's destruction, so the study list is read again after the dialog goes,
  // whether or not anything was saved.
  connect(barrier, &QObject::destroyed, this, [self, container] {
    if (self) container->invalidate(state::researchStudiesProvider);
  });
}

void ResearchScreen::deleteStudyFlow(const std::string& studyId) {
  const auto study = _study(studyId);
  if (!study) return;
  // The text is built now from the copied study, so the name in the question does not change while
  // the dialog is open.
  const QString text =
      QStringLiteral("This will permanently delete \"") + qs(study->name) + QStringLiteral("\" and all its entries.");
  QPointer<ResearchScreen> self(this);
  showBlurredDialog(
      this,
      [text](const DialogClose& close) {
        return researchConfirmDialog(QStringLiteral("Delete Study?"), text, QStringLiteral("deleteStudy"), close);
      },
      [self, studyId](std::optional<QVariant> result) {
        if (!self || !result || !result->toBool()) return;
        try {
          // Nothing is rebuilt here on success; that is left to the provider subscriptions, as it
          // is after a move.
          state::deleteResearchStudy(self->_container, studyId);
        } catch (...) {
          self->_fail(QStringLiteral("Failed to delete study: "), std::current_exception());
        }
      });
}

void ResearchScreen::moveStudyFlow(const std::string& studyId, const std::string& groupId) {
  try {
    state::moveStudyToGroup(_container, studyId, groupId);
  } catch (...) {
    // Moving a study asks for no confirmation, so the snack bar is the one place where a failure
    // shows.
    _fail(QStringLiteral("Failed to move study: "), std::current_exception());
  }
}

void ResearchScreen::removeFromGroupFlow(const std::string& studyId) {
  try {
    state::removeStudyFromGroup(_container, studyId);
  } catch (...) {
    _fail(QStringLiteral("Failed to move study: "), std::current_exception());
  }
}

void ResearchScreen::exportFlow(const std::string& studyId) {
  const auto study = _study(studyId);
  if (!study) return;
  std::vector<db::ResearchEntry> entries;
  std::vector<db::TemplateColumn> columns;
  try {
    // Entries and columns are read before the exporter gets the save dialog, so a failed read ends
    // the flow without asking for a file name.
    auto db = _container.read(state::databaseProvider);
    entries = db->researchDao().getEntriesForStudy(studyId);
    columns = db->templateDao().getColumnsForTemplate(study->templateId);
  } catch (const std::exception& e) {
    showSnackBar(this, QStringLiteral("Export failed: ") + qs(e.what()), SnackKind::failure);
    return;
  }
  // Made at the first export and reused afterwards; one that is already set is used as it is.
  if (!_saveDialog) _saveDialog = std::make_shared<QtSaveFileDialog>(this);
  ExportOutcome outcome;
  try {
    outcome = exportResearchCsv(*_saveDialog, columns, entries, _container.read(state::dateTimeFormatterProvider),
                                study->name, study->source, study->tradeFilter);
  } catch (const std::exception& e) {
    // An exception is turned into a failed outcome, so it goes through the same switch as a
    // failure that the exporter reports itself.
    outcome.kind = ExportOutcome::Kind::failed;
    outcome.message = std::string("Export failed: ") + e.what();
  }
  // Stored for each kind of outcome, a cancelled one included, which shows no notice below.
  _lastExport = outcome;
  switch (outcome.kind) {
    case ExportOutcome::Kind::cancelled: break;
    case ExportOutcome::Kind::nothingToExport:
      showSnackBar(this, qs(outcome.message), kResearchNoticeMs, colors::elevated);
      break;
    case ExportOutcome::Kind::exported:
      showSnackBar(this, qs(outcome.message), ExportOutcome::successDurationMs,
                   QColor::fromRgba(ExportOutcome::successColor));
      break;
    case ExportOutcome::Kind::failed:
      showSnackBar(this, qs(outcome.message), 4000, QColor::fromRgba(ExportOutcome::errorColor));
      break;
  }
}

void ResearchScreen::shareFlow(const std::string& studyId) {
  auto mentor = _container.read(state::mentorServiceProvider);
  // Without a mentor service, and likewise without mentors, the flow ends quietly.
  if (!mentor) return;
  const auto mentors =
      state::StreamNotifier<state::MentorRelationshipList>::liveValue(_container.read(state::menteeMentorsProvider));
  if (mentors.empty()) return;
  QPointer<ResearchScreen> self(this);
  // Shared by the direct path and the picker. Everything is captured by value, because the picker
  // answers after this method has returned.
  auto share = [self, mentor, studyId](const db::MentorRelationship& relationship) {
    if (!self) return;
    try {
      // Failure can come two ways: thrown by the call itself, caught below, or handed to the
      // callback as an exception_ptr. Both end in _fail with the same wording, and the callback
      // checks the screen again because it may run later.
      state::shareStudyWithMentor(self->_container, *mentor, relationship.id, studyId,
                                  [self, mentor](std::exception_ptr error) {
                                    if (!self) return;
                                    if (error) return self->_fail(QStringLiteral("Failed to share study: "), error);
                                    showSnackBar(self, QStringLiteral("Study shared with mentor"), kResearchNoticeMs,
                                                 colors::elevated);
                                  });
    } catch (...) {
      self->_fail(QStringLiteral("Failed to share study: "), std::current_exception());
    }
  };
  // With one mentor there is nothing to choose, so no dialog opens and the visibility check below
  // does not apply.
  if (mentors.size() == 1) return share(mentors.front());
  // The picker is opened only over a screen that is laid out and visible.
  if (!isLaidOutAndVisible(this)) return;
  showMentorSelectDialog(this, _container, mentors, [share](std::optional<db::MentorRelationship> picked) {
    // Leaving the picker without a choice shares nothing.
    if (picked) share(*picked);
  });
}

void ResearchScreen::disconnectFlow(const std::string& studyId) {
  auto mentor = _container.read(state::mentorServiceProvider);
  if (!mentor) return;
  QPointer<ResearchScreen> self(this);
  try {
    // As with sharing, errors may be thrown at once or reported later through the callback. The
    // number handed over is not used.
    state::disconnectStudyFromMentor(_container, *mentor, studyId, [self, mentor](int, std::exception_ptr error) {
      if (!self) return;
      if (error) return self->_fail(QStringLiteral("Failed to disconnect study: "), error);
      showSnackBar(self, QStringLiteral("Study disconnected from mentor"), kResearchNoticeMs, colors::elevated);
    });
  } catch (...) {
    _fail(QStringLiteral("Failed to disconnect study: "), std::current_exception());
  }
}

}  // namespace vp
