#include "presentation/screens/auth/widgets/auth_page_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

// Lines of `text` in `width`; gives the height they need, painting them when a painter is given.
int layoutText(const QString& text, const QFont& font, int width, Qt::Alignment alignment, QPainter* painter) {
  if (text.isEmpty() || width <= 0) return 0;
  const QFontMetricsF fm(font);
  double y = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      double x = 0;
      if (alignment & Qt::AlignHCenter) x = (width - line.naturalTextWidth()) / 2.0;
      else if (alignment & Qt::AlignRight) x = width - line.naturalTextWidth();
      line.setPosition(QPointF(x, y));
      y += fm.lineSpacing();
    }
    layout.endLayout();
    if (paragraph.isEmpty()) y += fm.lineSpacing();
    if (painter) layout.draw(painter, QPointF(0, 0));
  }
  return int(std::ceil(y));
}

}  // namespace

QFont authFont(int px, QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// ---- frame ----

AuthPageFrame* installAuthPageFrame(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new AuthPageFrame(page);
  outer->addWidget(frame);
  return frame;
}

AuthTextButton* addTextButtonRow(QVBoxLayout* column, const QString& label, QColor color, QWidget* parent,
                                 Qt::Alignment alignment) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* button = new AuthTextButton(label, color, QFont::Normal, parent);
  row->addWidget(button);
  if (alignment & Qt::AlignHCenter) row->addStretch(1);
  column->addLayout(row);
  return button;
}

AuthPageFrame::AuthPageFrame(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The app's surface colour would show through everywhere else.
  QPalette dark = palette();
  dark.setColor(QPalette::Window, colors::windowBackground);
  dark.setColor(QPalette::Base, colors::windowBackground);
  scroll->setPalette(dark);
  scroll->viewport()->setPalette(dark);
  scroll->viewport()->setAutoFillBackground(true);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  content->setPalette(dark);
  content->setAutoFillBackground(true);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(24, 32, 24, 32);
  rows->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  _columnWidget = new QWidget(content);
  _columnWidget->setMaximumWidth(kAuthColumnWidth);
  _columnWidget->setMinimumWidth(std::min(kAuthColumnWidth, 240));
  _columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _column = new QVBoxLayout(_columnWidget);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  centre->addWidget(_columnWidget, 100);
  centre->addStretch(1);
  rows->addLayout(centre);
  rows->addStretch(1);
  scroll->setWidget(content);
}

void AuthPageFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::windowBackground);
}

// ---- wrapped text ----

WrappedText::WrappedText(const QFont& font, const QColor& color, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _color(color), _alignment(alignment) {
  setFont(font);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrappedText::setText(const QString& text) {
  _text = text;
  setVisible(!text.isEmpty());
  updateGeometry();
  update();
}

void WrappedText::setColor(const QColor& color) {
  _color = color;
  update();
}

int WrappedText::heightForWidth(int width) const { return layoutText(_text, font(), width, _alignment, nullptr); }

QSize WrappedText::sizeHint() const { return {kAuthColumnWidth, heightForWidth(kAuthColumnWidth)}; }

void WrappedText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (heightForWidth(width()) != height()) updateGeometry();
}

void WrappedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(_color);
  layoutText(_text, font(), width(), _alignment, &p);
}

// ---- text button ----

AuthTextButton::AuthTextButton(const QString& label, QColor color, QFont::Weight weight, QWidget* parent)
    : KitControl(parent), _label(label), _color(color), _weight(weight) {
  setFixedHeight(28);
  refreshInteractivity();
}

QFont AuthTextButton::_font() const { return authFont(12, _weight); }

void AuthTextButton::setLabel(const QString& label) {
  _label = label;
  updateGeometry();
  update();
}

void AuthTextButton::setColor(QColor color) {
  _color = color;
  update();
}

void AuthTextButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  refreshInteractivity();
  update();
}

void AuthTextButton::tapped() {
  if (_onPressed) _onPressed();
}

QSize AuthTextButton::sizeHint() const { return {QFontMetrics(_font()).horizontalAdvance(_label) + 16, 28}; }

void AuthTextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(_font());
  p.setPen(_color);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- message box ----

AuthMessageBox::AuthMessageBox(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  _label = new WrappedText(authFont(12), colors::accent, Qt::AlignHCenter, this);
  layout->addWidget(_label);
  hide();
}

void AuthMessageBox::setText(const QString& text) {
  _label->setText(text);
  setVisible(!text.isEmpty());
}

QString AuthMessageBox::text() const { return _label->text(); }

void AuthMessageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.10));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- pieces ----

namespace {

class RoundIcon : public QWidget {
 public:
  explicit RoundIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(72, 72);
    _pixmap.load(QStringLiteral(":/assets/app_icon_round.png"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    if (_pixmap.isNull()) p.fillRect(rect(), colors::primary);
    else p.drawPixmap(rect(), _pixmap);
  }

 private:
  QPixmap _pixmap;
};

}  // namespace

QWidget* authAppIcon(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch(1);
  layout->addWidget(new RoundIcon(row));
  layout->addStretch(1);
  return row;
}

WrappedText* authTitle(const QString& text, QWidget* parent) {
  auto* label = new WrappedText(authFont(22, QFont::DemiBold), colors::text, Qt::AlignHCenter, parent);
  label->setText(text);
  return label;
}

WrappedText* authSubtitle(const QString& text, QWidget* parent) {
  auto* label = new WrappedText(authFont(13), colors::secondaryText, Qt::AlignHCenter, parent);
  label->setText(text);
  return label;
}

WrappedText* authErrorText(QWidget* parent) {
  auto* label = new WrappedText(authFont(12), colors::error, Qt::AlignHCenter, parent);
  label->hide();
  return label;
}

AuthMessages addAuthMessages(QVBoxLayout* column, QWidget* parent) {
  column->addSpacing(12);
  AuthMessages out{authErrorText(parent), new AuthMessageBox(parent)};
  column->addWidget(out.error);
  column->addSpacing(8);
  column->addWidget(out.box);
  return out;
}

QWidget* authOrDivider(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  const auto line = [row] {
    auto* l = new QWidget(row);
    l->setFixedHeight(1);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colors::divider);
    l->setPalette(pal);
    return l;
  };
  layout->addWidget(line(), 1, Qt::AlignVCenter);
  auto* orText = new WrappedText(authFont(11), colors::secondaryText, Qt::AlignHCenter, row);
  orText->setText(QStringLiteral("or"));
  orText->setFixedWidth(QFontMetrics(authFont(11)).horizontalAdvance(QStringLiteral("or")) + 2);
  layout->addWidget(orText, 0, Qt::AlignVCenter);
  layout->addWidget(line(), 1, Qt::AlignVCenter);
  return row;
}

QWidget* authSwitchRow(const QString& question, const QString& link, std::function<void()> go, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  auto* ask = new AuthTextButton(question, colors::secondaryText, QFont::Normal, row);
  layout->addWidget(ask);
  auto* button = new AuthTextButton(link, colors::accent, QFont::Medium, row);
  button->setObjectName(QStringLiteral("switchLink"));
  button->setOnPressed(std::move(go));
  layout->addWidget(button);
  layout->addStretch(1);
  return row;
}

}  // namespace vp
