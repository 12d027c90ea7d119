/*
 * Turns a list of items and a selected id into a small pill that opens a searchable menu and
 * reports the pick to its owner. setItems stores both inputs, then _apply copies them into menu
 * entries, sets the pill's label and resizes pill, menu and dropdown in turn. The menu gets the
 * hover events, so an event filter passes them to the pill, which fades its fill. A pick goes out
 * through the callback and leaves the stored selection as it was, so the owner calls setItems to
 * move the label.
 */
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"

namespace vp {

namespace {

// The two limits differ by one to leave room for the ellipsis: a name of 12 characters is shown
// whole, one of 13 becomes 11 plus "…", again 12.
constexpr int kPickerMaxCharacters = 12;
constexpr int kPickerKeptCharacters = 11;

QFont menteePickerFont() {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(12);
  f.setWeight(QFont::Medium);
  return f;
}

// Where each character the user sees ends (grapheme clusters), so an emoji or a letter
// with its accent is never split.
std::vector<int> menteePickerCharacterEnds(const QString& text) {
  // The offsets count UTF-16 units, so they can be passed straight to QString::left. The finder
  // starts at 0 and returns -1 past the end, which stops the loop; an empty text gives an empty
  // list.
  std::vector<int> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) ends.push_back(at);
  return ends;
}

}  // namespace

QString menteePickerLabel(const std::vector<MenteePickerItem>& items, const std::optional<QString>& selectedId) {
  if (items.empty()) return QStringLiteral("None");
  // The first item's name stands as the fallback, so a selected id that matches no item still
  // gives a label.
  QString name = items.front().name;
  if (selectedId)
    for (const auto& item : items)
      if (item.id == *selectedId) {
        name = item.name;
        break;
      }
  const std::vector<int> ends = menteePickerCharacterEnds(name);
  if (int(ends.size()) <= kPickerMaxCharacters) return name;
  // Entry 10 is the offset just after the eleventh character. If one of those eleven is an emoji
  // of two units and the others take one each, the cut falls at 12 units, not 11.
  return name.left(ends[kPickerKeptCharacters - 1]) + QStringLiteral("\u2026");
}

// The pill drawn as the menu's trigger: label, 2 px, the drop-down arrow.
class MenteePickerPill : public QWidget {
 public:
  MenteePickerPill(MenteePickerStyle style, QWidget* parent) : QWidget(parent), _style(style) {
    setFont(menteePickerFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(150);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _progress = v.toDouble();
      update();
    });
  }
  // The size is fixed from sizeHint(), which measures _label, so the new text has to be stored
  // first.
  void setLabel(const QString& label) {
    _label = label;
    setFixedSize(sizeHint());
    update();
  }
  // A repeated state returns early, so it does not restart a fade that is already running.
  void setHovered(bool hovered) {
    if (hovered == _hovered) return;
    _hovered = hovered;
    _fade->stop();
    // The fade starts from the progress now on screen. If the pointer leaves at 0.4, the fill runs
    // from 0.4 back to 0 without a jump.
    _fade->setStartValue(_progress);
    _fade->setEndValue(hovered ? 1.0 : 0.0);
    _fade->start();
  }
  bool hovered() const { return _hovered; }
  QColor background() const {
    const QColor& a = _style.background;
    const QColor& b = _style.hoverBackground;
    // Linear mix of each channel, alpha included: alpha going from 38 to 51 stands at 44.5 when
    // the progress is 0.5.
    auto mix = [t = _progress](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    const int text = std::min(fm.horizontalAdvance(_label), _style.maxLabelWidth);
    // Left padding 8, label, gap 2, arrow 18, right padding 8: a label 60 px wide gives a pill of
    // 96 px. paintEvent subtracts the same numbers, so a change here must be made there too.
    return {8 + text + 2 + 18 + 8, 5 + std::max(fm.height(), 18) + 5};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    const QFontMetrics fm(font());
    // The clamp to 0 covers a pill narrower than the 36 px taken by padding, gap and arrow.
    const int textWidth = std::max(0, std::min(width() - 8 - 2 - 18 - 8, _style.maxLabelWidth));
    p.setPen(_style.textColor);
    p.setFont(font());
    p.drawText(QRect(8, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(_label, Qt::ElideRight, textWidth));
    const QRectF arrow(8 + textWidth + 2, (height() - 18) / 2.0, 18, 18);
    if (materialIconAvailable(QStringLiteral("arrow_drop_down")))
      paintMaterialIcon(p, QStringLiteral("arrow_drop_down"), arrow, _style.textColor);
    else
      paintGlyph(p, Glyph::dropDown, arrow, _style.textColor);
  }

 private:
  MenteePickerStyle _style;
  QString _label;
  bool _hovered = false;
  double _progress = 0;
  QVariantAnimation* _fade;
};

MenteePickerDropdown::MenteePickerDropdown(std::vector<MenteePickerItem> items, std::optional<QString> selectedId,
                                           std::function<void(const QString& id)> onSelected,
                                           std::shared_ptr<PreferencesStore> preferences, MenteePickerStyle style,
                                           QWidget* parent)
    : QWidget(parent), _onSelected(std::move(onSelected)) {
  setObjectName(QStringLiteral("menteePicker"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _pill = new MenteePickerPill(style, nullptr);
  _menu = new SearchableSheetMenu(
      _pill, {}, std::nullopt,
      [this](std::optional<QString> id) {
        // A dismissed menu picks nothing.
        if (id && _onSelected) _onSelected(*id);
      },
      std::move(preferences), this);
  _menu->setAttribute(Qt::WA_Hover);
  _menu->installEventFilter(this);
  layout->addWidget(_menu);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Comes last because _apply uses both _pill and _menu.
  setItems(std::move(items), std::move(selectedId));
}

void MenteePickerDropdown::setItems(std::vector<MenteePickerItem> items, std::optional<QString> selectedId) {
  _items = std::move(items);
  _selectedId = std::move(selectedId);
  _apply();
}

void MenteePickerDropdown::_apply() {
  std::vector<SheetMenuItem> entries;
  entries.reserve(_items.size());
  for (const auto& item : _items) {
    SheetMenuItem e;
    e.id = item.id;
    e.name = item.name;
    // An item with no creation time is handed over as 0, the start of the epoch, while a missing
    // update time stays absent.
    e.createdAt = item.createdAt.value_or(0);
    e.updatedAt = item.updatedAt;
    e.source = item.badge;
    // The count is captured by value, so the factory does not depend on _items, which the next
    // setItems replaces.
    if (item.countText)
      e.trailing = [text = *item.countText](QWidget* parent) -> QWidget* {
        auto* count = new QLabel(text, parent);
        count->setObjectName(QStringLiteral("menteePickerCount"));
        QFont f = tabularFont(QFont(QStringLiteral("Geist")));
        f.setPixelSize(11);
        count->setFont(f);
        count->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::secondaryText.name()));
        return count;
      };
    entries.push_back(std::move(e));
  }
  _menu->setItems(std::move(entries));
  _menu->setSelectedId(_selectedId);
  // The label sets the pill's size, so it precedes the resizing, which goes from the innermost
  // widget outwards.
  _pill->setLabel(menteePickerLabel(_items, _selectedId));
  _pill->adjustSize();
  _menu->adjustSize();
  adjustSize();
}

QString MenteePickerDropdown::label() const { return menteePickerLabel(_items, _selectedId); }
bool MenteePickerDropdown::hovered() const { return _pill->hovered(); }
QColor MenteePickerDropdown::currentBackground() const { return _pill->background(); }
void MenteePickerDropdown::open() { _menu->open(); }

bool MenteePickerDropdown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _menu) {
    if (event->type() == QEvent::Enter) _pill->setHovered(true);
    else if (event->type() == QEvent::Leave) _pill->setHovered(false);
  }
  // Hover events are only observed here and still go on to the base class.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vp
