/*
 * Builds the file-information dialog from absolutely placed labels, two group boxes of read-only
 * fields and a track list, and fills them from the texts DescribeFile returns for a path.
 * Table-driven helpers create each caption and field and store the field in the dialog member that
 * a pointer-to-member names. The dialog opens at its drawn size and becomes resizable once shown.
 * On each resize it widens the value columns and the track list by how much it has grown, and
 * moves the Ok button with the corner.
 */
#include "app/windows/FileInfoDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <initializer_list>

namespace kavel {

namespace {

// The drawn size, which is also the smallest the dialog may become.
constexpr int DialogWidth = 420;
constexpr int DialogHeight = 628;
// Widths of the file-name label when the texts mark the name as shortened and when not; the other
// value labels always use the full width.
constexpr int ShortenedNameWidth = 270;
constexpr int FullNameWidth = 300;
// As drawn for the dialog's smallest size; a larger dialog widens them.
constexpr int GroupWidth = 396;
constexpr int FieldWidth = 230;
constexpr int TrackListHeight = 80;

// Creates a label owned by parent; the caller may keep or drop the returned pointer because the
// parent deletes the label.
QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// A caption and its read-only field on one row of a group.
QLineEdit* Field(QWidget* group, const char* labelName, const QString& caption,
                 const char* fieldName, const QString& accessible, int y) {
    auto* label = Label(group, labelName, caption, QRect(16, y, 110, 24));
    auto* field = new QLineEdit(group);
    field->setObjectName(QLatin1String(fieldName));
    field->setReadOnly(true);
    field->setAccessibleName(accessible);
    field->setGeometry(130, y, FieldWidth, 24);
    // Makes the caption the field's buddy, tying the two together for keyboard focus.
    label->setBuddy(field);
    return field;
}

// One field of a group: its caption's object name and text, its own object name and accessible
// name, and the member that keeps it.
struct FieldRow {
    const char* LabelName;
    const char* Caption;
    const char* FieldName;
    const char* Accessible;
    // The FileInfoDialog member that receives the created field, so one table both builds the rows
    // and fills the members.
    QLineEdit* FileInfoDialog::*Member;
};

// A group box of fields, a row every 32 pixels from the top.
QGroupBox* Group(FileInfoDialog* dialog, const char* name, const QString& caption,
                 const QRect& geometry, std::initializer_list<FieldRow> rows) {
    auto* group = new QGroupBox(caption, dialog);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(geometry);
    // The first row is at 26, then one every 32 pixels. The six video rows sit at 26 to 186 and
    // end at 210 inside the 218-high group; the four audio rows end at 146 inside 154.
    int y = 26;
    for (const FieldRow& row : rows) {
        // The captions in the tables are only marked for translation with QT_TRANSLATE_NOOP; they
        // are translated here, in the FileInfoDialog context.
        dialog->*row.Member = Field(group, row.LabelName, FileInfoDialog::tr(row.Caption),
                                    row.FieldName, FileInfoDialog::tr(row.Accessible), y);
        y += 32;
    }
    return group;
}

}  // namespace

FileInfoDialog::FileInfoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFileInfo"));
    setWindowTitle(tr("File information"));
    setFixedSize(DialogWidth, DialogHeight);

    Label(this, "lbl1", tr("File Name:"), QRect(16, 14, 90, 22));
    lblSourceName = Label(this, "lblSourceName", QString(), QRect(108, 14, FullNameWidth, 22));
    lblSourceName->setAccessibleName(tr("File name"));
    lblSourceName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label(this, "lbl3", tr("Duration:"), QRect(16, 40, 90, 22));
    lblFileLength = Label(this, "lblFileLength", QString(), QRect(108, 40, FullNameWidth, 22));
    lblFileLength->setAccessibleName(tr("Duration"));
    Label(this, "lbl14", tr("Container:"), QRect(16, 66, 90, 22));
    lblContainer = Label(this, "lblContainer", QString(), QRect(108, 66, FullNameWidth, 22));
    lblContainer->setAccessibleName(tr("Container"));
    lblContainer->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The order of rows in each table is their order from top to bottom.
    grpbx1 = Group(
        this, "grpbx1", tr("Video "), QRect(12, 96, 396, 218),
        {{"lbl5", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Format:"), "edtFormat",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Video format"), &FileInfoDialog::edtFormat},
         {"lbl6", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Resolution:"), "edtResloution",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Resolution"), &FileInfoDialog::edtResloution},
         {"lbl13", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Bit Rate:"), "edtBitRate",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Video bit rate"),
          &FileInfoDialog::edtBitRate},
         {"lbl7", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Frame Rate:"), "edtFrameRate",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Frame rate"), &FileInfoDialog::edtFrameRate},
         {"lbl8", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Total Frame:"), "edtTotalFrame",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Total frames"),
          &FileInfoDialog::edtTotalFrame},
         {"lblColour", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Colour:"), "edtColour",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Colour description"),
          &FileInfoDialog::edtColour}});
    grpbx2 = Group(
        this, "grpbx2", tr("Audio"), QRect(12, 322, 396, 154),
        {{"lbl9", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Format:"), "edtAudioForamt",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Audio format"),
          &FileInfoDialog::edtAudioForamt},
         {"lbl12", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Bit Rate:"), "edtAudioBitRate",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Audio bit rate"),
          &FileInfoDialog::edtAudioBitRate},
         {"lbl10", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Sample Rate:"), "edtSampleRate",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Sample rate"),
          &FileInfoDialog::edtSampleRate},
         {"lbl11", QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Channel:"), "edtChannel",
          QT_TRANSLATE_NOOP("kavel::FileInfoDialog", "Channels"), &FileInfoDialog::edtChannel}});

    // Every track of the file, which the two groups above show only the first of.
    Label(this, "lblTracks", tr("&Tracks:"), QRect(16, 482, 90, 22));
    lstTracks = new QListWidget(this);
    lstTracks->setObjectName(QStringLiteral("lstTracks"));
    lstTracks->setAccessibleName(tr("Tracks"));
    lstTracks->setGeometry(12, 504, 396, 80);
    // Relies on the lblTracks label made just before, found by its object name because Label's
    // result was not kept.
    findChild<QLabel*>(QStringLiteral("lblTracks"))->setBuddy(lstTracks);

    btn1 = new QPushButton(tr("&Ok"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    // Placed from the drawn size: 420 - 106 = 314 and 628 - 38 = 590; resizeEvent moves it from
    // there by the growth.
    btn1->setGeometry(DialogWidth - 106, DialogHeight - 38, 90, 30);
    btn1->setDefault(true);
    connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
}

void FileInfoDialog::ShowFile(const QString& path) {
    // The texts are kept so that a later resize can pick the right name width again.
    texts_ = DescribeFile(path);
    ShowTexts();
}

void FileInfoDialog::ShowTexts() {
    lblSourceName->setText(texts_.SourceName);
    lblSourceName->resize(
        (texts_.ShortenedName ? ShortenedNameWidth : FullNameWidth) + Growth().width(),
        lblSourceName->height());
    lblFileLength->setText(texts_.FileLength);
    lblContainer->setText(texts_.Container);
    // Pairs each field with a pointer to the text member that fills it, so the loop copies no
    // strings.
    const std::pair<QLineEdit*, const QString*> fields[] = {
        {edtFormat, &texts_.Format},           {edtResloution, &texts_.Resolution},
        {edtBitRate, &texts_.BitRate},         {edtFrameRate, &texts_.FrameRate},
        {edtTotalFrame, &texts_.TotalFrame},   {edtColour, &texts_.Colour},
        {edtAudioForamt, &texts_.AudioFormat}, {edtAudioBitRate, &texts_.AudioBitRate},
        {edtSampleRate, &texts_.SampleRate},   {edtChannel, &texts_.Channel},
    };
    for (const auto& [field, text] : fields) {
        field->setText(*text);
        // Shows the start of a text longer than the box instead of its end.
        field->setCursorPosition(0);
        // A text wider than its box (the colour description) is whole in the tooltip.
        field->setToolTip(*text);
    }
    // Clearing first keeps tracks of the previous file from remaining.
    lstTracks->clear();
    lstTracks->addItems(texts_.Tracks);
}

void FileInfoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Made at the size it was drawn for, its smallest; the user may make it larger (a long
    // name, many tracks), and it keeps that size for the next file.
    setMinimumSize(DialogWidth, DialogHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    // Focus goes to Ok on every showing rather than staying on a field from the last one.
    btn1->setFocus();
}

QSize FileInfoDialog::Growth() const {
    // How far the dialog exceeds its drawn size, never negative: 500 by 700 gives 80 by 72.
    return (size() - QSize(DialogWidth, DialogHeight)).expandedTo(QSize(0, 0));
}

void FileInfoDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize grown = Growth();
    // Worked for a growth of 80 by 72: value labels become 380 wide, a shortened name 350, groups
    // 476, fields 310, the track list 476 by 152, and Ok moves to 394, 662.
    for (QLabel* value : {lblSourceName, lblFileLength, lblContainer})
        value->resize(FullNameWidth + grown.width(), value->height());
    // Overrides the full width just set, matching what ShowTexts chose.
    if (texts_.ShortenedName)
        lblSourceName->resize(ShortenedNameWidth + grown.width(), lblSourceName->height());
    for (QGroupBox* group : {grpbx1, grpbx2}) {
        group->resize(GroupWidth + grown.width(), group->height());
        // Every line edit inside a group is a field, so all of them widen alike.
        for (QLineEdit* field : group->findChildren<QLineEdit*>())
            field->resize(FieldWidth + grown.width(), field->height());
    }
    lstTracks->resize(GroupWidth + grown.width(), TrackListHeight + grown.height());
    btn1->move(QPoint(DialogWidth - 106, DialogHeight - 38) +
               QPoint(grown.width(), grown.height()));
}

}  // namespace kavel
