#pragma once

namespace kavel {

class IniFile;
class ProfileCatalog;

// Makes a profile convert the way its combos show it: every key the catalog's defaults would
// store ("Default" button) that the profile's section lacks is stored from the catalog, all in
// one write of the settings file, so that a program killed meanwhile leaves the section as it
// was or complete. Keys the section holds stay as they are, so the user's edits and keys
// written by hand are kept, and a complete section is not written at all. A section missing
// some keys (a partial section left by an older program) is therefore completed rather than
// converted without, say, its audio. Returns true when it stored anything. Throws
// IniWriteError when the file refuses the write, and InvalidIntegerError from the catalog's
// H.264 extras. Called wherever a profile is about to be used: loaded into an editor, chosen
// on the command line, built into a job.
bool SeedProfileDefaults(IniFile& settings, const ProfileCatalog& catalog, int code);

}  // namespace kavel
