/*
 * Keeps the format picker's drop-down list as a flat vector of lines: each family line is followed
 * directly by its profile lines, unless the family is collapsed. Fill rebuilds the list from the
 * profile table and the collapsed states in the settings, and Expand and Collapse insert or erase
 * the profile lines after a family line. Press, DoubleClick and Toggle pass user actions on to
 * them or to Choose. The current profile is kept as code and name text, apart from the list, so it
 * survives collapsing; LoadCurrent, SetCurrent and Choose set it, and StoreCurrent writes it back.
 */
#include "profiles/FormatPickerModel.h"

#include "common/IniFile.h"
#include "common/Settings.h"
#include "profiles/ProfileTable.h"

#include <QCoreApplication>

namespace kavel {

namespace {

// The family name goes through Qt translation; the line's Code is the family number, which
// Collapse and SaveCollapsedStates use as the key.
PickerLine FamilyLine(const ProfileFamily& family, bool collapsed) {
    PickerLine line;
    line.Text = QCoreApplication::translate("kavel::FormatPicker", family.Name);
    line.IsCategory = true;
    line.Collapsed = collapsed;
    line.Code = family.Number;
    return line;
}

// Profile names are taken as UTF-8 as they stand, without translation, so FindLine compares
// against the table's own spelling.
PickerLine ProfileLine(const ProfileEntry& profile) {
    PickerLine line;
    line.Text = QString::fromUtf8(profile.Name);
    line.IsFormat = true;
    line.Code = profile.Code;
    return line;
}

// A linear search of the table that ProfileFamilies returns, giving a pointer into it, or nullptr
// when no family has that number.
const ProfileFamily* FindFamily(int number) {
    for (const ProfileFamily& family : ProfileFamilies()) {
        if (family.Number == number)
            return &family;
    }
    return nullptr;
}

}  // namespace

void FormatPickerModel::Fill(const IniFile& settings) {
    // Clearing first makes a second Fill rebuild the list rather than append to it.
    lines_.clear();
    for (const ProfileFamily& family : ProfileFamilies()) {
        // The state is read under the family's number as key, with settings::DefaultCollapsed when
        // the settings hold none.
        const bool collapsed = settings.ReadBool(
            settings::CollapsedSection, QString::number(family.Number), settings::DefaultCollapsed);
        lines_.push_back(FamilyLine(family, collapsed));
        // Profile lines come straight after their family line; Collapse relies on this when it
        // erases the run of profile lines that follows.
        if (!collapsed) {
            for (const ProfileEntry& profile : family.Profiles)
                lines_.push_back(ProfileLine(profile));
        }
    }
}

void FormatPickerModel::LoadCurrent(const AppSettings& settings) {
    const QString code = settings.Ini().ReadString(settings::Section, settings::FormatCode,
                                                   settings::DefaultFormatCode);
    const QString name = settings.Ini().ReadString(settings::Section, settings::FormatName,
                                                   settings::DefaultPickerFormatName);
    SetCurrent(code, name);
}

void FormatPickerModel::SetCurrent(const QString& code, const QString& name) {
    currentCode_ = code;
    int number = 0;
    // Blanks are trimmed before parsing, so " 406 " parses to 406; the stored name is used only
    // when the text is no integer or FindProfile knows no such code.
    const ProfileEntry* profile =
        IniFile::ParseInteger(code.trimmed(), &number) ? FindProfile(number) : nullptr;
    currentName_ = profile ? QString::fromUtf8(profile->Name) : name;
}

int FormatPickerModel::CurrentCode() const {
    int code = 1;
    // Text that is no integer falls back to 1, the same as the default.
    return IniFile::ParseInteger(currentCode_.trimmed(), &code) ? code : 1;
}

int FormatPickerModel::FindLine(const QString& text) const {
    const QString wanted = text.trimmed();
    for (size_t i = 0; i < lines_.size(); ++i) {
        // The first match wins, so a later line with the same text is never found.
        if (lines_[i].Text.compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int FormatPickerModel::CurrentLine() const {
    // The lookup goes by name, so while the profile's family is collapsed its line is absent and
    // the result is -1.
    return FindLine(currentName_);
}

int FormatPickerModel::CurrentFamilyLine() const {
    const ProfileEntry* profile = FindProfile(CurrentCode());
    if (!profile)
        return -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // A profile's family is its code divided by 100: profile 406 belongs to the family line
        // whose Code is 4.
        if (lines_[i].IsCategory && lines_[i].Code == profile->Code / 100)
            return int(i);
    }
    return -1;
}

void FormatPickerModel::Expand(int line) {
    if (line < 0 || line >= LineCount() || !lines_[size_t(line)].IsCategory ||
        !lines_[size_t(line)].Collapsed)
        return;
    const ProfileFamily* family = FindFamily(lines_[size_t(line)].Code);
    // The line is marked expanded even when the table has no such family, so the next Toggle
    // collapses it again and erases nothing.
    lines_[size_t(line)].Collapsed = false;
    if (!family)
        return;
    std::vector<PickerLine> profiles;
    for (const ProfileEntry& profile : family->Profiles) profiles.push_back(ProfileLine(profile));
    // The profiles are gathered first and inserted in one step, right after the family line, so
    // the tail moves only once.
    lines_.insert(lines_.begin() + line + 1, profiles.begin(), profiles.end());
}

void FormatPickerModel::Collapse(int line) {
    if (line < 0 || line >= LineCount() || !lines_[size_t(line)].IsCategory ||
        lines_[size_t(line)].Collapsed)
        return;
    auto first = lines_.begin() + line + 1;
    auto last = first;
    while (last != lines_.end() && last->IsFormat) ++last;
    lines_.erase(first, last);
    lines_[size_t(line)].Collapsed = true;
}

void FormatPickerModel::Toggle(int line) {
    if (line < 0 || line >= LineCount())
        return;
    // A profile line is never collapsed, so it goes to Collapse, which leaves it alone.
    if (lines_[size_t(line)].Collapsed)
        Expand(line);
    else
        Collapse(line);
}

PickerPress FormatPickerModel::Press(int line, int x) {
    if (line < 0 || line >= LineCount())
        return PickerPress::Nothing;
    if (lines_[size_t(line)].IsCategory) {
        // A press on a family line outside the glyph area, at x 20 or more, does nothing.
        if (x >= GlyphAreaWidth)
            return PickerPress::Nothing;
        Toggle(line);
        return PickerPress::Toggled;
    }
    return Choose(line) ? PickerPress::Chosen : PickerPress::Nothing;
}

bool FormatPickerModel::DoubleClick(int line) {
    if (line < 0 || line >= LineCount() || !lines_[size_t(line)].IsCategory)
        return false;
    Toggle(line);
    return true;
}

bool FormatPickerModel::Choose(int line) {
    if (line < 0 || line >= LineCount() || !lines_[size_t(line)].IsFormat)
        return false;
    currentName_ = lines_[size_t(line)].Text;
    // The code is stored as decimal text, the same form that LoadCurrent reads.
    currentCode_ = QString::number(lines_[size_t(line)].Code);
    return true;
}

void FormatPickerModel::StoreCurrent(AppSettings& settings) const {
    // Only the current profile is written; the collapsed states are written separately by
    // SaveCollapsedStates.
    settings.SetFormat(currentCode_, currentName_);
}

void FormatPickerModel::SaveCollapsedStates(IniFile& settings) const {
    // Only family lines are written; after Fill, the list holds a line for every family in the
    // table.
    for (const PickerLine& line : lines_) {
        if (line.IsCategory)
            settings.WriteBool(settings::CollapsedSection, QString::number(line.Code),
                               line.Collapsed);
    }
}

int PickerListHeight(int lineCount, int maximum) {
    const int content = lineCount * FormatPickerModel::LineHeight;
    // Each line is 20 pixels. With a ceiling of 400, five lines give 100 + 20 = 120, and 25 lines
    // give 500, which is held at 400.
    return content > maximum ? maximum : content + FormatPickerModel::LineHeight;
}

const std::vector<QString>& LegacyFormatNames() {
    // The older flat list, its doubled blanks as the system has always shown them.
    static const std::vector<QString> names = {
        QStringLiteral("iPod Video MPEG-4 (*.mp4)"),
        QStringLiteral("iPod Video H.264  (*.mp4)"),
        QStringLiteral("iPod (320 x 240) MPEG-4 Excellent (*.mp4)"),
        QStringLiteral("iPod (320 x 240) MPEG-4 Normal (*.mp4)"),
        QStringLiteral("iPod (320 x 240) MPEG-4 Mini (*.mp4)"),
        QStringLiteral("Apple TV MPEG-4 High 480P (640 x 480) (*.mp4)"),
        QStringLiteral("Apple TV MPEG-4 Low  480P (640 x 480) (*.mp4)"),
        QStringLiteral("Apple TV MPEG-4 Normal 480P (640 x 480) (*.mp4)"),
        QStringLiteral("iPod Touch MPEG-4 Excellent (*.mp4)"),
        QStringLiteral("iPod Touch MPEG-4 (480 x 320) (*.mp4)"),
        QStringLiteral("iPod Touch MPEG-4 (320 x 240) (*.mp4)"),
        QStringLiteral("iPod Touch MPEG-4 Wide Screen (*.mp4)"),
        QStringLiteral("iPhone MPEG-4 Extra Video (*.mp4)"),
        QStringLiteral("iPhone MPEG-4 Wide Screen (*.mp4)"),
        QStringLiteral("Apple H.264 (320 x 240) (*.mp4)"),
        QStringLiteral("Apple H.264 480P (640 x 480)  (*.mp4)"),
        QStringLiteral("Apple H.264 720p (1280 x 720) (*.mp4)"),
        QStringLiteral("AVI Audio-Video Interleaved (*.avi)"),
        QStringLiteral("DivX Movie (*.avi)"),
        QStringLiteral("Xvid Movie (*.avi)"),
        QStringLiteral("iRiver PMP Video (*.avi)"),
        QStringLiteral("Creative Zen Player Video (*.avi)"),
        QStringLiteral("Archos Player Video (*.avi)"),
        QStringLiteral("PS3 MPEG-4 Video (480P)(*.mp4)"),
        QStringLiteral("PS3 MPEG-4 Video (480P) Excellent(*.mp4)"),
        QStringLiteral("PS3 MPEG-4 Video (720P)(*.mp4)"),
        QStringLiteral("PS3 MPEG-4 Video (1080P)(*.mp4)"),
        QStringLiteral("PSP MPEG-4 Excellent Quality(*.mp4)"),
        QStringLiteral("PSP MPEG-4 Normal Quality(*.mp4)"),
        QStringLiteral("PSP MPEG-4 Mini Size(*.mp4)"),
        QStringLiteral("PSP H.264/AVC Video (*.mp4)"),
        QStringLiteral("PSP Video (480P)(*.mp4)"),
        QStringLiteral("3GPP  -h263 - 3rd Generation Partnership Project (*.3gp)"),
        QStringLiteral("3GPP  -mpeg4- 3rd Generation Partnership Project (*.3gp)"),
        QStringLiteral("3GPP2 -h263 - 3rd Generation Partnership Project2 (*.3g2)"),
        QStringLiteral("3GPP2 -mpeg4- 3rd Generation Partnership Project2 (*.3g2)"),
        QStringLiteral("MOV - QuickTime (*.mov)"),
        QStringLiteral("MPEG-1 Movie (*.mpg)"),
        QStringLiteral("ZUNE - MPEG-4 Video (*.mp4)"),
        QStringLiteral("ZUNE - MPEG-4 AVC Video (*.mp4)"),
        QStringLiteral("ZUNE - Windows Media Video (*.wmv)"),
        QStringLiteral("M4V MPEG-4 Video (No Audio Track)(*.m4v)"),
        QStringLiteral("MP4 MPEG-4 Video (*.mp4)"),
        QStringLiteral("MPEG-2 Movie (*.mpg)"),
        QStringLiteral("MKV - Matroska Video Format(*.mkv)"),
        QStringLiteral("DVD - NTSC MPEG-2 Video (*.mpg)"),
        QStringLiteral("DVD - PAL MPEG-2 Video (*.mpg)"),
        QStringLiteral("VCD - NTSC MPEG-1 Video (*.mpg)"),
        QStringLiteral("VCD - PAL MPEG-1 Video (*.mpg)"),
        QStringLiteral("SVCD - NTSC MPEG-2 Video (*.mpg)"),
        QStringLiteral("SVCD - PAL MPEG-2 Video (*.mpg)"),
        QStringLiteral("M4A MPEG-4 Audio (*.m4a)"),
        QStringLiteral("MP3 MPEG Layer-3 Audio (*.mp3)"),
        QStringLiteral("AAC Advanced Audio Codec (*.aac)"),
        QStringLiteral("WMA - Windows Media Audio (*.wma)"),
        QStringLiteral("OGG Vorbis Audio Codec (*.ogg)"),
    };
    return names;
}

}  // namespace kavel
