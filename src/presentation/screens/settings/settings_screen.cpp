/*
 * Builds the settings page: a fixed title above a scrolling column with the profile card, the
 * folding sections and a row of account actions. Two cached flags, _team and _configured, decide
 * which parts exist; listeners compare them with the new value and rebuild the sections or the
 * actions only on a real change. Leaving the settings route also rebuilds the sections. Callbacks
 * that can outlive a widget hold a QPointer to it, or only the container, which must outlive the
 * page. Signing out and deleting the account go through chains of dialogs, where each step starts
 * from the answer to the one before.
 */
#include "presentation/screens/settings/settings_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "mcp/connection/mcp_connection_service.h"
#include "presentation/screens/settings/account_dialogs.h"
#include "presentation/screens/settings/local_ai_section.h"
#include "presentation/screens/settings/profile_card.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/preferences_accordion.h"
#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "services/cloud/fallback_credential_store.h"
#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"
#include "presentation/widgets/storage_mode_picker.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "presentation/widgets/sync_accordion/sync_accordion.h"
#include "services/platform/url_launcher.h"
#include "state/providers/auth_provider.h"
#include "state/providers/broker_sync_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/update_provider.h"
#include "state/providers/url_launcher_provider.h"
#include "state/providers/user_account_provider.h"

#ifndef VP_SUPPORT_EMAIL
// Used only when the build does not define the macro itself. A replacement must be a plain string
// literal, since it is passed to QStringLiteral.
#define VP_SUPPORT_EMAIL "support@vornplix.app"
#endif

namespace vp {

namespace {

// The colour of the delete link at rest; its hover colour is colors::error, so the warning shows
// only under the pointer.
const QColor kDeleteLinkGrey{0x6B, 0x6B, 0x70};

// The scrolled page: at least as tall as its content needs, so on a short window the page
// scrolls rather than squeezing an open section (the sync panel's table) into bars. It
// passes its content's layout changes on, so the scroll area hears when a section opens.
bool isSettingsLocation(const std::string& location) {
  // Cuts the location at the first "?" or "#". With neither, find_first_of() returns npos and
  // substr() keeps the whole string.
  std::string path = location.substr(0, location.find_first_of("?#"));
  // The slash in the prefix test matters: "/settings/a?x=1" becomes "/settings/a" and matches,
  // while "/settingsfoo" does not.
  return path == "/settings" || path.rfind("/settings/", 0) == 0;
}

// The attribution of the data vendor whose feeds some sheets use.
QWidget* thirdPartyAttributionBlock(QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("thirdPartyAttribution"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(textLabel(QStringLiteral("Third-party attribution"), settingsFont(block->font(), 12, QFont::DemiBold),
                              colors::text, block));
  column->addWidget(textLabel(QStringLiteral("Rithmic"), settingsFont(block->font(), 11, QFont::Medium),
                              colors::secondaryText, block));
  auto* badges = new QHBoxLayout;
  badges->setSpacing(8);
  // The badge texts hold a ™ sign, which takes several bytes in UTF-8, so they are decoded with
  // fromUtf8() below.
  for (const char* badge : {"Trading Platform by Rithmic™", "Powered by OMNE™"}) {
    QLabel* b = textLabel(QString::fromUtf8(badge), settingsFont(block->font(), 10, QFont::Medium), colors::secondaryText, block);
    b->setStyleSheet(QStringLiteral("border: 1px solid #262A32; border-radius: 6px; padding: 4px 8px;"));
    badges->addWidget(b);
  }
  // Takes up the spare width, so the badges keep their own size at the left.
  badges->addStretch(1);
  column->addLayout(badges);
  return block;
}

}  // namespace

QString supportEmailAddress() { return QStringLiteral(VP_SUPPORT_EMAIL); }

// Gives the text used in both places of the About section. Version "1.4.0" with build "52" becomes
// "v1.4.0 (52)"; as long as the provider holds no data, be it loading or failed, the result is a
// dash.
QString aboutVersionText(const state::ProviderContainer& container) {
  // The cast lets read() be called through the const reference that callers pass.
  auto& c = const_cast<state::ProviderContainer&>(container);
  const auto& version = c.read(state::currentVersionProvider);
  if (version.kind != state::AsyncValue<state::AppVersion>::Kind::data || !version.value) return QStringLiteral("—");
  return QStringLiteral("v") + QString::fromStdString(version.value->version) + QStringLiteral(" (") +
         QString::fromStdString(version.value->build) + QStringLiteral(")");
}

// ---- text link --------------------------------------------------------------------------

TextLinkAction::TextLinkAction(const QString& label, QFont font, QColor idle, QColor hover, std::function<void()> onTap,
                               QWidget* parent)
    : KitControl(parent), _label(label), _font(std::move(font)), _idle(idle), _hover(hover), _onTap(std::move(onTap)) {
  // Fixed in both directions, so a layout keeps the link at its sizeHint() and the area that
  // reacts does not stretch beyond the words.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Text size plus a small margin: a label 80 pixels wide in a font 15 high gives 84 × 23. Being
// centred when painted, it has 2 pixels to spare at the sides and 4 above and below.
QSize TextLinkAction::sizeHint() const {
  QFontMetrics fm(_font);
  return {fm.horizontalAdvance(_label) + 4, fm.height() + 8};
}

void TextLinkAction::tapped() {
  // An empty function is allowed and makes the tap do nothing.
  if (_onTap) _onTap();
}

void TextLinkAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(_font);
  p.setPen(currentColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- data storage -----------------------------------------------------------------------

StorageAccordion::StorageAccordion(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const bool mentor = container.read(state::isMentorProvider);
  QPointer<StorageAccordion> self(this);
  // The picker reports a chosen view and does not apply it; _onChange() decides what the choice
  // means.
  _picker = new StorageModePicker(mentor, container.read(state::storageViewProvider), [self](const state::StorageView& view) {
    if (self) self->_onChange(view);
  });
  // The subtitle names the mode in effect, while the picker shows the chosen view. They come from
  // two providers, which is why both are listened to below.
  _item = new AccordionItem(
      QStringLiteral("Data Storage"),
      QString::fromStdString(state::StorageModeNamespaces::labelFor(container.read(state::effectiveStorageModeProvider), mentor)),
      _picker, this);
  column->addWidget(_item);
  // One handler serves three providers of different value types, hence the generic parameter. The
  // value passed is ignored, because _refresh() reads all three again.
  auto refresh = [self](const auto&) {
    if (self) self->_refresh();
  };
  _subs.push_back(container.listen(state::effectiveStorageModeProvider, refresh));
  _subs.push_back(container.listen(state::storageViewProvider, refresh));
  _subs.push_back(container.listen(state::isMentorProvider, refresh));
}

// Sets the mentor flag on the picker before the view, and uses the same flag for the label, so
// that the three agree after one pass.
void StorageAccordion::_refresh() {
  const bool mentor = _container.read(state::isMentorProvider);
  _item->setSubtitle(
      QString::fromStdString(state::StorageModeNamespaces::labelFor(_container.read(state::effectiveStorageModeProvider), mentor)));
  _picker->setIsMentor(mentor);
  _picker->setView(_container.read(state::storageViewProvider));
}

void StorageAccordion::_onChange(const state::StorageView& view) {
  const bool mentor = _container.read(state::isMentorProvider);
  const state::StorageMode current = _container.read(state::effectiveStorageModeProvider);
  // The same view can stand for different modes depending on the mentor flag, so the flag is read
  // afresh here, not kept from the constructor.
  const state::StorageMode next = state::storageViewToMode(view, mentor);
  // A choice that leads to the present mode ends here, so no transition is started for it.
  if (next == current) return;
  // Neither the picker nor the subtitle is changed here; they follow through _refresh() once the
  // providers report a new state.
  applyStorageModeChange(this, next, current, _container);
}

// ---- about ------------------------------------------------------------------------------

AboutAccordion::AboutAccordion(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  auto* aboutRow = new QWidget(body);
  auto* line = new QHBoxLayout(aboutRow);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(textLabel(QStringLiteral("Version"), settingsFont(aboutRow->font(), 13), colors::secondaryText, aboutRow));
  line->addStretch(1);
  _versionValue = textLabel(aboutVersionText(container), settingsFont(aboutRow->font(), 13, QFont::Medium), colors::text, aboutRow);
  _versionValue->setObjectName(QStringLiteral("aboutVersionValue"));
  line->addWidget(_versionValue);
  rows->addWidget(aboutRow);
  // The button's callback needs only the container, so it captures that and not the section. The
  // container has to live longer than the button.
  state::ProviderContainer* c = &container;
  _check = new GhostButton(QStringLiteral("Check for updates"), [c] {
    // Without an update service the tap does nothing.
    if (auto service = c->read(state::updateServiceProvider)) service->checkForUpdates();
  }, body);
  _check->setObjectName(QStringLiteral("aboutCheckForUpdates"));
  rows->addWidget(_check, 0, Qt::AlignRight);
  auto* divider = new QWidget(body);
  divider->setFixedHeight(1);
  // A plain QWidget paints no background of its own; with this set it fills itself with the
  // palette's Window colour, which makes the one-pixel line visible.
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, colors::divider);
  divider->setPalette(pal);
  rows->addWidget(divider);
  rows->addWidget(thirdPartyAttributionBlock(body));
  // The version appears twice, as the subtitle that shows on the section's header and as the row
  // inside the body. _refresh() must update both.
  _item = new AccordionItem(QStringLiteral("About"), aboutVersionText(container), body, this);
  column->addWidget(_item);
  QPointer<AboutAccordion> self(this);
  _subs.push_back(container.listen(state::currentVersionProvider, [self](const auto&) {
    if (self) self->_refresh();
  }));
}

QString AboutAccordion::versionRowText() const { return _versionValue->text(); }

void AboutAccordion::_refresh() {
  const QString text = aboutVersionText(_container);
  _item->setSubtitle(text);
  _versionValue->setText(text);
}

// ---- the page ---------------------------------------------------------------------------

SettingsScreen::SettingsScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("settingsScreen"));
  // Kept as members so the listeners at the end can tell a real change from a repeated value.
  _team = container.read(state::isTeamProvider);
  _configured = container.read(state::supabaseConfiguredProvider);

  // Made from the outside in, each part in its place before its content: under the app's
  // style sheet a part put into a parent later has its whole tree styled again.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget;
  outer->addWidget(new CenteredContent(page, 1000, ContentAlignment::center, this));
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(0, 24, 0, 0);
  pageColumn->setSpacing(16);
  auto* headerRow = new QWidget;
  pageColumn->addWidget(new CenteredContent(headerRow, 520, ContentAlignment::center, page));
  auto* headerLine = new QHBoxLayout(headerRow);
  headerLine->setContentsMargins(0, 0, 0, 0);
  QLabel* title = textLabel(QStringLiteral("Settings"), settingsFont(headerRow->font(), 22, QFont::Bold), colors::text, headerRow);
  QFont tf = title->font();
  tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  title->setFont(tf);
  title->setObjectName(QStringLiteral("settingsHeader"));
  headerLine->addWidget(title);
  headerLine->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the folds and controls in it
  // Lets the scrolled widget take the width of the viewport; the centring below depends on that
  // width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selector covers the scroll area, its viewport and the widget in it. Each could otherwise
  // paint its own background over the canvas.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  pageColumn->addWidget(new WorkspaceCanvas(scroll, false, page), 1);
  // Laid out, not only centred: the scroll area then learns the column's height and
  // scrolls when open sections outgrow the window, instead of squeezing them.
  auto* scrolled = new QWidget;
  auto* centre = new QHBoxLayout(scrolled);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  auto* listHost = new QWidget(scrolled);
  // Together with the stretch factors 1, 1000 and 1 this centres the column. In a viewport 1000
  // wide the list stops at 520 and the two sides share the rest, 240 each; at 400 the sides shrink
  // to almost nothing and the list gets the width.
  listHost->setMaximumWidth(520);
  centre->addStretch(1);
  centre->addWidget(listHost, 1000);
  centre->addStretch(1);
  _column = new QVBoxLayout(listHost);
  _column->setContentsMargins(0, 0, 0, 24);
  _column->setSpacing(12);
  scroll->setWidget(scrolled);

  _profile = new ProfileCard(container, _configured, listHost);
  _column->addWidget(_profile);
  // The sections have a host and layout of their own, so rebuilding them leaves their place
  // between the card and the actions untouched.
  _sectionsHost = new QWidget(listHost);
  _sections = new QVBoxLayout(_sectionsHost);
  _sections->setContentsMargins(0, 0, 0, 0);
  _sections->setSpacing(12);
  _column->addWidget(_sectionsHost);
  _column->addSpacing(20);
  // Called before the closing stretch is added, because the first call appends its row to the end
  // of the column.
  _buildActions();
  _column->addStretch(1);

  _buildSections();
  QPointer<SettingsScreen> self(this);
  _subs.push_back(container.listen(state::isTeamProvider, [self](bool team) {
    // A repeated value must not rebuild: new sections would replace the ones the user is working
    // in.
    if (!self || self->_team == team) return;
    self->_team = team;
    self->_buildSections();
  }));
  _subs.push_back(container.listen(state::supabaseConfiguredProvider, [self](bool configured) {
    if (!self || self->_configured == configured) return;
    self->_configured = configured;
    // The actions depend on the backend flag, the sections on the team flag, so each listener
    // rebuilds only its own part.
    self->_buildActions();
  }));
}

SettingsScreen::~SettingsScreen() {
  *_alive = false;
  // Drops the listeners before the child widgets go, which happens later in the QWidget
  // destructor.
  _subs.clear();
}

// Throws away the present sections and makes new ones, both for the first build and for later
// ones. Whatever an old section kept only in its widgets is lost with it.
void SettingsScreen::_buildSections() {
  for (QWidget* w : {static_cast<QWidget*>(_preferences), static_cast<QWidget*>(_storage), static_cast<QWidget*>(_sync),
                     static_cast<QWidget*>(_localAi), static_cast<QWidget*>(_about)}) {
    // Null on the first build, and for the three sections that a team session does not have.
    if (!w) continue;
    _sections->removeWidget(w);
    // deleteLater() keeps the old section alive until control returns to the event loop, so a call
    // still running inside it can finish. Hiding it at once keeps it from showing beside its
    // successor meanwhile.
    w->hide();
    w->deleteLater();
  }
  // Cleared before the rebuild because a team session does not assign three of these again; they
  // would otherwise point to widgets about to be deleted.
  _preferences = nullptr;
  _storage = nullptr;
  _sync = nullptr;
  _localAi = nullptr;
  _about = nullptr;
  // The suffix changes when the page is left, not on a team change: in generation 3 the first
  // section is named "acc-pref-3". Code that looks a section up by name has to take this into
  // account.
  const QString suffix = QString::number(_generation);
  _preferences = new PreferencesAccordion(_container, _sectionsHost);
  _preferences->setObjectName(QStringLiteral("acc-pref-") + suffix);
  _sections->addWidget(_preferences);
  // Storage, sync and local AI are left out for a team. The order of the addWidget() calls is the
  // order on the page.
  if (!_team) {
    _storage = new StorageAccordion(_container, _sectionsHost);
    _storage->setObjectName(QStringLiteral("acc-stg-") + suffix);
    _sections->addWidget(_storage);
    _sync = new SyncAccordion(_container, _sectionsHost);
    _sync->setObjectName(QStringLiteral("acc-sync-") + suffix);
    _sections->addWidget(_sync);
    _localAi = new LocalAiAccordion(_container, _sectionsHost);
    _localAi->setObjectName(QStringLiteral("acc-ai-") + suffix);
    _sections->addWidget(_localAi);
  }
  _about = new AboutAccordion(_container, _sectionsHost);
  _about->setObjectName(QStringLiteral("acc-about-") + suffix);
  _sections->addWidget(_about);
}

// Makes a complete new row and puts it where the old one stood. Without a backend the row holds
// only the support link, as there is no account to delete or leave.
void SettingsScreen::_buildActions() {
  QWidget* parent = _column->parentWidget();
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("settingsActionsRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addStretch(1);
  QPointer<SettingsScreen> self(this);
  if (_configured) {
    auto* del = new TextLinkAction(QStringLiteral("Delete Account"), settingsFont(row->font(), 12), kDeleteLinkGrey,
                                   colors::error, [self] { if (self) self->_confirmDeleteAccount(); }, row);
    del->setObjectName(QStringLiteral("settingsDeleteAccount"));
    line->addWidget(del);
  }
  auto* support = new TextLinkAction(QStringLiteral("Contact Support"), settingsFont(row->font(), 12, QFont::Medium),
                                     colors::secondaryText, colors::text, [self] { if (self) self->_openSupport(); }, row);
  support->setObjectName(QStringLiteral("settingsContactSupport"));
  line->addWidget(support);
  // Tested a second time because the support link, which is always there, stands between the two
  // account actions.
  if (_configured) {
    auto* signOut = new PrimaryButton(QStringLiteral("Sign Out"), [self] { if (self) self->_confirmSignOut(); }, row);
    signOut->setDestructive(true);
    signOut->setObjectName(QStringLiteral("settingsSignOut"));
    line->addWidget(signOut);
  }
  // Later builds must take the old row's position; appending would put the row below the stretch
  // that ends the column.
  if (_actions) {
    _column->replaceWidget(_actions, row);
    _actions->hide();
    _actions->deleteLater();
  } else {
    _column->addWidget(row);
  }
  _actions = row;
  // Comes last, since the row it builds finds its place by looking up _actions in the column.
  _buildSessionFileRow();
}

// Removes the old row first and then decides whether a new one is due, so a lost backend or a
// missing preferences store leaves the page without it.
void SettingsScreen::_buildSessionFileRow() {
  if (_sessionFileRow) {
    _column->removeWidget(_sessionFileRow);
    _sessionFileRow->hide();
    _sessionFileRow->deleteLater();
    _sessionFileRow = nullptr;
    // The switch is a child of the row and goes with it; clearing the pointer makes the test in
    // the callback below fail for a switch that is on its way out.
    _sessionFileSwitch = nullptr;
  }
  auto prefs = _container.read(state::preferencesStoreProvider);
  if (!_configured || !prefs) return;
  QWidget* parent = _column->parentWidget();
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("settingsSessionFileRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 0, 4, 12);
  line->setSpacing(10);
  // A preference that was never stored counts as allowed, so the box starts ticked.
  const bool allowed = prefs->getBool(backend::FallbackCredentialStore::kAllowFileKey).value_or(true);
  QPointer<SettingsScreen> self(this);
  _sessionFileSwitch = new RoundCheckbox(
      allowed,
      [self, prefs](bool value) {
        // The preference is written even if the page has gone; only the update of the box depends
        // on the page and the switch still being there.
        prefs->setBool(backend::FallbackCredentialStore::kAllowFileKey, value);
        if (self && self->_sessionFileSwitch) self->_sessionFileSwitch->setValue(value);
      },
      16, row);
  _sessionFileSwitch->setObjectName(QStringLiteral("settingsSessionFileSwitch"));
  line->addWidget(_sessionFileSwitch, 0, Qt::AlignTop);
  auto* text = textLabel(QStringLiteral("Keep me signed in on a desktop without a credential store, in a file in the "
                                        "data folder that only I can read (from the next start)"),
                         settingsFont(row->font(), 12), colors::secondaryText, row);
  text->setWordWrap(true);
  line->addWidget(text, 1);
  labelField(text, _sessionFileSwitch);
  // Inserting at the index of the actions pushes them down by one, so this row ends up directly
  // above them: with the actions at 3, the row takes 3 and they move to 4. If they are not found,
  // the row goes to the end.
  const int at = _column->indexOf(_actions);
  _column->insertWidget(at < 0 ? _column->count() : at, row);
  _sessionFileRow = row;
}

void SettingsScreen::_onRouteChange(const std::string& location) {
  const bool now = isSettingsLocation(location);
  // Acts only on the step from a settings route to another one. The first call merely records
  // where the user is, as _onSettings is still empty, and moves between settings pages keep the
  // sections as they are.
  if (_onSettings && *_onSettings && !now) {
    // Raised before the rebuild, so the new sections carry the new number. Since this happens on
    // leaving, they are ready before the next visit.
    ++_generation;
    _buildSections();
  }
  _onSettings = now;
}

void SettingsScreen::_openSupport() {
  const QString address = supportEmailAddress();
  auto launcher = _container.read(state::urlLauncherProvider);
  // A missing launcher and a failed launch are treated alike. The spaces in the subject are
  // written as %20, because they stand in a URL.
  const bool opened =
      launcher && launcher->openUrl("mailto:" + address.toStdString() + "?subject=Vorn%20Plix%20support");
  if (!opened) {
    // The message repeats the address, so the user can still write from elsewhere.
    showSnackBar(this, QStringLiteral("Could not open mail app. Email ") + address, 4000, colors::error);
  }
}

// Runs in up to three questions: whether to go on during a sync, whether to sign out, and, if that
// is refused, whether to leave with unsaved changes. A "no" at any of them ends the chain with the
// user still signed in.
void SettingsScreen::_confirmSignOut() {
  QPointer<SettingsScreen> self(this);
  state::ProviderContainer* container = &_container;
  // Held in a lambda because two paths lead to it: straight away, or after the sync question. It
  // is copied into that dialog's callback, which can run after this method has returned.
  auto ordinary = [self, container] {
    if (!self) return;
    // Read when the question is put, not when the link was tapped, since the mode may have changed
    // while the sync dialog was open.
    const state::StorageMode mode = container->read(state::effectiveStorageModeProvider);
    // Any mode that sends something may be refused for pending changes; each refusal asks.
    const bool sends = mode != state::StorageMode::localOnly;
    showSignOutDialog(self, mode, [self, container, sends](bool yes) {
      if (!yes || !self) return;
      // The false asks for a sign-out that may be refused; the forced call further down passes
      // true.
      state::fullSignOut(*container, false, [self, container, sends](bool signedOut) {
        // In local-only mode a refusal ends here without a question, as there are no changes
        // waiting to be sent.
        if (signedOut || !self || !sends) return;
        showUnsavedChangesDialog(self, [container](bool force) {
          // Runs whether or not the page is still shown: the user chose to leave.
          if (force) state::fullSignOut(*container, true, [](bool) {});
        });
      });
    });
  };
  if (container->read(state::isSyncingProvider)) {
    showSyncInProgressDialog(this, [self, ordinary](bool yes) {
      if (yes && self) ordinary();
    });
    // Needed so that the sign-out question does not open on top of the sync question.
    return;
  }
  ordinary();
}

// Two confirmations in a row: only a "yes" in the first dialog opens the second, which is given
// the container to work with. Nothing is deleted in this method itself.
void SettingsScreen::_confirmDeleteAccount() {
  QPointer<SettingsScreen> self(this);
  state::ProviderContainer* container = &_container;
  showDeleteAccountDialog(this, [self, container](bool yes) {
    if (!yes || !self) return;
    showDeleteAccountConfirmDialog(self, *container);
  });
}

}  // namespace vp
