#pragma once

#include <string>
#include <vector>

namespace kavel {

// A task writes each output file under a temporary name beside its destination and gives it
// the destination's name only once it is finished, so that a file under its final name is
// always whole (or the valid shorter output of a cancel). A process killed while it writes
// leaves only the temporary file, whose name says what it is and which process wrote it:
// ".<final name>.kavel-<pid>.part". The next run of a program of ours removes such files when
// the process they name no longer runs.
//
// Names are as the system's file calls take them (see SystemFileName), except that
// TemporaryOutputName takes and gives the engine's UTF-8 names. Any thread.

// The temporary name beside fileName for this process; attempt > 0 adds "-<attempt>" after
// the pid, for a name that is taken. The final name is shortened (by whole UTF-8 characters)
// when the whole would pass the folder's limit of a name's length.
std::string TemporaryOutputName(const std::string& fileName, int attempt = 0);

// The process a temporary output name (a bare name, without folder) says wrote it; -1 when
// the name is not one of ours.
long TemporaryOutputWriter(const std::string& name);

// Gives a finished temporary file the final name without replacing anything that holds that
// name (renameat2 with RENAME_NOREPLACE, or a link and an unlink where the file system cannot
// do that). 0, or the errno of the failure: EEXIST when the final name is taken.
int NameFinishedOutput(const std::string& temporary, const std::string& finalName);

// Whether pid may be a running process of ours that still writes its temporary files: this
// process, a process that cannot be looked at, or one whose program is one of ours
// ("kavel-..."). A pid that no process has, or that a process of another program now has
// (its writer ended and the number was given again), is not.
bool OutputWriterMayRun(long pid);

// Removes the temporary outputs in folder whose writer cannot be running any more (see
// OutputWriterMayRun). Returns the full names of the removed files; a folder that cannot be
// read gives none.
std::vector<std::string> RemoveAbandonedOutputs(const std::string& folder);

// Pass-log folders: a task that runs both passes of a conversion keeps the first pass's log in
// a folder of its own in the temporary folder, named "kavel-passlog-<pid>-<start>-XXXXXX" after
// the process that made it (its number and its start time, so that a number given again to
// another process is told apart). A process killed while it converts leaves its folder; the
// next clean-up removes it.

// The folder they are made in: $TMPDIR, else /tmp.
std::string PassLogParentFolder();

// A template for mkdtemp of a pass-log folder of this process in parent.
std::string PassLogFolderTemplate(const std::string& parent);

// Removes the pass-log folders in parent that belong to this user and whose process no longer
// runs. Folders of a running process, of another user, of a process that cannot be told, links
// and files named like them, and anything else are left alone. Returns the full names of the
// removed folders.
std::vector<std::string> RemoveAbandonedPassLogFolders(const std::string& parent);

}  // namespace kavel
