#pragma once
// One playbook setup in the setups grid: identifier, name, description, the trade count and
// win rate of its trades, and a strip of its first images; the menu shares, withdraws,
// edits or deletes it. A click anywhere but the menu opens it.
#include <QFont>
#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "domain/statistics/summary_metrics.h"
#include "presentation/screens/setups/setup_thumbnails.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

namespace vp {

// The menu: share or disconnect and a divider only with a mentor, then edit and delete.
QList<AppMenuItem> setupCardMenuItems(bool hasMentor, bool shared);
// "12 trades  58% win rate"; empty without trades.
QString setupCardSummaryText(const SummaryMetrics& summary);
// "1 image", "5 images".
QString setupCardImageCountText(size_t count);

class SetupCard : public KitControl {
  Q_OBJECT
 public:
  static constexpr int kHeight = 190;
  static constexpr int kMaxWidth = 320;
  static constexpr int kPadding = 16;

  struct Callbacks {
    std::function<void()> open, edit, remove, share, disconnect;
  };

  // `container` must outlive the card.
  SetupCard(state::ProviderContainer& container, db::Setup setup, bool shared, bool hasMentor, Callbacks callbacks,
            QWidget* parent = nullptr);

  // A changed row or flag of the same setup: the card stays (flows awaiting it go on).
  void setState(const db::Setup& setup, bool shared, bool hasMentor);
  const db::Setup& setup() const { return _setup; }
  bool shared() const { return _shared; }
  bool hasMentor() const { return _hasMentor; }
  AppKebabButton* menuButton() const { return _menu; }
  // Runs the menu's choice as a pick of `value` would.
  void choose(const QString& value);

  // What the strip shows now (tests).
  enum class StripState { empty, none, images };
  StripState stripState() const;
  size_t imageCount() const { return _images ? _images->size() : 0; }
  // Thumbnails shown: for each of the first three images, whether its picture is missing.
  std::vector<bool> thumbnailsMissing() const;
  bool thumbnailsSettled() const;
  QString summaryText() const { return setupCardSummaryText(_summary); }

 protected:
  bool acceptsPointer() const override { return true; }
  void tapped() override;
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _watchSummary();
  void _setImages(const state::AsyncValue<std::vector<db::SetupImage>>& images);
  void _requestThumbnails();
  void _paintStrip(QPainter& p, const QRect& strip);
  // The identifier, name and description lines as drawn, laid out once per width, font and
  // row rather than on every paint.
  void _layoutTexts();

  state::ProviderContainer& _container;  // not owned
  db::Setup _setup;
  bool _shared;
  bool _hasMentor;
  Callbacks _callbacks;
  AppKebabButton* _menu = nullptr;
  std::optional<std::vector<db::SetupImage>> _images;  // none while loading or after an error
  SummaryMetrics _summary;
  // By stored local path; absent while decoding.
  std::map<std::string, SetupThumbnail> _thumbs;
  state::Subscription _imagesSub, _summarySub;
  struct Texts {
    int width = -1;
    QFont font;
    QString identifier, name;
    QStringList description;
  } _texts;
};

}  // namespace vp
