#pragma once

// What every conversion test starts from: the program assembled as the window application and
// the command line assemble it, over a settings file in a folder of its own, with the source
// tree's catalog, a scripted prompter, converted files going to folder "out" and the "iPod Video
// MPEG-4" profile chosen. A test fixture derives from it next to testing::Test.

#include "app/Program.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "queue/BatchRun.h"
#include "support/ScriptedPrompter.h"

#include <QTemporaryDir>

namespace kavel::test {

class ProgramFixture {
protected:
    ProgramFixture() {
        settings_.SetOutPutDir(dir_.filePath("out"));
        settings_.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
    }

    static QString CatalogFile() {
        return QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");
    }

    // Converts the checked rows as Start does and waits for the run's end; a zoom, when given,
    // converts every row with it. The messages shown meanwhile, for a failure's text.
    std::string Convert(const QString& zoom = {}) {
        BatchRun run(engine_, list_, settings_, catalog_, prompter_);
        run.ZoomOverride = zoom;
        if (!run.Start())
            return "the run did not start: " + prompter_.messages.join("\n").toStdString();
        WaitPumping([&] { return !run.Running(); });
        run.Finish();
        return prompter_.messages.join("\n").toStdString();
    }

    QTemporaryDir dir_;
    ScriptedPrompter prompter_;
    Program program_{prompter_, dir_.filePath("settings.ini"), CatalogFile()};
    AppSettings& settings_ = program_.Settings();
    const ProfileCatalog& catalog_ = program_.Catalog();
    ConvertEngine& engine_ = program_.Engine();
    ConversionList& list_ = program_.List();
};

}  // namespace kavel::test
