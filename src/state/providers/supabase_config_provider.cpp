/*
 * Builds the backend settings for a run, with environment values laid over the compiled-in ones,
 * and rejects settings that must not be used. Validation belongs after the overlay, because either
 * source can supply the address or the key.
 */
#include "state/providers/supabase_config_provider.h"

#include <QHostAddress>
#include <QUrl>

#include <stdexcept>

namespace vp::state {

namespace {

std::string fromEnvironment(const char* name) { return qEnvironmentVariable(name).trimmed().toStdString(); }

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

BackendConfig backendConfigFromBuild() {
  return {VP_BACKEND_URL, VP_BACKEND_PUBLISHABLE_KEY};
}

BackendConfig backendConfigForRun(BackendConfig build) {
  if (auto url = fromEnvironment("VORN_PLIX_BACKEND_URL"); !url.empty()) build.url = url;
  if (auto key = fromEnvironment("VORN_PLIX_BACKEND_KEY"); !key.empty()) build.publishableKey = key;
  return build;
}

void validateBackendConfig(const BackendConfig& config) {
  // An empty address means a local run, so a missing key is no error then.
  if (!config.configured()) return;
  const QUrl url(QString::fromStdString(config.url), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "https" && scheme != "http"))
    throw std::runtime_error("Backend address is not an http(s) URL");
  // The session and the key would cross the network in clear.
  if (scheme == "http" && !isLoopback(url.host()))
    throw std::runtime_error("Backend address must use https unless it is this machine");
  if (config.publishableKey.empty()) throw std::runtime_error("Backend publishable key is missing");
}

}  // namespace vp::state
