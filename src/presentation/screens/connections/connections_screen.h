#pragma once
// The connections screens. Until broker connections land they are titled empty pages; the
// Rithmic attribution strip takes no space.
#include <QWidget>

#include <optional>
#include <string>

#include "presentation/screens/placeholder/placeholder_screen.h"

namespace vp {

class ConnectionsScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  explicit ConnectionsScreen(QWidget* parent = nullptr);
};

// Completes the cTrader sign-in ("/oauth/ctrader").
class CTraderOAuthCallbackScreen : public PlaceholderScreen {
  Q_OBJECT
 public:
  CTraderOAuthCallbackScreen(std::optional<std::string> code, std::optional<std::string> errorDescription,
                             QWidget* parent = nullptr);
  const std::optional<std::string>& code() const { return _code; }
  const std::optional<std::string>& errorDescription() const { return _errorDescription; }

 private:
  std::optional<std::string> _code;
  std::optional<std::string> _errorDescription;
};

// Under the shell's content; `branchPath` is the current branch's path or none.
class RithmicShellStrip : public QWidget {
  Q_OBJECT
 public:
  explicit RithmicShellStrip(std::optional<std::string> branchPath, QWidget* parent = nullptr);
  void setBranchPath(std::optional<std::string> branchPath);
  QSize sizeHint() const override { return {0, 0}; }

 private:
  std::optional<std::string> _branchPath;
};

}  // namespace vp
