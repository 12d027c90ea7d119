#pragma once
// The settings page's "Local AI Connection" section: the switch of the local read-only MCP
// endpoint (with a consent question on every "On"), and while it runs one card per AI
// client, marked when the client's file holds our entry or when it is connected now. A
// card opens the client's guide, which can write or remove the entry, copy the command or
// the configuration, and for LM Studio list the values of its form. The token is never
// shown in clear; every copy carries the real value.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mcp/client_configs.h"
#include "mcp/connection/mcp_connection_service.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class AccordionItem;
class SegRow;

// A text button that brightens under the pointer.
class GhostButton : public KitControl {
  Q_OBJECT
 public:
  GhostButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  QString accessibleLabel() const override { return _label; }
  QSize sizeHint() const override;

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
};

// The summary under the section's title.
QString localAiSummary(const mcp::McpServerStatus& status);
// Bullets in place of the token's characters.
QString maskedToken(const QString& token);
// The snippet with the token after "Bearer " masked up to its closing quote.
QString maskedSnippet(const QString& snippet);

class AiClientTile : public KitControl {
  Q_OBJECT
 public:
  static constexpr int kWidth = 150, kHeight = 124;
  AiClientTile(mcp::McpClientConfig config, bool installed, bool live, std::function<void()> onTap,
               QWidget* parent = nullptr);
  const mcp::McpClientConfig& config() const { return _config; }
  // "Connected", "Set up" or empty.
  QString markText() const;
  QStringList subtitleLines() const;
  QSize sizeHint() const override { return {kWidth, kHeight}; }
  // Repaints only when a mark changes.
  void setMarks(bool installed, bool live);

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  mcp::McpClientConfig _config;
  bool _installed, _live;
  std::function<void()> _onTap;
};

class AiClientDetailDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  // `refresh` reloads the section's marks and calls back when done; `close` ends the dialog.
  AiClientDetailDialog(state::ProviderContainer& container, mcp::McpClientConfig config, bool installed,
                       std::function<void(std::function<void()> done)> refresh, std::function<void()> close,
                       QWidget* parent = nullptr);
  ~AiClientDetailDialog() override;

  const mcp::McpClientConfig& config() const { return _config; }
  bool installed() const { return _installed; }
  QString statusMessage() const { return _status.value_or(QString()); }
  bool statusIsFailure() const { return _statusFailed; }
  bool _isLmStudio() const { return _config.id == "lm-studio"; }
  std::optional<std::string> _serverUrl() const;
  std::optional<std::string> _bearerToken() const;
  // The texts of the numbered steps, as shown.
  QStringList stepTexts() const;

  void _copyValue(const std::string& value, const QString& label);
  void _copy();
  // `done` runs once the entry is written (or failed) and the marks refreshed.
  void _install(std::function<void()> done = {});
  void _remove(std::function<void()> done = {});
  void _openUrl(const std::string& address);
  void _openNodeJs();

 private:
  struct Step {
    QString text;
    std::vector<std::pair<QString, std::function<void()>>> actions;
  };
  std::vector<Step> _buildSteps();
  std::vector<Step> _lmStudioSteps();
  void _rebuild();
  void _setStatus(const QString& message, bool failed = false);
  QWidget* _copyField(const QString& label, const std::string& value, bool secret);

  state::ProviderContainer& _container;
  mcp::McpClientConfig _config;
  bool _installed;
  std::optional<QString> _status;
  bool _statusFailed = false;  // the message tells of a failure: shown in red
  std::function<void(std::function<void()>)> _refresh;
  std::function<void()> _close;
  QVBoxLayout* _content = nullptr;
  QWidget* _body = nullptr;
  QStringList _stepTexts;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class LocalAiBody : public QWidget {
  Q_OBJECT
 public:
  LocalAiBody(state::ProviderContainer& container, std::shared_ptr<mcp::McpConnectionService> service,
              QWidget* parent = nullptr);
  ~LocalAiBody() override;

  void setStatus(const mcp::McpServerStatus& status);
  static bool _isClientLive(const std::string& clientId, const std::set<std::string>& connectedNames);
  std::vector<mcp::McpClientConfig> _allConfigs() const;
  // Reads the clients' files off the UI thread; `done` runs after the marks are replaced.
  void _loadInstalled(std::function<void()> done = {});
  void _toggle(bool on);
  void _openDetail(const mcp::McpClientConfig& config);

  bool busy() const { return _busy; }
  const std::set<std::string>& installedIds() const { return _installed; }
  SegRow* switchRow() const { return _switch; }
  std::vector<AiClientTile*> tiles() const;
  QLabel* errorLabel() const { return _error; }

 private:
  void _rebuild();
  // The cards' marks from the set-up ids and the connected clients, in place.
  void _updateMarks();
  // What the cards and lines are built from; a status that only moves the request time or
  // the connected clients leaves them standing.
  std::string _layoutKey() const;
  void _showConsentDialog(std::function<void(bool)> answer);

  state::ProviderContainer& _container;
  std::shared_ptr<mcp::McpConnectionService> _service;
  mcp::McpServerStatus _status;
  bool _busy = false;
  std::set<std::string> _installed;
  int _loadGeneration = 0;
  SegRow* _switch;
  QLabel* _error;
  QWidget* _cards;
  QWidget* _tilesHost = nullptr;  // the current cards' row holder
  std::string _builtFor;          // _layoutKey() of the last build
  std::vector<QPointer<AiClientTile>> _tiles;
  QVBoxLayout* _cardsColumn;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class LocalAiAccordion : public QWidget {
  Q_OBJECT
 public:
  explicit LocalAiAccordion(state::ProviderContainer& container, QWidget* parent = nullptr);
  AccordionItem* item() const { return _item; }
  LocalAiBody* body() const { return _body; }

 private:
  void _refresh();
  std::shared_ptr<mcp::McpConnectionService> _service;
  AccordionItem* _item;
  LocalAiBody* _body;
};

}  // namespace vp
