#include "presentation/screens/access_codes/access_codes_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/screens/team/team_plus_button.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using teams::TeamAccessCode;
using teams::TeamCodeStatus;
using teams::TeamRole;

const QColor kAccessCodesAmber{0xF5, 0xB9, 0x45};
const QColor kAccessCodesPlain{0xD4, 0xD4, 0xD4};
constexpr int64_t kAccessCodesNever = int64_t(1) << 62;

QString accessCodesQs(const std::string& s) { return QString::fromStdString(s); }

int64_t accessCodesMs(teams::TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QFont accessCodesFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

QLabel* accessCodesLabel(const QString& text, int px, int weight, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(accessCodesFont(px, weight));
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  return l;
}

QLineEdit* accessCodesField(const QString& hint, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setPlaceholderText(hint);
  e->setFont(accessCodesFont(13));
  QPalette pal = e->palette();
  pal.setColor(QPalette::PlaceholderText, colors::disabledText);
  pal.setColor(QPalette::Text, colors::text);
  e->setPalette(pal);
  e->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #131519; color: #F5F5F7; border: 1px solid #262A32; border-radius: 8px;"
      " padding: 10px 11px; font-size: 13px; }"
      "QLineEdit:focus { border: 1px solid #4D9C76; }"));
  return e;
}

TeamCellPart accessCodesText(const QString& text, int px, const QColor& colour) {
  TeamCellPart p;
  p.text = text;
  p.pixelSize = px;
  p.colour = colour;
  return p;
}


}  // namespace

QString accessCodeStatusLabel(TeamCodeStatus s) {
  switch (s) {
    case TeamCodeStatus::active: return QStringLiteral("Active");
    case TeamCodeStatus::expired: return QStringLiteral("Expired");
    case TeamCodeStatus::exhausted: return QStringLiteral("Exhausted");
    case TeamCodeStatus::revoked: return QStringLiteral("Revoked");
  }
  return {};
}

QColor accessCodeStatusColor(TeamCodeStatus s) {
  switch (s) {
    case TeamCodeStatus::active: return colors::accent;
    case TeamCodeStatus::expired: return colors::secondaryText;
    case TeamCodeStatus::exhausted: return kAccessCodesAmber;
    case TeamCodeStatus::revoked: return colors::error;
  }
  return colors::secondaryText;
}

QString accessCodeUses(const TeamAccessCode& c) {
  return QString::number(c.usesCount) + QStringLiteral(" / ") +
         (c.maxUses ? QString::number(*c.maxUses) : QStringLiteral("∞"));
}

int64_t accessCodeExpirySortKey(const TeamAccessCode& c) {
  return c.expiresAt ? accessCodesMs(*c.expiresAt) : kAccessCodesNever;
}

std::optional<int> readAccessCodeNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// ---- a block ---------------------------------------------------------------------------------

AccessCodeBlock::AccessCodeBlock(const QString& title, QWidget* parent) : QWidget(parent), _titleText(title) {
  setObjectName(QStringLiteral("accessCodeBlock"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(8);
  head->addWidget(accessCodesLabel(title, 14, QFont::DemiBold, colors::text, this));
  _count = accessCodesLabel(QStringLiteral("0"), 11, QFont::DemiBold, colors::secondaryText, this);
  _count->setObjectName(QStringLiteral("accessCodeBlockCount"));
  _count->setContentsMargins(8, 2, 8, 2);
  _count->setStyleSheet(QStringLiteral("background: #1A1D22; color: #9E9EA3; border-radius: 9px;"));
  head->addWidget(_count);
  head->addStretch(1);
  column->addLayout(head);
  _table = new AccessCodesTable(this);
  column->addWidget(_table);
}

QString AccessCodeBlock::countText() const { return _count->text(); }
void AccessCodeBlock::setCount(int count) { _count->setText(QString::number(count)); }

// ---- the screen ------------------------------------------------------------------------------------

AccessCodesScreen::AccessCodesScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("accessCodesScreen"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  auto* title = accessCodesLabel(QStringLiteral("Access codes"), 24, QFont::DemiBold, colors::text, body);
  title->setObjectName(QStringLiteral("accessCodesTitle"));
  header->addWidget(title);
  header->addStretch(1);
  QPointer<AccessCodesScreen> self(this);
  _generate = new TeamPlusButton(
      QStringLiteral("Generate"), 14, 8,
      [self](QWidget* button) {
        if (!self) return;
        const QList<AppMenuItem> items = {AppMenuItem(QStringLiteral("single"), QStringLiteral("Single code")),
                                          AppMenuItem(QStringLiteral("bulk"), QStringLiteral("Bulk codes"))};
        showAppMenu(button->mapToGlobal(QPoint(0, button->height() + 4)), button, items,
                    [self](std::optional<QVariant> value) {
                      if (self && value) self->generate(value->toString());
                    });
      },
      body);
  _generate->setObjectName(QStringLiteral("accessCodesGenerate"));
  _generate->setToolTip(QStringLiteral("Generate"));
  header->addWidget(_generate);
  column->addLayout(header);

  auto* blocks = new QWidget;
  auto* blockColumn = new QVBoxLayout(blocks);
  blockColumn->setContentsMargins(0, 0, 0, 24);
  blockColumn->setSpacing(24);
  _mentors = new AccessCodeBlock(QStringLiteral("Mentor codes"), blocks);
  _traders = new AccessCodeBlock(QStringLiteral("Trader codes"), blocks);
  blockColumn->addWidget(_mentors);
  blockColumn->addWidget(_traders);
  blockColumn->addStretch(1);
  auto* scroll = new QScrollArea;
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(blocks);
  blocks->setAutoFillBackground(false);  // the scroll area turns it on
  column->addWidget(new WorkspaceCanvas(scroll, false), 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(body, 1000, ContentAlignment::start));

  _subs.push_back(_container.listen(state::teamProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const auto&) { rebuild(); }));
  rebuild();
}

AccessCodesScreen::~AccessCodesScreen() = default;

void AccessCodesScreen::copyCode(const std::string& code) {
  if (auto clipboard = _container.read(state::clipboardProvider)) clipboard->setText(code);
  showSnackBar(this, QStringLiteral("Code copied"), kAccessCodeCopySnackMs, colors::elevated);
}

void AccessCodesScreen::generate(const QString& value) {
  QPointer<AccessCodesScreen> self(this);
  showGenerateCodeDialog(this, value == QLatin1String("bulk"), _container.read(state::teamGroupsProvider),
                         _container.notifier(state::teamProvider), [self](const std::string& code) {
                           if (self) self->copyCode(code);
                         });
}

void AccessCodesScreen::revoke(const TeamAccessCode& code) {
  QPointer<AccessCodesScreen> self(this);
  const std::string id = code.id;
  teamConfirm(
      this, QStringLiteral("Revoke code?"),
      accessCodesQs(code.code) +
          QStringLiteral(" will stop working immediately. People already connected are unaffected."),
      QStringLiteral("Revoke"),
      [self, id](bool yes) {
        if (yes && self) self->_container.notifier(state::teamProvider).revokeCode(id);
      },
      kTeamDestructiveColor);
}

std::vector<TeamColumn<TeamAccessCode>> AccessCodesScreen::_columns() {
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  QPointer<AccessCodesScreen> self(this);
  std::vector<TeamColumn<TeamAccessCode>> cols(6);
  cols[label] = {QStringLiteral("Label"), 3,
                 [](const TeamAccessCode& c) { return TeamCell{{accessCodesText(accessCodesQs(c.label), 13, colors::text)}}; },
                 [](const TeamAccessCode& c) -> TeamSortKey { return toLowerUtf8(c.label); }, std::nullopt, false};
  cols[code] = {QStringLiteral("Code"), 2,
                [self](const TeamAccessCode& c) {
                  TeamCellPart p = accessCodesText(accessCodesQs(c.code), 12, colors::text);
                  p.tabular = true;
                  p.tooltip = QStringLiteral("Click to copy");
                  const std::string text = c.code;
                  p.onClick = [self, text](const TeamCellHit&) {
                    if (self) self->copyCode(text);
                  };
                  return TeamCell{{p}};
                },
                {}, std::nullopt, false};
  cols[group] = {QStringLiteral("Group"), 2,
                 [](const TeamAccessCode& c) {
                   return TeamCell{{accessCodesText(c.groupName ? accessCodesQs(*c.groupName) : QStringLiteral("—"), 13,
                                                    kAccessCodesPlain)}};
                 },
                 [](const TeamAccessCode& c) -> TeamSortKey { return c.groupName.value_or("~"); }, std::nullopt, false};
  cols[expires] = {QStringLiteral("Expires"), 2,
                   [formatter](const TeamAccessCode& c) {
                     return TeamCell{{accessCodesText(c.expiresAt ? accessCodesQs(formatter.date(accessCodesMs(*c.expiresAt)))
                                                                  : QStringLiteral("Never"),
                                                      13, kAccessCodesPlain)}};
                   },
                   [](const TeamAccessCode& c) -> TeamSortKey { return accessCodeExpirySortKey(c); }, std::nullopt, false};
  cols[uses] = {QStringLiteral("Uses"), 1,
                [](const TeamAccessCode& c) {
                  TeamCellPart p = accessCodesText(accessCodeUses(c), 12, kAccessCodesPlain);
                  p.tabular = true;
                  return TeamCell{{p}};
                },
                [](const TeamAccessCode& c) -> TeamSortKey { return int64_t(c.usesCount); }, std::nullopt, false};
  cols[status] = {QStringLiteral("Status"), 1,
                  [](const TeamAccessCode& c) {
                    return TeamCell::pill(accessCodeStatusLabel(c.status), accessCodeStatusColor(c.status));
                  },
                  [](const TeamAccessCode& c) -> TeamSortKey { return int64_t(c.status); }, std::nullopt, false};
  return cols;
}

void AccessCodesScreen::rebuild() {
  std::vector<TeamAccessCode> mentorCodes, traderCodes;
  for (const auto& c : _container.read(state::teamCodesProvider))
    (c.role == TeamRole::mentor ? mentorCodes : traderCodes).push_back(c);
  QPointer<AccessCodesScreen> self(this);
  const auto trailing = [self](const TeamAccessCode& c) -> TeamCell {
    if (c.status != TeamCodeStatus::active) return {};
    return TeamCell::iconButton(QStringLiteral("block"), colors::secondaryText, QStringLiteral("Revoke"),
                                [self, c](const TeamCellHit&) {
                                  if (self) self->revoke(c);
                                });
  };
  _mentors->setCount(int(mentorCodes.size()));
  _traders->setCount(int(traderCodes.size()));
  _mentors->table()->setTable(_columns(), std::move(mentorCodes), trailing, QStringLiteral("No mentor codes yet."), false);
  _traders->table()->setTable(_columns(), std::move(traderCodes), trailing, QStringLiteral("No trader codes yet."), false);
}

// ---- the dialog ------------------------------------------------------------------------------------

GenerateCodeDialog::GenerateCodeDialog(state::TeamNotifier& notifier, std::vector<teams::TeamGroup> groups, bool bulk,
                                       std::function<void()> close, std::function<void(const std::string&)> copy,
                                       QWidget* parent)
    : DialogSurface(parent),
      _notifier(notifier),
      _groups(std::move(groups)),
      _bulk(bulk),
      _close(std::move(close)),
      _copy(std::move(copy)) {
  setObjectName(QStringLiteral("generateCodeDialog"));
  setFixedWidth(440);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _form = new QWidget(this);
  outer->addWidget(_form);
  auto* column = new QVBoxLayout(_form);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  _title = accessCodesLabel(bulk ? QStringLiteral("Bulk generate codes") : QStringLiteral("Generate access code"), 16,
                            QFont::DemiBold, colors::text, _form);
  _title->setObjectName(QStringLiteral("dialogTitle"));
  column->addWidget(_title);
  column->addSpacing(16);

  auto* roles = new QHBoxLayout;
  roles->setContentsMargins(0, 0, 0, 0);
  roles->setSpacing(8);
  _mentorButton = new GroupTypeSegment(QStringLiteral("Mentor code"), [this] { setRole(TeamRole::mentor); }, _form);
  _traderButton = new GroupTypeSegment(QStringLiteral("Trader code"), [this] { setRole(TeamRole::trader); }, _form);
  roles->addWidget(_mentorButton, 1);
  roles->addWidget(_traderButton, 1);
  column->addLayout(roles);
  column->addSpacing(12);

  _label = accessCodesField(bulk ? QStringLiteral("Label prefix (e.g. Spring intake)")
                                 : QStringLiteral("Label (e.g. Cohort Alpha)"),
                            _form);
  _label->setObjectName(QStringLiteral("accessCodeLabelField"));
  column->addWidget(_label);
  column->addSpacing(10);
  auto* numbers = new QHBoxLayout;
  numbers->setContentsMargins(0, 0, 0, 0);
  numbers->setSpacing(8);
  _maxUses = accessCodesField(QStringLiteral("Max uses (blank = unlimited)"), _form);
  _maxUses->setObjectName(QStringLiteral("accessCodeMaxUsesField"));
  _maxUses->setInputMethodHints(Qt::ImhDigitsOnly);
  numbers->addWidget(_maxUses, 2);
  if (bulk) {
    _count = accessCodesField(QStringLiteral("Count"), _form);
    _count->setObjectName(QStringLiteral("accessCodeCountField"));
    _count->setInputMethodHints(Qt::ImhDigitsOnly);
    _count->setText(QStringLiteral("10"));
    numbers->addWidget(_count, 1);
  }
  column->addLayout(numbers);
  column->addSpacing(10);
  _expiresRow = new GroupPickerRow(QStringLiteral("Expires"), [this] { pickExpiry(); }, _form);
  column->addWidget(_expiresRow);
  column->addSpacing(10);
  _groupRow = new GroupPickerRow(QStringLiteral("Group"), [this] { pickGroup(); }, _form);
  column->addWidget(_groupRow);
  _error = accessCodesLabel({}, 12, QFont::Normal, colors::error, _form);
  _error->setObjectName(QStringLiteral("accessCodeError"));
  _error->setWordWrap(true);
  _error->setContentsMargins(0, 12, 0, 0);
  _error->hide();
  column->addWidget(_error);
  column->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addStretch(1);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (_close) _close();
  });
  _generateButton = new PrimaryButton(bulk ? QStringLiteral("Generate codes") : QStringLiteral("Generate"),
                                      [this] { generate(); });
  buttons->addWidget(_cancel);
  buttons->addWidget(_generateButton);
  column->addLayout(buttons);

  setRole(_role);
  _refreshRows();
  _fit();
}

QString GenerateCodeDialog::title() const { return showsSuccess() ? successTitle() : _title->text(); }
QString GenerateCodeDialog::errorText() const { return _error->isVisibleTo(this) ? _error->text() : QString(); }
GroupTypeSegment* GenerateCodeDialog::roleButton(TeamRole role) const {
  return role == TeamRole::mentor ? _mentorButton : _traderButton;
}

void GenerateCodeDialog::setRole(TeamRole role) {
  _role = role;
  _mentorButton->setSelected(role == TeamRole::mentor);
  _traderButton->setSelected(role == TeamRole::trader);
}

void GenerateCodeDialog::_refreshRows() {
  QPointer<GenerateCodeDialog> self(this);
  _expiresRow->setValue(_expiresAt ? groupEditorDate(*_expiresAt) : QStringLiteral("Never"),
                        _expiresAt ? std::function<void()>([self] {
                          if (!self) return;
                          self->_expiresAt.reset();
                          self->_refreshRows();
                        })
                                   : std::function<void()>());
  // An id that matches none of the dialog's groups reads as no group.
  QString groupName = QStringLiteral("No group");
  if (_groupId)
    for (const auto& g : _groups)
      if (g.id == *_groupId) {
        groupName = accessCodesQs(g.name);
        break;
      }
  _groupRow->setValue(groupName, _groupId ? std::function<void()>([self] {
    if (!self) return;
    self->_groupId.reset();
    self->_refreshRows();
  })
                                          : std::function<void()>());
}

void GenerateCodeDialog::pickExpiry() {
  const teams::TeamTime initial = _expiresAt.value_or(teams::teamNow() + std::chrono::seconds(2592000));
  QPointer<GenerateCodeDialog> self(this);
  DateTimePickerOptions options;
  options.use24HourFormat = true;
  showDateTimePickerDialog(this, accessCodesMs(initial), options, [self](std::optional<int64_t> ms) {
    if (!self || !ms) return;
    self->_expiresAt = teams::TeamTime(std::chrono::milliseconds(*ms));
    self->_refreshRows();
  });
}

void GenerateCodeDialog::pickGroup() {
  std::vector<TeamPickOption<std::string>> options;
  options.reserve(_groups.size());
  for (const auto& g : _groups) options.push_back({g.id, accessCodesQs(g.name), std::nullopt});
  QPointer<GenerateCodeDialog> self(this);
  teamPickOne<std::string>(this, QStringLiteral("Bind to group"), QStringLiteral("No group"), std::move(options), _groupId,
                           [self](std::optional<TeamPickResult<std::string>> result) {
                             if (!self || !result) return;
                             self->_groupId = result->value;
                             self->_refreshRows();
                           });
}

void GenerateCodeDialog::generate() {
  if (showsSuccess()) return;
  const QString label = _label->text().trimmed();
  const auto fail = [this](const QString& text) {
    _error->setText(text);
    _error->show();
    _fit();
  };
  if (label.isEmpty()) return fail(QStringLiteral("Label is required."));
  const std::optional<int> maxUses = readAccessCodeNumber(_maxUses->text());
  std::vector<TeamAccessCode> made;
  if (_bulk) {
    const int count = readAccessCodeNumber(_count->text()).value_or(0);
    if (count < 1) return fail(QStringLiteral("Count must be a positive number."));
    made = _notifier.bulkGenerateCodes(count, label.toStdString(), _role, _groupId, _expiresAt, maxUses);
  } else {
    made.push_back(_notifier.generateCode(label.toStdString(), _role, _groupId, _expiresAt, maxUses));
  }
  _generated = std::move(made);
  _error->clear();
  _error->hide();
  _showSuccess();
}

QString GenerateCodeDialog::successTitle() const {
  return _generated.size() == 1 ? QStringLiteral("Code generated")
                                : QString::number(_generated.size()) + QStringLiteral(" codes generated");
}

void GenerateCodeDialog::_showSuccess() {
  _form->hide();
  _success = new QWidget(this);
  auto* column = new QVBoxLayout(_success);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  _successTitle = accessCodesLabel(successTitle(), 16, QFont::DemiBold, colors::text, _success);
  _successTitle->setObjectName(QStringLiteral("dialogTitle"));
  column->addWidget(_successTitle);
  column->addSpacing(16);
  auto* rows = new QWidget;
  auto* rowColumn = new QVBoxLayout(rows);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(8);
  QPointer<GenerateCodeDialog> self(this);
  for (const auto& c : _generated) {
    auto* row = new QWidget(rows);
    row->setObjectName(QStringLiteral("generatedCodeRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 6, 6);
    line->setSpacing(8);
    auto* text = accessCodesLabel(accessCodesQs(c.code), 13, QFont::Normal, colors::text, row);
    QFont tf = text->font();
    text->setFont(tf);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(text, 1);
    const std::string code = c.code;
    auto* copy = new AppIconButton(Glyph::copy, [self, code] {
      if (self && self->_copy) self->_copy(code);
    }, 28, 16, row);
    copy->setTooltipText(QStringLiteral("Copy"));
    line->addWidget(copy);
    _copyButtons.push_back(copy);
    row->setStyleSheet(QStringLiteral("#generatedCodeRow { background: #1A1D22; border-radius: 8px; }"));
    row->setAttribute(Qt::WA_StyledBackground);
    rowColumn->addWidget(row);
  }
  _successList = new QScrollArea(_success);
  makePageScroll(_successList);  // made after the dialog readied its fields
  _successList->setObjectName(QStringLiteral("generatedCodesList"));
  _successList->setFrameShape(QFrame::NoFrame);
  _successList->setWidgetResizable(true);
  _successList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _successList->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _successList->viewport()->setAutoFillBackground(false);
  _successList->setWidget(rows);
  rows->setAutoFillBackground(false);  // the scroll area turns it on
  _successList->setFixedHeight(std::min(280, rows->sizeHint().height()));
  column->addWidget(_successList);
  column->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  _done = new PrimaryButton(QStringLiteral("Done"), [this] {
    if (_close) _close();
  });
  buttons->addWidget(_done);
  column->addLayout(buttons);
  layout()->addWidget(_success);
  _success->show();
  _fit();
}

void GenerateCodeDialog::_fit() {
  if (auto* l = layout()) l->activate();
  adjustSize();
  if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void GenerateCodeDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 16, 16);
}

QWidget* showGenerateCodeDialog(QWidget* context, bool bulk, std::vector<teams::TeamGroup> groups,
                                state::TeamNotifier& notifier, std::function<void(const std::string&)> copy,
                                std::function<void()> onClosed) {
  state::TeamNotifier* n = &notifier;
  return showBlurredDialog(
      context,
      [n, bulk, groups = std::move(groups), copy = std::move(copy)](const DialogClose& close) -> QWidget* {
        return new GenerateCodeDialog(*n, groups, bulk, [close] { close(QVariant(true)); }, copy);
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
