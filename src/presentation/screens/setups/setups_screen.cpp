/*
 * Shows the user's setups as one of four stacked pages and runs the flows behind the cards' menus.
 * Subscriptions to the setup list, the shared ids and the mentor flag all lead to one rebuild,
 * which reads the current state, picks the page and matches cards to setups by id, keeping those
 * that already exist. New cards at the end of a long list are made in short passes of the event
 * loop, and a generation number retires the passes of a replaced list. The flows do not alter
 * cards themselves; those follow when a provider notifies.
 */
#include "presentation/screens/setups/setups_screen.h"
#include "presentation/screens/setups/setup_delete_dialog.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>

#include "domain/utils/log.h"
#include "presentation/screens/mentoring/mentor_select_dialog.h"
#include "presentation/screens/setups/create_setup_dialog.h"
#include "presentation/screens/setups/setup_card.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/state_pages.h"
#include "services/mentor_service.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/setup_share_actions.h"
#include "state/providers/setups_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trade_comments_provider.h"

namespace vp {
namespace {

constexpr int kSetupNoticeMs = 2000;
// New cards made in the pass that opens the page: more than a screenful of the widest grid.
constexpr size_t kSetupCardsAtOnce = 16;
// Each later pass makes cards until this long has gone (at least one).
constexpr qint64 kSetupCardsPassNs = 4'000'000;

// An exception_ptr can only be examined by throwing it again. A null pointer and a thrown object
// that is not a std::exception both fall through to "unknown error".
QString setupsExceptionText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return qs(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// The log line is written even without a context, so a failure that arrives after its widget has
// gone still leaves a trace.
void setupFailure(QWidget* context, const QString& prefix, std::exception_ptr error) {
  const QString text = setupsExceptionText(error);
  debugLog("Setups", ss(prefix + text));
  if (context) showSnackBar(context, prefix + text, SnackKind::failure);
}

// A painted material icon that takes no input.
class SetupsIcon : public QWidget {
 public:
  SetupsIcon(QString name, int size, QColor color, QWidget* parent)
      : QWidget(parent), _name(std::move(name)), _color(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, _name, QRectF(rect()), _color);
  }

 private:
  QString _name;
  QColor _color;
};

QLabel* setupsLabel(const QString& text, int px, const QColor& color, QWidget* parent, QFont::Weight weight) {
  auto* label = dialog_parts::textLabel(text, px, color, parent);
  QFont f = label->font();
  f.setWeight(weight);
  label->setFont(f);
  return label;
}

}  // namespace

// ---------------------------------------------------------------- screen

SetupsScreen::SetupsScreen(state::ProviderContainer& container, Navigate navigate, QWidget* parent)
    : QWidget(parent), _container(container), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("setupsScreen"));
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(24, 24, 24, 24);
  contentColumn->setSpacing(0);
  // The order of the addWidget calls fixes the page numbers that _rebuild uses: 0 loading, 1
  // error, 2 empty, 3 grid. A page inserted between them shifts the later numbers.
  _pages = new QStackedWidget(content);
  contentColumn->addWidget(_pages);

  // Loading.
  _pages->addWidget(centredSpinnerPage());

  // Error.
  _pages->addWidget(centredErrorPage(QStringLiteral("setupsError"), _error));

  // Empty state.
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("setupsEmptyState"));
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->setSpacing(0);
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(new SetupsIcon(QStringLiteral("checklist"), 64, colors::withOpacity(colors::secondaryText, 0.5), empty),
                         0, Qt::AlignHCenter);
  emptyLayout->addSpacing(16);
  emptyLayout->addWidget(setupsLabel(QStringLiteral("No trading setups yet"), 16, colors::secondaryText, empty, QFont::Medium),
                         0, Qt::AlignHCenter);
  emptyLayout->addSpacing(8);
  auto* lines = setupsLabel(QStringLiteral("Document your entry patterns with descriptions and screenshots.\n"
                                           "Use the Setup column + Conditions on your trades to build your own analytics."),
                            13, colors::secondaryText, empty, QFont::Normal);
  lines->setAlignment(Qt::AlignCenter);
  // Wrapping has to be on before heightForWidth is asked below, or the height would be that of
  // unwrapped lines.
  lines->setWordWrap(true);
  lines->setFixedWidth(440);
  // An aligned item gets its size hint, which guesses the wrapping: give it the wrapped height.
  lines->setFixedHeight(lines->heightForWidth(440));
  emptyLayout->addWidget(lines, 0, Qt::AlignHCenter);
  emptyLayout->addSpacing(24);
  _createSetup = new PrimaryButton(QStringLiteral("Create Setup"), [this] { openCreateDialog(); }, empty);
  _createSetup->setObjectName(QStringLiteral("createSetupButton"));
  _createSetup->setIcon(Glyph::plus);
  emptyLayout->addWidget(_createSetup, 0, Qt::AlignHCenter);
  emptyLayout->addStretch(1);
  _pages->addWidget(empty);

  // Grid.
  auto* gridPage = new QWidget;
  auto* gridColumn = new QVBoxLayout(gridPage);
  gridColumn->setContentsMargins(0, 0, 0, 0);
  gridColumn->setSpacing(20);
  _header = new QWidget(gridPage);
  _header->setObjectName(QStringLiteral("setupsHeader"));
  auto* headerRow = new QHBoxLayout(_header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(setupsLabel(QStringLiteral("My Setups"), 24, colors::text, _header, QFont::DemiBold));
  headerRow->addStretch(1);
  _newSetup = new PrimaryButton(QStringLiteral("New Setup"), [this] { openCreateDialog(); }, _header);
  _newSetup->setObjectName(QStringLiteral("newSetupButton"));
  _newSetup->setIcon(Glyph::plus);
  headerRow->addWidget(_newSetup);
  gridColumn->addWidget(_header);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("setupsScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  // This sheet and the one on the holder name their targets, because a background rule without a
  // selector would also apply to the cards inside.
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
  auto* gridHolder = new QWidget;
  gridHolder->setObjectName(QStringLiteral("setupGridHolder"));
  gridHolder->setStyleSheet(QStringLiteral("QWidget#setupGridHolder { background: transparent; }"));
  auto* holderColumn = new QVBoxLayout(gridHolder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  _grid = new SetupCardGrid(gridHolder);
  _grid->setObjectName(QStringLiteral("setupCardGrid"));
  holderColumn->addWidget(_grid);
  // The scroll area stretches the holder to at least the viewport, so this spare space keeps a
  // short grid at the top.
  holderColumn->addStretch(1);
  _scroll->setWidget(gridHolder);
  gridColumn->addWidget(new WorkspaceCanvas(_scroll, false, gridPage), 1);
  _pages->addWidget(gridPage);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(content, 1000, ContentAlignment::center, this));

  // The notified value is ignored and _rebuild reads all it needs, so one generic lambda serves
  // three providers with different value types.
  auto rebuild = [this](const auto&) { _rebuild(); };
  _subs.push_back(_container.listen(state::userSetupsProvider, rebuild));
  _subs.push_back(_container.listen(state::sharedSetupIdsProvider, rebuild));
  _subs.push_back(_container.listen(state::hasMentorProvider, rebuild));
  // Shows the state already at hand without waiting for a notification. It must come after the
  // pages, error label and grid exist, since the rebuild writes to them.
  _rebuild();
}

SetupsScreen::~SetupsScreen() = default;

QString SetupsScreen::errorText() const { return _error->text(); }

// A setup whose card is still waiting in _deferred has no entry yet, so null does not mean that
// the setup is gone.
SetupCard* SetupsScreen::cardFor(const std::string& setupId) const {
  auto it = _cardsById.find(setupId);
  return it == _cardsById.end() ? nullptr : it->second;
}

void SetupsScreen::_rebuild() {
  const auto& setups = _container.read(state::userSetupsProvider);
  // Loading and error only switch the page. The cards and any waiting passes stay as they are, so
  // the next list can reuse them.
  if (setups.isLoading()) {
    _view = View::loading;
    _pages->setCurrentIndex(0);
    return;
  }
  if (setups.kind == state::AsyncValue<state::SetupList>::Kind::error) {
    _view = View::error;
    _error->setText(QStringLiteral("Error: ") + qs(setups.error));
    _pages->setCurrentIndex(1);
    return;
  }
  // As the other branch is a temporary, this makes a copy whose life the reference extends; a
  // change in the provider during the rebuild cannot alter the list being walked.
  const auto& list = setups.value ? *setups.value : state::SetupList{};
  if (list.empty()) {
    _view = View::empty;
    // An empty list retires every card and, through the new generation, any pass still queued.
    _rebuildCards({});
    _pages->setCurrentIndex(2);
    return;
  }
  _view = View::grid;
  _rebuildCards(list);
  _pages->setCurrentIndex(3);
}

// Brings the grid into line with `setups`: known ids keep their card, new ids get one now or in a
// later pass, and cards whose id has no place in the part built now are removed.
void SetupsScreen::_rebuildCards(const std::vector<db::Setup>& setups) {
  // A queued single-shot pass is not cancelled; it finds that its number is no longer current and
  // returns.
  const int generation = ++_cardsGeneration;
  _deferred.clear();
  const std::set<std::string> shared = _container.read(state::sharedSetupIdsProvider);
  const bool hasMentor = _container.read(state::hasMentorProvider);
  // Only new cards past the first screenful wait, and only when no card already on the page
  // comes after them (the grid keeps the list's order).
  size_t cut = setups.size();
  size_t fresh = 0;
  // With 20 new setups the 17th sets the cut at index 16, so 16 cards are made now and 4 wait. If
  // index 18 already has a card, the cut is reset there and set again at 19: indexes 0 to 18 are
  // handled now and only the last waits.
  for (size_t i = 0; i < setups.size(); ++i) {
    if (_cardsById.count(setups[i].id)) {
      cut = setups.size();
      continue;
    }
    if (++fresh > kSetupCardsAtOnce && cut == setups.size()) cut = i;
  }
  std::map<std::string, SetupCard*> kept;
  std::vector<SetupCard*> cards;
  cards.reserve(setups.size());
  for (size_t i = 0; i < cut; ++i) {
    const auto& setup = setups[i];
    const bool isShared = shared.count(setup.id) > 0;
    SetupCard* card = nullptr;
    // Reusing the object keeps the QPointers held by open dialogs and running requests valid. An
    // unchanged card is not touched at all, which spares it the update.
    if (auto it = _cardsById.find(setup.id); it != _cardsById.end()) {
      card = it->second;
      if (!(card->setup() == setup && card->shared() == isShared && card->hasMentor() == hasMentor))
        card->setState(setup, isShared, hasMentor);
    }
    if (!card) card = _makeCard(setup, isShared, hasMentor);
    kept[setup.id] = card;
    cards.push_back(card);
  }
  for (auto& [id, card] : _cardsById)
    if (!kept.count(id)) {
      // Hidden at once but deleted only back in the event loop: the grid still holds the pointer
      // until setCards below, and a rebuild reached from the card's own menu callback must not
      // destroy it in the middle of that call.
      card->hide();
      card->deleteLater();
    }
  _cardsById = std::move(kept);
  _grid->setCards(std::move(cards));
  if (cut < setups.size()) {
    // The tail is copied because `setups` belongs to the caller and is gone when the pass runs.
    // With `this` as context, the timer does not fire into a destroyed screen.
    _deferred.assign(setups.begin() + std::ptrdiff_t(cut), setups.end());
    QTimer::singleShot(0, this, [this, generation] { _buildDeferredCards(generation); });
  }
}

// Makes a card without a parent; both callers then hand it to the grid through setCards.
SetupCard* SetupsScreen::_makeCard(const db::Setup& setup, bool isShared, bool hasMentor) {
  SetupCard::Callbacks callbacks;
  // The callbacks hold a copy of the id, since they run long after the list that `setup` refers
  // to.
  const std::string id = setup.id;
  callbacks.open = [this, id] {
    if (_navigate) _navigate("/setups/" + id);
  };
  callbacks.edit = callbacks.open;
  QPointer<SetupsScreen> self(this);
  // Looked up when chosen: the card is the one on screen then.
  callbacks.remove = [self, id] {
    if (self) self->deleteFlow(self->cardFor(id));
  };
  callbacks.share = [self, id] {
    if (self) self->shareFlow(self->cardFor(id));
  };
  callbacks.disconnect = [self, id] {
    if (self) self->disconnectFlow(self->cardFor(id));
  };
  return new SetupCard(_container, setup, isShared, hasMentor, std::move(callbacks));
}

// Makes the next cards of the waiting tail, appends them to the grid and queues itself again while
// some remain.
void SetupsScreen::_buildDeferredCards(int generation) {
  // A newer list has replaced the one these cards were waiting for.
  if (generation != _cardsGeneration || _deferred.empty()) return;
  const std::set<std::string> shared = _container.read(state::sharedSetupIdsProvider);
  const bool hasMentor = _container.read(state::hasMentorProvider);
  // The waiting setups are the end of the list, so appending to the cards already in the grid
  // keeps the list's order.
  std::vector<SetupCard*> cards = _grid->cards();
  QElapsedTimer pass;
  pass.start();
  size_t made = 0;
  // The first card ignores the time limit, so each pass makes progress even when one card takes
  // longer than the whole limit. At 1.5 ms a card, a pass of 4 ms makes three: the third starts at
  // 3.0 and the fourth would start at 4.5.
  while (made < _deferred.size() && (made == 0 || pass.nsecsElapsed() < kSetupCardsPassNs)) {
    const db::Setup& setup = _deferred[made++];
    SetupCard* card = _makeCard(setup, shared.count(setup.id) > 0, hasMentor);
    _cardsById[setup.id] = card;
    cards.push_back(card);
  }
  // Erased in one go after the loop, because `setup` refers into _deferred while its card is being
  // made.
  _deferred.erase(_deferred.begin(), _deferred.begin() + std::ptrdiff_t(made));
  _grid->setCards(std::move(cards));
  // The same generation is passed on, so a newer list ends the whole chain at its next step.
  if (!_deferred.empty()) QTimer::singleShot(0, this, [this, generation] { _buildDeferredCards(generation); });
}

void SetupsScreen::openCreateDialog() { showCreateSetupDialog(this, _container, _navigate); }

void SetupsScreen::deleteFlow(SetupCard* card) {
  if (!card) return;
  // A copy, as the card may be replaced or deleted while the dialog is open; from here on the flow
  // needs only the name and id.
  const db::Setup setup = card->setup();
  QPointer<SetupsScreen> self(this);
  const QString text =
      QStringLiteral("Delete \"") + qs(setup.name) + QStringLiteral("\"? This cannot be undone.");
  showBlurredDialog(
      this,
      [text](const DialogClose& close) { return buildSetupDeleteDialog(text, QStringLiteral("deleteSetup"), close); },
      [self, id = setup.id](std::optional<QVariant> result) {
        // A missing answer, the false of Cancel and a screen destroyed meanwhile all end here
        // without deleting.
        if (!self || !result || !result->toBool()) return;
        try {
          state::deleteSetup(self->_container, id);
        } catch (...) {
          setupFailure(self, QStringLiteral("Failed to delete setup: "), std::current_exception());
        }
      });
}

// Shares at once when there is a single mentor and asks which one otherwise. Without a card, a
// mentor service or a mentor it ends silently.
void SetupsScreen::shareFlow(SetupCard* card) {
  if (!card) return;
  auto mentor = _container.read(state::mentorServiceProvider);
  if (!mentor) return;
  const auto mentors =
      state::StreamNotifier<state::MentorRelationshipList>::liveValue(_container.read(state::menteeMentorsProvider));
  if (mentors.empty()) return;
  QPointer<SetupCard> cardRef(card);
  QPointer<SetupsScreen> self(this);
  const std::string setupId = card->setup().id;
  // One lambda serves both the direct path and the dialog's answer. It holds guarded pointers and
  // the id, since card and screen may be gone by the time it runs.
  auto share = [self, cardRef, mentor, setupId](const db::MentorRelationship& relationship) {
    if (!self) return;
    try {
      state::shareSetupWithMentor(self->_container, *mentor, relationship.id, setupId,
                                  [cardRef, mentor](std::exception_ptr error) {
                                    // The notice is anchored to the card, so an outcome that
                                    // arrives after the card has gone is dropped, errors included.
                                    if (!cardRef) return;
                                    if (error) return setupFailure(cardRef, QStringLiteral("Failed to share setup: "), error);
                                    showSnackBar(cardRef, QStringLiteral("Setup shared with mentor"), kSetupNoticeMs,
                                                 colors::elevated);
                                  });
    } catch (...) {
      // An exception from the call itself is shown on the card, or on the screen if the card has
      // gone. The casts give both branches the common type QWidget*.
      QWidget* context = cardRef ? static_cast<QWidget*>(cardRef.data()) : static_cast<QWidget*>(self.data());
      setupFailure(context, QStringLiteral("Failed to share setup: "), std::current_exception());
    }
  };
  if (mentors.size() == 1) return share(mentors.front());
  // The dialog opens from the card, so a card that is hidden or not yet laid out ends the flow
  // with nothing shared.
  if (!cardRef || !isLaidOutAndVisible(cardRef)) return;
  showMentorSelectDialog(cardRef, _container, mentors, [share](std::optional<db::MentorRelationship> picked) {
    if (picked) share(*picked);
  });
}

// Starts at once without asking. A failure reported later shows on the card, while an exception
// thrown by the call shows on the screen.
void SetupsScreen::disconnectFlow(SetupCard* card) {
  if (!card) return;
  auto mentor = _container.read(state::mentorServiceProvider);
  if (!mentor) return;
  QPointer<SetupCard> cardRef(card);
  try {
    // The callback's int is ignored: the notice depends only on whether an error came with it.
    state::disconnectSetupFromMentor(_container, *mentor, card->setup().id,
                                     [cardRef, mentor](int, std::exception_ptr error) {
                                       if (!cardRef) return;
                                       if (error)
                                         return setupFailure(cardRef, QStringLiteral("Failed to disconnect setup: "), error);
                                       showSnackBar(cardRef, QStringLiteral("Setup disconnected from mentor"),
                                                    kSetupNoticeMs, colors::elevated);
                                     });
  } catch (...) {
    setupFailure(this, QStringLiteral("Failed to disconnect setup: "), std::current_exception());
  }
}

}  // namespace vp
