/*
 * Routes a link to whichever part can use it: a browser sign-in already waiting, or the service
 * that opens links against the backend. Without a client or a service the default outcome goes
 * straight to the caller; otherwise the service answers through a callback, which picks where a
 * refusal is shown.
 */
#include "app/auth_links.h"

#include <QApplication>
#include <QWidget>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "services/platform/desktop_web_auth_helper.h"
#include "state/providers/account_links_provider.h"
#include "state/providers/auth_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::app {

namespace {

void tellSignedIn(const QString& text) {
  // The first visible window without a parent gets the message for 6000 ms; with none visible,
  // nothing is shown.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->parentWidget()) continue;
    showSnackBar(top, text, 6000, colors::surface);
    return;
  }
}

}  // namespace

void openAuthLink(state::ProviderContainer& container, const QString& link, LinkOpened done) {
  using Outcome = backend::AuthLinkService::Outcome;
  auto client = container.read(state::supabaseClientProvider);
  if (!client) {
    debugLog("Links", "ignored a link: no backend is configured");
    if (done) done(Outcome{});
    return;
  }
  const backend::AuthLink parsed = backend::parseAuthLink(link.toStdString(), client->url());
  // A helper of another type, or one that declines the link, lets it fall through to the service
  // below.
  if (parsed.kind == backend::AuthLink::Kind::browserCode) {
    // The browser sign-in under way takes its own answer.
    if (auto* helper = dynamic_cast<DesktopWebAuthHelper*>(container.read(state::webAuthHelperProvider).get());
        helper && helper->offerCallback(link)) {
      if (done) done(Outcome{Outcome::Result::signedIn, {}, {}, false});
      return;
    }
  }
  auto service = container.read(state::authLinkServiceProvider);
  if (!service) {
    if (done) done(Outcome{});
    return;
  }
  auto* notice = &container.notifier(state::signInNoticeProvider);
  // Held weakly so this callback does not keep the client alive; a client gone by then counts as
  // nobody signed in.
  std::weak_ptr<backend::CloudClient> weak = client;
  service->open(link.toStdString(), [notice, weak, done](const Outcome& outcome) {
    if (outcome.result == Outcome::Result::refused) {
      auto c = weak.lock();
      if (c && c->currentSession()) {
        tellSignedIn(QString::fromStdString(outcome.message));
      } else {
        notice->show(outcome.message);
      }
    }
    if (done) done(outcome);
  });
}

}  // namespace vp::app
