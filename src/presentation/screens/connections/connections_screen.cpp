#include "presentation/screens/connections/connections_screen.h"

namespace vp {

ConnectionsScreen::ConnectionsScreen(QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Connections"), {}, parent) {}

CTraderOAuthCallbackScreen::CTraderOAuthCallbackScreen(std::optional<std::string> code,
                                                       std::optional<std::string> errorDescription,
                                                       QWidget* parent)
    : PlaceholderScreen(QStringLiteral("cTrader sign-in"),
                        errorDescription ? QString::fromStdString(*errorDescription) : QString(), parent),
      _code(std::move(code)),
      _errorDescription(std::move(errorDescription)) {}

RithmicShellStrip::RithmicShellStrip(std::optional<std::string> branchPath, QWidget* parent)
    : QWidget(parent), _branchPath(std::move(branchPath)) {
  setFixedHeight(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RithmicShellStrip::setBranchPath(std::optional<std::string> branchPath) {
  _branchPath = std::move(branchPath);
}

}  // namespace vp
