#pragma once
// The live-session viewer page at <web base>/live and the files it loads (live/viewer.css,
// live/viewer.js, live/fonts/<Geist face>.ttf): plain files of the server's web/ folder, read
// once and kept. Only names found in those folders are served; nothing of the URL reaches a
// path.
#include "http_types.h"
#include "server_config.h"

namespace vp::cloud {

// "/live" and what lies under "/live/".
bool isWebPagePath(const QString& path);
// GET and HEAD; 404 for a name that is not one of the files, 405 for other methods.
ApiResponse serveWebPage(const ApiRequest& request, const ServerConfig& config);

}  // namespace vp::cloud
