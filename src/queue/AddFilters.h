#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kavel {

// One entry of the add dialog's filter list: its label and its ";"-separated patterns.
struct AddFilter {
    QString Label;
    QString Patterns;
};

// The filter list of the add dialog, in order.
const std::vector<AddFilter>& AddDialogFilters();

// The same list as name filters of a Qt file dialog ("Label (p1 p2 ...)"). The dialog compares
// names with their case, so each pattern comes with its other spellings: "*.AVI" also finds
// "clip.avi", which the list's users expect.
QStringList AddDialogNameFilters();

// Whether a file name has one of the extensions of the two "All Supported" entries.
bool IsSupportedMediaName(const QString& fileName);

// Paths dropped onto the list, as the add operation takes them: a file stays as it is, a
// folder gives the supported media files directly inside it, sorted by name.
QStringList ExpandDroppedPaths(const QStringList& paths);

}  // namespace kavel
