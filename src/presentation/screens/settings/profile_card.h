#pragma once
// The first block of the settings page: who is signed in (an avatar with an initial, the
// display name and the e-mail) and, with a backend, the editing of the display name in the
// cloud's `profiles` row. Without a backend it shows the local user and no pencil.
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/models/profile.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QVariantAnimation;

namespace vp {

class ProfileAvatar;
class ProfileSaveButton;
class ProfileCancelLink;
class HoverHighlight;

class ProfileCard : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the card; `backendConfigured` is the page's
  // reading of whether a backend client exists.
  ProfileCard(state::ProviderContainer& container, bool backendConfigured, QWidget* parent = nullptr);
  ~ProfileCard() override;

  // The avatar's character: the name when not blank, else the e-mail, first character of it
  // trimmed, upper-cased; "?" when both are missing or blank.
  static QString _initial(const std::optional<std::string>& name, const std::optional<std::string>& email);

  void _seedFromProfile(const std::optional<Profile>& profile);
  void _toggleEdit();
  void _cancelEdit(const std::optional<Profile>& profile);
  void _save();

  bool isEditing() const { return _editing; }
  bool isSaving() const { return _saving; }
  QString nameText() const;
  QString emailLineText() const;
  QString avatarText() const;
  QString errorText() const { return _error.value_or(QString()); }
  QLineEdit* nameField() const { return _field; }
  QWidget* pencil() const;
  QWidget* saveButton() const;
  QWidget* cancelLink() const;

  // Rebuilds from the profile and the session.
  void refresh();

 private:
  std::optional<Profile> _profile() const;
  void _setEditing(bool editing);
  void _showError();

  state::ProviderContainer& _container;
  bool _configured;
  bool _editing = false;
  bool _saving = false;
  std::optional<std::string> _seededId;
  std::optional<QString> _error;
  std::vector<state::Subscription> _subs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  ProfileAvatar* _avatar;
  QLabel* _name;
  QLabel* _emailLine;
  QWidget* _pencilBox;
  HoverHighlight* _pencil;
  QWidget* _panel;
  QWidget* _emailRow;
  QLabel* _emailValue;
  QLineEdit* _field;
  QLabel* _errorLabel;
  ProfileCancelLink* _cancel;
  ProfileSaveButton* _saveButton;
  QVariantAnimation* _open;
};

}  // namespace vp
