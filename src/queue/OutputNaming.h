#pragma once

#include <QSet>
#include <QString>

#include <stdexcept>

namespace kavel {

class AppSettings;
class Prompter;

// Raised when a folder chosen for this run only (the command line's --output-dir) cannot be
// created; the text names the folder and the reason.
class OutputFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates Folder with its missing parents. False with the system's reason when it cannot be
// made or is not a folder.
bool MakeOutputFolder(const QString& folder, QString* reason);

// True when a directory entry of any kind (a file, a folder, a symbolic link, even one that
// points nowhere) holds this path: such a name is taken and never written through.
bool EntryExists(const QString& path);

// The destination of SourcePath in the output folder ("OutPutDir"): base name + "_(new)" +
// Suffix, or "_(new_N)" with the first N whose name holds no directory entry yet, so no
// existing file is ever overwritten or written through. The engine creates the file
// exclusively, so a name that another program takes between this choice and the creation is
// refused there rather than shared. A stored folder that cannot be created (with its parents)
// is reported once through the prompter, replaced by the default folder and stored; a folder
// chosen for this run only (AppSettings::OverrideOutPutDir) throws OutputFolderError instead
// and nothing is stored. Names already in Taken are treated as existing, and the result is
// added to it, so one run never gives two rows the same file.
QString OutputFileName(AppSettings& settings, Prompter& prompter, const QString& sourcePath,
                       const QString& suffix, QSet<QString>* taken = nullptr);
// The same choice in a folder already made (its name ends with "/"), with no question asked.
QString FreeOutputName(const QString& folder, const QString& sourcePath, const QString& suffix,
                       QSet<QString>* taken = nullptr);

// Removes the temporary files that outputs of our programs were written under in folder and
// that no running program of ours can still own (a program killed while it wrote), so that the
// folder is left with whole files only, and the pass-log folders that such programs left in
// the temporary folder. Returns how many files and folders were removed.
int RemoveLeftoverOutputs(const QString& folder);

}  // namespace kavel
