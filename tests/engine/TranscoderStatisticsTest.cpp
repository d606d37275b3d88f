// What a conversion tells about its pictures: the video statistics file, PSNR, the quantizer
// histogram.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TranscoderTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A fresh folder of the fixture folder, for outputs that put files beside them.
std::string FreshFolder(const std::string& name) {
    const std::string folder = fixtures::TempPath(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(TranscoderVideoStats, OneLinePerEncodedPictureWithPsnr) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.8});
    const std::string folder = FreshFolder("vstats_given");
    const std::string stats = folder + "/pictures.log";
    const auto result = Convert(source, {}, folder + "/out.mp4",
                                {{"vcodec", "mpeg4"}, {"psnr", ""}, {"vstats_file", stats}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    const auto lines = ReadLines(stats);
    ASSERT_EQ(lines.size(), 20u);
    const std::regex line(
        R"(frame= +\d+ q= +[0-9.]+ PSNR= +[0-9.]+ f_size= +\d+ s_size= +\d+kB time= [0-9.]+ )"
        R"(br= +[0-9.]+kbits/s avg_br= +[0-9.]+kbits/s type= [IP])");
    for (const std::string& text : lines) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_NE(lines.front().find("type= I"), std::string::npos);
    EXPECT_NE(lines.back().find("frame=    20 "), std::string::npos) << lines.back();
}

// "vstats" names the file by the clock and puts it beside the output; an existing file of the
// name given by "vstats_file" is never replaced: the conversion fails instead.
TEST(TranscoderVideoStats, BesideTheOutputAndNeverOverAFile) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string folder = FreshFolder("vstats_auto");
    const auto result =
        Convert(source, {}, folder + "/out.mp4", {{"vcodec", "mpeg4"}, {"vstats", ""}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    std::vector<std::string> statsFiles;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vstats_", 0) == 0) {
            statsFiles.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(statsFiles.size(), 1u);
    EXPECT_EQ(ReadLines(statsFiles[0]).size(), 10u);

    const std::string existing = folder + "/keep.log";
    std::ofstream(existing) << "mine\n";
    const auto refused =
        Convert(source, {}, folder + "/out2.mp4", {{"vcodec", "mpeg4"}, {"vstats_file", existing}});
    EXPECT_FALSE(refused.Transcoded);
    EXPECT_EQ(refused.Error, "fopen fail: " + existing + ": File exists");
    EXPECT_EQ(ReadLines(existing), std::vector<std::string>{"mine"});
}

// A first pass creates its log exclusively, as the statistics file: never over a file, never
// through a link, and for libx264 neither over nor through the files it writes beside the log.
// A name that is taken fails the conversion with its reason; what the pass created and left
// empty goes again.
TEST(TranscoderPassLogs, CreatedExclusivelyNeverOverAFileNorThroughALink) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const struct {
        const char* name;
        const char* codec;
        const char* existing;  // placed in the folder before the pass, nullptr for none
        bool link;             // it is a link to victim.txt, else a file of the user's
        const char* refused;   // the name the error gives, nullptr when the pass converts
        std::vector<std::string> after;
    } cases[] = {
        {"a link at the log's name",
         "mpeg4",
         "pl-0.log",
         true,
         "pl-0.log",
         {"out.mp4", "pl-0.log", "victim.txt"}},
        {"a file at the log's name",
         "mpeg4",
         "pl-0.log",
         false,
         "pl-0.log",
         {"out.mp4", "pl-0.log", "victim.txt"}},
        {"libx264, a file at the log's name",
         "libx264",
         "pl-0.log",
         false,
         "pl-0.log",
         {"out.mp4", "pl-0.log", "victim.txt"}},
        {"libx264, a file at its tree file's name",
         "libx264",
         "pl-0.log.mbtree",
         false,
         "pl-0.log.mbtree",
         {"out.mp4", "pl-0.log.mbtree", "victim.txt"}},
        {"libx264, a link at its scratch file's name",
         "libx264",
         "pl-0.log.temp",
         true,
         "pl-0.log.temp",
         {"out.mp4", "pl-0.log.temp", "victim.txt"}},
        {"nothing in the way",
         "mpeg4",
         nullptr,
         false,
         nullptr,
         {"out.mp4", "pl-0.log", "victim.txt"}},
        {"libx264, nothing in the way",
         "libx264",
         nullptr,
         false,
         nullptr,
         {"out.mp4", "pl-0.log", "pl-0.log.mbtree", "victim.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder("passlog_exclusive");
        const std::string victim = folder + "/victim.txt";
        std::ofstream(victim) << "victim\n";
        if (c.existing && c.link) {
            std::filesystem::create_symlink(victim, folder + "/" + c.existing);
        } else if (c.existing) {
            std::ofstream(folder + "/" + c.existing) << "mine\n";
        }
        const auto result = Convert(
            source, {}, folder + "/out.mp4",
            {{"vcodec", c.codec}, {"b", "200000"}, {"pass", "1"}, {"passlogfile", folder + "/pl"}});
        if (c.refused) {
            EXPECT_FALSE(result.Transcoded);
            EXPECT_EQ(result.Error, "Cannot write log file " + folder + "/" + c.refused +
                                        " for pass-1 encoding: File exists");
        } else {
            ASSERT_TRUE(result.Transcoded) << result.Error;
            EXPECT_GT(std::filesystem::file_size(folder + "/pl-0.log"), 0u);
        }
        EXPECT_EQ(ReadLines(victim), std::vector<std::string>{"victim"});
        if (c.existing && !c.link) {
            EXPECT_EQ(ReadLines(folder + "/" + c.existing), std::vector<std::string>{"mine"});
        }
        EXPECT_EQ(fixtures::FolderEntries(folder), c.after);
    }
}

TEST(TranscoderReportFigures, PsnrAndQuantizerHistogramInTheReports) {
    const std::string source = fixtures::MakeMedia({.Seconds = 1.2});
    const std::string output = fixtures::TempPath("psnr_report.mp4");
    const auto result = Convert(
        source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "4"}, {"psnr", ""}, {"qphist", ""}},
        [](Transcoder& t) { t.SetProgressInterval(0); });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    const std::string final = testing::FinalReportText(result);
    const std::regex psnr(R"(PSNR=Y:([0-9.]+) U:[0-9.]+ V:[0-9.]+ \*:([0-9.]+) )");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(final, match, psnr)) << final;
    // A clean synthetic picture at a fine quantizer comes out close to its source.
    EXPECT_GT(std::stod(match[1]), 30.0);
    EXPECT_LT(std::stod(match[1]), 99.0);
    // The histogram has a digit per quantizer 0..31; at a fixed quantizer of 4 only bin 4 fills.
    const std::regex histogram(R"(q=4\.0 L([0-9A-F]{32})PSNR=)");
    ASSERT_TRUE(std::regex_search(final, match, histogram)) << final;
    const std::string bins = match[1];
    EXPECT_NE(bins[4], '0');
    EXPECT_EQ(bins.substr(0, 4) + bins.substr(5), std::string(31, '0'));
}

}  // namespace
}  // namespace kavel
