/*
 * Builds the page for one of a mentee's shared setups: linked trade figures, condition analysis,
 * rule texts and image blocks. MenteeSetupsTab listens to four providers, gathers their changes
 * into one deferred build and replaces the MenteeSetupDetail when its content key differs. The
 * detail turns the setup's JSON into sections and blocks through the pure functions in the middle
 * of the code, then lays them out in one or two columns by width. A click on a tile travels from
 * the tile to its block, then to the detail's onOpenImage, which opens the fullscreen viewer at
 * that image's position.
 */
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "domain/mentoring/mentee_snapshot.h"
#include "domain/models/setup_conditions.h"
#include "domain/models/setup_layout.h"
#include "domain/statistics/condition_analytics.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"
#include "presentation/screens/setups/condition_analytics_panel.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "presentation/screens/setups/widgets/conditions_section.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

namespace {

using mentoring::rowText;

const QColor kMenteeSetupBodyText{0xD4, 0xD4, 0xD4};

// A JSON column as text: stored text as it is, a decoded object or list in its compact form.
std::optional<std::string> setupsTabOptionalText(const Json& row, const char* key) {
  const Json& v = jsonMember(row, key);
  if (v.is_string()) return v.get<std::string>();
  // Callers pass the result to parsers that take JSON text, so a column that arrives already
  // decoded is turned back into text. Numbers, booleans and null give no value.
  if (v.is_object() || v.is_array()) return v.dump();
  return std::nullopt;
}

// A field's text when it holds one; `fallback` when it is absent or null.
std::string setupsTabTextOr(const Json& row, const char* key, const char* fallback) {
  const Json& v = jsonMember(row, key);
  if (v.is_null()) return fallback;
  if (v.is_string()) return v.get<std::string>();
  // Other JSON values are written out as JSON: the number 3 gives "3" and true gives "true".
  return v.dump();
}

// Fixed decimals (0 to 2) with exact halves away from zero. The scaling is exact in long
// double, so 0.125 shows as 0.13 while 1.005, just below its half, shows as 1.00.
QString setupsTabFixed(double value, int decimals) {
  // Infinity and NaN must be dealt with before the rounding below, because they have no integer
  // value to convert to.
  if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
  if (std::isnan(value)) return QStringLiteral("NaN");
  // Below 1e15, scaling by at most 100 stays under 1e17, well within a long long; larger values
  // skip the scaling.
  if (std::fabs(value) >= 1e15) return QString::number(value, 'f', decimals);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long double scaled = static_cast<long double>(value) * static_cast<long double>(scale);
  const long long units = std::llroundl(scaled);
  // The sign is taken off in unsigned arithmetic and written separately. For -0.125 at two
  // decimals, units is -13 and magnitude 13, which gives "-0.13". A value such as -0.001 rounds to
  // 0 units and shows as "0.00" with no minus sign.
  const unsigned long long magnitude = units < 0 ? 0ull - static_cast<unsigned long long>(units) : units;
  QString out = units < 0 ? QStringLiteral("-") : QString();
  out += QString::number(magnitude / scale);
  // The remainder is padded to the full number of decimals: 205 units at two decimals leave 5,
  // written as "05", so the result is 2.05 and not 2.5.
  if (decimals > 0)
    out += QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(decimals, QLatin1Char('0'));
  return out;
}

// Green at or above the threshold; red below it and for a value that is not a number.
QColor setupsTabAtLeast(double value, double threshold) {
  return !std::isnan(value) && value >= threshold ? colors::accent : colors::error;
}

// A tile: the image panel and its caption; a click anywhere but an image in error opens
// the viewer.
class MenteeSetupTile : public QWidget {
 public:
  MenteeSetupTile(QWidget* panel, const QString& caption, std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), _onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("menteeSetupTile"));
    setFixedWidth(160);
    setCursor(Qt::PointingHandCursor);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    panel->setParent(this);
    v->addWidget(panel);
    if (!caption.isEmpty()) {
      auto* label = new QLabel(this);
      label->setObjectName(QStringLiteral("tileCaption"));
      label->setFont(menteeTabFont(11));
      label->setWordWrap(true);
      label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
      // At most two lines: the second one cut with an ellipsis.
      const QFontMetrics fm(label->font());
      QString shown = caption;
      // The caption is laid out at the tile's width to find where its second line starts. A line's
      // width has to be set before the next line is created, since the next one begins where this
      // one ended.
      QTextLayout lines(caption, label->font());
      lines.beginLayout();
      QTextLine first = lines.createLine();
      if (first.isValid()) first.setLineWidth(160);
      QTextLine second = lines.createLine();
      if (second.isValid()) second.setLineWidth(160);
      // A third line that is valid means the caption does not fit in two. Then the text from the
      // start of the second line on is shortened as one piece to 160 px.
      const bool more = second.isValid() && lines.createLine().isValid();
      lines.endLayout();
      if (more)
        shown = caption.left(second.textStart()) +
                fm.elidedText(caption.mid(second.textStart()), Qt::ElideRight, 160);
      label->setText(shown);
      // The flow places the tile by its hint: the caption's two lines are asked for here.
      label->setFixedWidth(160);
      label->setMinimumHeight(label->heightForWidth(160));
      v->addWidget(label);
    }
    v->addStretch(1);
  }

 protected:
  // A panel without an error ignores its press, so Qt passes it up to this tile. Accepting it here
  // makes the tile the receiver of the release that follows.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};

QLabel* setupsTabText(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(menteeTabFont(px, weight));
  label->setWordWrap(true);
  // Plain text keeps Qt from reading a title or name that contains tags as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

// `_RuleSection`: the title above a rounded box with the body as written, or
// "(Not specified)" when it is empty; 16 px follow it.
QWidget* menteeRuleSection(const QString& title, const QString& body, QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("menteeRuleSection"));
  auto* v = new QVBoxLayout(section);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(8);
  auto* heading = setupsTabText(title, 13, QFont::DemiBold, colors::text, section);
  heading->setObjectName(QStringLiteral("ruleTitle"));
  v->addWidget(heading);
  auto* box = new QFrame(section);
  box->setObjectName(QStringLiteral("ruleBox"));
  box->setStyleSheet(QStringLiteral("QFrame#ruleBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(colors::elevated.name(), colors::divider.name()));
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(12, 10, 12, 10);
  auto* text = new QLabel(box);
  text->setObjectName(QStringLiteral("ruleBody"));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The label's own text becomes HTML below, or a placeholder when the body is empty, so the body
  // as written is kept in this property.
  text->setProperty("plainText", body);
  if (body.isEmpty()) {
    QFont italic = menteeTabFont(13);
    italic.setItalic(true);
    text->setFont(italic);
    text->setTextFormat(Qt::PlainText);
    text->setText(QStringLiteral("(Not specified)"));
    text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(colors::secondaryText.name()));
  } else {
    // Shown unchanged: blanks and line breaks kept, at a line height of 1.5.
    text->setFont(menteeTabFont(13));
    text->setTextFormat(Qt::RichText);
    // Escaping comes before the line breaks are replaced; the other way round, the inserted break
    // tags would be escaped too and show as text.
    text->setText(QStringLiteral("<div style=\"line-height:150%; white-space:pre-wrap;\">%1</div>")
                      .arg(body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    text->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(kMenteeSetupBodyText.name()));
  }
  inner->addWidget(text);
  v->addWidget(box);
  return section;
}

// The block header: paints its hover tint, rounded.
class MenteeBlockHeader : public QWidget {
 public:
  // The tint is a reference to the owning section's value, so an animation step changes that value
  // and calls update() here. The owner has to outlive this header, which holds as the header is
  // its child.
  MenteeBlockHeader(const double& tint, QWidget* parent) : QWidget(parent), _tint(tint) {
    setObjectName(QStringLiteral("imageBlockHeader"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_tint <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::surface, _tint));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  const double& _tint;
};

}  // namespace

// ---- pure parts ----------------------------------------------------------------------------

QColor menteeSetupColor(const Json& value) {
  // Anything that is not a plain hexadecimal colour text falls back to the accent colour: another
  // JSON type, an empty text, a stray character or an overlong one.
  if (!value.is_string()) return colors::accent;
  std::string hex = value.get<std::string>();
  if (const auto at = hex.find('#'); at != std::string::npos) hex.erase(at, 1);
  // Sixteen hex digits are the most that fit in 64 bits, so the conversion below cannot overflow.
  if (hex.empty() || hex.size() > 16) return colors::accent;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return colors::accent;
  const unsigned long long v = std::strtoull(hex.c_str(), nullptr, 16);
  // Just the low 24 bits are used, and the colour is opaque: "#80FF3366" and "#FF3366" both give
  // red FF, green 33, blue 66.
  return QColor::fromRgb(static_cast<QRgb>(v & 0xFFFFFFu));
}

std::vector<Json> menteeSetupLinkedRows(const state::JsonMapList& statsRows, const std::string& identifier) {
  // The match is exact, so case and blanks count. The rows are copied in their given order, and
  // the result does not depend on statsRows staying alive.
  std::vector<Json> out;
  for (const Json& row : statsRows) {
    const Json& setup = jsonMember(row, "setup");
    // A row without a setup holds none, which an identifier never equals; the empty
    // identifier collects the rows whose setup is the empty text.
    if (setup.is_string() && setup.get_ref<const std::string&>() == identifier) out.push_back(row);
  }
  return out;
}

std::vector<MenteeSetupTextSection> menteeSetupTextSections(const Json& setup) {
  // Paired by index with kSetupSectionKeys: the two lists must keep the same order, and this one
  // needs at least as many entries.
  static constexpr const char* kBodies[] = {"description", "market_context", "entry_rules", "exit_rules"};
  std::vector<MenteeSetupTextSection> out;
  const auto overrides = setupsTabOptionalText(setup, "section_title_overrides_json");
  for (size_t i = 0; i < kSetupSectionKeys.size(); ++i)
    out.push_back({std::string(kSetupSectionKeys[i]), setupResolveSectionTitle(overrides, kSetupSectionKeys[i]),
                   rowText(setup, kBodies[i]), true});
  // Custom sections follow the built-in ones. The default title stands in for an absent or null
  // title, while an empty text stays empty. The false flag marks them as custom, so one whose key
  // is "entryRules" does not draw the conditions as well.
  for (const Json& custom : setupReadSortedList(setupsTabOptionalText(setup, "custom_sections_json")))
    out.push_back({rowText(custom, "key"), setupsTabTextOr(custom, "title", "New Section"),
                   setupsTabTextOr(custom, "body", ""), false});
  return out;
}

std::vector<MenteeSetupImageBlock> menteeSetupImageBlocks(const Json& setup, const state::JsonMapList& images) {
  // The grouping: categories in the order they first occur, each group in snapshot order.
  std::vector<std::pair<std::string, std::vector<Json>>> groups;
  for (const Json& image : images) {
    const std::string category = setupsTabTextOr(image, "category", "general");
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == category; });
    // A vector is searched instead of using a map, because a map would sort the categories. Images
    // in the categories b, general, b and one with none give b with two images, then general with
    // two.
    if (it == groups.end()) it = groups.emplace(groups.end(), category, std::vector<Json>{});
    it->second.push_back(image);
  }
  // A category with no images gives an empty list, so its block still appears, with a count of 0.
  auto imagesOf = [&](const std::string& key) {
    for (const auto& [category, list] : groups)
      if (category == key) return list;
    return std::vector<Json>{};
  };
  std::vector<MenteeSetupImageBlock> out;
  std::vector<std::string> known;
  const auto overrides = setupDecodeStringMap(setupsTabOptionalText(setup, "category_title_overrides_json"));
  for (std::string_view key : kSetupCategoryKeys) {
    const std::string* custom = setupStringMapValue(overrides, key);
    // An override made of blanks alone is trimmed to nothing and gives way to the default label.
    const std::string trimmed = custom ? trimUtf8(*custom) : std::string();
    known.emplace_back(key);
    out.push_back({std::string(key), trimmed.empty() ? setupDefaultCategoryLabel(key) : trimmed,
                   imagesOf(std::string(key))});
  }
  for (const Json& block : setupReadSortedList(setupsTabOptionalText(setup, "custom_blocks_json"))) {
    const std::string key = setupsTabTextOr(block, "key", "");
    // Remembered so that the last loop does not add a second block for a category that already has
    // one.
    known.push_back(key);
    out.push_back({key, setupsTabTextOr(block, "title", "Custom Block"), imagesOf(key)});
  }
  // Images whose category has no built-in or custom block still get one, titled with the raw
  // category, so they are not left out.
  for (const auto& [category, list] : groups)
    if (std::find(known.begin(), known.end(), category) == known.end()) out.push_back({category, category, list});
  return out;
}

std::vector<MenteeSetupStatItem> menteeSetupStatItems(const SummaryMetrics& s) {
  // The order matters: the loop below replaces the entries from index 2 on, so the figures based
  // on R must come after Trades and Win Rate. Colours are judged on the unrounded value. An
  // infinite profit factor shows as "∞" in the accent colour, since it is at least 1.
  std::vector<MenteeSetupStatItem> items = {
      {QStringLiteral("Trades"), QString::number(s.tradesCount), colors::text},
      s.decidedTradesCount > 0
          ? MenteeSetupStatItem{QStringLiteral("Win Rate"), setupsTabFixed(s.winRateTrades, 0) + QStringLiteral("%"),
                                setupsTabAtLeast(s.winRateTrades, 50)}
          : MenteeSetupStatItem{QStringLiteral("Win Rate"), QStringLiteral("—"), colors::secondaryText},
      {QStringLiteral("Avg R"), setupsTabFixed(s.expectancy, 2), setupsTabAtLeast(s.expectancy, 0)},
      {QStringLiteral("PF"), setupsTabFixed(s.profitFactor, 1), setupsTabAtLeast(s.profitFactor, 1)},
      {QStringLiteral("Total R"),
       std::isfinite(s.totalR) ? qs(formatNumber(s.totalR)) : setupsTabFixed(s.totalR, 2),
       setupsTabAtLeast(s.totalR, 0)},
  };
  // Trades none of which has an R have no R figures: "—" rather than a red or green zero.
  if (s.tradesCount > 0 && s.tradesWithRCount == 0)
    for (size_t i = 2; i < items.size(); ++i) items[i] = {items[i].label, QStringLiteral("—"), colors::secondaryText};
  return items;
}

// ---- the statistics banner -----------------------------------------------------------------

MenteeSetupStatsBanner::MenteeSetupStatsBanner(const std::vector<Json>& rows, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("menteeSetupStatsBanner"));
  setFixedHeight(64);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // With no rows _items stays empty, which is what makes paintEvent draw "No linked trades". Rows
  // that all fail to parse still reach the summary, so figures are drawn in that case.
  if (rows.empty()) return;
  StatisticsEngine::List trades;
  trades.reserve(rows.size());
  for (const Json& row : rows) {
    try {
      trades.push_back(TradeStats::fromJson(row));
    } catch (const std::exception&) {
      // A row of the wrong shape counts for nothing here; the rest still shows.
    }
  }
  _items = menteeSetupStatItems(StatisticsEngine::computeSummary(trades));
}

QSize MenteeSetupStatsBanner::sizeHint() const { return {600, 64}; }

void MenteeSetupStatsBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  if (_items.empty()) {
    p.setFont(menteeTabFont(13));
    p.setPen(colors::secondaryText);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No linked trades"));
    return;
  }
  paintSetupStatItems(p, rect(), _items, tabularFont(menteeTabFont(16, QFont::Medium)), menteeTabFont(10));
}

// ---- an image block ------------------------------------------------------------------------

MenteeImageCategorySection::MenteeImageCategorySection(state::ProviderContainer& container, const QString& title,
                                                       std::vector<Json> images, OnTap onTap, QWidget* parent)
    : QWidget(parent), _container(container), _title(title), _images(std::move(images)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("menteeImageCategorySection"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  // The header gets _tint by reference; the fade animation below writes it and asks the header to
  // repaint.
  _header = new MenteeBlockHeader(_tint, this);
  auto* h = new QHBoxLayout(_header);
  h->setContentsMargins(6, 6, 6, 6);
  h->setSpacing(6);
  _arrow = new QLabel(_header);
  _arrow->setFixedSize(16, 16);
  h->addWidget(_arrow);
  _headerLabel = setupsTabText(headerText(), 13, QFont::DemiBold, colors::text, _header);
  _headerLabel->setObjectName(QStringLiteral("imageBlockTitle"));
  // Text selection would make the label handle the mouse itself. With that off and the label
  // transparent to the mouse, clicks on the title reach the header and its event filter.
  _headerLabel->setTextInteractionFlags(Qt::NoTextInteraction);
  _headerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(_headerLabel, 1);
  _header->installEventFilter(this);
  v->addWidget(_header);
  _fade = new QVariantAnimation(this);
  _fade->setDuration(120);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
    _tint = t.toDouble();
    _header->update();
  });
  // Comes last, as it sets the arrow's icon and adds the body to the layout made above.
  _buildBody();
}

QString MenteeImageCategorySection::headerText() const {
  // The count covers images without a path too, so a header may say 3 above two tiles.
  return _title + QStringLiteral(" (") + QString::number(_images.size()) + QLatin1Char(')');
}

void MenteeImageCategorySection::toggle() {
  _expanded = !_expanded;
  _buildBody();
}

void MenteeImageCategorySection::_setHovered(bool hovered) {
  if (hovered == _hovered) return;
  _hovered = hovered;
  _fade->stop();
  // The fade starts from the present tint, so a pointer that leaves at 0.4 fades from 0.4 to 0
  // without a jump.
  _fade->setStartValue(_tint);
  _fade->setEndValue(hovered ? 1.0 : 0.0);
  _fade->start();
}

bool MenteeImageCategorySection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _header) {
    switch (event->type()) {
      // Enter and Leave go on to normal handling after the tint is started, while press and
      // release are consumed here. A release outside the header does not toggle.
      case QEvent::Enter: _setHovered(true); break;
      case QEvent::Leave: _setHovered(false); break;
      case QEvent::MouseButtonPress: return true;
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && _header->rect().contains(e->position().toPoint())) toggle();
        return true;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MenteeImageCategorySection::_buildBody() {
  _arrow->setPixmap(materialIcon(_expanded ? QStringLiteral("keyboard_arrow_down") : QStringLiteral("chevron_right"),
                                 colors::secondaryText)
                        .pixmap(16, 16));
  if (_body) {
    // deleteLater() waits for the event loop, so the old body is hidden first; otherwise it could
    // show next to the new one for a moment.
    _body->hide();
    _body->deleteLater();
  }
  _body = nullptr;
  _noImages = nullptr;
  // The tiles are children of the old body, so their pointers must be dropped with it. When
  // collapsed, the block stays without a body from here on.
  _tiles.clear();
  if (!_expanded) return;
  _body = new QWidget(this);
  _body->setObjectName(QStringLiteral("imageBlockBody"));
  if (_images.empty()) {
    auto* v = new QVBoxLayout(_body);
    v->setContentsMargins(28, 0, 0, 4);
    QFont italic = menteeTabFont(12);
    italic.setItalic(true);
    _noImages = new QLabel(QStringLiteral("(No images)"), _body);
    _noImages->setObjectName(QStringLiteral("noImages"));
    _noImages->setFont(italic);
    _noImages->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    v->addWidget(_noImages);
  } else {
    auto* flow = new FlowLayout(8, 8, _body);
    flow->setContentsMargins(0, 0, 0, 4);
    for (size_t i = 0; i < _images.size(); ++i) {
      const std::string path = rowText(_images[i], "storage_path");
      if (path.empty()) continue;  // drawn as nothing; the viewer still counts it
      auto* panel = makeMenteeSetupImageTile(_container, path, _body);
      // The tile keeps the image's index in the whole list, not its place among the tiles. With
      // images 0, 1 and 2 where 1 has no path, the second tile reports 2.
      auto* tile = new MenteeSetupTile(panel, qs(rowText(_images[i], "caption")),
                                       [this, i] {
                                         if (_onTap) _onTap(_images[i], static_cast<int>(i));
                                       },
                                       _body);
      flow->addWidget(tile);
      _tiles.push_back(tile);
    }
  }
  // The cast holds because the constructor installs a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(_body);
  // A child created after its parent is on screen starts hidden, so a body made by a toggle has to
  // be shown.
  _body->show();
}

// ---- the detail ----------------------------------------------------------------------------

MenteeSetupDetail::MenteeSetupDetail(state::ProviderContainer& container, const Json& setup,
                                     const state::JsonMapList& images, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeSetupDetail"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // Header: the identifier's chip in the setup colour, then the name.
  auto* head = new QWidget(this);
  auto* h = new QHBoxLayout(head);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  _color = menteeSetupColor(jsonMember(setup, "color"));
  const std::string identifier = rowText(setup, "identifier");
  if (!identifier.empty()) {
    auto* pill = new QLabel(qs(identifier), head);
    pill->setObjectName(QStringLiteral("identifierPill"));
    pill->setTextFormat(Qt::PlainText);
    pill->setFont(menteeTabFont(12, QFont::Medium));
    // The background is written with its alpha, since name() without HexArgb would drop it and the
    // chip would be as strong as its text.
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 8px;")
                            .arg(_color.name(), colors::withOpacity(_color, 0.15).name(QColor::HexArgb)));
    h->addWidget(pill, 0, Qt::AlignVCenter);
  }
  const std::string name = rowText(setup, "name");
  // "Untitled" stands in when the name is not a text; a name that is an empty text is shown as it
  // is.
  auto* title = setupsTabText(qs(jsonMember(setup, "name").is_string() ? name : std::string("Untitled")), 16,
                              QFont::Medium, colors::text, head);
  title->setObjectName(QStringLiteral("setupName"));
  h->addWidget(title, 1);
  v->addWidget(head);
  v->addSpacing(12);

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("setupDetailBody"));
  _bodyLayout = new QBoxLayout(QBoxLayout::TopToBottom, body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(body);
  _content->setObjectName(QStringLiteral("setupContentColumn"));
  auto* content = new QVBoxLayout(_content);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);

  // The linked trades: the mentee's statistics rows of this identifier.
  const auto stats = _container.read(state::menteeTradeStatsProvider(_menteeId));
  const std::vector<Json> linked = menteeSetupLinkedRows(stats, identifier);
  _banner = new MenteeSetupStatsBanner(linked, _content);
  content->addWidget(_banner);
  content->addSpacing(16);
  const SetupConditions conditions = SetupConditions::fromJsonString(setupsTabOptionalText(setup, "conditions_json"));
  StatisticsEngine::List trades;
  trades.reserve(linked.size());
  for (const Json& row : linked) {
    // Rows that cannot be parsed are dropped just as in the banner, so both parts work from the
    // same trades.
    try {
      trades.push_back(TradeStats::fromJson(row));
    } catch (const std::exception&) {
    }
  }
  _analytics = new ConditionAnalyticsView(computeConditionAnalytics(conditions, trades), _content);
  content->addWidget(_analytics);
  content->addSpacing(20);
  for (const MenteeSetupTextSection& section : menteeSetupTextSections(setup)) {
    content->addWidget(menteeRuleSection(qs(section.title), qs(section.body), _content));
    // The conditions belong right below the built-in entry rules, read-only, and come from the
    // same parsed value as the analysis above.
    if (section.builtIn && section.key == "entryRules") {
      setups::ConditionsSectionInputs in;
      in.conditions = conditions;
      in.readOnly = true;
      _conditions = new setups::ConditionsSection(std::move(in), _content);
      content->addWidget(_conditions);
      content->addSpacing(16);
    }
  }
  content->addStretch(1);

  _imagesColumn = new QWidget(body);
  _imagesColumn->setObjectName(QStringLiteral("setupImagesColumn"));
  auto* imagesLayout = new QVBoxLayout(_imagesColumn);
  imagesLayout->setContentsMargins(0, 0, 0, 0);
  imagesLayout->setSpacing(0);
  // A default that works when the detail is used alone; the owner may replace it, as
  // MenteeSetupsTab does.
  onOpenImage = [this](const std::vector<Json>& list, int index) {
    showMenteeSetupFullscreenViewer(_container, list, index, this);
  };
  // Needs the column's layout to be in place, because the blocks are added to it.
  _buildImagesByCategory(setup, images);
  imagesLayout->addStretch(1);

  _bodyLayout->addWidget(_content);
  _bodyLayout->addWidget(_imagesColumn);
  v->addWidget(body);
  v->addStretch(1);
  _twoColumns = true;  // so that the first arrangement applies
  // The real width is not known yet; resizeEvent passes it on and switches the columns if needed.
  _arrange(0);
}

void MenteeSetupDetail::_buildImagesByCategory(const Json& setup, const state::JsonMapList& images) {
  // Kept as a member because the click callbacks below look up their block by index later. The
  // list must not be reordered or shortened while the block widgets live.
  _blocks = menteeSetupImageBlocks(setup, images);
  auto* column = static_cast<QVBoxLayout*>(_imagesColumn->layout());
  // `addSection`: one block and an 8 px gap.
  for (size_t b = 0; b < _blocks.size(); ++b) {
    // The callback reads onOpenImage at the time of the click, so a handler set after construction
    // is the one that runs.
    auto* block = new MenteeImageCategorySection(
        _container, qs(_blocks[b].title), _blocks[b].images,
        [this, b](const Json&, int position) {
          // The block's whole list: positions count the images without a path too.
          if (onOpenImage) onOpenImage(_blocks[b].images, position < 0 ? 0 : position);
        },
        _imagesColumn);
    column->addWidget(block);
    column->addSpacing(8);
    _blockWidgets.push_back(block);
  }
}

void MenteeSetupDetail::_arrange(int width) {
  const bool two = menteeSetupTwoColumns(width);
  // Resizing calls this often, so the layout is touched just when the number of columns changes.
  if (two == _twoColumns) return;
  _twoColumns = two;
  if (two) {
    _bodyLayout->setDirection(QBoxLayout::LeftToRight);
    _bodyLayout->setSpacing(24);
    // The stretches share the width 3 to 2 after the 24 px gap: a body 1024 px wide gives about
    // 600 px to the texts and 400 px to the images, if their minimum widths allow it.
    _bodyLayout->setStretch(0, 3);
    _bodyLayout->setStretch(1, 2);
    // Top alignment keeps the shorter column at the top beside a longer one.
    _bodyLayout->setAlignment(_content, Qt::AlignTop);
    _bodyLayout->setAlignment(_imagesColumn, Qt::AlignTop);
  } else {
    _bodyLayout->setDirection(QBoxLayout::TopToBottom);
    _bodyLayout->setSpacing(16);
    // The stretches are reset because in a vertical layout they would divide the height 3 to 2.
    _bodyLayout->setStretch(0, 0);
    _bodyLayout->setStretch(1, 0);
    _bodyLayout->setAlignment(_content, {});
    _bodyLayout->setAlignment(_imagesColumn, {});
  }
}

void MenteeSetupDetail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _arrange(width());
}

// ---- the tab ------------------------------------------------------------------------------

MenteeSetupsTab::MenteeSetupsTab(state::ProviderContainer& container, std::string menteeId, QWidget* parent)
    : QWidget(parent), _container(container), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("menteeSetupsTab"));
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  // One handler serves the four providers, since a build reads them all again and does not need to
  // know which one changed.
  const auto rebuild = [this](const auto&) { _scheduleBuild(); };
  _subs.push_back(_container.listen(state::menteeSetupsProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeSetupImagesProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeSelectedSetupIdProvider(_menteeId), rebuild));
  _subs.push_back(_container.listen(state::menteeTradeStatsProvider(_menteeId), rebuild));
  // The first build runs directly, so the tab has its content as soon as it is constructed.
  _build();
}

MenteeSetupsTab::~MenteeSetupsTab() = default;

void MenteeSetupsTab::_scheduleBuild() {
  // Several changes before the next turn of the event loop give one build: if the setups, images
  // and statistics change together, the first schedules it and the other two return here.
  if (_buildPending) return;
  _buildPending = true;
  // With the tab as context object, Qt drops the call if the tab is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Reset before building, so a change that arrives during the build can schedule another one.
    _buildPending = false;
    _build();
  });
}

void MenteeSetupsTab::_build() {
  // Copies share their rows; they stay whole while other providers are read.
  const auto setups = _container.read(state::menteeSetupsProvider(_menteeId));
  const auto imagesBySetup = _container.read(state::menteeSetupImagesProvider(_menteeId));
  const auto selected = _container.read(state::menteeSelectedSetupIdProvider(_menteeId));
  const auto stats = _container.read(state::menteeTradeStatsProvider(_menteeId));

  // _detail lives inside the scroll area's page and is deleted with it, so just its pointer is
  // reset. The key is emptied too, so that the same setup is built again after a message.
  auto clear = [this] {
    if (_message) _message->deleteLater();
    if (_scroll) _scroll->deleteLater();
    _message = nullptr;
    _scroll = nullptr;
    _detail = nullptr;
    _shownKey.clear();
  };
  auto message = [&](const QString& text) {
    // The same message is left in place instead of being made anew.
    if (_message && _message->text() == text) return;
    clear();
    _message = menteeTabMessage(text, this);
    _layout->addWidget(_message, 1);
  };
  if (setups.empty()) return message(QStringLiteral("No shared setups"));
  // Without a selection the first setup is shown. A selected id that is not in the list does not
  // fall back to it but leads to the "Select a setup" message.
  const std::string id = selected ? *selected : rowText(setups.front(), "id");
  const Json* setup = nullptr;
  for (const Json& row : setups)
    if (rowText(row, "id") == id) {
      setup = &row;
      break;
    }
  if (!setup) return message(QStringLiteral("Select a setup"));
  state::JsonMapList images;
  // A setup without an entry in the map keeps an empty list, and its blocks then show a count of
  // 0.
  if (auto it = imagesBySetup.find(id); it != imagesBySetup.end()) images = it->second;
  // Made again only when what it shows changed, so its tiles keep their pictures. The
  // statistics rows are shared by every copy, so their address names them.
  std::string key = setup->dump() + "\n" + std::to_string(reinterpret_cast<uintptr_t>(stats.data())) + ":" +
                    std::to_string(stats.size()) + "\n";
  for (const Json& image : images) key += image.dump();
  // A change that touches another setup's row or images leaves the key equal, so the present
  // detail stays, along with its scroll position and open blocks.
  if (_detail && key == _shownKey) return;
  clear();
  _shownKey = key;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Made without a parent, as setWidget() below takes ownership. Its layout is set before that
  // call, which QScrollArea requires for the page to show.
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(24, 20, 24, 24);
  _detail = new MenteeSetupDetail(_container, *setup, images, _menteeId, page);
  // Replaces the detail's default so that the viewer is given the tab instead of the detail: a
  // later build may delete the detail, while the tab stays.
  _detail->onOpenImage = [this](const std::vector<Json>& list, int index) {
    showMenteeSetupFullscreenViewer(_container, list, index, this);
  };
  pageLayout->addWidget(_detail);
  scroll->setWidget(page);
  _scroll = scroll;
  _layout->addWidget(scroll, 1);
}

}  // namespace vp
