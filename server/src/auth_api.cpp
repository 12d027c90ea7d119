#include "auth_api.h"

namespace vp::cloud {

ApiResponse handleAuth(RequestContext& ctx) {
  (void)ctx;
  return ApiResponse::json(404, R"({"code":404,"error_code":"not_found","msg":"Not found"})");
}

}  // namespace vp::cloud
