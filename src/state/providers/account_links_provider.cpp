/*
 * Turns the client's auth events and the links a person opens into two values for the sign-in
 * pages: a flag that a new password is due, and a notice text. The link service announces a link's
 * type through a callback; the signed-in event that follows makes that announcement a standing
 * demand, and a sign-out drops both. Each notifier adds one listener to the client when built and
 * takes it off when destroyed, holding the client only weakly in between.
 */
#include "state/providers/account_links_provider.h"

#include "data/preferences/preferences_store.h"
#include "services/cloud/auth_link_service.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/fallback_credential_store.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

namespace {

// value() throws on JSON that is not an object, so a null or odd "app_metadata" is ruled out
// first; a missing mark counts as false.
bool accountMustSetPassword(const backend::AuthSession& session) {
  const auto meta = session.user.find("app_metadata");
  return meta != session.user.end() && meta->is_object() && meta->value("password_change_required", false) == true;
}

}  // namespace

PasswordSetupNotifier::PasswordSetupNotifier(Ref& ref) : Notifier(false) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) return;
  _client = client;
  _listener = client->onAuthStateChange([this](const backend::AuthState& state) {
    if (state.event == backend::AuthChangeEvent::signedOut) {
      _linkDemands = false;
      _pendingDemand = false;
    } else if (state.session && state.event == backend::AuthChangeEvent::signedIn && _pendingDemand) {
      // The demand waits for the sign-in because the link is announced before its session exists.
      // Announced, then signed in: pending goes true to false, the demand false to true, and the
      // flag stays up until passwordSet() or a sign-out.
      _linkDemands = true;
      _pendingDemand = false;
    }
    // Runs also for events that touch neither flag, since the session may have come with a changed
    // account mark.
    _recompute();
  });
}

PasswordSetupNotifier::~PasswordSetupNotifier() {
  // The listener captures `this`, so it must not outlive the notifier; a client already gone has
  // nothing left to remove.
  if (auto c = _client.lock()) c->removeAuthListener(_listener);
}

void PasswordSetupNotifier::expectLink(const std::string& type, bool expecting) {
  // Each call overwrites the last one: a failed link, or one whose type sets no password,
  // withdraws a demand still pending.
  _pendingDemand = expecting && backend::linkTypeSetsPassword(type);
}

void PasswordSetupNotifier::passwordSet() {
  _linkDemands = false;
  _recompute();
}

void PasswordSetupNotifier::_recompute() {
  auto client = _client.lock();
  const auto& session = client ? client->currentSession() : std::optional<backend::AuthSession>();
  // Without a session the flag is false, whatever a link demanded.
  setState(session && (_linkDemands || accountMustSetPassword(*session)));
}

const NotifierProvider<PasswordSetupNotifier> passwordSetupProvider(
    "passwordSetupProvider", [](Ref& ref) { return std::make_shared<PasswordSetupNotifier>(ref); });

SignInNoticeNotifier::SignInNoticeNotifier(Ref& ref) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) return;
  _client = client;
  // A start that asks for the sign-in again only because nothing could be kept says so.
  if (auto prefs = ref.read(preferencesStoreProvider);
      prefs && prefs->getBool(backend::FallbackCredentialStore::kNotKeptKey).value_or(false) &&
      !prefs->getBool(backend::FallbackCredentialStore::kAllowFileKey).value_or(true))
    setState(kSessionNotKeptNotice);
  _listener = client->onAuthStateChange([this](const backend::AuthState& state) {
    auto c = _client.lock();
    // A sign-in wipes the notice, while other events except a sign-out leave it standing, so the
    // start-up notice survives them.
    if (state.session && state.event == backend::AuthChangeEvent::signedIn) return setState({});
    if (state.event != backend::AuthChangeEvent::signedOut || !c) return;
    // The reason tells a session ended from outside from an ordinary sign-out; a reason not
    // matched below clears the notice.
    const std::string& reason = c->sessionEndReason();
    if (reason == "banned") setState(kSessionBannedNotice);
    else if (reason == "reused") setState(kSessionReusedNotice);
    else if (reason == "ended") setState(kSessionEndedNotice);
    else setState({});
  });
}

SignInNoticeNotifier::~SignInNoticeNotifier() {
  if (auto c = _client.lock()) c->removeAuthListener(_listener);
}

const NotifierProvider<SignInNoticeNotifier> signInNoticeProvider(
    "signInNoticeProvider", [](Ref& ref) { return std::make_shared<SignInNoticeNotifier>(ref); });

const Provider<std::shared_ptr<backend::AuthLinkService>> authLinkServiceProvider(
    "authLinkServiceProvider", [](Ref& ref) -> std::shared_ptr<backend::AuthLinkService> {
      auto client = ref.watch(supabaseClientProvider);
      if (!client) return nullptr;
      auto* setup = &ref.notifier(passwordSetupProvider);
      return std::make_shared<backend::AuthLinkService>(
          client, ref.read(preferencesStoreProvider),
          [setup](const std::string& type, bool expecting) { setup->expectLink(type, expecting); });
    });

}  // namespace vp::state
