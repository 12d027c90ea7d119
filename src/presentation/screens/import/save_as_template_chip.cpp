/*
 * Lets a user name the current import settings and stores them as a template, through a clickable
 * chip and up to two dialogs. A tap opens the name dialog, its trimmed result goes to persist, and
 * persist compares it with the templates loaded so far. A free name goes straight to write; a
 * taken one first asks whether to cancel, keep both or overwrite. The dialogs answer later through
 * callbacks, so the chip is held by a guarded pointer that each callback checks. Once write
 * succeeds, _savedName is set, which changes the chip's look and stops further taps from opening
 * the dialog.
 */
#include "presentation/screens/import/save_as_template_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <set>

#include "domain/utils/unicode.h"
#include "presentation/screens/import/import_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/mapped/csv_import_template_store.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/sync_provider.h"

namespace vp {

namespace {

constexpr int kChipHeight = 32;
// Caps the width of a saved name in pixels; the fixed "Save as template" text is measured without
// a cap.
constexpr int kChipMaxText = 200;

// Counts code points rather than UTF-16 units, so an emoji stored as a surrogate pair counts as 1
// where QString::size() gives 2. The length limits rest on this count.
qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

// The first `n` characters, never cutting a surrogate pair.
QString firstCharacters(const QString& text, qsizetype n) {
  const auto points = text.toUcs4();
  if (points.size() <= n) return text;
  // The cast bridges two 32-bit code point types: toUcs4 gives uint, fromUcs4 takes char32_t. Here
  // n counts code points, not UTF-16 units.
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), n);
}

}  // namespace

// Tries numbers upwards from 2 and compares in lower case, so with "Acme" and "ACME (2)" taken,
// "Acme" becomes "Acme (3)". A number already in the name is not parsed: "Acme (2)" gives "Acme
// (2) (2)" as its first candidate.
std::string nextSuffixedName(const std::string& name, const std::vector<db::CsvImportTemplate>& templates) {
  std::set<std::string> taken;
  for (const auto& t : templates) taken.insert(toLowerUtf8(t.name));
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!taken.count(toLowerUtf8(candidate))) return candidate;
  }
  return name + " (copy)";
}

bool isTemplateNameTooLong(const QString& text) { return characterCount(text.trimmed()) > kTemplateNameMaxLength; }

// Trimming comes first, so a name of nothing but spaces counts 0 characters and is refused, and 50
// letters with a space at each end still pass.
bool isValidTemplateName(const QString& text) {
  const qsizetype n = characterCount(text.trimmed());
  return n >= 1 && n <= kTemplateNameMaxLength;
}

// The result points into the given vector, so it is good only while that vector lives and stays
// unchanged.
const db::CsvImportTemplate* findTemplateNameClash(const std::string& name,
                                                   const std::vector<db::CsvImportTemplate>& templates) {
  const std::string lower = toLowerUtf8(name);
  for (const auto& t : templates)
    if (toLowerUtf8(t.name) == lower) return &t;
  return nullptr;
}

// ---- name dialog ----

NameTemplateDialog::NameTemplateDialog(DialogClose close, QWidget* parent) : QWidget(parent), _close(std::move(close)) {
  styleImportCard(this, QStringLiteral("vpNameTemplateDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(0);
  column->addWidget(importLabel(QStringLiteral("Save as template"), 16, colors::text, this, 600));
  column->addSpacing(16);
  column->addWidget(importLabel(QStringLiteral("Template name"), 12, colors::secondaryText, this));
  column->addSpacing(6);
  _field = new QLineEdit(this);
  _field->setFixedWidth(300);
  _field->setPlaceholderText(QStringLiteral("e.g., Acme Broker"));
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                       " padding: 7px 10px; font-size: 13px; }"
                                       "QLineEdit:focus { border-color: %4; }")
                            .arg(colors::tallField.name(), colors::text.name(), colors::divider.name(),
                                 colors::accent.name()));
  column->addWidget(_field);
  column->addSpacing(4);
  _tooLong = importLabel(QStringLiteral("Name too long"), 12, colors::error, this);
  column->addWidget(_tooLong);
  column->addSpacing(14);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  // Cancel closes with no value, which openNameDialog tells apart from a name and drops.
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); }, this);
  _save = new PrimaryButton(QStringLiteral("Save"), [this] { confirm(); }, this);
  actions->addWidget(_cancel);
  actions->addWidget(_save);
  column->addLayout(actions);

  connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The field stops one character past the limit, counted in characters.
    if (characterCount(text) > kTemplateNameFieldLength) {
      // setText emits textChanged again with the shortened text, and that nested call does the
      // refresh, so this one returns. Pasting 60 characters leaves 51, which shows "Name too long"
      // unless trimming brings the count down to 50 or less.
      _field->setText(firstCharacters(text, kTemplateNameFieldLength));
      return;
    }
    refresh();
  });
  connect(_field, &QLineEdit::returnPressed, this, [this] { confirm(); });
  // No textChanged has fired yet, so the starting state is set by hand: the field is empty, the
  // warning hidden and Save disabled.
  refresh();
  // Focus once the dialog is on screen; before that it would not stick.
  QTimer::singleShot(0, _field, [field = _field] { field->setFocus(Qt::OtherFocusReason); });
}

void NameTemplateDialog::refresh() {
  const QString text = _field->text();
  _tooLong->setVisible(isTemplateNameTooLong(text));
  _save->setEnabled(isValidTemplateName(text));
}

void NameTemplateDialog::confirm() {
  // The Enter key gets here without passing through the Save button, so its disabled state does
  // not help and the name is checked again.
  if (!isValidTemplateName(_field->text())) return;
  _close(QVariant(_field->text().trimmed()));
}

// ---- name in use ----

void askDuplicateTemplateName(QWidget* window, const QString& storedName, std::function<void(DupChoice)> onChoice) {
  if (!window) {
    // Without a window there is nowhere to ask, so the answer is given at once as cancel, before
    // this function returns.
    if (onChoice) onChoice(DupChoice::cancel);
    return;
  }
  showBlurredDialog(
      window,
      [storedName](const DialogClose& close) {
        auto* box = new QWidget;
        styleImportCard(box, QStringLiteral("vpNameInUseDialog"));
        box->setFixedWidth(420);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(0);
        column->addWidget(importLabel(QStringLiteral("Name in use"), 16, colors::text, box, 600));
        column->addSpacing(12);
        QLabel* body = importLabel(QStringLiteral("A template named \"%1\" already exists.").arg(storedName), 13,
                                   colors::secondaryText, box);
        body->setObjectName(QStringLiteral("vpNameInUseText"));
        body->setWordWrap(true);
        column->addWidget(body);
        column->addSpacing(18);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch(1);
        // Builds one click handler per button. The handler holds its own copies of close and the
        // choice, as it runs long after this builder has returned; the choice travels as an int
        // inside the QVariant and is cast back below.
        auto choose = [close](DupChoice c) { return [close, c] { close(QVariant(static_cast<int>(c))); }; };
        // Captures by reference, which works because it is called only while the box is being
        // built.
        auto add = [&](QWidget* button, const char* name) {
          button->setObjectName(QString::fromUtf8(name));
          button->setAccessibleName(button->objectName());
          actions->addWidget(button);
        };
        add(new SecondaryButton(QStringLiteral("Cancel"), choose(DupChoice::cancel), box), "Cancel");
        add(new SecondaryButton(QStringLiteral("Keep both"), choose(DupChoice::keepBoth), box), "Keep both");
        add(new PrimaryButton(QStringLiteral("Overwrite"), choose(DupChoice::overwrite), box), "Overwrite");
        column->addLayout(actions);
        return box;
      },
      [onChoice = std::move(onChoice)](std::optional<QVariant> value) {
        if (!onChoice) return;
        // No value means the dialog went away without a button being pressed, which counts as
        // cancel.
        onChoice(value ? static_cast<DupChoice>(value->toInt()) : DupChoice::cancel);
      });
}

// ---- chip ----

SaveAsTemplateChip::SaveAsTemplateChip(state::ProviderContainer& container, std::shared_ptr<const ImportPreview> preview,
                                       QWidget* parent)
    : QWidget(parent), _container(container), _preview(std::move(preview)) {
  setObjectName(QStringLiteral("vpSaveAsTemplateChip"));
  setFixedHeight(kChipHeight);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  // sizeHint and paintEvent both measure with font(), so setting the font here keeps the reserved
  // width and the drawn text in step.
  setFont(f);
}

QSize SaveAsTemplateChip::sizeHint() const {
  const QFontMetrics fm(font());
  const QString text = _savedName ? *_savedName : QStringLiteral("Save as template");
  const int textWidth = _savedName ? std::min(kChipMaxText, fm.horizontalAdvance(text)) : fm.horizontalAdvance(text);
  // Left margin 12, icon 16, gap 6, text, right margin 14. A saved name 260 pixels wide is capped
  // at 200 and gives a width of 248.
  return {12 + 16 + 6 + textWidth + 14, kChipHeight};
}

void SaveAsTemplateChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_savedName) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
  } else {
    p.setPen(QPen(colors::withOpacity(colors::accent, 0.6), 1));
    p.setBrush(Qt::NoBrush);
  }
  p.drawRoundedRect(r, 8, 8);
  paintImportIcon(p, _savedName ? ImportIcon::check : ImportIcon::bookmarkAdd, QRectF(12, (height() - 16) / 2.0, 16, 16),
                  colors::accent);
  p.setPen(colors::accent);
  p.setFont(font());
  // Starts at 34, the 12 + 16 + 6 of sizeHint, and leaves the same 14 on the right. Change these
  // numbers together, or the text is cut short or runs off the chip. At a width of 248 the text
  // gets 200 pixels, and a longer saved name ends in an ellipsis.
  const QRect textRect(34, 0, width() - 34 - 14, height());
  const QString text = _savedName ? QFontMetrics(font()).elidedText(*_savedName, Qt::ElideRight, textRect.width())
                                  : QStringLiteral("Save as template");
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

void SaveAsTemplateChip::mouseReleaseEvent(QMouseEvent* event) {
  // Checking the position lets the user back out of a press by dragging off the chip before
  // letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openNameDialog();
}

void SaveAsTemplateChip::openNameDialog() {
  if (_savedName) return;
  // Starts loading the templates; the clash check reads whatever has arrived by then.
  (void)_container.read(state::userCsvImportTemplatesProvider);
  QPointer<SaveAsTemplateChip> self(this);
  showBlurredDialog(
      this, [](const DialogClose& close) { return new NameTemplateDialog(close); },
      [self](std::optional<QVariant> value) {
        // The chip may have been destroyed while the dialog was open, and a cancelled dialog
        // carries no value; both end here without saving.
        if (!self || !value) return;
        const QString name = value->toString();
        if (!name.isEmpty()) self->persist(name);
      });
}

void SaveAsTemplateChip::persist(const QString& typed) {
  const std::string name = typed.toStdString();
  const auto& loaded = _container.read(state::userCsvImportTemplatesProvider);
  // Templates that have not loaded yet count as an empty list, so no clash is found and the name
  // is written as new. The list is a copy because the answer to the clash question may come after
  // this method has returned.
  const std::vector<db::CsvImportTemplate> templates = loaded.value ? *loaded.value : std::vector<db::CsvImportTemplate>{};
  const db::CsvImportTemplate* clash = findTemplateNameClash(name, templates);
  if (!clash) return write(name, std::nullopt);
  // clash points into the local vector, so the id is copied out for the callback, which cannot
  // rely on that pointer later.
  const std::string clashId = clash->id;
  QPointer<SaveAsTemplateChip> self(this);
  askDuplicateTemplateName(window(), QString::fromStdString(clash->name), [self, name, clashId, templates](DupChoice c) {
    if (!self) return;
    switch (c) {
      case DupChoice::cancel:
        return;
      case DupChoice::keepBoth:
        // Numbers are checked against the list captured when the question was asked, not against a
        // fresh read.
        return self->write(nextSuffixedName(name, templates), std::nullopt);
      case DupChoice::overwrite:
        return self->write(name, clashId);
    }
  });
}

// Collects the mapping, currency, time zone and date format from the providers at the moment of
// saving, then either overwrites the template with the given id or creates a new one when there is
// none. In the overwrite case finalName is not passed on and serves just the message and the
// chip's text.
void SaveAsTemplateChip::write(const std::string& finalName, const std::optional<std::string>& overwriteId) {
  try {
    CsvImportTemplateValues values;
    values.mappings = _container.read(state::importMappingsProvider);
    values.fallbackCurrency = _container.read(state::importFallbackCurrencyProvider);
    // Without a preview the delimiter and header row keep the defaults of CsvImportTemplateValues.
    if (_preview) {
      values.delimiter = _preview->delimiter;
      values.headerRowIndex = static_cast<int64_t>(_preview->headerRowIndex);
    }
    values.timezone = _container.read(state::importTimezoneProvider);
    values.dateFormat = _container.read(state::importDateFormatProvider);
    auto db = _container.read(state::databaseProvider);
    SyncService* sync = _container.read(state::syncServiceProvider).get();
    if (overwriteId) {
      overwriteCsvImportTemplate(*db, sync, *overwriteId, values);
    } else {
      createCsvImportTemplate(*db, sync, _container.read(state::currentUserIdProvider), finalName, values);
    }
  } catch (const std::exception& e) {
    showSnackBar(this, QStringLiteral("Save failed: ") + QString::fromUtf8(e.what()), SnackKind::failure);
    // Leaves before _savedName is set, so after a failure the chip keeps its first look and can be
    // tapped to try again.
    return;
  }
  showSnackBar(this, QStringLiteral("Saved template \"%1\"").arg(QString::fromStdString(finalName)), SnackKind::success);
  _savedName = QString::fromStdString(finalName);
  // From here on openNameDialog returns at once, so the hand cursor would promise a click that
  // does nothing.
  setCursor(Qt::ArrowCursor);
  // The text, and with it sizeHint, has changed: a surrounding layout is told to measure again,
  // and adjustSize covers a chip that sits in no layout.
  updateGeometry();
  adjustSize();
  update();
}

}  // namespace vp
