#pragma once

#include <QString>

#include <vector>

namespace kavel {

class AppSettings;
class IniFile;

// One line of the picker's drop-down list: a device family or one of its profiles.
struct PickerLine {
    QString Text;
    bool IsFormat = false;    // a profile line
    bool IsCategory = false;  // a family line
    bool Collapsed = false;   // family line: its profiles are not shown
    int Code = 0;             // family number, or profile code
};

// What a press on a list line did.
enum class PickerPress { Nothing, Toggled, Chosen };

// The lines of the format picker and its current profile, without any widget: filling from the
// profile table and the collapsed states in "lstformat", expanding and collapsing a family,
// choosing a profile and finding lines by text (blanks around it trimmed, letter case ignored).
// The main window and the settings dialog each hold one. Main thread only.
class FormatPickerModel {
public:
    static constexpr int LineHeight = 20;
    // A press this close to the list's left edge toggles a family (the expand glyph's area).
    static constexpr int GlyphAreaWidth = 20;

    // Builds the lines from the profile table: every family, each followed by its profiles
    // unless "lstformat" marks it collapsed (a family without an entry is collapsed).
    void Fill(const IniFile& settings);

    // Takes the current profile from "FormatCode" and "FormatName". The code is what converts,
    // so when it names a profile of the table its display name is the current name, whatever
    // name is stored beside it; the stored name is kept only for a code outside the table.
    void LoadCurrent(const AppSettings& settings);
    // Sets the current profile directly (the dialog's "&Ok" hands its choice on this way).
    void SetCurrent(const QString& code, const QString& name);

    const QString& CurrentFormatName() const { return currentName_; }
    const QString& CurrentFormatCode() const { return currentCode_; }
    // CurrentFormatCode as a number, 1 (the default profile) when it is no integer text.
    int CurrentCode() const;

    int LineCount() const { return int(lines_.size()); }
    const PickerLine& Line(int index) const { return lines_[size_t(index)]; }
    const std::vector<PickerLine>& Lines() const { return lines_; }

    // Index of the first line whose text equals text trimmed, ignoring case; -1 when none.
    int FindLine(const QString& text) const;
    // The line to select when the list opens: the current profile's line; -1 while its family
    // is collapsed (nothing is selected then) or when it is in no family.
    int CurrentLine() const;
    // The line of the current profile's family, -1 when it is in none: the list opens there.
    int CurrentFamilyLine() const;

    // Family lines only; anything else is left alone.
    void Expand(int line);
    void Collapse(int line);
    void Toggle(int line);

    // A left-button press at x pixels from the list's left edge: toggles a family when x is
    // inside the glyph area, makes a profile line current. The caller stores the choice.
    PickerPress Press(int line, int x);
    // A double click: toggles a family line anywhere; a profile line is left to the press.
    bool DoubleClick(int line);
    // Makes a profile line current; false for a family line or an index outside the list.
    bool Choose(int line);
    // Writes the current profile to "FormatName" and "FormatCode" (the main window does so at
    // once when a profile is chosen, the settings dialog on "&Ok").
    void StoreCurrent(AppSettings& settings) const;

    // Writes every family's collapsed state to "lstformat" under its number.
    void SaveCollapsedStates(IniFile& settings) const;

private:
    std::vector<PickerLine> lines_;
    QString currentName_;
    QString currentCode_;
};

// Heights of the opened list: one line more than it holds, up to a ceiling.
int PickerListHeight(int lineCount, int maximum);

// The display names of the older flat profile list kept in the hidden legacy combo.
const std::vector<QString>& LegacyFormatNames();

}  // namespace kavel
