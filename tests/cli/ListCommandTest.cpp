// kavel-convert --list: a list kept by the window converts unattended, with its edits.
#include "queue/KeptList.h"
#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Writes a kept list of four rows with KeptListFile and runs --list on it. Rows are checked by
// default, so only rows 0, 1 and 3 take part in the run. The trim figures are in microseconds: the
// 800000 length comes back below as a duration of 0.8 s.
TEST(ListCommandTest, ConvertsTheCheckedRowsWithTheirEdits) {
    const std::string folder = fixtures::TempPath("list-command");
    // Starts from an empty folder, so old outputs or settings cannot satisfy the checks.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string trimmed = fixtures::MakeMedia({.FileStem = "trimmed", .Seconds = 2.0});
    const std::string cropped = fixtures::MakeMedia({.FileStem = "cropped", .Seconds = 0.4});
    const std::string unchecked = fixtures::MakeMedia({.FileStem = "unchecked", .Seconds = 0.4});

    std::vector<ListRow> rows(4);
    rows[0].Caption = QString::fromStdString(trimmed);
    rows[0].Record.TrimStart = 500000;
    rows[0].Record.TrimLength = 800000;
    rows[1].Caption = QString::fromStdString(cropped);
    rows[1].Record.CropLeft = 40;
    rows[1].Record.CropRight = 40;
    rows[1].Record.Zoom = "full";
    rows[1].Record.ZoomChosen = true;
    rows[1].Record.Brightness = 400;
    rows[2].Caption = QString::fromStdString(unchecked);
    rows[2].Checked = false;
    // This file is never created, so its row must be reported as skipped.
    rows[3].Caption = QString::fromStdString(folder + "/gone.mp4");
    const QString list = QString::fromStdString(folder + "/list.json");
    KeptListFile file(list);
    QString error;
    ASSERT_TRUE(file.Write(rows, &error)) << error.toStdString();

    const RunResult result =
        RunProgram({"--settings", folder + "/settings.ini", "--output-dir", folder + "/out",
                    "--profile", "0", "--list", list.toStdString()});
    // The row whose file has gone is named and counts as not converted; the unchecked row is
    // not part of the run.
    EXPECT_EQ(result.Status, 1) << result.Out << result.Errors;
    // 3 is the number of checked rows; the missing one is the one not converted, which is also why
    // the status is 1.
    EXPECT_NE(result.Out.find("2 of 3 files converted"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("gone.mp4\n    skipped: no such file"), std::string::npos)
        << result.Out;
    EXPECT_EQ(result.Out.find("unchecked"), std::string::npos) << result.Out;

    // The output is named after the source stem with _(new) added, inside --output-dir.
    const RunResult trimmedInfo = RunProgram({"--info", folder + "/out/trimmed_(new).mp4"});
    EXPECT_NE(trimmedInfo.Out.find("Duration: 00:00:00.8"), std::string::npos) << trimmedInfo.Out;
    const RunResult croppedInfo = RunProgram({"--info", folder + "/out/cropped_(new).mp4"});
    EXPECT_EQ(croppedInfo.Status, 0) << croppedInfo.Errors;

    // A list that cannot be read ends the run before anything is converted.
    std::ofstream(folder + "/broken.json")
        << "{\"format\":\"kavel-list\",\"version\":7,\"rows\":[]}";
    const RunResult broken =
        RunProgram({"--settings", folder + "/settings.ini", "--list", folder + "/broken.json"});
    EXPECT_EQ(broken.Status, 2);
    EXPECT_NE(broken.Errors.find("cannot read the list"), std::string::npos) << broken.Errors;
    EXPECT_NE(broken.Errors.find("newer version"), std::string::npos) << broken.Errors;
}

}  // namespace
}  // namespace kavel
