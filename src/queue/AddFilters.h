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

// The filter list of the add dialog, in order; the dialog opens on the first.
const std::vector<AddFilter>& AddDialogFilters();

// The same list as name filters of a Qt file dialog ("Label (p1 p2 ...)"). The dialog compares
// names with their case, so each pattern comes with its other spellings: "*.AVI" also finds
// "clip.avi", which the list's users expect.
QStringList AddDialogNameFilters();

// Whether a file name has one of the extensions of the first entry (every supported video and
// audio extension).
bool IsSupportedMediaName(const QString& fileName);

// The names typed into the add dialog's name box as paths: several names each in double quotes
// ("a.mp4" "b.mp3"), else the whole text as one name; a name is taken in folder unless it is
// absolute, and "~" is the home folder.
QStringList TypedFileNames(const QString& text, const QString& folder);

// What the add operation takes from its dialog: the files the dialog chose, then every typed
// name the dialog left out. The dialog chooses among the files its filter shows and drops the
// other typed names; a name the user typed is added, or named in the list's message, but
// never lost.
QStringList WithTypedNames(const QStringList& chosen, const QStringList& typed);

// Paths dropped onto the list, as the add operation takes them: a file stays as it is, a
// folder gives the supported media files directly inside it, sorted by name.
QStringList ExpandDroppedPaths(const QStringList& paths);

}  // namespace kavel
