#pragma once
// The settings page: the profile card, the preferences, the data storage, sync and local-AI
// sections (not for a team account), the about section and the account actions, in one
// column at most 520 wide. Every section starts folded, and folds again for the next visit
// once the user leaves "/settings"; moving within "/settings/..." keeps them as they were.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"
#include "state/providers/sync_mode_provider.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class RoundCheckbox;

class AccordionItem;
class GhostButton;
class LocalAiAccordion;
class PreferencesAccordion;
class PrimaryButton;
class ProfileCard;
class StorageModePicker;
class SyncAccordion;

// The support address of "Contact Support" (a build setting).
QString supportEmailAddress();
// "v1.2.3 (45)"; "—" while loading or failed.
QString aboutVersionText(const state::ProviderContainer& container);

// A link whose colour moves from `idle` to `hover` over 150 ms under the pointer.
class TextLinkAction : public KitControl {
  Q_OBJECT
 public:
  TextLinkAction(const QString& label, QFont font, QColor idle, QColor hover, std::function<void()> onTap,
                 QWidget* parent = nullptr);
  QString label() const { return _label; }
  QString accessibleLabel() const override { return _label; }
  QColor currentColor() const { return mix(_idle, _hover, hoverProgress()); }
  QSize sizeHint() const override;

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  QFont _font;
  QColor _idle, _hover;
  std::function<void()> _onTap;
};

class StorageAccordion : public QWidget {
  Q_OBJECT
 public:
  explicit StorageAccordion(state::ProviderContainer& container, QWidget* parent = nullptr);
  AccordionItem* item() const { return _item; }
  StorageModePicker* picker() const { return _picker; }
  void _onChange(const state::StorageView& view);

 private:
  void _refresh();
  state::ProviderContainer& _container;
  AccordionItem* _item;
  StorageModePicker* _picker;
  std::vector<state::Subscription> _subs;
};

class AboutAccordion : public QWidget {
  Q_OBJECT
 public:
  explicit AboutAccordion(state::ProviderContainer& container, QWidget* parent = nullptr);
  AccordionItem* item() const { return _item; }
  QString versionRowText() const;
  GhostButton* checkButton() const { return _check; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  AccordionItem* _item;
  QLabel* _versionValue;
  GhostButton* _check;
  std::vector<state::Subscription> _subs;
};

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the page.
  explicit SettingsScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // The router's location after each change; the first call only records it.
  void _onRouteChange(const std::string& location);
  void _confirmSignOut();
  void _confirmDeleteAccount();
  void _openSupport();

  int generation() const { return _generation; }
  // The keyed sections as now built; the team-only-hidden ones are null for a team account.
  PreferencesAccordion* preferences() const { return _preferences; }
  StorageAccordion* storage() const { return _storage; }
  SyncAccordion* sync() const { return _sync; }
  LocalAiAccordion* localAi() const { return _localAi; }
  AboutAccordion* about() const { return _about; }
  ProfileCard* profileCard() const { return _profile; }
  QWidget* actionsRow() const { return _actions; }
  // The switch that allows or refuses the session file of a desktop without a credential
  // store; null without a backend.
  RoundCheckbox* sessionFileSwitch() const { return _sessionFileSwitch; }

 private:
  void _buildSections();
  void _buildActions();
  void _buildSessionFileRow();

  state::ProviderContainer& _container;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  int _generation = 0;
  std::optional<bool> _onSettings;
  bool _team = false;
  bool _configured = false;
  QVBoxLayout* _column;
  QWidget* _sectionsHost;
  QVBoxLayout* _sections;
  ProfileCard* _profile = nullptr;
  PreferencesAccordion* _preferences = nullptr;
  StorageAccordion* _storage = nullptr;
  SyncAccordion* _sync = nullptr;
  LocalAiAccordion* _localAi = nullptr;
  AboutAccordion* _about = nullptr;
  QWidget* _actions = nullptr;
  QWidget* _sessionFileRow = nullptr;
  RoundCheckbox* _sessionFileSwitch = nullptr;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
