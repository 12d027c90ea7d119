#pragma once
// The collapsible, searchable multi-select over team members with which a group's mentors
// and traders are chosen. It holds no selection: the owner says who is selected, what a tap
// does and how many are selected, and hands it new parameters at each of its rebuilds.
//
// The rows are painted in one widget, so a roster of thousands costs no widget per member.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "domain/teams/team_models.h"

class QLineEdit;
class QScrollArea;

namespace vp {

// What the control remembers while it is shown: whether the list is open and the query.
// An owner that builds the control again (a table row's panel) passes the same state on,
// so its rebuild keeps both; a fresh state starts closed and empty.
struct RosterSelectState {
  bool open = false;
  QString query;
};

struct RosterSelectParams {
  QString title;                                   // "Mentors", "Traders" or "Members"
  std::vector<teams::TeamMember> roster;           // in the owner's order
  std::function<bool(const teams::TeamMember&)> isSelected;
  std::function<void(const teams::TeamMember&)> onToggle;
  int selectedCount = 0;                           // the badge; the control never counts
  bool showRole = false;
};

// Indexes into `roster` of the members the query shows: all of them for a query of blanks;
// otherwise those whose name or e-mail, lower-cased, contains the trimmed lower-cased query
// as plain text. In roster order.
std::vector<int> rosterSelectMatches(const std::vector<teams::TeamMember>& roster, const QString& query);
// A row's second line: the e-mail, with " · Mentor" or " · Trader" after it when `showRole`.
QString rosterSelectSecondLine(const teams::TeamMember& member, bool showRole);

class RosterSelectHeader;
class RosterSelectList;

class RosterCollapsibleSelect : public QWidget {
  Q_OBJECT
 public:
  explicit RosterCollapsibleSelect(RosterSelectParams params, std::shared_ptr<RosterSelectState> state = nullptr,
                                   QWidget* parent = nullptr);
  ~RosterCollapsibleSelect() override;

  // The owner's rebuild: new parameters, the same open state and query.
  void setParams(RosterSelectParams params);
  const RosterSelectParams& params() const { return _params; }
  const std::shared_ptr<RosterSelectState>& state() const { return _state; }

  bool isOpen() const { return _state->open; }
  // As a click on the header.
  void toggleOpen();
  // Back to closed with no query, as a control shown afresh.
  void reset();
  QString query() const { return _state->query; }

  QWidget* header() const;
  // Shown only while open and the roster is not empty.
  QLineEdit* searchField() const { return _search; }
  QScrollArea* listArea() const { return _scroll; }
  RosterSelectList* list() const { return _list; }

  QString badgeText() const;
  QColor badgeTextColor() const;
  QColor badgeFillColor() const;
  // The members shown now, and the text shown instead when there are none ("" otherwise).
  std::vector<teams::TeamMember> shownMembers() const;
  QString emptyText() const;
  // As a click on the row of the shown member at that index.
  void tapShown(int index);

 private:
  void _refilter();
  void _relayout();

  RosterSelectParams _params;
  std::shared_ptr<RosterSelectState> _state;
  RosterSelectHeader* _header;
  QWidget* _openPart;
  QLineEdit* _search;
  QWidget* _searchGap;
  QScrollArea* _scroll;
  RosterSelectList* _list;
};

// The list area's content: the shown rows, or the empty text.
class RosterSelectList : public QWidget {
  Q_OBJECT
 public:
  explicit RosterSelectList(RosterCollapsibleSelect* owner);
  void setShown(std::vector<int> shown, QString emptyText);
  const std::vector<int>& shown() const { return _shown; }
  QString emptyText() const { return _emptyText; }
  int rowHeight() const;
  // The row of the shown member at that index, in this widget's coordinates.
  QRect rowRect(int index) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  static constexpr int kPad = 4;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int _rowAt(QPoint pos) const;
  RosterCollapsibleSelect* _owner;
  std::vector<int> _shown;
  QString _emptyText;
  int _hover = -1;
  int _pressed = -1;
};

}  // namespace vp
