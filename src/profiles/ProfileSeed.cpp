/*
 * Completes a profile's settings section from the catalog defaults: only keys the section lacks
 * are gathered, and they go out in one write, or none when nothing is missing.
 */
#include "profiles/ProfileSeed.h"

#include "common/IniFile.h"
#include "profiles/ProfileCatalog.h"

namespace kavel {

bool SeedProfileDefaults(IniFile& settings, const ProfileCatalog& catalog, int code) {
    const QString section = ProfileSection(code);
    IniEntries missing;
    for (const auto& entry : ProfileDefaults(catalog, code)) {
        if (!settings.ValueExists(section, entry.first))
            missing.append(entry);
    }
    if (missing.isEmpty())
        return false;
    settings.WriteStrings(section, missing);
    return true;
}

}  // namespace kavel
