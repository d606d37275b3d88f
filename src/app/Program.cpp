/*
 * Builds the shared parts in dependency order. StartGlobal creates the global object and checks
 * both files, throwing std::runtime_error with the reason, before any member reads them. The
 * settings, the catalog and the list follow, and the list receives a file test that goes through
 * the engine.
 */
#include "app/Program.h"

#include "common/GlobalObject.h"
#include "engine/probe/MediaProbe.h"

namespace kavel {

namespace {

void RefuseUnusable(const char* what, const QString& path) {
    const QString reason = IniFile::UsableReason(path);
    if (!reason.isEmpty())
        throw std::runtime_error(QStringLiteral("the %1 %2 cannot be used: %3")
                                     .arg(QLatin1String(what), path, reason)
                                     .toStdString());
}

// The global object comes first: the settings file and the catalog are where it says.
const QString& StartGlobal(const QString& settingsFile, const QString& catalogFile) {
    GlobalObject& global = CreateGlobal();
    if (!settingsFile.isEmpty())
        global.SetSettingsFile(settingsFile);
    if (!catalogFile.isEmpty())
        global.SetCatalogFile(catalogFile);
    RefuseUnusable("settings file", global.SettingsFile());
    RefuseUnusable("profile catalog", global.CatalogFile());
    return global.SettingsFile();
}

}  // namespace

Program::Program(kavel::Prompter& prompter, const QString& settingsFile, const QString& catalogFile)
    : prompter_(prompter),
      settingsFile_(StartGlobal(settingsFile, catalogFile)),
      settings_(settingsFile_),
      catalog_(kavel::Global().CatalogFile()),
      list_(settings_, catalog_, prompter_, [this](const QString& path, int64_t* durationUs) {
          // engine_ is declared before list_, so it already exists when the list is built and
          // calls this.
          return OpenMediaThroughEngine(engine_, path, durationUs);
      }) {}

GlobalObject& Program::Global() {
    return kavel::Global();
}

bool OpenMediaThroughEngine(ConvertEngine& engine, const QString& path, int64_t* durationUs) {
    const int task = engine.AddTask(path.toStdString(), nullptr);
    if (task < 0)
        return false;
    FileStreamInfo info;
    MediaProbe* probe = engine.InputProbe(task, 0);
    *durationUs = probe && probe->GetFileStreamInfo(info) ? info.Duration : -1;
    engine.RemoveTask(task);
    // Removing and clearing the tasks leaves the engine empty for the list's next test.
    engine.ClearTasks();
    return true;
}

}  // namespace kavel
