#pragma once
// The system clipboard through Qt.
#include "services/platform/clipboard.h"

namespace vp {

class QtClipboard final : public Clipboard {
 public:
  bool setText(const std::string& text) override;
};

}  // namespace vp
