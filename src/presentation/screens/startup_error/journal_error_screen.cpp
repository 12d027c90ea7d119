/*
 * Turns a failed database opening into a page with a sentence, the file's path and two buttons.
 * The constructor copies what it needs out of the error, so the error need not outlive it. Each
 * button goes through a public method that runs an installed handler or, without one, a desktop
 * default.
 */
#include "presentation/screens/startup_error/journal_error_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

QLabel* textLine(const QString& text, const QColor& colour, int pixelSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  // Wrapping lets long sentences grow downwards within the column's maximum width.
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString JournalErrorScreen::sentenceFor(const db::DatabaseOpenError& error) {
  const QString lead = QStringLiteral("The journal could not be opened: ");
  switch (error.fault()) {
    case db::DatabaseFault::damaged:
      return lead + QStringLiteral("the file is damaged.");
    case db::DatabaseFault::newerVersion:
      // arg() binds to the literal alone, before the lead is added.
      return lead + QStringLiteral("the file was written by a newer version of Vorn Plix (version %1).")
                        .arg(error.foundVersion());
    case db::DatabaseFault::unreachable:
      return lead + QStringLiteral("the file or its folder cannot be read or written.");
    case db::DatabaseFault::other:
      // Has no fixed wording, so it leaves the switch and uses the error's own reason.
      break;
  }
  QString reason = QString::fromStdString(error.reason());
  // Closes the sentence without doubling the full stop: "disk full" becomes "disk full." and "disk
  // full." stays.
  if (!reason.endsWith('.')) reason += '.';
  return lead + reason;
}

JournalErrorScreen::JournalErrorScreen(const db::DatabaseOpenError& error, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("JournalErrorScreen"));
  const QString file = QString::fromStdString(error.file().string());
  _folder = QString::fromStdString(error.file().parent_path().string());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(48, 48, 48, 48);
  // One part of stretch above and two below put the block a little higher than the middle: of 300
  // spare pixels, 100 go above it.
  outer->addStretch(1);
  auto* column = new QWidget(this);
  column->setMaximumWidth(620);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  _sentence = textLine(sentenceFor(error), colors::text, 18, column);
  // Starts from the label's own font so the 18 px set by textLine() is kept.
  QFont heading = _sentence->font();
  heading.setWeight(QFont::DemiBold);
  _sentence->setFont(heading);
  _sentence->setObjectName(QStringLiteral("JournalErrorSentence"));
  layout->addWidget(_sentence);

  _path = textLine(file, colors::text, 13, column);
  _path->setObjectName(QStringLiteral("JournalErrorPath"));
  _path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _path->setCursor(Qt::IBeamCursor);
  // The path is shown character by character, even where it contains something that looks like
  // markup.
  _path->setTextFormat(Qt::PlainText);
  _path->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 6px; padding: 10px 12px; }")
                           .arg(colors::elevated.name(), colors::divider.name()));
  layout->addWidget(_path);

  layout->addWidget(textLine(QStringLiteral("The file was left untouched."), colors::secondaryText, 14, column));

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 10, 0, 0);
  buttons->setSpacing(12);
  buttons->addWidget(new PrimaryButton(QStringLiteral("Show in folder"), [this] { showInFolder(); }, column));
  buttons->addWidget(new SecondaryButton(QStringLiteral("Quit"), [this] { quit(); }, column));
  buttons->addStretch(1);
  layout->addLayout(buttons);

  auto* row = new QHBoxLayout();
  // Equal stretches centre the column, whose width stays between 560 and 620.
  row->addStretch(1);
  row->addWidget(column, 0);
  row->addStretch(1);
  column->setMinimumWidth(560);
  outer->addLayout(row);
  outer->addStretch(2);
}

// Both read-outs return what the labels show, not a separate copy.
QString JournalErrorScreen::sentence() const { return _sentence->text(); }
QString JournalErrorScreen::filePath() const { return _path->text(); }

void JournalErrorScreen::showInFolder() {
  // An installed handler replaces the default entirely and receives the folder, not the file.
  if (_onShowInFolder) {
    _onShowInFolder(_folder);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(_folder));
}

void JournalErrorScreen::quit() {
  if (_onQuit) {
    _onQuit();
    return;
  }
  // window() is the top-level widget that contains this page, so the whole window closes and not
  // just the page.
  if (QWidget* w = window()) w->close();
}

void JournalErrorScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills the whole area, since a plain QWidget subclass paints no background of its own accord
  // here.
  painter.fillRect(rect(), colors::windowBackground);
}

}  // namespace vp
