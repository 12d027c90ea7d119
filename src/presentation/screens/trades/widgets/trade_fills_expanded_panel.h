#pragma once
// Two sections of the fills dialog: the table of a trade's fills (check boxes in split
// mode) and the preview of what a split would leave and take. Neither holds the
// selection or the mode; the dialog pushes them in.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"
#include "domain/utils/date_time_formatter.h"
#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

enum class FillsDialogMode { view, split };

// Small line icons of the trade detail, on a 24-unit grid.
enum class FillsGlyph { receipt, split, pencil, document, syncProblem, error, verified, arrowForward };
void paintFillsGlyph(QPainter& p, FillsGlyph glyph, const QRectF& box, const QColor& color);

// The rows of the table: one per fill, read by the delegate through the roles below.
class FillsListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { FillIdRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;
  void setFills(std::vector<db::TradeFill> fills);
  const std::vector<db::TradeFill>& fills() const { return _fills; }
  int rowOf(const std::string& fillId) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Repaints one row.
  void touch(int row);

 private:
  std::vector<db::TradeFill> _fills;
};

// What a row paints: mode, selection and the date format.
struct FillRowLook {
  bool splitMode = false;
  std::unordered_set<std::string> selected;
  DateTimeFormatter formatter;
};

class FillRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  FillRowDelegate(const FillsListModel* model, const FillRowLook* look, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), _model(model), _look(look) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const FillsListModel* _model;  // not owned
  const FillRowLook* _look;      // not owned
};

// The title strip, the header row and the rows; or the loading ring, the error or the
// empty state of the trade's source.
class FillsTableSection : public QWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, empty, rows };
  FillsTableSection(db::Trade trade, DateTimeFormatter formatter, std::function<void(const std::string&)> onToggle,
                    QWidget* parent = nullptr);

  void setLoading();
  void setFailed();
  void setFills(const std::vector<db::TradeFill>& fills);
  void setMode(FillsDialogMode mode);
  // `changed` names the one fill whose mark flipped; empty repaints every row.
  void setSelection(const std::vector<std::string>& selection, const std::string& changed = {});

  State state() const { return _state; }
  QString emptyTitle() const;
  QString verifiedText() const;  // "2 / 5 broker-verified", empty when none
  QListView* rows() const { return _rows; }
  FillsListModel* model() const { return _model; }
  QRect rowRect(int row) const;

 private:
  void _show(State s);
  db::Trade _trade;
  std::function<void(const std::string&)> _onToggle;
  FillRowLook _look;
  State _state = State::loading;
  QStackedLayout* _stack = nullptr;
  QWidget* _spinnerPage = nullptr;
  QWidget* _emptyPage = nullptr;
  QWidget* _rowsPage = nullptr;
  QWidget* _titleStrip = nullptr;
  QWidget* _headerRow = nullptr;
  QListView* _rows = nullptr;
  FillsListModel* _model = nullptr;
  FillRowDelegate* _delegate = nullptr;
  int _verified = 0;
};

// One side of the split preview.
class SplitPreviewCard : public QWidget {
  Q_OBJECT
 public:
  SplitPreviewCard(QColor accent, QWidget* parent = nullptr);
  // `values` are QTY, ENTRY, EXIT and PNL, or dashes when the preview is not valid.
  void set(const QString& title, bool valid, bool groupEmpty, const std::vector<QString>& values);
  QString title() const { return _title; }
  const std::vector<QString>& values() const { return _values; }
  bool valid() const { return _valid; }
  bool showsEmptyNote() const { return _groupEmpty; }
  QSize sizeHint() const override { return {300, _groupEmpty ? 104 : 84}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _accent;
  QString _title;
  bool _valid = false, _groupEmpty = true;
  std::vector<QString> _values;
};

// The kept card, an arrow and the new-trade card; nothing while the trade has no fills.
class SplitPlanSection : public QWidget {
  Q_OBJECT
 public:
  explicit SplitPlanSection(QWidget* parent = nullptr);
  void set(const db::Trade& trade, const std::vector<db::TradeFill>& fills, const std::vector<std::string>& selection,
           const std::vector<db::TemplateColumn>& columns);
  SplitPreviewCard* keptCard() const { return _kept; }
  SplitPreviewCard* newCard() const { return _new; }

 private:
  SplitPreviewCard* _kept;
  SplitPreviewCard* _new;
};

}  // namespace vp
