#pragma once
// The body of the Time Analysis tab: one scrolling page of titled sections in the order
// of planTimeAnalysis, each view inside its DataPlaceholder, the paired sections side by
// side above 900 px. Without trades only the empty state is shown.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

#include "presentation/screens/time_analysis/time_analysis_sections.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;

namespace vp {

class DataPlaceholder;

// The info icon after a section title: its question shows, 250 ms after the pointer
// rests on it, in a card-coloured bubble above the icon (below when there is no room).
class SectionInfoIcon : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowDelayMs = 250;
  explicit SectionInfoIcon(QString text, QWidget* parent = nullptr);
  ~SectionInfoIcon() override;
  QString text() const { return _text; }
  void setText(QString text);
  QWidget* bubble() const { return _bubble; }
  // Shows the bubble at once (the hover's timer ends here).
  void showBubble();

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _hideBubble();
  QString _text;
  QTimer _timer;
  QPointer<QWidget> _bubble;
};

// One section: the header (title, info icon, trailing widget) and, 12 px below, the view
// inside its DataPlaceholder.
class TimeAnalysisSectionBlock : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `view` and `trailing`.
  TimeAnalysisSectionBlock(QWidget* view, bool hasData, std::vector<QStringList> missingColumns, QString tooltip,
                           QString title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
  void setState(bool hasData, std::vector<QStringList> missingColumns, QString tooltip, QString title);
  QLabel* titleLabel() const { return _title; }
  // Null while the section has no question.
  SectionInfoIcon* infoIcon() const { return _info->isHidden() ? nullptr : _info; }
  QWidget* trailing() const { return _trailing; }
  DataPlaceholder* placeholder() const { return _placeholder; }

 private:
  QLabel* _title;
  SectionInfoIcon* _info;
  QWidget* _trailing;
  DataPlaceholder* _placeholder;
};

// Two sections side by side in shares leftFlex : rightFlex with 24 px between them when
// the row is wider than 900 px, else one above the other with 32 px between them.
class ResponsiveRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBreakpoint = 900;
  ResponsiveRow(QWidget* left, QWidget* right, int leftFlex = 1, int rightFlex = 1, QWidget* parent = nullptr);
  bool sideBySide() const { return width() > kBreakpoint; }
  QWidget* left() const { return _left; }
  QWidget* right() const { return _right; }

 private:
  QWidget* _left;
  QWidget* _right;
};

TimeAnalysisSectionBlock* _blockSection(QWidget* view, bool hasData, std::vector<QStringList> missingColumns,
                                        QString tooltip, QString title, QWidget* trailing = nullptr);
ResponsiveRow* _responsiveRow(QWidget* left, QWidget* right, int leftFlex = 1, int rightFlex = 1);

class TimeAnalysisContent : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the content.
  explicit TimeAnalysisContent(state::ProviderContainer& container, QWidget* parent = nullptr);

  bool showsEmptyState() const { return _empty != nullptr; }
  QWidget* emptyState() const { return _empty; }
  // Null while the empty state is shown.
  QScrollArea* scrollArea() const { return _scroll; }
  TimeAnalysisSectionBlock* section(TimeAnalysisSection s) const;
  // Rows 3 to 5, the paired ones, in page order; empty while the empty state is shown.
  std::vector<ResponsiveRow*> pairedRows() const;
  const TimeAnalysisPlan& plan() const { return _plan; }
  // True while views of sections are still to be made: they are made one at a time, each
  // after the window has painted the one before and rested, top first, so a large journal's
  // page never holds the window at once.
  bool buildingViews() const { return _pagePosted || !_pendingViews.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _refresh();
  void _buildPage();
  void _buildNextView();
  void _awaitFrame();
  bool _figuresReady(TimeAnalysisSection s) const;
  void _resumeViews();
  void _clear();
  QWidget* _viewFor(TimeAnalysisSection s, QWidget* host);

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  TimeAnalysisPlan _plan;
  QWidget* _empty = nullptr;
  QScrollArea* _scroll = nullptr;
  std::array<TimeAnalysisSectionBlock*, kTimeAnalysisSectionCount> _sections{};
  std::array<ResponsiveRow*, 3> _rows{};
  struct PendingView {
    QPointer<QWidget> host;
    TimeAnalysisSection section;
  };
  std::vector<PendingView> _pendingViews;  // page order
  QTimer _viewTimer;
  QPointer<QWidget> _page;
  // A view was made and the page has not been painted since.
  bool _awaitingFrame = false;
  bool _pagePosted = false;  // the page is to be made in the next turn
};

}  // namespace vp
