// The grid's model over a real query: the model contract, reading in place, and the filter row.
#include "gridfixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVAT_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAT_ASAN
#endif
#endif
#ifdef KORVAT_ASAN
// The sanitizer runtime's own count of the bytes handed out (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace korvat::grid::test {
namespace {

// Failures collected by the message handler while QAbstractItemModelTester runs. The test clears
// the list before use and expects it empty afterwards.
QStringList testerFailures;

// Keeps only messages that contain "FAIL". Every other message is dropped, and none is passed on
// to the previous handler.
void recordTesterFailure(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("FAIL")))
        testerFailures << message;
}

class GridModelTest : public GridFixture {};

// Each step changes what the model shows: filters, an edit and post, a cancelled edit, deletes of
// a shown and of a hidden row, a refresh and a close. The tester checks the model after every one
// of them.
TEST_F(GridModelTest, KeepsTheModelContractThroughEveryChangeOfTheQuery)
{
    makeGrid();
    testerFailures.clear();
    // The block ends the tester before the previous handler is restored, so everything it reports
    // is recorded.
    const QtMessageHandler previous = qInstallMessageHandler(recordTesterFailure);
    {
        // Warning mode reports through qWarning instead of aborting, and the handler turns those
        // warnings into a list.
        QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        grid->setFilterText(QStringLiteral("name"), QStringLiteral("a"));
        grid->setFilterText(QStringLiteral("name"), QString());
        // ASSERT, because the post below needs this edit to be in the query's record.
        ASSERT_TRUE(model().setData(cell(1, "name"), QStringLiteral("Bo")));
        query->post();
        // This qty edit is undone by the cancel, so the tester also sees a change reverted.
        model().setData(cell(2, "qty"), 8);
        query->cancel();
        query->moveTo(1);
        query->deleteRecord();
        grid->setFilterText(QStringLiteral("note"), QStringLiteral("a"));
        query->moveTo(0);
        query->deleteRecord();      // a row the filter hides
        query->refresh();
        query->close();
    }
    qInstallMessageHandler(previous);
    // errors is the fixture's own list of reported errors.
    EXPECT_EQ(testerFailures, QStringList());
    EXPECT_EQ(errors, QStringList());
}

// The model has no cells of its own: what the query holds is what it shows, with no reset, whoever
// changed it.
TEST_F(GridModelTest, ShowsThePostedValuesOfTheQueryWithoutReset)
{
    makeGrid();
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model(), &QAbstractItemModel::dataChanged);
    query->moveTo(2);
    query->field(QStringLiteral("name")).setValue(QStringLiteral("Dora"));
    // Before the post the value comes from the query's edit buffer, so the model reads the query
    // live.
    EXPECT_EQ(shown(2, "name"), QStringLiteral("Dora"));    // the edit buffer
    query->post();
    EXPECT_EQ(shown(2, "name"), QStringLiteral("Dora"));    // the posted overlay
    // No reset at all: the change reached views only as dataChanged.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    // Row index 2 is id 3, because the rows are ordered by id starting from 1.
    EXPECT_EQ(db.scalar(QStringLiteral("select name from t where id = 3")), QStringLiteral("Dora"));
}

// Bytes in use on the heap, found in one of three ways depending on the build. Only the difference
// between two readings is used.
size_t heapInUse()
{
#ifdef KORVAT_ASAN
    // The sanitizer's allocator keeps its own books; mallinfo2 reports nothing under it.
    return __sanitizer_get_current_allocated_bytes();
#elif defined(Q_OS_WIN)
    // Windows keeps no malloc statistics: the blocks in use on every heap of the process.
    HANDLE heaps[64];
    // Reads at most 64 heap handles. The returned count can be larger than that, hence the bound
    // in the loop.
    const DWORD count = GetProcessHeaps(64, heaps);
    size_t used = 0;
    for (DWORD h = 0; h < count && h < 64; ++h) {
        PROCESS_HEAP_ENTRY entry = {};
        // Locking keeps other threads from changing the heap while it is walked.
        HeapLock(heaps[h]);
        // Starting from a zeroed entry, HeapWalk goes from the first block and returns false at
        // the end of the heap.
        while (HeapWalk(heaps[h], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                used += entry.cbData;
        HeapUnlock(heaps[h]);
    }
    return used;
#else
    // uordblks counts bytes in ordinary chunks and hblkhd bytes in mmapped blocks, where large
    // allocations go, so both are summed.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A model that copied the result would need at least the result's size again once every cell has
// been shown.
TEST_F(GridModelTest, ShowingEveryCellAddsNoCopyOfTheResult)
{
    // Adds rows 10 to 60009, 60,000 of them. Each memo is "memo text " repeated 8 times (80
    // characters) plus the number, which makes the opened result exceed the 5,000,000-byte floor
    // below.
    db.exec(QStringLiteral("insert into t select g, 'n', '2020-01-01'::date + g % 1000, g / 7.0, g,"
                           " repeat('memo text ', 8) || g from generate_series(10, 60009) g"));
    const size_t beforeOpen = heapInUse();
    query->open();
    // The result's size is the heap's growth across the open, measured before any grid exists.
    const size_t result = heapInUse() - beforeOpen;
    ASSERT_GT(result, size_t(5'000'000));

    const size_t beforeGrid = heapInUse();
    // A new grid replaces the fixture's, so that all of its growth is counted from beforeGrid. The
    // query stays open.
    grid = std::make_unique<DataGridView>();
    grid->setQuery(query.get());
    grid->setColumns(defaultColumns());
    grid->resize(760, 300);
    grid->show();
    // Lets the shown grid lay itself out and paint before the cells are read.
    QApplication::processEvents();
    // Asks the model for every cell's data, which a model that copies values would have to hold.
    for (int r = 0; r < model().rowCount(); ++r)
        for (int c = 0; c < model().columnCount(); ++c)
            model().index(r, c).data();
    // Building the grid can free more than it takes, so a drop is counted as zero instead of
    // wrapping around in size_t.
    const size_t grown = heapInUse() > beforeGrid ? heapInUse() - beforeGrid : 0;
    // A quarter of the result is allowed for the grid's own structures. For example, a
    // 6,000,000-byte result allows up to 1,500,000 bytes of growth.
    EXPECT_LT(grown, result / 4) << "result " << result << " bytes, grid " << grown << " bytes";
}

// One filter case: the texts typed into filter cells in order, and the ids the grid must show
// after the last one.
struct FilterCase {
    const char *name;
    // A later text for the same column replaces the earlier one. An empty text removes that
    // column's condition.
    std::vector<std::pair<const char *, const char *>> typed;   // column, whole text of its filter cell
    QStringList ids;
};

class GridFilterTest : public GridFixture, public ::testing::WithParamInterface<FilterCase> {};

// The rows: 1 Ana 05.03.2024 1,5 10 "first" | 2 bob 31.12.2023 -0,25 NULL NULL |
// 3 Cora NULL 1234,5 7 "ANA x" | 4 dana 05.11.2024 0,1 100 "".
const FilterCase filterCases[] = {
    {"letter case ignored both ways", {{"name", "AN"}}, {"1", "4"}},
    {"contains, not begins with", {{"note", "a x"}}, {"3"}},
    {"typed letter by letter", {{"name", "a"}, {"name", "an"}, {"name", "ana"}}, {"1", "4"}},
    {"shortened again", {{"name", "ana"}, {"name", "a"}}, {"1", "3", "4"}},
    {"changed to another text", {{"name", "an"}, {"name", "bo"}}, {"2"}},
    {"columns combine", {{"name", "a"}, {"note", "x"}}, {"3"}},
    {"clearing removes the condition", {{"name", "ana"}, {"note", "first"}, {"name", ""}}, {"1"}},
    {"everything cleared", {{"name", "ana"}, {"name", ""}}, {"1", "2", "3", "4"}},
    {"date as displayed", {{"born", "05.03"}}, {"1"}},
    {"date not in the server's form", {{"born", "2024-03"}}, {}},
    {"year of dates", {{"born", "2024"}}, {"1", "4"}},
    {"float with the regional decimal comma", {{"price", "1,5"}}, {"1"}},
    {"float with the other decimal mark", {{"price", "1.5"}}, {"1"}},
    {"float decimal mark alone", {{"price", "."}}, {"1", "2", "3", "4"}},
    {"no decimal mark in an integer", {{"qty", "1.0"}}, {}},
    {"blank cells", {{"note", "(Goale)"}}, {"2", "4"}},
    {"filled cells", {{"note", "(Completate)"}}, {"1", "3"}},
    {"blank numbers and dates", {{"qty", "(Goale)"}, {"born", "(Completate)"}}, {"2"}},
    {"blank then filled", {{"born", "(Goale)"}, {"born", "(Completate)"}}, {"1", "2", "4"}},
    {"a word typed after the blank ones", {{"note", "(Goale)"}, {"note", "(Goale)x"}}, {}},
    {"negative float", {{"price", "-0,2"}}, {"2"}},
    {"integer digits", {{"qty", "10"}}, {"1", "4"}},
    {"NULL cells match no text", {{"qty", "0"}}, {"1", "4"}},
    {"NULL and empty text match no text", {{"note", " "}}, {"3"}},
    {"nothing matches", {{"name", "zz"}}, {}},
};

// After the typing, the info panel must show position 1 of the count, or 0 of 0 when no row is
// shown.
TEST_P(GridFilterTest, ShowsTheRowsWhoseDisplayedTextContainsEveryCondition)
{
    makeGrid();
    for (const auto &[field, text] : GetParam().typed)
        grid->setFilterText(QLatin1String(field), QString::fromUtf8(text));
    EXPECT_EQ(shownIds(), GetParam().ids);
    const int count = int(GetParam().ids.size());
    EXPECT_EQ(grid->navigator()->infoPanel()->text(),
              GridNavigator::recordText(count ? 1 : 0, count));
}

// Test names come from each case's text, with every character that is not a letter or digit turned
// into '_'. For example, "columns combine" becomes columns_combine.
INSTANTIATE_TEST_SUITE_P(Cases, GridFilterTest, ::testing::ValuesIn(filterCases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Typing into the header's filter edit goes the way a user's keys go, instead of calling
// setFilterText.
TEST_F(GridModelTest, FilterCellTypingMovesTheQueryToTheFirstRowShown)
{
    makeGrid();
    query->moveTo(0);
    // The query starts on row 0, id 1. "bo" leaves only id 2.
    QTest::keyClicks(grid->filterHeader()->filterEdit(column("name")), QStringLiteral("bo"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("2")});
    // The query is on its row 1, while the grid is on its row 0, because the grid counts only the
    // rows it shows.
    EXPECT_EQ(query->currentRow(), 1);
    EXPECT_EQ(grid->currentRow(), 0);
    // The filter cell's header section must be as wide as the model's column, so the filters line
    // up with the data.
    EXPECT_EQ(model().columns()[size_t(column("name"))].width, grid->filterHeader()->sectionSize(column("name")));
}

} // namespace
} // namespace korvat::grid::test
