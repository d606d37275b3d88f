/*
 * Reads and writes the application's preferences as typed values in one section of an INI file,
 * plus a separate section keyed by family number for collapsed state. Each getter reads the file
 * when called and falls back to a default when the key is absent. The output folder, format code
 * and priority can also be overridden in memory, and an override wins over the stored value while
 * it is set. Setters write straight through, so a later getter sees the new value unless an
 * override hides it.
 */
#include "app/Settings.h"

#include "app/GlobalObject.h"

namespace kavel {

using namespace settings;

// The file is the one the global object names, so every AppSettings instance reads and writes that
// same file.
AppSettings::AppSettings() : ini_(Global().SettingsFile()) {}

int AppSettings::SkinIndex() const {
    return ini_.readInteger(Section, settings::SkinIndex, DefaultSkinIndex);
}
QString AppSettings::OutPutDir() const {
    if (!outPutDirOverride_.isEmpty())
        return outPutDirOverride_;
    return ini_.readString(Section, settings::OutPutDir, DefaultOutputFolder());
}
int AppSettings::OutPutFormat() const {
    return ini_.readInteger(Section, settings::OutPutFormat, DefaultOutPutFormat);
}
QString AppSettings::FormatCode() const {
    if (!formatCodeOverride_.isEmpty())
        return formatCodeOverride_;
    return ini_.readString(Section, settings::FormatCode, DefaultFormatCode);
}
// Parses the effective format code, override included, as an integer; when it is not a number the
// result is 1, whatever parseInteger left in code.
int AppSettings::ProfileCode() const {
    int code = 1;
    return IniFile::parseInteger(FormatCode(), &code) ? code : 1;
}
QString AppSettings::FormatName() const {
    return ini_.readString(Section, settings::FormatName, DefaultFormatName);
}
int AppSettings::Volume() const {
    const int value = ini_.readInteger(Section, settings::Volume, DefaultVolume);
    // Only 0 to 128 inclusive pass; a stored 200 or -5 both yield OutOfRangeVolume rather than
    // being clamped.
    return value < 0 || value > 128 ? OutOfRangeVolume : value;
}
int AppSettings::Mute() const {
    return ini_.readInteger(Section, settings::Mute, DefaultMute);
}
int AppSettings::Priority() const {
    // A negative override means none, so an override of 0 is still honoured.
    if (priorityOverride_ >= 0)
        return priorityOverride_;
    return ini_.readInteger(Section, settings::Priority, DefaultPriority);
}
QString AppSettings::SnapOutPutDir() const {
    return ini_.readString(Section, settings::SnapOutPutDir, DefaultOutputFolder());
}
bool AppSettings::SnapFullSize() const {
    return ini_.readBool(Section, settings::SnapFullSize, DefaultSnapFullSize);
}
bool AppSettings::SnapSmallSize() const {
    return ini_.readBool(Section, settings::SnapSmallSize, DefaultSnapSmallSize);
}
bool AppSettings::SnapBmp() const {
    return ini_.readBool(Section, settings::SnapBmp, DefaultSnapBmp);
}
bool AppSettings::SnapJpg() const {
    return ini_.readBool(Section, settings::SnapJpg, DefaultSnapJpg);
}
int AppSettings::JpgCmp() const {
    return ini_.readInteger(Section, settings::JpgCmp, DefaultJpgCmp);
}
bool AppSettings::Collapsed(int family) const {
    // The key is the family number in decimal, e.g. family 3 reads key "3" in CollapsedSection.
    return ini_.readBool(CollapsedSection, QString::number(family), DefaultCollapsed);
}

void AppSettings::SetSkinIndex(int value) {
    ini_.writeInteger(Section, settings::SkinIndex, value);
}
void AppSettings::SetOutPutDir(const QString& value) {
    // Dropping the override makes OutPutDir return the value written here at once.
    outPutDirOverride_.clear();
    ini_.writeString(Section, settings::OutPutDir, value);
}
void AppSettings::SetOutPutFormat(int value) {
    ini_.writeInteger(Section, settings::OutPutFormat, value);
}
void AppSettings::SetFormat(const QString& code, const QString& name) {
    ini_.writeString(Section, settings::FormatName, name);
    ini_.writeString(Section, settings::FormatCode, code);
}
void AppSettings::SetVolume(int value) {
    ini_.writeInteger(Section, settings::Volume, value);
}
void AppSettings::SetMute(int value) {
    ini_.writeInteger(Section, settings::Mute, value);
}
void AppSettings::SetPriority(int value) {
    ini_.writeInteger(Section, settings::Priority, value);
}
void AppSettings::SetSnapOutPutDir(const QString& value) {
    ini_.writeString(Section, settings::SnapOutPutDir, value);
}
void AppSettings::SetSnapFullSize(bool value) {
    ini_.writeBool(Section, settings::SnapFullSize, value);
}
void AppSettings::SetSnapSmallSize(bool value) {
    ini_.writeBool(Section, settings::SnapSmallSize, value);
}
void AppSettings::SetSnapBmp(bool value) {
    ini_.writeBool(Section, settings::SnapBmp, value);
}
void AppSettings::SetSnapJpg(bool value) {
    ini_.writeBool(Section, settings::SnapJpg, value);
}
void AppSettings::SetJpgCmp(int value) {
    ini_.writeInteger(Section, settings::JpgCmp, value);
}
void AppSettings::SetCollapsed(int family, bool value) {
    ini_.writeBool(CollapsedSection, QString::number(family), value);
}

}  // namespace kavel
