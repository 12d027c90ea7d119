#pragma once
// "Add file import": the catalogue's brokers that have a file-import preset, by name, with
// a search field above them. Choosing one closes the dialog with that broker.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "domain/broker/broker_catalog.h"
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class BrokerPickRow;

// The entries with a preset in the preset table, by name regardless of case.
std::vector<BrokerCatalogEntry> fileImportBrokers(const std::vector<BrokerCatalogEntry>& catalog);
// Whether `query` (trimmed, any case) is in the entry's name or its preset's title; an empty
// query matches everything.
bool brokerMatchesQuery(const BrokerCatalogEntry& entry, const QString& query);

class AddFileImportDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  // `close` gets the chosen entry's id.
  AddFileImportDialog(std::vector<BrokerCatalogEntry> brokers, DialogClose close, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return _search; }
  QLabel* noMatchLabel() const { return _noMatch; }
  // The rows shown for the current query, in order.
  QList<BrokerPickRow*> visibleRows() const;
  BrokerPickRow* rowFor(const std::string& entryId) const;

 private:
  void _filter(const QString& query);

  std::vector<BrokerCatalogEntry> _brokers;
  DialogClose _close;
  QLineEdit* _search = nullptr;
  QLabel* _noMatch = nullptr;
  QScrollArea* _scroll = nullptr;
  QList<BrokerPickRow*> _rows;
};

// One broker of the list: its mark, its name and its preset's title.
class BrokerPickRow : public KitControl {
  Q_OBJECT
 public:
  BrokerPickRow(const BrokerCatalogEntry& entry, std::function<void()> onTap, QWidget* parent = nullptr);
  const BrokerCatalogEntry& entry() const { return _entry; }
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;

 private:
  BrokerCatalogEntry _entry;
  QString _presetTitle;
  std::function<void()> _onTap;
};

// Opens the dialog over a blurred barrier; `onChosen` gets the chosen entry, or none after
// "Cancel" or a click beside it.
void showAddFileImportDialog(QWidget* context, const std::vector<BrokerCatalogEntry>& catalog,
                             std::function<void(std::optional<BrokerCatalogEntry>)> onChosen);

}  // namespace vp
