#pragma once
// The full-screen viewer the mentor opens from a row of a mentee's table: the trade's first
// screenshot, a side toolbar to step through the sheet's trades (in the order handed in,
// hidden and filtered ones included), to draw (never stored) and to show a panel with every
// column of the trade. While a live session runs it publishes the trade and its screenshot.
//
// A screenshot's signed URL is looked up once per trade; its bytes are downloaded once per
// trade and shared by the picture, the PNG export and the live session.
#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

namespace annotation {
class AnnotatableImageViewer;
class AnnotationSideToolbar;
}  // namespace annotation
namespace live {
class LiveSessionController;
}
class MentorImageErrorView;
class MentorImagePlaceholder;
class ProgressSpinner;

// `_stringifyCellValue`: the text of a cell in the data panel; `value` null when the trade
// holds nothing under the column.
QString stringifyMentorCellValue(const Json& column, const Json* value, const DateTimeFormatter& formatter);
// `_resolveValueColor`: green above 0 and red below for the result columns, else neutral.
QColor resolveMentorValueColor(const Json& column, const Json* value);

// One line of the data panel, as shown.
struct MentorDataRow {
  QString label, value;
  QColor color;
};

// The card beside the picture: "Trade N of M" and one line per column. Each build hands the
// trade to a running live session; its end takes it away again.
class MentorTradeDataPanel : public QFrame {
  Q_OBJECT
 public:
  MentorTradeDataPanel(state::ProviderContainer& container, Json trade, state::JsonMapList columns, int indexInList,
                       int totalInList, QWidget* parent = nullptr);
  ~MentorTradeDataPanel() override;

  void setTrade(Json trade, int indexInList, int totalInList);
  const std::vector<MentorDataRow>& rows() const { return _rows; }
  // "Trade N of M", or empty when there is no header.
  QString headerText() const;
  std::string tradeId() const;
  // Its content's height: the viewer gives it no more, and at most the room there is.
  int preferredHeight() const;
  bool showsNoColumns() const { return _empty != nullptr; }

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  Json _trade;
  state::JsonMapList _columns;
  int _index, _total;
  std::shared_ptr<live::LiveSessionController> _session;
  int _generation = 0;
  QVBoxLayout* _layout = nullptr;
  QWidget* _body = nullptr;
  QLabel* _header = nullptr;
  QLabel* _empty = nullptr;
  std::vector<MentorDataRow> _rows;
  std::vector<state::Subscription> _subs;
};

class MentorTradesFullscreenViewer : public QWidget {
  Q_OBJECT
 public:
  // The answer of a bytes request: the bytes, or the error text.
  using BytesDone = std::function<void(std::optional<QByteArray> bytes, QString error)>;

  MentorTradesFullscreenViewer(state::ProviderContainer& container, state::JsonMapList columns,
                               std::shared_ptr<const MentorScreenshotsByTrade> screenshots, std::string tradeId,
                               std::string menteeId, state::JsonMapList trades, std::function<void()> close,
                               QWidget* parent = nullptr);
  ~MentorTradesFullscreenViewer() override;

  const std::string& currentTradeId() const { return _currentTradeId; }
  // The current trade's place in the handed-in list, -1 when it is not there.
  int position() const;
  void goPrev();
  void goNext();
  // `_loadUrl`: the signed URL of the trade's first screenshot, unless already known.
  void loadUrl(const std::string& tradeId);
  // The error view's click: forgets the trade's URL and looks it up again.
  void retry();
  void toggleDataPanel();
  // `_loadShareBytes`: the trade's screenshot bytes; callers asking while a download runs
  // share it. A failed download is forgotten, so the next request tries again.
  void loadShareBytes(const std::string& tradeId, BytesDone done);

  // Read-outs for tests.
  enum class Shown { none, loading, error, image };
  Shown shown() const { return _shown; }
  QString errorText() const;
  bool pictureBroken() const;
  bool pictureReady() const;
  MentorImageErrorView* errorView() const { return _errorView; }
  MentorImagePlaceholder* placeholder() const { return _none; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  annotation::AnnotationSideToolbar* toolbar() const { return _toolbar; }
  MentorTradeDataPanel* dataPanel() const { return _panel; }
  bool dataPanelShown() const { return _dataPanelShown; }
  bool drawing() const { return _drawing; }
  QWidget* footer() const { return _footer; }
  QRect contentRect() const;
  int urlLookups() const { return _urlLookups; }
  int downloadsStarted() const { return _downloads; }

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct ShareDownload {
    bool finished = false;
    QByteArray bytes;
    std::vector<BytesDone> waiters;
  };
  void _go(int step);
  void _refresh();
  void _syncToolbar();
  void _syncPanel();
  void _layoutParts();
  void _showPicture();
  void _downloadShareBytes(const std::string& tradeId, const std::shared_ptr<ShareDownload>& download);
  void _finishDownload(const std::string& tradeId, const std::shared_ptr<ShareDownload>& download,
                       std::optional<QByteArray> bytes, const QString& error);
  void _keepPicture(const std::string& tradeId, QImage image);
  const Json* _firstImage(const std::string& tradeId) const;
  const Json* _currentTrade() const;
  int _bottomReserve() const;

  state::ProviderContainer& _container;
  state::JsonMapList _columns;
  std::shared_ptr<const MentorScreenshotsByTrade> _screenshots;
  std::string _currentTradeId;
  std::string _menteeId;
  state::JsonMapList _trades;
  std::function<void()> _close;
  std::shared_ptr<live::LiveSessionController> _session;

  bool _dataPanelShown = false;
  bool _drawing = false;
  std::optional<std::string> _lastPublishedImageId;
  std::map<std::string, std::optional<std::string>> _urls;
  std::map<std::string, bool> _loading;
  std::map<std::string, QString> _errors;
  std::map<std::string, std::shared_ptr<ShareDownload>> _shareBytes;
  std::deque<std::string> _finishedOrder;  // finished downloads kept, oldest first
  // Decoded pictures of the trades seen last; null image: the bytes did not decode or
  // did not come.
  std::map<std::string, QImage> _pictures;
  std::deque<std::string> _pictureOrder;
  std::string _viewerTradeId;  // the trade whose picture the image viewer holds
  int _urlLookups = 0;
  int _downloads = 0;
  Shown _shown = Shown::none;

  QWidget* _content = nullptr;
  QStackedLayout* _stack = nullptr;
  MentorImagePlaceholder* _none = nullptr;
  ProgressSpinner* _spinner = nullptr;
  MentorImageErrorView* _errorView = nullptr;
  QWidget* _imageHost = nullptr;
  ProgressSpinner* _pictureSpinner = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  annotation::AnnotationSideToolbar* _toolbar = nullptr;
  MentorTradeDataPanel* _panel = nullptr;
  QWidget* _footer = nullptr;
};

// Opens the viewer on `tradeId` over a blurred, darkened backdrop that a click outside does
// not close; `onClosed` runs once it has closed.
void showMentorTradesFullscreen(QWidget* context, state::ProviderContainer& container, state::JsonMapList columns,
                                std::shared_ptr<const MentorScreenshotsByTrade> screenshots, const std::string& tradeId,
                                const std::string& menteeId, state::JsonMapList trades,
                                std::function<void()> onClosed = nullptr);

}  // namespace vp
