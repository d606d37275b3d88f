// What the conversion list on screen shows: its drawing rules, the add dialog's filters, the
// expansion of dropped folders and the Qt model over the list.
#include "queue/AddFilters.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "queue/ListDrawing.h"

#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace kavel;

// The second argument picks the theme; only odd rows are tinted, and even rows stay white whatever
// the theme.
TEST(ListDrawingTest, OddRowsTakeTheThemeTint) {
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const bool odd = row % 2 == 1;
        EXPECT_EQ(RowBackground(row, 0), odd ? QColor(0xE2E6F6) : QColor(Qt::white));
        EXPECT_EQ(RowBackground(row, 5), odd ? QColor(0xE2F7E1) : QColor(Qt::white));
    }
    // Theme 42 gives odd rows a grey, 0xEBEBEB.
    EXPECT_EQ(RowBackground(1, 42), QColor(0xEBEBEB));
}

TEST(ListDrawingTest, SelectionFillAndFrameFollowTheFocus) {
    // The three cases show the arguments are row, selected, focused and theme; a selected row's
    // fill and frame differ with focus.
    const RowLook focused = LookOfRow(3, true, true, 5);
    EXPECT_EQ(focused.Fill, QColor(0xB9CCEC));
    EXPECT_EQ(focused.Frame, QColor(0x7AA0DA));
    const RowLook unfocused = LookOfRow(3, true, false, 5);
    EXPECT_EQ(unfocused.Fill, QColor(0xE5ECF8));
    EXPECT_EQ(unfocused.Frame, QColor(0x98B5E2));
    // An unselected row ignores focus: row 3 under theme 5 takes the same tint RowBackground gives
    // it and draws no frame.
    const RowLook plain = LookOfRow(3, false, true, 5);
    EXPECT_EQ(plain.Fill, QColor(0xE2F7E1));
    EXPECT_EQ(plain.Frame, std::nullopt);
}

// Where a row draws its parts, for rows of several heights and places: the check box sits at the
// row's left, inside it and centred on its height; the tick goes down and then up inside the box;
// the first column's text begins after the box, the others' inside their column.
TEST(ListDrawingTest, CheckBoxTickAndTextStayInTheirPlaces) {
    for (const QRect& row : {QRect(10, 40, 500, 20), QRect(0, 0, 300, 18), QRect(5, 100, 80, 24),
                             QRect(0, 17, 640, 31)}) {
        SCOPED_TRACE(QString("%1,%2 %3x%4")
                         .arg(row.x())
                         .arg(row.y())
                         .arg(row.width())
                         .arg(row.height())
                         .toStdString());
        const QRect bounds = DrawnBounds(row);
        // Drawing keeps one pixel clear at each side of the row but uses its full height.
        EXPECT_EQ(bounds, row.adjusted(1, 0, -1, 0));
        const QRect box = CheckBoxRect(bounds);
        EXPECT_TRUE(bounds.contains(box, true));
        EXPECT_LE(box.left() - bounds.left(), 4);
        // Centring allows one pixel of slack, since a height such as 31 may not split evenly
        // around the box.
        EXPECT_LE(std::abs((box.top() - row.top()) - (row.bottom() - box.bottom())), 1);
        // Even the 18-pixel row must fit a box at least 8 pixels wide, and no box is wider than
        // CheckBoxWidth.
        EXPECT_GE(box.width(), 8);
        EXPECT_LE(box.width(), CheckBoxWidth);
        const auto tick = TickPoints(bounds);
        for (const QPoint& point : tick) EXPECT_TRUE(box.contains(point, true)) << point.x();
        EXPECT_LT(tick[0].x(), tick[1].x());
        EXPECT_LT(tick[1].x(), tick[2].x());
        // In Qt, y grows downward, so a larger y is lower in the row.
        EXPECT_GT(tick[1].y(), tick[0].y());  // down to the bottom of the tick
        EXPECT_LT(tick[2].y(), tick[1].y());  // and up further than it came down
        EXPECT_LT(tick[2].y(), tick[0].y());
        EXPECT_GT(TextRect(row, 0).left(), box.right());
        // Columns other than the first have no box and get three pixels of padding on each side.
        EXPECT_EQ(TextRect(row, 2), row.adjusted(3, 0, -3, 0));
    }
}

TEST(AddFiltersTest, DialogFiltersKeepTheListAndMatchEitherCase) {
    const auto& filters = AddDialogFilters();
    ASSERT_EQ(filters.size(), 37u);
    EXPECT_EQ(filters[5].Label, "MPEG files (*.mpg,*.mpeg)");
    EXPECT_EQ(filters[5].Patterns, "*.mpg;*.mpeg");
    EXPECT_EQ(filters.back().Label, "All files (*.*)");
    // The entry the dialog opens on holds the video and the audio entries, each pattern once.
    EXPECT_EQ(filters[0].Label, "All supported media");
    // Entry 0's patterns are exactly the video entry's followed by the audio entry's.
    EXPECT_EQ(filters[0].Patterns, filters[1].Patterns + filters[2].Patterns);

    const QStringList names = AddDialogNameFilters();
    ASSERT_EQ(names.size(), 37);
    EXPECT_TRUE(names[0].startsWith("All supported media (*.AVI *.avi *.AVM *.avm "));
    for (const char* pattern : {" *.mp4 ", " *.MKV ", " *.mp3 ", " *.flac ", " *.WAV "})
        EXPECT_TRUE(names[0].contains(pattern)) << pattern;
    // Counting with a space on both sides matches whole patterns only, so the combined entry must
    // hold *.ogg exactly once.
    EXPECT_EQ(names[0].count(" *.ogg "), 1);
    EXPECT_TRUE(names[1].startsWith("All Supported Video Formats (*.AVI *.avi *.AVM *.avm "));
    // Worked: the stored "*.mpg;*.mpeg" becomes "*.mpg *.MPG *.mpeg *.MPEG", with semicolons
    // turned into spaces and each pattern given its other case, and this is bracketed after the
    // label.
    EXPECT_EQ(names[5], "MPEG files (*.mpg,*.mpeg) (*.mpg *.MPG *.mpeg *.MPEG)");
    EXPECT_EQ(names.back(), "All files (*.*) (*)");
}

TEST(AddFiltersTest, TypedNamesAreKeptBesideTheDialogsChoice) {
    const QString home = QDir::homePath();
    const struct {
        const char* name;
        QString typed;
        QStringList chosen;
        QStringList expected;
    } cases[] = {
        {"one name", "a.mp4", {"/m/a.mp4"}, {"/m/a.mp4"}},
        {"names in quotes, one left out",
         R"("a.mp4" "b c.mp3")",
         {"/m/a.mp4"},
         {"/m/a.mp4", "/m/b c.mp3"}},
        {"absolute and home names", R"("/x/y.mkv" "~/z.wav")", {}, {"/x/y.mkv", home + "/z.wav"}},
        {"a name repeated or already chosen",
         R"("a.mp4" "./a.mp4" "d.ts" "d.ts")",
         {"/m/a.mp4"},
         {"/m/a.mp4", "/m/d.ts"}},
        {"nothing typed", "", {"/m/a.mp4", "/m/e.avi"}, {"/m/a.mp4", "/m/e.avi"}},
    };
    // Typed names resolve against "/m". Worked: "./a.mp4" becomes /m/a.mp4, which is already
    // chosen, and the second "d.ts" repeats the first, so only /m/d.ts is added after the chosen
    // names.
    for (const auto& c : cases)
        EXPECT_EQ(WithTypedNames(c.chosen, TypedFileNames(c.typed, "/m")), c.expected) << c.name;
}

TEST(AddFiltersTest, SupportedNamesComeFromTheTwoAllSupportedEntries) {
    // Only the text after the last dot counts, in either case, so "d.e.ts" and "c.Flac" match
    // while "mp4", which has no dot, does not.
    for (const char* name : {"a.mp4", "B.MKV", "c.Flac", "d.e.ts", "x.ac3"})
        EXPECT_TRUE(IsSupportedMediaName(name)) << name;
    for (const char* name : {"notes.txt", "mp4", "cover.jpg", "a.gif", "noext"})
        EXPECT_FALSE(IsSupportedMediaName(name)) << name;
}

TEST(AddFiltersTest, DroppedFolderGivesItsMediaFilesSortedByName) {
    QTemporaryDir dir;
    for (const char* name : {"b.mp4", "A.avi", "c.txt", "sub/d.mp4", "a2.MKV"}) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString single = dir.filePath("c.txt");
    // A path given as a file passes through as it is, even c.txt. A folder gives only the media
    // files at its top level, in name order, so sub/d.mp4 and the folder's c.txt are left out.
    EXPECT_EQ(ExpandDroppedPaths({single, dir.path()}),
              (QStringList{single, dir.filePath("A.avi"), dir.filePath("a2.MKV"),
                           dir.filePath("b.mp4")}));
}

namespace {

// Opens every path except one containing "text"; paths with "long" report 61 s, and the rest
// report -1 µs.
bool OpenAnything(const QString& path, int64_t* durationUs) {
    *durationUs = path.contains("long") ? 61000000 : -1;
    return !path.contains("text");
}

}  // namespace

// The list announces every change, so any number of views follow it, whoever made the change.
TEST(ConversionListModelTest, EveryModelOverTheListFollowsItsChanges) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    settings.SetOutPutDir(dir.filePath("out"));
    ProfileCatalog catalog(dir.filePath("catalog.ini"));
    test::ScriptedPrompter prompter;
    ConversionList list(settings, catalog, prompter, &OpenAnything);
    ConversionListModel model(list);
    ConversionListModel second(list);
    std::vector<int> moved;
    QObject::connect(&list, &ConversionList::SelectionChanged,
                     [&](int row) { moved.push_back(row); });
    QStringList changes;
    QObject::connect(
        &second, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int) { changes << QString("+%1").arg(first); });
    QObject::connect(
        &second, &QAbstractItemModel::rowsRemoved,
        [&](const QModelIndex&, int first, int) { changes << QString("-%1").arg(first); });
    QObject::connect(&second, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         changes << QString("~%1..%2").arg(from.row()).arg(to.row());
                     });
    QObject::connect(&second, &QAbstractItemModel::modelReset, [&] { changes << "reset"; });

    // /m/text.txt fails to open, so only two of the three paths become rows.
    EXPECT_EQ(list.Add({"/m/long.avi", "/m/text.txt", "/m/b.mov"}), 2);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole), "Trimmed Length");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole), "/m/long.avi");
    // 61000000 µs shows as whole seconds, "61"; row 1, with a duration of -1, shows a trimmed
    // length of "0".
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole), "61");
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole), "0");
    EXPECT_EQ(model.data(model.index(0, 3), Qt::DisplayRole), "long_(new).mp4");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole), Qt::Checked);
    // Adding to an empty list selects row 0 and announces it once.
    EXPECT_EQ(moved, std::vector<int>{0});

    // A click on a check box in one view shows in the other.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.Row(1).Checked);
    EXPECT_EQ(second.data(second.index(1, 0), Qt::CheckStateRole), Qt::Unchecked);
    list.ReverseCheck();
    EXPECT_FALSE(list.Row(0).Checked);
    EXPECT_TRUE(list.Row(1).Checked);
    // A change made on a row directly (a run, an editor) is announced by whoever made it.
    list.Row(0).Progress = "50%";
    list.MarkRowChanged(0);
    EXPECT_EQ(second.data(second.index(0, 4), Qt::DisplayRole), "50%");

    list.Select(1);
    list.Remove();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(second.rowCount(), 1);
    // Removing the selected last row moves the selection to row 0, and Clear leaves none, which is
    // -1.
    EXPECT_EQ(moved.back(), 0);
    list.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(moved.back(), -1);
    // Trace: each added row is inserted on its own (+0, +1); the check-box click changes row 1;
    // ReverseCheck changes rows 0 to 1 as one range; MarkRowChanged changes row 0; Remove drops
    // row 1; and Clear resets the model instead of removing rows.
    EXPECT_EQ(changes, (QStringList{"+0", "+1", "~1..1", "~0..1", "~0..0", "-1", "reset"}));
}
