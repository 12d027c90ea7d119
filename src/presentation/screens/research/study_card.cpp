#include "presentation/screens/research/study_card.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "presentation/screens/research/utils/research_value_format.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "services/platform/qt_text.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/research_provider.h"

namespace vp {
namespace {

constexpr int64_t kStudyCardDay = 24 * 60 * 60;
const QColor kStudyCardChipFill{0x0E, 0x10, 0x13};

QFont studyCardFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

QString studyCardLower(const std::string& text) { return qs(text).toLower(); }

bool studyCardIsBoolean(const db::TemplateColumn* column, const std::vector<db::StudyStatistics::AnswerCount>& answers) {
  if (column && column->dataType == "boolean") return true;
  for (const auto& a : answers) {
    const QString t = studyCardLower(a.answer);
    if (t != QLatin1String("true") && t != QLatin1String("false") && t != QLatin1String("yes") &&
        t != QLatin1String("no"))
      return false;
  }
  return !answers.empty();
}

QString studyCardPercent(double share) { return QString::number(std::lround(share)) + QStringLiteral("%"); }

StudyCardSpan studyCardLabel(const QString& label) { return {label + QStringLiteral(": "), colors::secondaryText, true}; }

// Scores of prerequisites that have one, in prerequisite order: (index, score).
std::vector<std::pair<size_t, double>> studyCardScores(size_t prerequisites, const std::vector<db::ResearchEntry>& entries,
                                                       const std::vector<const db::TemplateColumn*>& visible) {
  std::vector<std::pair<size_t, double>> scored;
  for (size_t i = 0; i < prerequisites; ++i) {
    double sum = 0;
    int rated = 0;
    for (const auto* column : visible) {
      const std::string key = column->id + ":" + std::to_string(i);
      int64_t yes = 0, no = 0;
      for (const auto& entry : entries) {
        if (!entry.data.is_object()) continue;
        auto it = entry.data.find(key);
        if (it == entry.data.end() || !it->is_boolean()) continue;
        (it->get<bool>() ? yes : no) += 1;
      }
      if (yes + no == 0) continue;
      sum += double(yes) / double(yes + no) * 100.0;
      ++rated;
    }
    if (rated > 0) scored.emplace_back(i, sum / rated);
  }
  return scored;
}

}  // namespace

QString studyCardRelativeDate(int64_t updatedAtSeconds, int64_t nowSeconds, const DateTimeFormatter& formatter) {
  const int64_t elapsed = nowSeconds - updatedAtSeconds;
  // A change "in the future" comes from a device whose clock runs ahead: it is today's.
  if (elapsed < kStudyCardDay) return QStringLiteral("Today");
  const int64_t days = elapsed / kStudyCardDay;
  if (days == 1) return QStringLiteral("Yesterday");
  if (days < 7) return QString::number(days) + QStringLiteral("d ago");
  return qs(formatter.dateNamedCompact(updatedAtSeconds * 1000));
}

QList<StudyCardLine> studyCardSummaryLines(const db::StudyStatistics& stats,
                                           const std::vector<db::TemplateColumn>& columns,
                                           const DateTimeFormatter& formatter) {
  std::map<std::string, const db::TemplateColumn*> byId;
  for (const auto& column : columns) byId.emplace(column.id, &column);
  QList<StudyCardLine> lines;
  int taken = 0;
  for (const auto& key : stats.keys) {
    if (taken >= 3) break;
    if (!key.key.empty() && key.key.front() == '_') continue;
    ++taken;
    int64_t total = 0;
    for (const auto& a : key.answers) total += a.count;
    if (total == 0) continue;
    auto found = byId.find(key.key);
    const db::TemplateColumn* column = found == byId.end() ? nullptr : found->second;
    const QString label = column ? qs(column->displayName) : qs(key.key);
    if (studyCardIsBoolean(column, key.answers)) {
      int64_t positive = 0;
      for (const auto& a : key.answers) {
        const QString t = studyCardLower(a.answer);
        if (t == QLatin1String("true") || t == QLatin1String("yes")) positive += a.count;
      }
      const double yes = double(positive) / double(total) * 100.0;
      const double no = double(total - positive) / double(total) * 100.0;
      lines << StudyCardLine{studyCardLabel(label), {studyCardPercent(yes), colors::accent},
                             {QStringLiteral(" "), colors::text}, {studyCardPercent(no), colors::error}};
      continue;
    }
    if (column && column->dataType == "time") {
      AnswerCounts counts;
      for (const auto& a : key.answers) counts.emplace_back(a.answer, a.count);
      const TimeBucketCounts buckets = bucketizeTimeValueCounts(counts, std::chrono::hours(1));
      if (buckets.empty()) continue;
      int64_t bucketed = 0;
      const std::pair<int, int64_t>* busiest = nullptr;
      for (const auto& b : buckets) {
        bucketed += b.second;
        if (!busiest || b.second > busiest->second) busiest = &b;
      }
      lines << StudyCardLine{studyCardLabel(label),
                             {qs(formatTimeRange(busiest->first, std::chrono::hours(1), formatter)) + QStringLiteral(" ") +
                                  studyCardPercent(double(busiest->second) / double(bucketed) * 100.0),
                              colors::text}};
      continue;
    }
    const db::StudyStatistics::AnswerCount* top = nullptr;
    for (const auto& a : key.answers)
      if (!top || a.count > top->count) top = &a;
    const std::string type = column ? column->dataType : std::string("text");
    lines << StudyCardLine{studyCardLabel(label),
                           {qs(formatResearchValue(type, formatter, Json(top->answer))) + QStringLiteral(" ") +
                                studyCardPercent(double(top->count) / double(total) * 100.0),
                            colors::text}};
  }
  return lines;
}

std::vector<std::string> studyPrerequisiteTexts(const std::optional<std::string>& tradeFilter) {
  if (!tradeFilter) return {};
  const Json filter = Json::parse(*tradeFilter, nullptr, false);
  if (filter.is_discarded() || !filter.is_object()) return {};
  auto it = filter.find("prerequisites");
  if (it == filter.end() || !it->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

QList<StudyCardLine> studyCardPrerequisiteLines(const std::optional<std::string>& tradeFilter,
                                                const std::vector<db::ResearchEntry>& entries,
                                                const std::vector<db::TemplateColumn>& columns) {
  if (entries.empty()) return {};
  const std::vector<std::string> texts = studyPrerequisiteTexts(tradeFilter);
  if (texts.empty()) return {};
  std::vector<const db::TemplateColumn*> visible;
  for (const auto& column : columns)
    if (column.isVisible) visible.push_back(&column);
  if (visible.empty()) return {};
  auto scored = studyCardScores(texts.size(), entries, visible);
  if (scored.empty()) return {};
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  auto line = [&](const std::pair<size_t, double>& s, const QString& head, const QColor& tint) {
    return StudyCardLine{{head, tint}, {qs(texts[s.first]) + QStringLiteral(" "), colors::secondaryText},
                         {studyCardPercent(s.second), tint}};
  };
  QList<StudyCardLine> lines{line(scored.front(), QStringLiteral("↑ Best: "), colors::accent)};
  if (scored.size() >= 2) lines << line(scored.back(), QStringLiteral("↓ Worst: "), colors::error);
  return lines;
}

QList<AppMenuItem> studyCardMenuItems(const db::ResearchStudy& study, const std::vector<db::ResearchGroup>& groups,
                                      bool hasMentor, bool shared) {
  QList<AppMenuItem> items;
  if (hasMentor) {
    if (shared)
      items << AppMenuItem(QStringLiteral("_disconnect"), QStringLiteral("Disconnect"), Glyph::linkOff);
    else
      items << AppMenuItem(QStringLiteral("_share"), QStringLiteral("Share to mentor"), Glyph::personAdd);
    items << AppMenuItem::divider();
  }
  QList<AppMenuItem> targets;
  for (const auto& group : groups)
    if (!study.groupId || group.id != *study.groupId) targets << AppMenuItem(qs(group.id), qs(group.name));
  if (!targets.isEmpty()) {
    items << AppMenuItem(QStringLiteral("_group_header"), QStringLiteral("Move to Group"), Glyph::none, false);
    items << targets;
    items << AppMenuItem::divider();
  }
  if (study.groupId) items << AppMenuItem(QStringLiteral("_remove"), QStringLiteral("Remove from Group"));
  items << AppMenuItem(QStringLiteral("_export"), QStringLiteral("Export CSV"));
  items << AppMenuItem(QStringLiteral("_edit"), QStringLiteral("Edit Study"), Glyph::edit);
  items << AppMenuItem(QStringLiteral("_delete"), QStringLiteral("Delete Study"), Glyph::trash, true, true);
  return items;
}

// ---------------------------------------------------------------- card

StudyCard::StudyCard(state::ProviderContainer& container, db::ResearchStudy study,
                     std::vector<db::ResearchGroup> groups, bool shared, bool hasMentor, Callbacks callbacks,
                     QWidget* parent)
    : KitControl(parent),
      _container(container),
      _study(std::move(study)),
      _groups(std::move(groups)),
      _shared(shared),
      _hasMentor(hasMentor),
      _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("studyCard:") + qs(_study.id));
  setFixedHeight(kHeight);
  setMinimumWidth(120);
  setMaximumWidth(kMaxWidth);
  _menu = new AppKebabButton(this);
  _menu->setObjectName(QStringLiteral("studyCardMenu"));
  _menu->setIcon(Glyph::moreHoriz);
  _menu->setTooltipText(QStringLiteral("Study options"));
  _menu->setItems(menuItems());
  _menu->setOnSelected([this](const QVariant& value) { choose(value.toString()); });
  _watch();
}

void StudyCard::_watch() {
  _subs.clear();
  auto recompute = [this](const auto&) { _recompute(); };
  _subs.push_back(_container.listen(state::researchColumnsProvider(_study.id), recompute));
  if (_isPrerequisites())
    _subs.push_back(_container.listen(state::researchEntriesProvider(_study.id), recompute));
  else
    _subs.push_back(_container.listen(state::researchStudyStatsProvider(_study.id), recompute));
  _recompute();
}

void StudyCard::_recompute() {
  ++_glimpseRuns;
  _lines.clear();
  const auto& columns = _container.read(state::researchColumnsProvider(_study.id));
  const bool columnsReady = columns.hasValue() && !columns.hasError();
  if (_isPrerequisites()) {
    const auto& entries = _container.read(state::researchEntriesProvider(_study.id));
    if (!columnsReady || !entries.hasValue() || entries.hasError()) {
      _glimpse = Glimpse::loading;
    } else {
      _lines = studyCardPrerequisiteLines(_study.tradeFilter, *entries.value, *columns.value);
      _glimpse = _lines.isEmpty() ? Glimpse::none : Glimpse::lines;
    }
  } else {
    const auto& stats = _container.read(state::researchStudyStatsProvider(_study.id));
    if (!columnsReady || !stats.hasValue() || stats.hasError()) {
      _glimpse = Glimpse::loading;
    } else {
      _lines = studyCardSummaryLines(*stats.value, *columns.value, _container.read(state::dateTimeFormatterProvider));
      _glimpse = _lines.isEmpty() ? Glimpse::none : Glimpse::lines;
    }
  }
  update();
}

void StudyCard::setState(const db::ResearchStudy& study, const std::vector<db::ResearchGroup>& groups, bool shared,
                         bool hasMentor, Callbacks callbacks) {
  const bool kindChanged = study.source != _study.source;
  const bool filterChanged = study.tradeFilter != _study.tradeFilter;
  _study = study;
  _groups = groups;
  _shared = shared;
  _hasMentor = hasMentor;
  _callbacks = std::move(callbacks);
  _menu->setItems(menuItems());
  if (kindChanged) _watch();
  else if (filterChanged && _isPrerequisites()) _recompute();
  update();
}

void StudyCard::choose(const QString& value) {
  // Run from copies: a flow's write rebuilds the page, which hands this card new callbacks
  // while the old one is still running.
  const Callbacks callbacks = _callbacks;
  const auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (value == QLatin1String("_export")) run(callbacks.exportCsv);
  else if (value == QLatin1String("_edit")) run(callbacks.edit);
  else if (value == QLatin1String("_delete")) run(callbacks.remove);
  else if (value == QLatin1String("_remove")) run(callbacks.removeFromGroup);
  else if (value == QLatin1String("_share")) run(callbacks.share);
  else if (value == QLatin1String("_disconnect")) run(callbacks.disconnect);
  else if (value == QLatin1String("_group_header") || value.isEmpty()) return;
  else if (callbacks.moveToGroup) callbacks.moveToGroup(ss(value));
}

void StudyCard::tapped() {
  const auto open = _callbacks.open;
  if (open) open();
}

QString StudyCard::dateText() const {
  const int64_t now = _now.value_or(QDateTime::currentSecsSinceEpoch());
  return studyCardRelativeDate(_study.updatedAt, now, _container.read(state::dateTimeFormatterProvider));
}

QString StudyCard::entriesText() const { return QString::number(_study.entryCount) + QStringLiteral(" entries"); }

void StudyCard::resizeEvent(QResizeEvent*) {
  const QSize hint = _menu->sizeHint();
  _menu->setGeometry(width() - kPadding - hint.width() + 6, kPadding - 6, hint.width(), hint.height());
}

void StudyCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  p.drawRoundedRect(box, 12, 12);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.04 * hoverProgress()));
    p.drawRoundedRect(box, 12, 12);
  }
  const int left = kPadding;
  const int inner = width() - 2 * kPadding;
  int y = kPadding;

  const QFont nameFont = studyCardFont(font(), 15, QFont::DemiBold);
  const QFontMetrics nameMetrics(nameFont);
  p.setFont(nameFont);
  p.setPen(colors::text);
  const int nameWidth = inner - _menu->width();
  p.drawText(QRect(left, y, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(qs(_study.name), Qt::ElideRight, nameWidth));
  y += std::max(nameMetrics.height(), 18);

  if (_study.description && !_study.description->empty()) {
    y += 8;
    const QFont descFont = studyCardFont(font(), 12);
    const QFontMetrics descMetrics(descFont);
    p.setFont(descFont);
    p.setPen(colors::secondaryText);
    QString flat = qs(*_study.description);
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, descFont);
    layout.beginLayout();
    QStringList shown;
    int consumed = 0;
    while (shown.size() < 2) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(inner);
      shown << flat.mid(line.textStart(), line.textLength());
      consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (!shown.isEmpty() && consumed < flat.size())
      shown.last() = descMetrics.elidedText(shown.last().trimmed() + flat.mid(consumed), Qt::ElideRight, inner);
    for (const QString& line : shown) {
      p.drawText(QRect(left, y, inner, descMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += descMetrics.lineSpacing();
    }
  }

  if (_glimpse == Glimpse::lines) {
    y += 8;
    const QFont labelFont = tabularFont(studyCardFont(font(), 10));
    const QFont valueFont = tabularFont(studyCardFont(font(), 11));
    const QFontMetrics valueMetrics(valueFont);
    for (const StudyCardLine& line : _lines) {
      int x = left;
      for (const StudyCardSpan& span : line) {
        const QFont& f = span.label ? labelFont : valueFont;
        const QFontMetrics fm(f);
        const int room = left + inner - x;
        if (room <= 0) break;
        const QString text = fm.horizontalAdvance(span.text) > room ? fm.elidedText(span.text, Qt::ElideRight, room)
                                                                     : span.text;
        p.setFont(f);
        p.setPen(span.color);
        p.drawText(QRect(x, y, room, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += fm.horizontalAdvance(text);
      }
      y += valueMetrics.height() + 2;
    }
  }

  // Footer: ticker chip, entry-count chip, and the relative date at the right.
  const QFont chipFont = tabularFont(studyCardFont(font(), 11, QFont::DemiBold));
  const QFontMetrics chipMetrics(chipFont);
  const int chipHeight = chipMetrics.height() + 4;
  const int footerY = height() - kPadding - chipHeight;
  int x = left;
  auto chip = [&](const QString& text, const QColor& fill, const QColor& ink) {
    const int w = chipMetrics.horizontalAdvance(text) + 12;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x, footerY, w, chipHeight), 4, 4);
    p.setFont(chipFont);
    p.setPen(ink);
    p.drawText(QRect(x, footerY, w, chipHeight), Qt::AlignCenter, text);
    x += w + 8;
  };
  if (_study.ticker && !_study.ticker->empty())
    chip(qs(*_study.ticker), colors::withOpacity(colors::accent, 0.1), colors::accent);
  chip(entriesText(), kStudyCardChipFill, colors::secondaryText);
  const QFont dateFont = tabularFont(studyCardFont(font(), 11));
  p.setFont(dateFont);
  p.setPen(colors::secondaryText);
  p.drawText(QRect(x, footerY, left + inner - x, chipHeight), Qt::AlignRight | Qt::AlignVCenter, dateText());
}

}  // namespace vp
