#include "presentation/screens/research/table/research_cell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "domain/models/research_answer.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/date_time_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"

namespace vp::research {

namespace {

const QColor kResearchCellText(0xD4, 0xD4, 0xD4);
constexpr double kResearchCellPadding = 6;

bool researchIsEmptyText(const Json& v) { return v.is_string() && v.get_ref<const std::string&>().empty(); }

QString researchQs(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::map<std::string, std::string>> researchColorsOrNone(const PreparedColumn& c) {
  if (c.colors.empty()) return std::nullopt;
  return c.colors;
}

}  // namespace

CellDisplay prepareCellDisplay(const Json* value, const PreparedColumn& column, const DateTimeFormatter& formatter) {
  using K = CellDisplay::Kind;
  const std::string& type = column.column.dataType;
  const bool absent = !value || value->is_null();
  if (type == "boolean") {
    if (absent) return {K::boolNone, {}, {}};
    return {booleanChoiceOf(*value) == std::optional<bool>(true) && (value->is_boolean() || value->is_string())
                ? K::boolTrue
                : K::boolFalse,
            {},
            {}};
  }
  if (type == "number") {
    if (absent) return {K::dash, {}, {}};
    const std::string text = researchAnswerText(*value);
    if (text.empty()) return {K::blank, {}, {}};
    if (auto n = parseDouble(text)) return {K::number, researchQs(formatNumberSmart(*n)), {}};
    return {K::number, researchQs(text), {}};
  }
  if (absent || researchIsEmptyText(*value)) return {K::dash, {}, {}};
  if (type == "time") {
    const std::string text = researchAnswerText(*value);
    if (auto ms = parseIso8601Ms(text, nullptr)) {
      const auto fields = fieldsAt(*ms, formatter.location());
      return {K::time,
              researchQs(weekdayShortAbbrev(fields) + " " + formatter.dateNamedCompact(*ms) + " " + formatter.timeSmart(*ms)),
              {}};
    }
    return {K::time, researchQs(text), {}};
  }
  if (type == "dropdown") {
    const std::string text = researchAnswerText(*value);
    CellDisplay d{K::chip, {}, {}};
    d.chips.emplace_back(researchQs(text), colorForDropdownValue(column, text));
    return d;
  }
  if (type == "multiselect") {
    if (value->is_array() && value->empty()) return {K::dash, {}, {}};
    CellDisplay d{K::chips, {}, {}};
    for (const auto& item : multiselectSelectionOf(*value)) d.chips.emplace_back(researchQs(item), colorForDropdownValue(column, item));
    return d;
  }
  return {K::text, researchQs(researchAnswerText(*value)), {}};
}

CellFonts researchCellFonts() {
  CellFonts f;
  f.text = QFont(QStringLiteral("Geist"));
  f.text.setPixelSize(12);
  f.number = f.text;
  f.number.setPixelSize(11);
  f.time = tabularFont(f.number);
  f.chip = f.text;
  f.chip.setPixelSize(10);
  return f;
}

void paintCellDisplay(QPainter& p, const QRectF& cell, const CellDisplay& d, const CellFonts& fonts, bool selected) {
  using K = CellDisplay::Kind;
  const QRectF inner = cell.adjusted(kResearchCellPadding, 0, -kResearchCellPadding, 0);
  auto elided = [&](const QFont& font, const QString& text) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width());
  };
  switch (d.kind) {
    case K::blank: break;
    case K::dash:
      p.setFont(fonts.text);
      p.setPen(colors::withOpacity(colors::secondaryText, 0.4));
      p.drawText(inner, Qt::AlignCenter, QStringLiteral("\u2014"));
      break;
    case K::text:
      p.setFont(fonts.text);
      p.setPen(kResearchCellText);
      p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, elided(fonts.text, d.text));
      break;
    case K::number:
    case K::time: {
      const QFont& font = d.kind == K::number ? fonts.number : fonts.time;
      p.setFont(font);
      p.setPen(kResearchCellText);
      p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, elided(font, d.text));
      break;
    }
    case K::boolNone: {
      const QPointF c = inner.center();
      paintMaterialIcon(p, QStringLiteral("remove"), QRectF(c.x() - 7, c.y() - 7, 14, 14), colors::secondaryText);
      break;
    }
    case K::boolTrue:
    case K::boolFalse: {
      const QPointF c = inner.center();
      paintMaterialIcon(p, d.kind == K::boolTrue ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
                        QRectF(c.x() - 8, c.y() - 8, 16, 16), d.kind == K::boolTrue ? colors::accent : colors::error);
      break;
    }
    case K::chip:
    case K::chips: {
      const bool one = d.kind == K::chip;
      const double padX = one ? 4 : 3, radius = one ? 3 : 2, after = one ? 0 : 4;
      const QFontMetricsF fm(fonts.chip);
      const double h = fm.height() + 2;
      std::vector<double> widths;
      double total = 0;
      for (const auto& [text, color] : d.chips) {
        widths.push_back(fm.horizontalAdvance(text) + 2 * padX);
        total += widths.back() + after;
      }
      if (!d.chips.empty()) total -= after;
      // Centred when it fits; a row wider than the cell starts at its left edge.
      double x = total <= inner.width() ? inner.center().x() - total / 2 : inner.left();
      const double y = inner.center().y() - h / 2;
      p.save();
      p.setClipRect(inner);
      p.setFont(fonts.chip);
      p.setRenderHint(QPainter::Antialiasing, true);
      for (size_t i = 0; i < d.chips.size() && x < inner.right(); ++i) {
        const auto& [text, color] = d.chips[i];
        double w = widths[i];
        if (one) w = std::min(w, inner.width());
        const QRectF box(x, y, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::withOpacity(color, 0.12));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(color);
        p.drawText(box.adjusted(padX, 0, -padX, 0), Qt::AlignCenter,
                   fm.elidedText(text, Qt::ElideRight, box.width() - 2 * padX));
        x += w + after;
      }
      p.restore();
      break;
    }
  }
  if (selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colors::accent, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0.75, 0.75, -0.75, -0.75));
    p.restore();
  }
}

QWidget* buildResearchCellEditor(state::ProviderContainer& container, const Json* value, const PreparedColumn& column,
                                 ResearchCellActions actions, QWidget* parent) {
  const std::string& type = column.column.dataType;
  const Json none;
  const Json& v = value ? *value : none;
  auto commit = actions.commit;
  auto cancel = actions.cancel;
  if (type == "boolean") {
    return new BooleanCellEditor(
        booleanChoiceOf(v),
        [commit](std::optional<bool> b) { commit(b ? std::optional<Json>(Json(*b)) : std::nullopt); }, cancel, parent);
  }
  if (type == "dropdown") {
    return new DropdownCellEditor(valueText(v), column.options, researchColorsOrNone(column),
                                  [commit](std::string option) { commit(Json(std::move(option))); }, cancel,
                                  actions.editOptions, parent);
  }
  if (type == "multiselect") {
    return new MultiselectCellEditor(
        multiselectSelectionOf(v), column.options, researchColorsOrNone(column),
        [commit](std::vector<std::string> items) {
          Json list = Json::array();
          for (auto& i : items) list.push_back(std::move(i));
          commit(std::move(list));
        },
        cancel, actions.editOptions, false, parent);
  }
  if (type == "number") {
    return new TextCellEditor(
        valueText(v).value_or(std::string()), true, [commit](std::string text) { commit(numberCommitValue(text)); },
        cancel, [] {}, parent);
  }
  if (type == "time") {
    return new DateTimeCellEditor(container, valueText(v), [commit](std::string iso) { commit(Json(std::move(iso))); },
                                  cancel, parent);
  }
  return new TextCellEditor(
      valueText(v).value_or(std::string()), false, [commit](std::string text) { commit(textCommitValue(text)); }, cancel,
      [] {}, parent);
}

}  // namespace vp::research
