#pragma once
// "Add Column" of an open study: the default template's columns the study lacks, by
// category, with a search, and the user's saved custom columns above them. Each tap writes
// one new column into the study's template at once and the dialog stays open; it closes
// with nothing. Loads and inserts run off the UI thread.
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/research_studies.h"
#include "data/database/tables/user_custom_columns.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_model.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vp {
class ProgressSpinner;
}

namespace vp::research {

class IconBox;
class TapRow;

// One offered default-template column: name, type line, and an add icon that becomes a
// spinner while its insert runs (the tile then takes no taps).
class SourceColumnTile : public KitControl {
  Q_OBJECT
 public:
  SourceColumnTile(const db::TemplateColumn& column, std::function<void()> onTap, int width, QWidget* parent);
  const db::TemplateColumn& column() const { return _column; }
  void setAdding(bool adding);
  bool adding() const { return _adding; }
  QString detailText() const { return _detail; }

 protected:
  bool acceptsPointer() const override { return !_adding; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  db::TemplateColumn _column;
  std::function<void()> _onTap;
  QString _detail;
  bool _adding = false;
  IconBox* _icon = nullptr;
  ProgressSpinner* _spinner = nullptr;
};

class SystemColumnPickerDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 420;
  static constexpr int kBodyHeight = 480;
  static constexpr const char* kNoColumnsText = "No system columns available to add.";

  // `container` must outlive the dialog and any insert it started. The first load starts at once.
  SystemColumnPickerDialog(state::ProviderContainer& container, db::ResearchStudy study, DialogClose close,
                           QWidget* parent = nullptr);
  ~SystemColumnPickerDialog() override;

  // Read-outs for the screen's tests.
  bool loading() const { return _loading; }
  bool showsNoColumns() const;
  const std::optional<PickerPayload>& payload() const { return _payload; }
  const std::set<std::string>& openCategories() const { return _open; }
  const std::set<std::string>& addingIds() const { return _adding; }
  QLineEdit* searchField() const { return _search; }
  // The category blocks shown now, in order, and the count each shows.
  QStringList shownCategories() const;
  int shownCount(const std::string& category) const;
  // The tiles shown now (open categories, passing the search), in order.
  std::vector<SourceColumnTile*> shownTiles() const;
  SourceColumnTile* tileFor(const std::string& columnId) const;
  QWidget* customFieldsSection() const { return _customSection; }
  int loadsStarted() const { return _loadsStarted; }

  void toggleCategory(const std::string& key);
  void _addColumn(const db::TemplateColumn& column);
  void _addFromCustomColumn(const db::UserCustomColumn& column);

 signals:
  // After each load has landed.
  void loaded();
  // After an insert has been written, queued and made known (the dialog may reload next).
  void columnInserted(const QString& columnId);
  void insertFailed(const QString& error);

 private:
  struct Block {
    std::string key;
    QWidget* box = nullptr;
    TapRow* header = nullptr;
    IconBox* chevron = nullptr;   // collapsed
    IconBox* expanded = nullptr;  // open
    QLabel* count = nullptr;
    std::vector<SourceColumnTile*> tiles;
    QWidget* divider = nullptr;
  };

  void _load(std::vector<std::string> releaseIds = {});
  void _finishLoad(std::optional<PickerPayload> payload, const std::string& error,
                   const std::vector<std::string>& releaseIds);
  void _buildCategories();
  void _buildCustomFields();
  // Shows the blocks and tiles that pass the search and the open set; no widget is made.
  void _filter();
  void _afterInsert(const std::string& columnId);

  state::ProviderContainer& _container;  // not owned
  db::ResearchStudy _study;
  DialogClose _close;
  bool _loading = true;
  int _loadsStarted = 0;
  int _latestLoad = 0;
  std::optional<PickerPayload> _payload;  // none while the first load runs and after a failed load
  std::set<std::string> _open;
  std::set<std::string> _adding;
  std::vector<db::UserCustomColumn> _customColumns;
  std::vector<state::Subscription> _subs;
  std::vector<Block> _blocks;

  QStackedWidget* _pages = nullptr;
  QLineEdit* _search = nullptr;
  QWidget* _customSection = nullptr;
  QVBoxLayout* _customLayout = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
};

// Opens the picker for the study over a blurred barrier; the result is always none.
QWidget* showSystemColumnPickerDialog(QWidget* context, state::ProviderContainer& container,
                                      const db::ResearchStudy& study);

}  // namespace vp::research
