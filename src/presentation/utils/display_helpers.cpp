#include "presentation/utils/display_helpers.h"

#include <QApplication>
#include <QFontMetricsF>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "data/database/tables/template_columns.h"
#include "domain/utils/json.h"
#include "domain/utils/stable_hash.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

struct WordColor {
  const char* word;
  QRgb chip;
  QRgb dot;
};

constexpr WordColor kWords[] = {
    {"win", 0x93C47D, 0x93C47D},           {"profit", 0x93C47D, 0x93C47D},
    {"take profit", 0x93C47D, 0x93C47D},   {"manual profit", 0x93C47D, 0x93C47D},
    {"trailed profit", 0x93C47D, 0x93C47D}, {"manual tp", 0xB6D7A8, 0xB6D7A8},
    {"trailing stop", 0x76A5AF, 0x76A5AF}, {"long", 0x93C47D, 0x6FA8DC},
    {"loss", 0xE06666, 0xE06666},          {"stop loss", 0xE06666, 0xE06666},
    {"sell stop", 0xE06666, 0xE06666},     {"manual loss", 0xE06666, 0xE06666},
    {"short", 0xE06666, 0xE06666},         {"manual sl", 0xF6B26B, 0xF6B26B},
    {"partial loss", 0xF6B26B, 0xF6B26B},  {"break even", 0xFFD966, 0xFFD966},
    {"break-even", 0xFFD966, 0xFFD966},    {"breakeven", 0xFFD966, 0xFFD966},
    {"be", 0xFFD966, 0xFFD966},            {"neutral", 0xFFD966, 0xFFD966},
};

std::optional<QColor> wordColor(const std::string& option, bool chip) {
  const std::string key = toLowerUtf8(trimUtf8(option));
  for (const WordColor& w : kWords)
    if (key == w.word) return QColor::fromRgb(chip ? w.chip : w.dot);
  return std::nullopt;
}

QColor paletteColor(const std::string& option, const std::vector<std::string>& options) {
  const auto& palette = optionPalette();
  auto it = std::find(options.begin(), options.end(), option);
  if (it != options.end()) return palette[static_cast<size_t>(it - options.begin()) % palette.size()];
  // A stable hash, so the same option keeps its colour across runs.
  return palette[fnv1a32(option) % palette.size()];
}

QColor resolve(const std::string& option, const std::vector<std::string>& options,
               const std::map<std::string, std::string>* colors, bool chip) {
  if (colors) {
    auto it = colors->find(option);
    if (it != colors->end())
      if (auto c = parseHexColor(it->second)) return *c;
  }
  if (auto c = wordColor(option, chip)) return *c;
  return paletteColor(option, options);
}

}  // namespace

const std::vector<QColor>& optionPalette() {
  static const std::vector<QColor> palette = {
      QColor(0x4A86C8), QColor(0x93C47D), QColor(0xE06666), QColor(0xF6B26B),
      QColor(0x8E7CC3), QColor(0xFFD966), QColor(0x76A5AF), QColor(0xA64D79),
      QColor(0x6FA8DC), QColor(0x6AA84F), QColor(0xCC4125), QColor(0x999999)};
  return palette;
}

std::optional<QColor> parseHexColor(const std::string& text) {
  std::string hex = text;
  if (auto pos = hex.find('#'); pos != std::string::npos) hex.erase(pos, 1);
  if (hex.size() != 6) return std::nullopt;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return QColor::fromRgb(static_cast<QRgb>(std::strtoul(hex.c_str(), nullptr, 16)));
}

QColor resolveChipColor(const ChipColorSource& column, const std::string& option) {
  static const std::vector<std::string> none;
  const auto& options = column.dropdownOptions ? *column.dropdownOptions : none;
  return resolve(option, options, column.dropdownOptionColors ? &*column.dropdownOptionColors : nullptr, true);
}

QColor resolveChipColor(const db::TemplateColumn& column, const std::string& option) {
  ChipColorSource source;
  if (column.dropdownOptions && !column.dropdownOptions->is_null()) source.dropdownOptions = jsonTextList(*column.dropdownOptions);
  if (column.dropdownOptionColors && column.dropdownOptionColors->is_object()) {
    std::map<std::string, std::string> map;
    for (auto it = column.dropdownOptionColors->begin(); it != column.dropdownOptionColors->end(); ++it)
      if (it.value().is_string()) map[it.key()] = it.value().get<std::string>();
    source.dropdownOptionColors = std::move(map);
  }
  return resolveChipColor(source, option);
}

QColor resolveOptionDotColor(const std::string& option, const std::vector<std::string>& options,
                             const std::map<std::string, std::string>* colors) {
  return resolve(option, options, colors, false);
}

double measureText(const QString& text, const QFont& font) {
  const QFontMetricsF fm(font);
  double widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

int computeAutoFitWidth(const QFont& cellFont, const QStringList& values, const QString& header) {
  QFont headerFont = QApplication::font();
  headerFont.setPixelSize(11);
  headerFont.setWeight(QFont::Medium);
  double widest = measureText(header, headerFont);
  for (const QString& v : values) widest = std::max(widest, measureText(v, cellFont));
  return static_cast<int>(std::clamp(widest + 40.0, 60.0, 500.0));
}

QString shortenPlatformName(const QString& text) {
  static const std::pair<QString, QString> kPrefixes[] = {
      {QStringLiteral("TradingView \u00B7 "), QStringLiteral("TV \u00B7 ")},
      {QStringLiteral("MetaTrader 4 \u00B7 "), QStringLiteral("MT4 \u00B7 ")},
      {QStringLiteral("MetaTrader 5 \u00B7 "), QStringLiteral("MT5 \u00B7 ")},
  };
  for (const auto& [from, to] : kPrefixes)
    if (text.startsWith(from)) return to + text.mid(from.size());
  if (text == QStringLiteral("TradingView")) return QStringLiteral("TV");
  if (text == QStringLiteral("MetaTrader 4")) return QStringLiteral("MT4");
  if (text == QStringLiteral("MetaTrader 5")) return QStringLiteral("MT5");
  return text;
}

}  // namespace vp
