#pragma once
// After an import: the trades held back as duplicates, for the user to tick the ones to
// load anyway. A re-import can hold tens of thousands, so the list is a model and a view
// that only paints the rows on screen.
#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/records/import_records.h"

class QLabel;
class QListView;

namespace date {
class time_zone;
}

namespace vp {

class PrimaryButton;
class SecondaryButton;
class TextLink;

using DuplicateCandidateList = std::shared_ptr<const std::vector<ImportDuplicateCandidate>>;
using ChosenDuplicateKeys = std::set<std::string>;

// The candidates in the importer's order; a merged candidate is disabled and carries the
// tooltip. The check state reads the dialog's chosen set.
class ImportDuplicatesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kMergedRole = Qt::UserRole + 1;
  // `displayZone` (not owned; null: the lines as the importer wrote them) is the zone a
  // line's leading entry time is shown in.
  ImportDuplicatesModel(DuplicateCandidateList candidates, const ChosenDuplicateKeys* chosen, QObject* parent = nullptr,
                        const date::time_zone* displayZone = nullptr);
  // The candidate's line with its leading "MM/DD HH:MM" in the display zone.
  QString lineOf(const ImportDuplicateCandidate& c) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void rowChanged(int row);
  void allRowsChanged();
  const ImportDuplicateCandidate& candidate(int row) const { return (*_candidates)[static_cast<size_t>(row)]; }

 private:
  DuplicateCandidateList _candidates;
  const ChosenDuplicateKeys* _chosen;  // owned by the dialog
  const date::time_zone* _displayZone;  // not owned
};

class ImportDuplicatesDialog : public QWidget {
  Q_OBJECT
 public:
  // `close` gets a QStringList of the chosen keys for the primary button, none for "Cancel".
  ImportDuplicatesDialog(DuplicateCandidateList candidates, int64_t imported, DialogClose close,
                         QWidget* parent = nullptr, const date::time_zone* displayZone = nullptr);

  // Adds the key of a forceable row when absent, removes it when present; merged rows
  // and rows out of range change nothing.
  void toggle(int row);
  // Ticks every forceable row ("Select all") or none ("Clear"); merged rows stay unticked.
  void selectAll();
  void clearChosen();
  const ChosenDuplicateKeys& chosen() const { return _chosen; }
  QListView* listView() const { return _list; }
  QLabel* summaryLabel() const { return _summary; }
  QLabel* noteLabel() const { return _note; }
  PrimaryButton* primaryButton() const { return _primary; }
  SecondaryButton* cancelButton() const { return _cancel; }
  TextLink* selectAllLink() const { return _selectAll; }
  TextLink* clearLink() const { return _clear; }
  // Where row `row` is in the dialog's coordinates (scrolled into view first).
  QRect rowRect(int row);

  static QString summaryLine(int64_t total, int64_t existing, int64_t merged);
  static QString mergedNote(int64_t merged);
  static QString primaryLabel(int64_t imported, int64_t chosen);

 private:
  void refresh();

  DuplicateCandidateList _candidates;
  int64_t _imported;
  int64_t _merged = 0;
  ChosenDuplicateKeys _chosen;
  DialogClose _close;
  const date::time_zone* _displayZone;  // not owned
  ImportDuplicatesModel* _model;
  QListView* _list;
  QLabel* _summary;
  QLabel* _note;
  PrimaryButton* _primary;
  SecondaryButton* _cancel;
  TextLink* _selectAll = nullptr;  // null while no row can be ticked
  TextLink* _clear = nullptr;
};

// Opens the dialog on the window over a barrier that ignores taps. `onDone` gets the
// chosen keys (possibly none ticked) for the primary button, none for "Cancel" and when
// the window has gone.
void showImportDuplicatesDialog(QWidget* window, DuplicateCandidateList candidates, int64_t imported,
                                std::function<void(std::optional<ChosenDuplicateKeys>)> onDone,
                                const date::time_zone* displayZone = nullptr);

}  // namespace vp
