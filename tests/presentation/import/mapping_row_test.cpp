/*
 * Drives real MappingRow widgets in a shown window and checks what they report back. rowData
 * builds the input, Reports logs the callbacks in order, and the fixture places the row, sends the
 * clicks and lets pending events run before anything is checked. Nothing feeds a report back into
 * a row, so a row keeps the mapping it was built with for the whole test. Popups live in overlay
 * layers below the window rather than inside the row, which is why several tests count the layers
 * or measure positions in window coordinates.
 */
#include "presentation/screens/import/mapping_row.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/import/date_time_split_mapper.h"
#include "presentation/screens/import/value_mappers.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {
namespace {

db::TemplateColumn column(std::string id, std::string name, std::optional<std::string> type, std::string dataType,
                          std::optional<Json> options = std::nullopt) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.semanticType = std::move(type);
  c.dataType = std::move(dataType);
  c.dropdownOptions = std::move(options);
  return c;
}

// Takes no options, unlike a template column: the dropdown rows in these tests get theirs from the
// template.
db::FieldRegistryData field(std::string type, std::string dataType, std::string name) {
  db::FieldRegistryData r;
  r.semanticType = std::move(type);
  r.dataType = std::move(dataType);
  r.defaultDisplayName = std::move(name);
  return r;
}

// One column for each kind of row: a plain target, a dropdown with options, a date that can be
// split and a boolean.
std::vector<db::TemplateColumn> templateColumns() {
  return {column("c_ticker", "Ticker", "TICKER", "autocomplete"),
          column("c_dir", "Direction", "DIRECTION", "dropdown", Json::array({"Long", "Short"})),
          column("c_date", "Entry Date", "ENTRY_DATE", "date"),
          column("c_win", "Followed Plan", std::nullopt, "boolean")};
}

// Net P&L is missing from the template, so the picker offers it as a new column. Ticker and
// Direction are in both lists.
std::vector<db::FieldRegistryData> registry() {
  return {field("ENTRY_DATETIME", "datetime", "Entry Date, Time"), field("TICKER", "autocomplete", "Ticker"),
          field("DIRECTION", "dropdown", "Direction"), field("PNL_NET", "number", "Net P&L"),
          field("HOLDING_TIME", "computed", "Holding Time")};
}

// The data type, the value maps and the split target stay unset, and a test fills in what it needs
// before building the row. Leaving the maps empty is what allows a prefill to be reported.
MappingRowData rowData(std::string header, std::optional<std::string> id, std::optional<std::string> type,
                       bool autoCreate = false, std::vector<std::string> samples = {},
                       std::vector<std::string> distinct = {}) {
  MappingRowData d;
  d.mapping.sourceIndex = 0;
  d.mapping.sourceHeader = std::move(header);
  d.mapping.targetColumnId = std::move(id);
  d.mapping.targetSemanticType = std::move(type);
  d.mapping.isAutoCreate = autoCreate;
  // Each row gets lists of its own, so a test can replace or clear them without touching another
  // row.
  d.templateColumns = std::make_shared<const std::vector<db::TemplateColumn>>(templateColumns());
  d.registry = std::make_shared<const std::vector<db::FieldRegistryData>>(registry());
  d.samples = std::move(samples);
  d.distinctValues = std::move(distinct);
  return d;
}

// Every report of a row, in order.
struct Reports {
  std::vector<std::string> log;
  std::optional<mapping_rules::TargetChoice> target;
  std::optional<std::map<std::string, bool>> booleanMap;
  std::optional<std::map<std::string, std::string>> valueMap;
  // An empty entry means that the split was switched off, so the list can tell that from no report
  // at all.
  std::vector<std::optional<std::string>> splits;
  std::vector<std::string> types;
  // Runs before the target is recorded, so a test can look at the row at the very moment it
  // reports.
  std::function<void()> beforeTarget;
  MappingRowCallbacks callbacks() {
    // The lambdas are matched to the callbacks by position, so their order must follow the members
    // of MappingRowCallbacks. They capture this object, which therefore has to outlive every row
    // using them.
    return {[this](auto id, auto type, bool create) {
              if (beforeTarget) beforeTarget();
              log.push_back("target");
              target = mapping_rules::TargetChoice{id, type, create};
            },
            [this](std::string type) { log.push_back("type"); types.push_back(type); },
            [this](auto map) { log.push_back("boolean"); booleanMap = map; },
            [this](auto map) { log.push_back("values"); valueMap = map; },
            [this](auto split) { log.push_back("split"); splits.push_back(split); }};
  }
};

class MappingRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size matters: the placement tests work out their positions from 1000 by 700.
    window.resize(1000, 700);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    // The stretch keeps the rows together at the top, and add() inserts each row just before it.
    column->addStretch();
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // A row takes its open popup with it, so hold the children weakly.
    QList<QPointer<QWidget>> children;
    // Deleting one child can delete another one in this list. Its QPointer then turns null, and
    // deleting null does nothing, where a plain pointer would be freed twice.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) children << child;
    for (const auto& child : children) delete child.data();
    test::settle();
  }
  MappingRow* add(MappingRowData data) {
    auto* row = new MappingRow(std::move(data), reports.callbacks());
    auto* column = static_cast<QVBoxLayout*>(window.layout());
    // Inserting into the layout also gives the row its parent, the window, through which the
    // teardown finds it.
    column->insertWidget(column->count() - 1, row);
    test::settle();
    return row;
  }
  // A row at a place of the window, outside any layout.
  MappingRow* addAt(MappingRowData data, QPoint topLeft) {
    auto* row = new MappingRow(std::move(data), reports.callbacks(), &window);
    // No layout looks after this row, so it has to be sized, moved and shown by hand. A child
    // added to a window that is already visible stays hidden until then.
    row->adjustSize();
    row->move(topLeft);
    row->show();
    test::settle();
    return row;
  }
  void click(QWidget* w) {
    // A failed assertion leaves only this helper. The test goes on, so a test that must stop needs
    // its own ASSERT.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
  // Entries are found by object name. A closed popup gives null, which click() turns into a
  // failure instead of a crash.
  QWidget* popupEntry(QWidget* panel, const QString& name) {
    return panel ? panel->findChild<QWidget*>(name) : nullptr;
  }
  int openLayers() const { return int(window.findChildren<OverlayLayer*>().size()); }
  QWidget window;
  Reports reports;
};

TEST_F(MappingRowTest, ChoosingTheCurrentDataTypeReportsIt) {
  // The type picker is there because the row creates its column.
  auto data = rowData("Strategy", std::nullopt, std::nullopt, true, {"Breakout", "Fade"});
  data.mapping.dataType = "number";
  MappingRow* row = add(data);
  ASSERT_NE(row->typePicker(), nullptr);
  click(row->typePicker()->trigger());
  ASSERT_TRUE(row->typePicker()->isOpen());
  QWidget* panel = row->typePicker()->popupPanel();
  EXPECT_EQ(panel->width(), 140);
  // The popup starts 4 below a trigger that is 26 high.
  EXPECT_EQ(panel->y(), row->typePicker()->trigger()->mapTo(&window, QPoint(0, 0)).y() + 26 + 4);
  // "Number" is already the row's type and is reported all the same, unlike in the green dropdown,
  // which stays silent when nothing changes.
  click(popupEntry(panel, "Number"));
  EXPECT_FALSE(row->typePicker()->isOpen());
  EXPECT_EQ(reports.types, std::vector<std::string>{"number"});
  click(row->typePicker()->trigger());
  click(popupEntry(row->typePicker()->popupPanel(), "Boolean"));
  EXPECT_EQ(reports.types, (std::vector<std::string>{"number", "boolean"}));
}

TEST_F(MappingRowTest, GreenDropdownReportsOnlyAChange) {
  std::vector<QVariant> changes;
  auto* dropdown = new GreenHoverDropdown(QStringLiteral("auto"),
                                          {{QStringLiteral("auto"), QStringLiteral("Auto-detect")},
                                           {QStringLiteral("dmy"), QStringLiteral("DD/MM/YYYY")}},
                                          [&](const QVariant& v) { changes.push_back(v); });
  auto* column = static_cast<QVBoxLayout*>(window.layout());
  column->insertWidget(0, dropdown);
  test::settle();
  EXPECT_EQ(dropdown->shownText(), "Auto-detect");
  click(dropdown);
  ASSERT_TRUE(dropdown->isOpen());
  EXPECT_GE(dropdown->popupPanel()->width(), 160);
  // Picking the current entry closes the list without a callback.
  click(popupEntry(dropdown->popupPanel(), "Auto-detect"));
  EXPECT_FALSE(dropdown->isOpen());
  EXPECT_TRUE(changes.empty());
  click(dropdown);
  click(popupEntry(dropdown->popupPanel(), "DD/MM/YYYY"));
  ASSERT_EQ(changes.size(), 1u);
  // The callback carries the value "dmy", not the label that was clicked.
  EXPECT_EQ(changes[0].toString(), "dmy");
}

TEST_F(MappingRowTest, BooleanValueMovesFromNoToYes) {
  auto data = rowData("Plan", "c_win", std::nullopt, false, {"No", "Yes"}, {"No", "Yes"});
  // With a map already present no prefill is due, so the only boolean report comes from the click.
  data.mapping.booleanMap = std::map<std::string, bool>{{"No", false}, {"Yes", true}};
  MappingRow* row = add(data);
  ASSERT_NE(row->booleanMapper(), nullptr);
  ValueMapTrigger* yes = row->booleanMapper()->trigger(true);
  EXPECT_EQ(yes->current(), QStringLiteral("Yes"));
  EXPECT_EQ(row->booleanMapper()->trigger(false)->current(), QStringLiteral("No"));
  click(yes);
  ASSERT_TRUE(yes->isOpen());
  EXPECT_EQ(yes->popupPanel()->width(), 160);
  click(yes->popupPanel()->findChildren<HoverItem*>().at(0));  // "No": no keep-as-is entry on this side
  EXPECT_FALSE(yes->isOpen());
  // "No" takes over the yes side and "Yes" drops out of the map, since a side holds one value.
  EXPECT_EQ(reports.booleanMap, (std::map<std::string, bool>{{"No", true}}));
  EXPECT_EQ(mapping_rules::booleanSideChoice(*reports.booleanMap, false), std::nullopt);
}

TEST_F(MappingRowTest, PrefillsReportAfterTheFrame) {
  // Built without a parent and without running events, so the next check sees only what the
  // constructor itself would report.
  auto* row = new MappingRow(rowData("Side", "c_dir", "DIRECTION", false, {"BUY"}, {"BUY", "SELL", "x"}),
                             reports.callbacks());
  EXPECT_TRUE(reports.log.empty());  // nothing while it is being built
  static_cast<QVBoxLayout*>(window.layout())->insertWidget(0, row);
  test::settle();
  // The prefill matches BUY and SELL through the synonyms of DIRECTION and leaves "x" out, since
  // it fits no option.
  EXPECT_EQ(reports.valueMap, (std::map<std::string, std::string>{{"BUY", "Long"}, {"SELL", "Short"}}));
  // There is one trigger for each distinct value, not for each sample, so one sample still gives
  // three triggers.
  ASSERT_EQ(row->dropdownMapper()->triggers().size(), 3);
  ValueMapTrigger* x = row->dropdownMapper()->triggers().at(2);
  click(x);
  click(x->popupPanel()->findChildren<HoverItem*>().at(2));  // keep-as-is, Long, Short
  // The report holds "x" alone because the row still has the empty map it was built with. The
  // prefill went out but was never put back into its data.
  EXPECT_EQ(reports.valueMap, (std::map<std::string, std::string>{{"x", "Short"}}));
  // Exactly two reports: the prefill is not sent again when a value is chosen.
  EXPECT_EQ(reports.log, (std::vector<std::string>{"values", "values"}));
}

TEST_F(MappingRowTest, TickingAndUntickingTheSplit) {
  MappingRow* off = add(rowData("Date", "c_date", "ENTRY_DATE", false, {"2024-01-15"}));
  EXPECT_TRUE(reports.splits.empty());  // dates only: no detection
  ASSERT_NE(off->splitMapper(), nullptr);
  ASSERT_NE(off->splitMapper()->checkbox(), nullptr);
  // There is no preview while the split is off.
  EXPECT_FALSE(off->splitMapper()->previewText());
  click(off->splitMapper()->checkbox());
  // Ticking reports the time that belongs to the date's type, here ENTRY_TIME for ENTRY_DATE.
  EXPECT_EQ(reports.splits, (std::vector<std::optional<std::string>>{"ENTRY_TIME"}));

  auto data = rowData("Opened", "c_date", "ENTRY_DATE", false, {"2024-01-15 09:30:00"});
  // A split target in the mapping is what makes the checkbox start ticked, so the next click
  // switches it off.
  data.mapping.timeSplitTargetSemanticType = "ENTRY_TIME";
  MappingRow* on = add(data);
  ASSERT_TRUE(on->splitMapper()->previewText());
  EXPECT_EQ(*on->splitMapper()->previewText(), "2024-01-15  |  09:30:00");
  EXPECT_EQ(on->splitMapper()->timeLabelColor(), mapping_rules::tones::green);
  click(on->splitMapper()->checkbox());
  EXPECT_EQ(reports.splits.back(), std::nullopt);
}

TEST_F(MappingRowTest, InfoIconWhenTheTimeIsMappedElsewhere) {
  auto data = rowData("Opened", "c_date", "ENTRY_DATE", false, {"2024-01-15 09:30:00"});
  // This sample has a time and would be detected as a split. The flag has to suppress that report
  // and put the info icon in the checkbox's place.
  data.timeMappedElsewhere = true;
  MappingRow* row = add(data);
  EXPECT_TRUE(reports.splits.empty());
  ASSERT_NE(row->splitMapper(), nullptr);
  EXPECT_EQ(row->splitMapper()->checkbox(), nullptr);
  ASSERT_NE(row->splitMapper()->infoIcon(), nullptr);
  EXPECT_EQ(row->splitMapper()->infoIcon()->toolTip(), "Time column is already mapped to another CSV column");
  EXPECT_EQ(row->splitMapper()->timeLabelColor(), mapping_rules::tones::grey);
}

TEST_F(MappingRowTest, PickerFiltersAndClosesBeforeReporting) {
  MappingRow* row = add(rowData("Symbol", "c_ticker", "TICKER"));
  click(row->targetBox());
  ASSERT_TRUE(row->isPickerOpen());
  SearchableDropdownOverlay* picker = row->picker();
  ASSERT_NE(picker, nullptr);
  // The focus reaches the search field only after pending events have run, and the key presses
  // below depend on it.
  test::settle();
  EXPECT_TRUE(picker->searchField()->hasFocus());
  QTest::keyClicks(picker->searchField(), "Net");
  test::settle();
  EXPECT_EQ(picker->entryTexts(), (QStringList{"System fields", "+ Net P&L (number)"}));
  // The keys are added to the text already there, so the query is now "Net(x". The open bracket is
  // plain text and simply matches nothing.
  QTest::keyClicks(picker->searchField(), "(x");
  test::settle();
  EXPECT_TRUE(picker->entryTexts().isEmpty());
  // Return with an empty list closes the picker and chooses nothing.
  QTest::keyClick(picker->searchField(), Qt::Key_Return);
  test::settle();
  EXPECT_FALSE(row->isPickerOpen());
  EXPECT_FALSE(reports.target);

  click(row->targetBox());
  // Stays empty if no report comes, so the check below tells "never reported" from "reported while
  // still open".
  std::optional<bool> openWhenReported;
  reports.beforeTarget = [&] { openWhenReported = row->isPickerOpen(); };
  click(row->picker()->entryWidget("+ Net P&L (number)"));
  EXPECT_EQ(openWhenReported, false);
  EXPECT_EQ(reports.target, (mapping_rules::TargetChoice{std::nullopt, "PNL_NET", true}));
  test::settle();
  EXPECT_EQ(openLayers(), 0);
}

TEST_F(MappingRowTest, PickerAlignsRightNearTheEdgeAndOpensUpNearTheBottom) {
  // This puts the row's corner at x 594 and y 640. Only 60 remain from its top to the window's
  // bottom, so the picker has to open above, and it has to align right to stay inside the right
  // edge.
  MappingRow* corner = addAt(rowData("Symbol", "c_ticker", "TICKER"), QPoint(1000 - 150 - 12 - 240 - 4, 700 - 60));
  click(corner->targetBox());
  ASSERT_TRUE(corner->isPickerOpen());
  EXPECT_TRUE(corner->pickerAlignedRight());
  ASSERT_TRUE(corner->lastPickerFlip());
  EXPECT_TRUE(corner->lastPickerFlip()->opensAbove());
  // The picker sits inside a panel, and the panel is what gets placed, so all positions are read
  // from the parent.
  QWidget* panel = corner->picker()->parentWidget();
  const QRect box(corner->targetBox()->mapTo(&window, QPoint(0, 0)), corner->targetBox()->size());
  // QRect::right() is the last pixel inside, one less than left plus width. Both sides use it, so
  // equal values mean flush edges.
  EXPECT_EQ(panel->geometry().right(), box.right());
  EXPECT_LE(panel->geometry().bottom(), box.top());
  EXPECT_LE(panel->height(), 240);
  click(corner->targetBox());  // a second tap closes it
  EXPECT_FALSE(corner->isPickerOpen());

  // With room on every side the picker falls back to its usual place, left-aligned and below the
  // box.
  MappingRow* topLeft = addAt(rowData("Symbol", "c_ticker", "TICKER"), QPoint(16, 16));
  click(topLeft->targetBox());
  EXPECT_FALSE(topLeft->pickerAlignedRight());
  EXPECT_FALSE(topLeft->lastPickerFlip()->opensAbove());
  const QRect top(topLeft->targetBox()->mapTo(&window, QPoint(0, 0)), topLeft->targetBox()->size());
  EXPECT_EQ(topLeft->picker()->parentWidget()->geometry().left(), top.left());
  EXPECT_GT(topLeft->picker()->parentWidget()->geometry().top(), top.bottom());
}

TEST_F(MappingRowTest, ValueTriggerOpensUpwardNearTheBottom) {
  auto data = rowData("Plan", "c_win", std::nullopt, false, {"N", "Y"}, {"N", "Y"});
  // The row starts 70 above the bottom of the window, too little for a list below its trigger.
  MappingRow* row = addAt(data, QPoint(16, 700 - 70));
  ValueMapTrigger* yes = row->booleanMapper()->trigger(true);
  click(yes);
  ASSERT_TRUE(yes->isOpen());
  EXPECT_TRUE(yes->opensUpward());
  const QRect trigger(yes->mapTo(&window, QPoint(0, 0)), yes->size());
  // bottom() is the last pixel inside the popup, so one less than the trigger's top means that the
  // two touch without a gap.
  EXPECT_EQ(yes->popupPanel()->geometry().bottom(), trigger.top() - 1);
  EXPECT_EQ(yes->popupPanel()->x(), trigger.left());
  // A click outside closes it with no report.
  reports.log.clear();
  // The popup's parent is the layer around it, and its corner lies outside the list. The log is
  // emptied first because N and Y may already have been prefilled and reported.
  QTest::mouseClick(yes->popupPanel()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  EXPECT_FALSE(yes->isOpen());
  EXPECT_TRUE(reports.log.empty());
}

TEST_F(MappingRowTest, ClosingTheRowWithItsPickerOpenLeavesNoPopup) {
  MappingRow* row = add(rowData("Symbol", "c_ticker", "TICKER"));
  click(row->targetBox());
  ASSERT_EQ(openLayers(), 1);
  // Deleted at once and checked without running events, so the row's destructor itself has to take
  // the popup away. A deferred deletion would still be counted.
  delete row;
  EXPECT_EQ(openLayers(), 0);

  auto data = rowData("Plan", "c_win", std::nullopt, false, {"N", "Y"}, {"N", "Y"});
  MappingRow* other = add(data);
  // The same holds for a popup opened deeper down, by a value trigger inside the row.
  click(other->booleanMapper()->trigger(false));
  ASSERT_EQ(openLayers(), 1);
  delete other;
  EXPECT_EQ(openLayers(), 0);
}

TEST_F(MappingRowTest, OrdersModeOffersTheOrderFields) {
  auto data = rowData("Qty", std::nullopt, "ORDER_QTY", true, {"2", "1"});
  // An orders row works from its specs alone and must cope with having no registry.
  data.registry = nullptr;
  data.orderSpecs = std::make_shared<const std::vector<OrderFieldSpec>>(std::vector<OrderFieldSpec>{
      {OrderField::ticker, "TICKER", "Ticker", true, "The traded symbol", {}},
      {OrderField::quantity, "ORDER_QTY", "Quantity", true, "Filled quantity", {}}});
  MappingRow* row = add(data);
  EXPECT_TRUE(row->isOrderMode());
  EXPECT_EQ(row->typePicker(), nullptr);  // orders never create columns here
  // The label is the spec's name for the key ORDER_QTY, although the mapping also carries the
  // auto-create flag.
  EXPECT_EQ(row->targetLabel(), "Quantity");
  click(row->targetBox());
  ASSERT_NE(row->picker(), nullptr);
  EXPECT_EQ(row->picker()->entryTexts(), (QStringList{"Skip this column", "Order fields", "* Ticker", "* Quantity"}));
  click(row->picker()->entryWidget("* Ticker"));
  EXPECT_FALSE(row->isPickerOpen());
  // The choice holds the key without a column id, and the auto-create flag of the old mapping is
  // not carried over.
  EXPECT_EQ(reports.target, (mapping_rules::TargetChoice{std::nullopt, "TICKER", false}));
}

TEST_F(MappingRowTest, PictureOfEveryKindOfRow) {
  std::vector<std::string> many;
  // Makes 21 distinct values for the last row, which shows how a long value list is laid out.
  for (int i = 0; i < 21; ++i) many.push_back("v" + std::to_string(i));
  auto suggested = rowData("Instrument", std::nullopt, "TICKER");
  suggested.mapping.isAutoSuggested = true;
  auto boolean = rowData("Followed plan?", "c_win", std::nullopt, false, {"N", "Y"}, {"N", "Y"});
  auto split = rowData("Opened", "c_date", "ENTRY_DATE", false, {"2024-01-15 09:30:00", "2024-01-16 10:05:00"});
  split.mapping.timeSplitTargetSemanticType = "ENTRY_TIME";
  auto elsewhere = rowData("Closed", std::nullopt, "EXIT_DATE", true, {"2024-01-15 10:30:00"});
  elsewhere.mapping.dataType = "date";
  elsewhere.timeMappedElsewhere = true;
  // The header is longer than its box, so the picture shows how the text is cut.
  auto create = rowData("Strategy name that is far wider than its header box", std::nullopt, "SETUP_X", true,
                        {"Breakout", "Fade"});
  create.mapping.dataType = "dropdown";
  MappingRow* first = add(rowData("Symbol", "c_ticker", "TICKER", false, {"ES", "NQ", "CL"}));
  add(suggested);
  // The header and a sample hold a control character, written as its two UTF-8 bytes, and another
  // sample has a line break. When editing, keep a character that is no hex digit after the escape,
  // or it becomes part of it.
  add(rowData("Comment\xC2\x85 with control", std::nullopt, std::nullopt, false, {"a\xC2\x85z", "two\nlines"}));
  auto side = rowData("Side", "c_dir", "DIRECTION", false, {"BUY", "SELL"}, {"BUY", "SELL", "x"});
  // The maps are set in advance so that the picture shows chosen values, whatever the prefill
  // does.
  side.mapping.valueMap = std::map<std::string, std::string>{{"BUY", "Long"}, {"SELL", "Short"}};
  boolean.mapping.booleanMap = std::map<std::string, bool>{{"N", false}, {"Y", true}};
  add(side);
  add(boolean);
  add(split);
  add(elsewhere);
  add(create);
  add(rowData("Tags", "c_dir", "DIRECTION", false, {"v0"}, many));
  test::settle();
  // Gives the window time to finish painting before the picture is taken.
  QTest::qWait(50);
  // Only the saving is checked. The picture is not compared with anything, so a change in looks
  // has to be judged by eye.
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/import_mapping_rows.png"));
  // The picker belongs to the window, so it appears in the second picture along with the rows.
  click(first->targetBox());
  ASSERT_TRUE(first->isPickerOpen());
  QTest::qWait(50);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/import_mapping_target_picker.png"));
}

}  // namespace
}  // namespace vp
