/*
 * Builds a fixed-size file information dialog and fills it with the texts that DescribeFile makes
 * for a path. The constructor places every label and read-only field by absolute geometry: two
 * header rows for name and duration, a video group with five rows, an audio group with four, and
 * an Ok button. ShowFile keeps the described texts in texts_, and ShowTexts copies them into the
 * widgets.
 */
#include "probe/windows/FileInfoDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kavel {

namespace {

constexpr int DialogWidth = 420;
constexpr int DialogHeight = 460;
// The name label starts at x 108, so it ends at 378 when the name was shortened and at 408
// otherwise, inside the 420-pixel dialog.
constexpr int ShortenedNameWidth = 270;
constexpr int FullNameWidth = 300;

// The label is created as a child of parent, so Qt deletes it with the parent; callers keep the
// pointer only when they set its text later.
QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// A caption and its read-only field on one row of a group.
QLineEdit* Field(QWidget* group, const char* labelName, const QString& caption,
                 const char* fieldName, const QString& accessible, int y) {
    // The caption sits at x 16 and is 110 wide, and the field at x 130 and 230 wide, so a row ends
    // at 360, inside the 396-wide groups.
    auto* label = Label(group, labelName, caption, QRect(16, y, 110, 24));
    auto* field = new QLineEdit(group);
    field->setObjectName(QLatin1String(fieldName));
    field->setReadOnly(true);
    field->setAccessibleName(accessible);
    field->setGeometry(130, y, 230, 24);
    // The caption and its field are linked, so the caption names the field and hands focus to it.
    label->setBuddy(field);
    return field;
}

}  // namespace

FileInfoDialog::FileInfoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFileInfo"));
    setWindowTitle(QStringLiteral("File infomation"));
    setFixedSize(DialogWidth, DialogHeight);

    Label(this, "lbl1", QStringLiteral("File Name:"), QRect(16, 14, 90, 22));
    lblSourceName = Label(this, "lblSourceName", QString(), QRect(108, 14, FullNameWidth, 22));
    lblSourceName->setAccessibleName(QStringLiteral("File name"));
    // The name can be selected with the mouse so that it can be copied, unlike the duration beside
    // it.
    lblSourceName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label(this, "lbl3", QStringLiteral("Duration:"), QRect(16, 40, 90, 22));
    lblFileLength = Label(this, "lblFileLength", QString(), QRect(108, 40, FullNameWidth, 22));
    lblFileLength->setAccessibleName(QStringLiteral("Duration"));

    // The rows step by 32 from y 26, so the fifth row ends at 154 + 24 = 178, inside the group's
    // 186 pixels.
    grpbx1 = new QGroupBox(QStringLiteral("Video "), this);
    grpbx1->setObjectName(QStringLiteral("grpbx1"));
    grpbx1->setGeometry(12, 70, 396, 186);
    edtFormat = Field(grpbx1, "lbl5", QStringLiteral("Format:"), "edtFormat",
                      QStringLiteral("Video format"), 26);
    edtResloution = Field(grpbx1, "lbl6", QStringLiteral("Resloution:"), "edtResloution",
                          QStringLiteral("Resolution"), 58);
    edtBitRate = Field(grpbx1, "lbl13", QStringLiteral("Bit Rate:"), "edtBitRate",
                       QStringLiteral("Video bit rate"), 90);
    edtFrameRate = Field(grpbx1, "lbl7", QStringLiteral("Frame Rate:"), "edtFrameRate",
                         QStringLiteral("Frame rate"), 122);
    edtTotalFrame = Field(grpbx1, "lbl8", QStringLiteral("Total Frame:"), "edtTotalFrame",
                          QStringLiteral("Total frames"), 154);

    // The audio group starts 8 pixels below the video group (70 + 186 = 256), and its fourth row
    // ends at 146, inside 154.
    grpbx2 = new QGroupBox(QStringLiteral("Audio"), this);
    grpbx2->setObjectName(QStringLiteral("grpbx2"));
    grpbx2->setGeometry(12, 264, 396, 154);
    edtAudioForamt = Field(grpbx2, "lbl9", QStringLiteral("Format:"), "edtAudioForamt",
                           QStringLiteral("Audio format"), 26);
    edtAudioBitRate = Field(grpbx2, "lbl12", QStringLiteral("Bit Rate:"), "edtAudioBitRate",
                            QStringLiteral("Audio bit rate"), 58);
    edtSampleRate = Field(grpbx2, "lbl10", QStringLiteral("Sample Rate:"), "edtSampleRate",
                          QStringLiteral("Sample rate"), 90);
    edtChannel = Field(grpbx2, "lbl11", QStringLiteral("Channel:"), "edtChannel",
                       QStringLiteral("Channels"), 122);

    btn1 = new QPushButton(QStringLiteral("&Ok"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    // The button's corner is 16 pixels from the right edge and 8 from the bottom: x 314, y 422.
    btn1->setGeometry(DialogWidth - 106, DialogHeight - 38, 90, 30);
    btn1->setDefault(true);
    connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
}

void FileInfoDialog::ShowFile(const QString& path) {
    // The texts are kept in texts_ so that ShowTexts can show them again.
    texts_ = DescribeFile(path);
    ShowTexts();
}

void FileInfoDialog::ShowTexts() {
    lblSourceName->setText(texts_.SourceName);
    lblSourceName->resize(texts_.ShortenedName ? ShortenedNameWidth : FullNameWidth,
                          lblSourceName->height());
    lblFileLength->setText(texts_.FileLength);
    // The table pairs each field with its text; the pointers point into texts_, which stays
    // unchanged while the loop runs.
    const std::pair<QLineEdit*, const QString*> fields[] = {
        {edtFormat, &texts_.Format},
        {edtResloution, &texts_.Resolution},
        {edtBitRate, &texts_.BitRate},
        {edtFrameRate, &texts_.FrameRate},
        {edtTotalFrame, &texts_.TotalFrame},
        {edtAudioForamt, &texts_.AudioFormat},
        {edtAudioBitRate, &texts_.AudioBitRate},
        {edtSampleRate, &texts_.SampleRate},
        {edtChannel, &texts_.Channel},
    };
    for (const auto& [field, text] : fields) {
        field->setText(*text);
        // The cursor goes back to the start so that a text longer than the field shows its
        // beginning.
        field->setCursorPosition(0);
    }
}

void FileInfoDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The fixed size is set again on every show, and focus starts on Ok.
    setFixedSize(DialogWidth, DialogHeight);
    btn1->setFocus();
}

}  // namespace kavel
