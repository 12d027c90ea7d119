#include "state/providers/supabase_config_provider.h"

#include <QUrl>

#include <stdexcept>

namespace vp::state {

BackendConfig backendConfigFromBuild() {
  return {VP_BACKEND_URL, VP_BACKEND_PUBLISHABLE_KEY};
}

void validateBackendConfig(const BackendConfig& config) {
  if (!config.configured()) return;
  const QUrl url(QString::fromStdString(config.url), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http") || url.host().isEmpty())
    throw std::runtime_error("Backend address is not an http(s) URL");
  if (config.publishableKey.empty()) throw std::runtime_error("Backend publishable key is missing");
}

}  // namespace vp::state
