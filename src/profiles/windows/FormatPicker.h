#pragma once

#include "common/Settings.h"
#include "profiles/FormatPickerModel.h"

#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace kavel {

// Paints the picker's lines: family lines bold with their expand glyph and icon, profile lines
// in navy, the focused line filled and framed; every line 20 pixels high.
class FormatLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FormatLineDelegate(const FormatPickerModel& model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const FormatPickerModel& model_;
};

// The drop-down list "lst1": shows the model's lines, selects the line under the mouse, and
// reports presses (with the x offset that tells the glyph area) and double clicks.
class FormatList : public QListWidget {
    Q_OBJECT
public:
    FormatList(const FormatPickerModel& model, QWidget* parent);
    // Rebuilds the rows from the model's lines and selects line (-1: none).
    void ShowLines(int selected);
    // Scrolls so the family line and its profiles are in view, as far as they fit.
    void ShowFamily(int family);
    // The width that shows every line's text whole, frame and scroll bar included.
    int WidestLine() const;

signals:
    void LinePressed(int line, int x);
    void LineDoubleClicked(int line);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const FormatPickerModel& model_;
};

// The format picker: the read-only name box "edt1", its arrow "imgbtn1", the drop-down list
// "lst1" and the hidden legacy combo "cbOutputFormat". The list lives on the top-level window
// over the other controls and opens upward over the window (main window) or downward under
// the name box (settings dialog). It closes when a profile is chosen, on a left-button press
// anywhere outside the three controls and when the application loses the focus.
//
// In the main window a choice is written to "FormatName"/"FormatCode" at once; in the settings
// dialog (StoreChoices false) only the picker's model changes. A change of the name box's text
// emits FormatNameChanged, which reloads the parameter combos. Main thread only.
class FormatPicker : public QWidget {
    Q_OBJECT
public:
    enum class Opening { Upward, Downward };

    // The main window's picker, with a model of its own.
    FormatPicker(const QString& settingsPath, QWidget* parent);
    // A picker over a model someone else holds (the settings dialog's).
    FormatPicker(FormatPickerModel& model, const QString& settingsPath, Opening opening,
                 bool storeChoices, QWidget* parent);
    ~FormatPicker() override;

    FormatPickerModel& Model() { return model_; }
    QLineEdit* NameBox() const { return edt1_; }
    QToolButton* ArrowButton() const { return imgbtn1_; }
    FormatList* List() const { return lst1_; }
    QComboBox* LegacyCombo() const { return cbOutputFormat_; }

    // Builds the lines from the profile table and "lstformat", fills the legacy combo, reads
    // the current profile and shows its name (which may emit FormatNameChanged).
    void FillFormatList();
    // Shows the model's lines and current profile as they stand (the dialog fills the model).
    void ShowModel();
    void SaveCollapsedStates();

    bool IsListVisible() const;
    void OpenList();
    void HideList();
    void ToggleList();
    // Whether object is one of the three controls (or inside them) that leave the list open.
    bool IsOwnControl(QObject* object) const;

signals:
    void FormatNameChanged(const QString& name);
    // A choice could not be stored (the settings file refused the write); the owner shows it.
    void StoreFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void SetName(const QString& name);
    void PlaceList();
    void OnLinePressed(int line, int x);
    void OnLineDoubleClicked(int line);
    // Expands (open) or collapses the family of a line, keeping the family line current.
    void SetFamilyOpen(int line, bool open);

    std::unique_ptr<FormatPickerModel> ownModel_;
    FormatPickerModel& model_;
    AppSettings settings_;
    Opening opening_;
    bool storeChoices_;
    QLineEdit* edt1_ = nullptr;
    QToolButton* imgbtn1_ = nullptr;
    QComboBox* cbOutputFormat_ = nullptr;
    // The list sits on the window while open, so the window may delete it before the picker.
    QPointer<FormatList> lst1_;
};

}  // namespace kavel
