#pragma once
// The app's own popup menu, drawn in the window overlay (never a separate popup window),
// and the kebab button that opens it. At most one menu is open at a time.
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/utils/kit_glyphs.h"

namespace vp {

struct AppMenuItem {
  AppMenuItem(QVariant value = {}, QString label = {}, Glyph icon = Glyph::none, bool enabled = true,
              bool destructive = false, bool isDivider = false)
      : value(std::move(value)), label(std::move(label)), icon(icon), enabled(enabled), destructive(destructive),
        isDivider(isDivider) {}
  QVariant value;  // returned when the row is chosen
  QString label;
  Glyph icon = Glyph::none;
  bool enabled = true;
  bool destructive = false;
  bool isDivider = false;
  QString tooltip;  // shown over the row, enabled or not

  static AppMenuItem divider() { return AppMenuItem{{}, {}, Glyph::none, false, false, true}; }
};

// Where the menu's edges go, as offsets from the screen's edges (only the set ones apply).
struct AppMenuPlacement {
  std::optional<int> left, top, right, bottom;
  bool operator==(const AppMenuPlacement&) const = default;
};

// Pure placement of a menu with `itemCount` items (32 px estimated each) on a W x H screen.
AppMenuPlacement placeAppMenu(QSize screen, QPoint anchor, int itemCount, bool expandLeftward, int maxWidth);

using AppMenuResult = std::function<void(std::optional<QVariant>)>;

// Opens a menu at `globalAnchor` in the window of `context`. `onResult` gets the chosen
// value, or none when the menu is dismissed (outside tap, or another menu opening).
void showAppMenu(QPoint globalAnchor, QWidget* context, const QList<AppMenuItem>& items, AppMenuResult onResult,
                 bool expandLeftward = false, int maxWidth = 260);
// The open menu's panel, or null. Dismisses it when asked.
QWidget* openAppMenuPanel();
void dismissAppMenu();

class AppKebabButton : public QWidget {
  Q_OBJECT
 public:
  using ItemsBuilder = std::function<void(std::function<void(QList<AppMenuItem>)> deliver)>;

  explicit AppKebabButton(QWidget* parent = nullptr);
  void setItems(std::optional<QList<AppMenuItem>> items) { _items = std::move(items); }
  // Used when no items are set; may deliver later (asynchronously).
  void setItemsBuilder(ItemsBuilder builder) { _itemsBuilder = std::move(builder); }
  void setOnSelected(std::function<void(const QVariant&)> onSelected) { _onSelected = std::move(onSelected); }
  void setIcon(Glyph icon) { _icon = icon; update(); }
  void setIconColor(std::optional<QColor> color) { _iconColor = color; update(); }
  void setTooltipText(const QString& text) { setToolTip(text); }
  bool hovered() const { return _hovered; }
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void openWith(const QList<AppMenuItem>& items);
  std::optional<QList<AppMenuItem>> _items;
  ItemsBuilder _itemsBuilder;
  std::function<void(const QVariant&)> _onSelected;
  Glyph _icon = Glyph::moreVert;
  std::optional<QColor> _iconColor;
  bool _hovered = false;
};

}  // namespace vp
