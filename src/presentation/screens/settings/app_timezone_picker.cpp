#include "presentation/screens/settings/app_timezone_picker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <date/tz.h>

#include <algorithm>
#include <memory>

#include "domain/utils/timezone_labels.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

struct ZoneEntry {
  std::string id;
  int offsetMinutes = 0;
  std::string label;
};

std::vector<ZoneEntry> allZones() {
  std::vector<ZoneEntry> zones;
  try {
    for (const auto& zone : date::get_tzdb().zones) {
      const std::string id(zone.name());
      zones.push_back({id, timezoneOffsetMinutesNow(id), formatTimezoneLabel(id)});
    }
  } catch (const std::exception&) {
  }
  std::sort(zones.begin(), zones.end(), [](const ZoneEntry& a, const ZoneEntry& b) {
    return a.offsetMinutes != b.offsetMinutes ? a.offsetMinutes < b.offsetMinutes : a.id < b.id;
  });
  return zones;
}

}  // namespace

void showAppTimezonePicker(QWidget* anchor, std::optional<std::string> currentId,
                           std::vector<TimezonePickerLeading> leading,
                           std::function<void(std::optional<std::string>)> onDone) {
  if (!anchor || !isLaidOutAndVisible(anchor)) {
    if (onDone) onDone(std::nullopt);
    return;
  }
  auto* layer = new OverlayLayer(anchor);
  layer->setObjectName(QStringLiteral("vpTimezonePickerLayer"));
  auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(onDone));
  QPointer<OverlayLayer> weak(layer);
  auto finish = [weak, done](std::optional<std::string> id) {
    if (!*done) return;
    auto callback = std::exchange(*done, nullptr);
    if (weak) weak->deleteLater();
    callback(std::move(id));
  };
  layer->setOutsideClickHandler([finish] { finish(std::nullopt); });

  auto* panel = new QWidget(layer);
  panel->setObjectName(QStringLiteral("vpTimezonePicker"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral(
      "#vpTimezonePicker { background: #131519; border: 1px solid #262A32; border-radius: 8px; }"
      "QLineEdit { background: transparent; border: none; border-bottom: 1px solid #262A32; color: #F5F5F7;"
      " font-size: 12px; padding: 8px 10px; }"
      "QListWidget { background: transparent; border: none; color: #F5F5F7; font-size: 12px; outline: 0; }"
      "QListWidget::item { height: 28px; padding-left: 8px; border-radius: 4px; }"
      "QListWidget::item:hover { background: rgba(77,156,118,26); }"
      "QListWidget::item:selected { background: rgba(77,156,118,77); color: #4D9C76; font-weight: 600; }"));
  panel->setFixedWidth(320);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(1, 1, 1, 6);
  column->setSpacing(0);
  auto* search = new QLineEdit(panel);
  search->setPlaceholderText(QStringLiteral("Search…"));
  column->addWidget(search);
  auto* list = new QListWidget(panel);
  list->setFixedHeight(320);
  list->setUniformItemSizes(true);
  column->addWidget(list);

  auto zones = std::make_shared<std::vector<ZoneEntry>>(allZones());
  for (const auto& l : leading) {
    QString text = QString::fromStdString(l.label);
    if (!l.subtitle.empty()) text += QStringLiteral(" · ") + QString::fromStdString(l.subtitle);
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, QString::fromStdString(l.id));
    item->setData(Qt::UserRole + 1, true);
    if (currentId && *currentId == l.id) item->setSelected(true);
  }
  for (const auto& z : *zones) {
    auto* item = new QListWidgetItem(QString::fromStdString(z.label), list);
    item->setData(Qt::UserRole, QString::fromStdString(z.id));
    if (currentId && *currentId == z.id) item->setSelected(true);
  }
  list->scrollToTop();
  QObject::connect(list, &QListWidget::itemClicked, layer,
                   [finish](QListWidgetItem* item) { finish(item->data(Qt::UserRole).toString().toStdString()); });
  QObject::connect(search, &QLineEdit::textChanged, list, [list](const QString& raw) {
    const QString needle = raw.trimmed().toLower();
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const bool lead = item->data(Qt::UserRole + 1).toBool();
      const bool match = needle.isEmpty() || item->data(Qt::UserRole).toString().toLower().contains(needle) ||
                         item->text().toLower().contains(needle);
      item->setHidden(!lead && !match);
    }
  });

  panel->adjustSize();
  const QPoint at = anchor->mapTo(anchor->window(), QPoint(0, anchor->height() + 2));
  panel->move(std::min(at.x(), std::max(0, layer->width() - panel->width())), at.y());
  panel->show();
  search->setFocus();
}

}  // namespace vp
