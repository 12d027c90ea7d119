#include "rest_api.h"

namespace vp::cloud {

ApiResponse handleRest(RequestContext& ctx) {
  (void)ctx;
  return postgrestError(404, "PGRST205", "Could not find the table in the schema cache");
}

}  // namespace vp::cloud
