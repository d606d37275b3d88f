#pragma once

#include "common/Settings.h"
#include "engine/service/ConvertEngine.h"
#include "profiles/ProfileCatalog.h"
#include "queue/ConversionList.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kavel {

class GlobalObject;
class Prompter;

// The parts every front end of the converter is made of, assembled in one place: the global
// object with the settings file, the settings, the profile catalog, the engine, the conversion
// list (which opens files as media through the engine) and the prompter that asks the user. The
// window application, kavel-convert and the tests each make one and build on it; nothing here
// knows a window. Main thread only; the prompter must outlive the program.
class Program {
public:
    // Empty paths take the installation's settings file and catalog. Throws
    // std::runtime_error naming the file when the settings file or the catalog is something
    // other than a regular file of a sane size (a device, a pipe, a huge file).
    explicit Program(kavel::Prompter& prompter, const QString& settingsFile = {},
                     const QString& catalogFile = {});
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    GlobalObject& Global();
    const QString& SettingsFile() const { return settingsFile_; }
    // The settings the list and the batch run read (with the command line's overrides).
    AppSettings& Settings() { return settings_; }
    const ProfileCatalog& Catalog() const { return catalog_; }
    ConvertEngine& Engine() { return engine_; }
    ConversionList& List() { return list_; }
    kavel::Prompter& Prompter() { return prompter_; }

private:
    kavel::Prompter& prompter_;
    QString settingsFile_;
    AppSettings settings_;
    ProfileCatalog catalog_;
    ConvertEngine engine_;
    ConversionList list_;
};

// The list's test of a file: whether the engine can open it as the input of a task, and its
// duration in microseconds (negative when unknown). Leaves the engine without tasks.
bool OpenMediaThroughEngine(ConvertEngine& engine, const QString& path, int64_t* durationUs);

}  // namespace kavel
