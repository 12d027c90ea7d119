#pragma once
// The three dialogs in which a mentee picks what to share on one relationship: tables
// (sheets), setups and research studies. Items already shared show ticked and greyed with an
// "Unshare" link; a save queues and pushes the new items, then records the shares on the
// relationship and on every extra relationship (the other mentors of a team group).
#include <QString>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/mentor_relationships.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class MentorService;
class SyncService;
class PrimaryButton;
class SecondaryButton;
class SelectableRow;
class RoundCheckbox;

// What the three dialogs share: the list, the selection, the already-shared map and the save
// frame. Each dialog supplies its items, its share rows and its save.
class ShareItemsDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  struct Item {
    std::string id;
    QString label;
    std::optional<QString> badge;  // setups: the identifier badge
  };
  ~ShareItemsDialog() override;

  // For tests and callers.
  const std::vector<std::string>& selection() const { return _selection; }
  bool saving() const { return _saving; }
  PrimaryButton* shareButton() const { return _share; }
  QString shareLabel() const { return _shareLabel; }
  SecondaryButton* cancelButton() const { return _cancel; }
  // The list's rows by item id (empty while loading or when there are none).
  SelectableRow* rowFor(const std::string& itemId) const;
  RoundCheckbox* checkboxFor(const std::string& itemId) const;
  QWidget* unshareLinkFor(const std::string& itemId) const;
  // The centred text shown in place of the list ("No tables available" ...), empty otherwise.
  QString placeholderText() const;
  // The line under the list while a save sends rows ("Sharing… 500 of 10,001 rows sent"),
  // empty otherwise.
  QString progressText() const;
  // The failure of the last save, shown in the dialog until the next one starts; empty when none.
  QString errorText() const;
  // Rows of the current share sent so far; 0 of 0 while they are being read.
  void setProgress(size_t sent, size_t total);

 protected:
  ShareItemsDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                   std::vector<std::string> extraConnectionIds, DialogClose close, const QString& title,
                   const QString& emptyText, const QString& intro);

  // The items, none while loading; an error text in place of the list.
  void setItems(std::optional<std::vector<Item>> items, std::optional<QString> error = std::nullopt);
  // item id -> share-row id, from the current share rows.
  void setAlreadyShared(std::map<std::string, std::string> shared);
  const std::map<std::string, std::string>& alreadyShared() const { return _shared; }
  void toggle(const std::string& itemId);
  void deselect(const std::string& itemId);

  virtual void save() = 0;
  virtual void unshare(MentorService& service, const std::string& itemId, const std::string& shareRowId) = 0;

  // The save's end: a failure text ("Error: " + it) keeps the dialog open; otherwise the
  // count of failed extra relationships is reported and the dialog closes.
  void finishSave(std::optional<QString> error, int failedExtras = 0, bool closeAfter = true);
  // Queues nothing unless sync is on; then goes on at once. The share sends the rows it
  // needs itself, and the queued entries wake the app's pusher: a full outbox ahead of
  // them would otherwise hold the share for as long as it takes to drain.
  void queueForSync(const std::function<void(SyncService&)>& enqueue, std::function<void()> next);
  std::shared_ptr<MentorService> service() const;

  state::ProviderContainer& _container;
  db::MentorRelationship _relationship;
  std::vector<std::string> _extraConnectionIds;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::vector<state::Subscription> _subscriptions;

 private:
  void _rebuildList();
  void _refreshSelection();
  void _startSave();

  DialogClose _close;
  QString _emptyText;
  std::optional<std::vector<Item>> _items;
  std::optional<QString> _error;
  std::map<std::string, std::string> _shared;
  std::vector<std::string> _selection;
  bool _saving = false;
  QWidget* _content;
  QVBoxLayout* _contentLayout;
  QLabel* _progress;
  QLabel* _errorLine;
  QWidget* _listHost = nullptr;
  QLabel* _placeholder = nullptr;
  struct RowParts {
    SelectableRow* row;
    RoundCheckbox* box;
    QWidget* unshare;
  };
  std::map<std::string, RowParts> _rows;
  PrimaryButton* _share;
  QString _shareLabel;
  SecondaryButton* _cancel;
};

class ShareTableDialog : public ShareItemsDialog {
  Q_OBJECT
 public:
  ShareTableDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                   std::vector<std::string> extraConnectionIds, DialogClose close);

 protected:
  void save() override;
  void unshare(MentorService& service, const std::string& itemId, const std::string& shareRowId) override;

 private:
  void _refresh();
  std::shared_ptr<std::function<void()>> _shareChain;  // the shares of a save, one after the other
};

class ShareSetupDialog : public ShareItemsDialog {
  Q_OBJECT
 public:
  ShareSetupDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                   std::vector<std::string> extraConnectionIds, DialogClose close);

 protected:
  void save() override;
  void unshare(MentorService& service, const std::string& itemId, const std::string& shareRowId) override;

 private:
  void _loadSetups();
  void _refreshShared();
};

class ShareStudyDialog : public ShareItemsDialog {
  Q_OBJECT
 public:
  ShareStudyDialog(state::ProviderContainer& container, db::MentorRelationship relationship,
                   std::vector<std::string> extraConnectionIds, DialogClose close);

 protected:
  void save() override;
  void unshare(MentorService& service, const std::string& itemId, const std::string& shareRowId) override;

 private:
  void _loadStudies();
  void _refreshShared();
};

// Open the dialogs over the blurred barrier; `onClosed` runs when they close. `container`
// outlives them.
void showShareTableDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship,
                          const std::vector<std::string>& extraConnectionIds = {}, std::function<void()> onClosed = {});
void showShareSetupDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship,
                          const std::vector<std::string>& extraConnectionIds = {}, std::function<void()> onClosed = {});
void showShareStudyDialog(QWidget* context, state::ProviderContainer& container,
                          const db::MentorRelationship& relationship,
                          const std::vector<std::string>& extraConnectionIds = {}, std::function<void()> onClosed = {});

}  // namespace vp
