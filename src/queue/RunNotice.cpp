/*
 * Builds the texts of the desktop notice for a finished run from a RunOutcome: a count summary, a
 * body naming the first failures and the output folder, and two action labels.
 */
#include "queue/RunNotice.h"

#include <QFileInfo>
#include <QStringList>

namespace kavel {

QString RunNotice::Summary(const RunOutcome& outcome) {
    QStringList parts{tr("%1 converted").arg(outcome.Converted)};
    if (!outcome.Failures.empty())
        parts << tr("%1 failed").arg(outcome.Failures.size());
    if (outcome.Stopped > 0)
        parts << tr("%1 stopped").arg(outcome.Stopped);
    return parts.join(QStringLiteral(", "));
}

QString RunNotice::Body(const RunOutcome& outcome) {
    QStringList lines;
    const int failed = int(outcome.Failures.size());
    // Only the file name and the first line of each reason are shown. For example, seven failures
    // give five named lines and "and 2 more".
    for (int i = 0; i < failed && i < NamedFailures; ++i) {
        const FailedFile& file = outcome.Failures[size_t(i)];
        lines << QFileInfo(file.File).fileName() + QStringLiteral(": ") +
                     file.Reason.section(QLatin1Char('\n'), 0, 0);
    }
    if (failed > NamedFailures)
        lines << tr("and %1 more").arg(failed - NamedFailures);
    // The folder is named only when something was converted.
    if (outcome.Converted > 0)
        lines << tr("Saved in %1").arg(outcome.Folder);
    return lines.join(QLatin1Char('\n'));
}

QString RunNotice::OpenFolderLabel() {
    return tr("Open Folder");
}

QString RunNotice::ShowWindowLabel() {
    return tr("Show Window");
}

}  // namespace kavel
