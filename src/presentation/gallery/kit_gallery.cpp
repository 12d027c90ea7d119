/*
 * Builds one static page that shows the widget kit in its various states, with fixed sample data.
 * The constructor does all the work: it fills five cards, block by block, and places them in a
 * three-column grid. A card supplies the frame, the heading and a body layout; rows taken from it
 * hold widgets side by side and are closed with a stretch. Callbacks do nothing or are left empty,
 * so using a widget here changes no application data. Qt's parent tree owns everything that is
 * created.
 */
#include "presentation/gallery/kit_gallery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <limits>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/widgets/add_column_icon.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/icons/vorn_section_icons.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/metrics/metric_tables.h"
#include "presentation/widgets/metrics_expand_widgets.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/selectable_row.h"
#include "presentation/widgets/styled_dropdown.h"

namespace vp {

namespace {

// A titled panel that paints its own rounded frame. Callers fill it through body() for items that
// take the full width, or row() for items side by side.
class Card : public QWidget {
 public:
  Card(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* c = new QVBoxLayout(this);
    c->setContentsMargins(16, 14, 16, 16);
    c->setSpacing(10);
    auto* t = new QLabel(title.toUpper(), this);
    // font() returns a const reference, so the font is copied, changed and set back; this keeps
    // the family the label already had.
    QFont f = t->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    t->setFont(f);
    t->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
    c->addWidget(t);
    _body = new QVBoxLayout;
    _body->setSpacing(10);
    // Hands _body to the outer layout, which then owns it. Only from here on does _body belong to
    // the card, so widgets added to it become the card's children.
    c->addLayout(_body);
    // Takes up spare height below the body. The grid makes cards in one row equally tall, and
    // without this the contents of a shorter card would spread out instead of staying at the top.
    c->addStretch(1);
  }
  QVBoxLayout* body() { return _body; }
  // The row joins the body before it is returned, so it already belongs to the card. Widgets the
  // gallery creates with itself as parent are therefore moved to the card as soon as they are
  // added.
  QHBoxLayout* row() {
    auto* r = new QHBoxLayout;
    r->setSpacing(10);
    _body->addLayout(r);
    return r;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::surface);
    // The 1-pixel pen is centred on the path, so the half-pixel inset puts the line fully inside
    // the widget: a width of 300 gives a path from 0.5 to 299.5 and a stroke from 0 to 300.
    // Without it the outer half would be clipped and the edge blurred. The corners outside the
    // radius stay unpainted and show the gallery's background.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  // Owned by the card's layout, so it is never deleted here; set once in the constructor.
  QVBoxLayout* _body;
};

// The parent owns the returned label, so callers need not keep the pointer.
QLabel* kitGalleryCaption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(11);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: #6B6B70;"));
  return l;
}

// Call it after the last widget of a row. The stretch takes the leftover width and keeps the
// widgets at the left; a widget added later would land at its far side.
void fin(QHBoxLayout* row) { row->addStretch(1); }

// The value is finished text, such as "64%", and is not computed or formatted here.
MetricChipData chipOf(const char* label, const char* value, uint32_t color) {
  MetricChipData chip;
  chip.label = label;
  chip.value = value;
  chip.color = color;
  return chip;
}

// lossR is passed as zero or negative, and totalR is expected to equal winR plus lossR: the "Calm"
// sample has 7.5 + -3.25 = 4.25. Nothing here checks the sum, so change the numbers together.
GroupMetrics groupOf(const char* key, double winRate, double totalR, double winR, double lossR) {
  GroupMetrics g;
  g.key = key;
  g.winRate = winRate;
  g.totalR = totalR;
  g.grossWinR = winR;
  g.grossLossR = lossR;
  return g;
}

}  // namespace

KitGallery::KitGallery(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpKitGallery"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 24);
  outer->setSpacing(16);
  auto* title = new QLabel(QStringLiteral("Vorn Plix \u00B7 widget kit"), this);
  QFont tf = title->font();
  tf.setPixelSize(22);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  outer->addWidget(title);
  auto* grid = new QGridLayout;
  grid->setSpacing(16);
  // The stretch factor gives all extra height to the grid, while the title keeps its own height.
  outer->addLayout(grid, 1);
  // Captures nothing, so the copies kept by the widgets stay valid after the constructor ends.
  auto noop = [] {};

  // Buttons
  auto* buttons = new Card(QStringLiteral("Buttons"), this);
  {
    auto* r = buttons->row();
    auto* large = new PrimaryButton(QStringLiteral("Import trades"), noop, this);
    large->setLarge(true);
    large->setIcon(Glyph::plus);
    r->addWidget(large);
    r->addWidget(new PrimaryButton(QStringLiteral("Save"), noop, this));
    auto* compact = new PrimaryButton(QStringLiteral("Apply"), noop, this);
    compact->setCompact(true);
    r->addWidget(compact);
    fin(r);
    auto* r2 = buttons->row();
    auto* destructive = new PrimaryButton(QStringLiteral("Delete"), noop, this);
    destructive->setDestructive(true);
    r2->addWidget(destructive);
    // The samples labelled as disabled get an empty callback instead of noop; that is the only
    // difference from the plain button above.
    r2->addWidget(new PrimaryButton(QStringLiteral("Disabled"), {}, this));
    auto* loading = new PrimaryButton(QStringLiteral("Syncing"), noop, this);
    loading->setLoading(true);
    r2->addWidget(loading);
    // Empty text plus a glyph shows the button with an icon alone.
    auto* iconOnly = new PrimaryButton(QString(), noop, this);
    iconOnly->setIcon(Glyph::check);
    r2->addWidget(iconOnly);
    fin(r2);
    auto* r3 = buttons->row();
    r3->addWidget(new SecondaryButton(QStringLiteral("Cancel"), noop, this));
    r3->addWidget(new SecondaryButton(QStringLiteral("Disabled"), {}, this));
    r3->addWidget(new AppIconButton(Glyph::edit, noop, 32, 18, this));
    auto* disabledIcon = new AppIconButton(Glyph::trash, noop, 32, 18, this);
    // This button has a callback, so it is disabled through the setter, unlike the text buttons
    // that get an empty one.
    disabledIcon->setButtonEnabled(false);
    r3->addWidget(disabledIcon);
    auto* kebab = new AppKebabButton(this);
    // Nothing listens for the choice, so picking the entry has no effect in the gallery.
    kebab->setItems(QList<AppMenuItem>{{1, QStringLiteral("Rename")}});
    r3->addWidget(kebab);
    r3->addWidget(new MetricExpandToggle(false, noop, this));
    auto* addCol = new AppIconButton(Glyph::none, noop, 32, 18, this);
    auto* icon = new AddColumnIcon(addCol);
    // The icon is a child of the button and sits in no layout, so its place is set by hand, 6
    // pixels from the left and top edges. The button itself is created with Glyph::none to leave
    // the spot free.
    icon->move(6, 6);
    r3->addWidget(addCol);
    fin(r3);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), noop, this);
    auto* del = new PrimaryButton(QStringLiteral("Delete Account"), noop, this);
    del->setDestructive(true);
    // Goes into the body rather than a row, so the action row gets the full card width.
    buttons->body()->addWidget(new DialogActionsRow({cancel, del}, this));
  }
  grid->addWidget(buttons, 0, 0);

  // Selection controls
  auto* selection = new Card(QStringLiteral("Check boxes, pills, toggles"), this);
  {
    auto* r = selection->row();
    // The caption after these four check boxes describes them in order, so reordering them means
    // changing its text too. The last two are the disabled ones, with empty callbacks.
    r->addWidget(new RoundCheckbox(false, [](bool) {}, 16, this));
    r->addWidget(new RoundCheckbox(true, [](bool) {}, 16, this));
    r->addWidget(new RoundCheckbox(true, {}, 18, this));
    r->addWidget(new RoundCheckbox(false, {}, 14, this));
    r->addWidget(kitGalleryCaption(QStringLiteral("off \u00B7 on \u00B7 on, disabled \u00B7 off, disabled"), this));
    fin(r);
    auto* pills = selection->row();
    pills->addWidget(new FilterPill(QStringLiteral("Last 30 days"), true, noop, Glyph::calendar, 11, this));
    pills->addWidget(new FilterPill(QStringLiteral("Winners"), false, noop, Glyph::none, 11, this));
    pills->addWidget(new FilterPill(QStringLiteral("Time"), false, noop, Glyph::clock, 10, this));
    pills->addWidget(new FilterTextLinkButton(QStringLiteral("Clear"), noop, this));
    fin(pills);
    auto* toggles = selection->row();
    toggles->addWidget(new MetricModeToggle(MetricMode::r, [](MetricMode) {}, this));
    toggles->addWidget(new MetricModeToggle(MetricMode::pnl, [](MetricMode) {}, this));
    fin(toggles);
    auto* search = new QLineEdit(this);
    // The line edit is a plain Qt one; this helper gives it the look of a filter search field.
    filterSearchDecoration(search, QStringLiteral("Search values..."), 13);
    selection->body()->addWidget(search);
    // The check box is created without a parent and handed to the row. The label is long on
    // purpose, to show how the row shortens it.
    selection->body()->addWidget(new FilterRow(new RoundCheckbox(true, [](bool) {}, 16),
                                               QStringLiteral("A long value label that is cut with an ellipsis at the end"),
                                               noop, this));
    // Three rows show a checked, an unchecked and a disabled entry. The disabled one combines an
    // empty check box callback with a final false for the row itself.
    selection->body()->addWidget(new SelectableListContainer(
        {new SelectableRow(QStringLiteral("Main journal"), noop, new RoundCheckbox(true, [](bool) {}, 16)),
         new SelectableRow(QStringLiteral("Futures sheet"), noop, new RoundCheckbox(false, [](bool) {}, 16)),
         new SelectableRow(QStringLiteral("Archived (disabled)"), noop, new RoundCheckbox(false, {}, 16), nullptr, false)},
        this));
  }
  grid->addWidget(selection, 0, 1);

  // Dropdowns
  auto* dropdowns = new Card(QStringLiteral("Dropdowns"), this);
  {
    auto* form = new FormDropdownField(this);
    // The shown text and the item flagged true are set separately, so both have to name the same
    // option.
    form->setValueText(QStringLiteral("Take Profit"));
    form->setItems({{QStringLiteral("Take Profit"), QStringLiteral("Take Profit"), true},
                    {QStringLiteral("Stop Loss"), QStringLiteral("Stop Loss")}});
    form->setShowColorDots(true);
    dropdowns->body()->addWidget(form);
    // Has neither a value nor items, so the hint is what there is to show.
    auto* hint = new FormDropdownField(this);
    hint->setHint(QStringLiteral("Choose a setup"));
    dropdowns->body()->addWidget(hint);
    auto* r = dropdowns->row();
    // The second argument is the text on display and repeats the flagged item's label; keep the
    // two equal.
    r->addWidget(new LabeledDropdown(QStringLiteral("Range"), QStringLiteral("This month"),
                                     {{1, QStringLiteral("This month"), true}}, [](const QVariant&) {}, this));
    r->addWidget(new LabeledDropdown(QStringLiteral("Currency"), QStringLiteral("USD"),
                                     {{1, QStringLiteral("USD"), true}}, [](const QVariant&) {}, this));
    fin(r);
    // The current value is given as the option's key, "utc", not as its label "UTC". This dropdown
    // and the next differ in the flag after the callback, false here and true there.
    dropdowns->body()->addWidget(new StyledDropdown(QStringLiteral("utc"),
                                                    {{QStringLiteral("utc"), QStringLiteral("UTC")}},
                                                    [](const QVariant&) {}, false, std::nullopt, this));
    dropdowns->body()->addWidget(new StyledDropdown(QStringLiteral("ny"),
                                                    {{QStringLiteral("ny"), QStringLiteral("America/New_York")}},
                                                    [](const QVariant&) {}, true, std::nullopt, this));
  }
  grid->addWidget(dropdowns, 0, 2);

  // Colours and helpers
  auto* helpers = new Card(QStringLiteral("Option colours and icons"), this);
  {
    auto* r = helpers->row();
    // Of the words below, A, B and C are in this list while the other five are not, so the colour
    // look-up is shown for both cases.
    const std::vector<std::string> opts = {"A+", "A", "B", "C"};
    for (const char* word : {"Win", "Loss", "Break Even", "Long", "Short", "A", "B", "C"}) {
      auto* chip = new QLabel(QString::fromUtf8(word), this);
      const QColor c = resolveOptionDotColor(word, opts, nullptr);
      // One colour serves twice, at full strength for the text and at 18 percent opacity for the
      // fill. HexArgb is needed for the fill, because name() without it drops the alpha and the
      // text would vanish into a solid background of the same colour.
      chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px;"
                                         " font-size: 11px; font-weight: 600; }")
                              .arg(c.name(), colors::withOpacity(c, 0.18).name(QColor::HexArgb)));
      r->addWidget(chip);
    }
    fin(r);
    auto* icons = helpers->row();
    icons->addWidget(buildCalendarSixCubes(18, colors::text, this));
    icons->addWidget(buildPropCalcThreeTiles(18, colors::accent, this));
    icons->addWidget(buildTimeAnalysisClock(colors::withOpacity(colors::secondaryText, 0.5), this));
    // The part after the arrow is computed by the helper at run time, so a change to its
    // shortening rule shows up here.
    icons->addWidget(kitGalleryCaption(QStringLiteral("TradingView \u00B7 NQ1! \u2192 ") +
                                 shortenPlatformName(QStringLiteral("TradingView \u00B7 NQ1!")),
                             this));
    fin(icons);
    // The left alignment where it is added keeps this widget at its own width; otherwise the body
    // would stretch it across the card.
    auto* hover = new HoverHighlight(kitGalleryCaption(QStringLiteral("Hover highlight (neutral)"), this), this);
    hover->setPadding(QMargins(10, 6, 10, 6));
    helpers->body()->addWidget(hover, 0, Qt::AlignLeft);
  }
  grid->addWidget(helpers, 1, 0);

  // Metric tables
  auto* metrics = new Card(QStringLiteral("Metric tables"), this);
  {
    auto* r = metrics->row();
    // Replaces the spacing of 10 that row() sets, to keep the tables apart.
    r->setSpacing(24);
    // The tables differ in height, so each is aligned to the top to make their headings line up.
    // The last chip shows a dash in place of a figure.
    r->addWidget(new MetricGroupTable(QStringLiteral("WR by session"),
                                      {chipOf("WR London", "64%", 0xFF4D9C76), chipOf("WR New York", "41%", 0xFFF06666), chipOf("WR Asia", "\u2014", 0xFF9E9EA3)},
                                      this),
                 0, Qt::AlignTop);
    // The three groups cover a positive total, a negative total and a group with a zero win rate
    // and no losses.
    r->addWidget(new MetricEmotionRTable(QStringLiteral("Emotion"),
                                         {groupOf("Calm", 62.5, 4.25, 7.5, -3.25), groupOf("FOMO", 50, -1.2, 1.8, -3), groupOf("Bored", 0, 3, 3, 0)},
                                         this),
                 0, Qt::AlignTop);
    r->addWidget(new MetricGroupPlaceholder(QStringLiteral("R by setup"), QStringLiteral("Setup"), nullptr, this), 0,
                 Qt::AlignTop);
    fin(r);
  }
  // Spans one row and two columns, filling the rest of the second grid row beside the helpers
  // card.
  grid->addWidget(metrics, 1, 1, 1, 2);
  // Equal factors share the width evenly. At 1200 pixels, the margins take 48 and the two gaps 32,
  // which leaves about 373 for each column unless a card's minimum is wider.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
}

// Runs before the child widgets are painted, so the cards are drawn on top of this fill and their
// rounded corners show it.
void KitGallery::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

}  // namespace vp
