#pragma once

// What the conversion benchmarks share: the clip they convert and a prompter for a run that has
// nobody to ask.

#include <QString>

#include <cstdio>
#include <string>
#include <utility>

#include "app/Prompter.h"
#include "engine/base/FFmpegException.h"
#include "engine/options/OptionParser.h"
#include "engine/transcoder/Transcoder.h"

namespace kavel::bench {

// Questions are answered yes and messages printed.
class PrintingPrompter : public Prompter {
public:
    void ShowMessage(const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
};

// A moving test picture of width x height at 25 fps with a tone, MPEG-4 at a high quality, made
// by the engine itself. Throws FFmpegException when it cannot be written.
inline void MakeClip(const std::string& path, double seconds, int width, int height) {
    char graph[256];
    std::snprintf(graph, sizeof graph,
                  "testsrc2=size=%dx%d:rate=25:duration=%g[out0];sine=frequency=440:"
                  "sample_rate=44100:duration=%g[out1]",
                  width, height, seconds, seconds);
    Transcoder generator;
    generator.State().Generic.Create();
    generator.State().Verbose = -1;
    OptionParser parser(generator.State(), generator);
    parser.SetOption("f", "lavfi");
    if (!generator.OpenInputFile(graph))
        throw FFmpegException(generator.ErrorText());
    for (const auto& [name, value] :
         {std::pair{"vcodec", "mpeg4"}, {"qscale", "3"}, {"acodec", "aac"}, {"ac", "2"}})
        parser.SetOption(name, value);
    if (generator.OpenOutputFile(path, false) < 0)
        throw FFmpegException(generator.ErrorText());
    generator.Transcode();
    generator.Release();
}

}  // namespace kavel::bench
