#pragma once

#include "queue/RunController.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace kavel {

// How a run ended, for the notice the desktop shows when it ended behind other windows.
struct RunOutcome {
    int Converted = 0;  // outputs converted to their end
    int Stopped = 0;    // files a cancel stopped or that never started
    std::vector<FailedFile> Failures;
    QString Folder;  // the output folder
};

// The texts of that notice: "12 converted, 1 failed" and, in the body, the files that failed
// with their reasons (the first few) and where the outputs are.
class RunNotice {
    Q_DECLARE_TR_FUNCTIONS(RunNotice)

public:
    // Failed files named in the body; the rest are counted.
    static constexpr int NamedFailures = 5;

    static QString Summary(const RunOutcome& outcome);
    static QString Body(const RunOutcome& outcome);
    // The actions' labels.
    static QString OpenFolderLabel();
    static QString ShowWindowLabel();
};

}  // namespace kavel
