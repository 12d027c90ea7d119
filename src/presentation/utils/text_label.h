#pragma once
// A plain label in a given font and text colour, coloured through its palette so that style
// sheets of the surroundings still apply.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace vp {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

}  // namespace vp
