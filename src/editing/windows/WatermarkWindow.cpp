/*
 * Runs the watermark editor: a preview with its own player, and three tabs of controls (effects,
 * added text, added image) whose changes go to WatermarkModel's setters. Each Changed from the
 * model runs ShowModel. It rewrites every control with showingModel_ set, so their signals do not
 * echo back. It then copies the values under hookMutex_ for Draw, which the player's hook calls to
 * draw the overlays placed for each picture's size. The selected row is opened only at the first
 * showing. Accept lets the model write into the row, hands the watermark and effect kinds to the
 * other selected rows, and stops the player.
 */
#include "editing/windows/WatermarkWindow.h"

#include "editing/windows/EditorButtons.h"
#include "editing/windows/EditorRows.h"

#include "common/TimeText.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"
#include "queue/RowEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace kavel {

namespace {

// The preview's size at the window's smallest; it takes all the room the window gains.
const QSize PreviewSize(364, 236);

// Name is a source string marked for translation in the WatermarkWindow context; tr(c.Name) in
// that class looks it up at use.
struct NamedColour {
    const char* Name;
    QColor Colour;
};

// The order here is the colour combo's order. A font colour outside this list is added to the
// combo by ShowModel.
const NamedColour kColours[] = {
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Black"), QColor(0, 0, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Maroon"), QColor(128, 0, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Green"), QColor(0, 128, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Olive"), QColor(128, 128, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Navy"), QColor(0, 0, 128)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Purple"), QColor(128, 0, 128)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Teal"), QColor(0, 128, 128)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Gray"), QColor(128, 128, 128)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Silver"), QColor(192, 192, 192)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Red"), QColor(255, 0, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Lime"), QColor(0, 255, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Yellow"), QColor(255, 255, 0)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Blue"), QColor(0, 0, 255)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Fuchsia"), QColor(255, 0, 255)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "Aqua"), QColor(0, 255, 255)},
    {QT_TRANSLATE_NOOP("kavel::WatermarkWindow", "White"), QColor(255, 255, 255)},
};

// StrongFocus lets the bar be reached by Tab as well as by a click.
QSlider* Bar(QWidget* parent, const char* name, const QString& accessible, int low, int high) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAccessibleName(accessible);
    bar->setRange(low, high);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// ClickFocus keeps these value boxes out of the Tab order; only their bars change them.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& accessible) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessible);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setMaximumWidth(40);  // "100" fits; a wider edit squeezes the captions
    return edit;
}

}  // namespace

// A path shorter than 56 characters is shown whole. A longer one keeps its first 50 characters,
// then "..", then the extension with its dot, then two spaces. For a long path ending in ".mp4"
// this gives the prefix, 50 characters and "...mp4  ". Without an extension only ".." follows.
QString WatermarkWindow::CaptionFor(const QString& path) {
    const QString prefix = tr("Water Mark  ");
    if (path.size() < 56)
        return prefix + path;
    const QString suffix = QFileInfo(path).suffix();
    return prefix + path.left(50) + QStringLiteral("..") +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix) + QStringLiteral("  ");
}

WatermarkWindow::WatermarkWindow(ConversionList& list, Prompter& prompter,
                                 BitmapChooser chooseBitmap, QWidget* parent)
    : EditorWindow(list, prompter, "frmWaterMark", tr("Watermark"), QSize(786, 605), parent),
      chooseBitmap_(std::move(chooseBitmap)) {
    Build();
    // As tall as the controls need (the tallest page decides), so no empty band is left under
    // the preview's times and the pages' last rows; never narrower than the window was drawn.
    layout()->activate();
    // Activating the layout first makes sizeHint count every tab's controls.
    const QSize needed = sizeHint();
    setMinimumSize(std::max(width(), needed.width()), needed.height());
    // The window starts at its new minimum, so Growth is zero and the preview starts at
    // PreviewSize.
    resize(minimumSize());
    // Connected after Build, since ShowModel writes into every control it makes.
    connect(&model_, &WatermarkModel::Changed, this, &WatermarkWindow::ShowModel);

    // The model gets the frame's size, which it places the overlays by. A duration of zero or less
    // is kept and shown as 0.
    player_->SetOnFileOpen([this](MediaPlayer&, int64_t duration, int frameWidth, int frameHeight,
                                  int& screenWidth, int& screenHeight) {
        screenWidth = surface_->width();
        screenHeight = surface_->height();
        model_.SetVideoSize(frameWidth, frameHeight);
        durationUs_ = duration > 0 ? duration : 0;
        lblLength->setText(tr("Duration:    %1").arg(FormatDuration(durationUs_)));
        lblPTS->setText(tr("Time:    %1").arg(FormatDuration(0)));
        RestartSeekBar(trcPreview, duration);
    });
    // A negative position is shown as 0.
    player_->SetOnPosition([this](MediaPlayer&, int64_t pts) {
        lblPTS->setText(tr("Time:    %1").arg(FormatDuration(std::max<int64_t>(pts, 0))));
    });
    player_->SetOnState([this](MediaPlayer&, PlayState state) { StateChanged(state); });
    player_->SetOnHook([this](MediaPlayer&, Bitmap& bitmap, int64_t) { Draw(bitmap); });
    player_->SetHook(true);
}

WatermarkWindow::~WatermarkWindow() {
    ReleasePlayer();
}

// The values are copied under the lock and the lock is let go before drawing, so ShowModel's write
// waits only for the copy, not for a whole picture.
void WatermarkWindow::Draw(Bitmap& frame) {
    FilesRecord values;
    {
        std::lock_guard lock(hookMutex_);
        values = hookValues_;
    }
    // The positions for this picture's own size, by the rule OK stores them with.
    const FilesRecord placed = WatermarkModel::Placed(values, frame.Width(), frame.Height());
    DrawRecordOverlays(frame, placed, pictures_);
}

void WatermarkWindow::Build() {
    auto* previewBox = new QGroupBox(tr("Source Preview"), this);
    imgPreview = new QWidget(previewBox);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    // The size is fixed, and resizeEvent resets it each time the window grows.
    imgPreview->setFixedSize(PreviewSize);
    surface_ = new VideoSurfaceWidget(imgPreview);
    surface_->setObjectName(QStringLiteral("VideoSurface"));
    surface_->setAccessibleName(tr("Preview picture"));
    surface_->SetBackground(Qt::black);
    auto* surfaceLayout = new QVBoxLayout(imgPreview);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(surface_);
    connect(surface_, &VideoSurfaceWidget::Resized, this,
            [this](int width, int height) { player_->SurfaceResized(width, height); });
    connect(surface_, &VideoSurfaceWidget::Exposed, this, [this] { player_->SurfaceExposed(); });
    // The range 0..1 is only a start; RestartSeekBar sets the bar up for each opened file.
    trcPreview = Bar(previewBox, "trcPreview", tr("Seek bar"), 0, 1);
    // The bar's fraction times the duration gives the target. With a maximum of 1000, value 250
    // and a duration of 60,000,000, the seek goes to 15,000,000. No duration, or a zero maximum,
    // seeks nothing and avoids a division by zero.
    const auto seek = [this](int value) {
        if (durationUs_ <= 0 || trcPreview->maximum() <= 0)
            return;
        player_->Seek(int64_t(double(value) / trcPreview->maximum() * double(durationUs_)), 0,
                      false);
    };
    ConnectEditorSeekBar(trcPreview, this, settingSlider_, seek);
    std::tie(spdBtnPlay, spdBtnPause) = MakePlayerButtons(previewBox, "spdBtnPlay", "spdBtnPause");
    lblPTS = EditorLabel(previewBox, "lblPTS", tr("Play Time"), tr("Play Time"));
    lblLength = EditorLabel(previewBox, "lblLength", tr("Length"), tr("Length"));
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(imgPreview);
    previewLayout->addWidget(trcPreview);
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(spdBtnPlay);
    playRow->addWidget(spdBtnPause);
    playRow->addStretch(1);
    previewLayout->addLayout(playRow);
    previewLayout->addWidget(lblPTS);
    previewLayout->addWidget(lblLength);
    // The stretch keeps the preview, bar and labels at the top of the group as it grows.
    previewLayout->addStretch(1);

    suiPageControl1 = new QTabWidget(this);
    suiPageControl1->setObjectName(QStringLiteral("suiPageControl1"));
    suiPageControl1->setAccessibleName(tr("Settings"));
    suiPageControl1->addTab(BuildEffectTab(), tr("&Effect"));
    suiPageControl1->addTab(BuildTextTab(), tr("Add &Text"));
    suiPageControl1->addTab(BuildImageTab(), tr("Add I&mage"));

    MakeOkCancel(tr("&Ok"), tr("&Cancel"));

    auto* top = new QHBoxLayout;
    top->addWidget(previewBox);
    top->addWidget(suiPageControl1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnApplyToSelected);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

// Builds the effects page. The rows of bars are laid out first, then the two "process added" boxes
// and Reset, with a stretch row last to keep them at the top.
QWidget* WatermarkWindow::BuildEffectTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Builds one bar and spin box pair on the same range. The bar sets the spin box and, unless
    // ShowModel is writing, calls the model setter named by the member pointer. The spin box sets
    // the bar back. The loop ends at once because setValue emits nothing when the value is
    // unchanged.
    const auto mirrored = [&](const QString& caption, const char* barName, const char* spinName,
                              const QString& accessible, int low, int high, QSlider*& bar,
                              QSpinBox*& spin, void (WatermarkModel::*set)(int)) {
        bar = Bar(page, barName, accessible, low, high);
        spin = new QSpinBox(page);
        spin->setObjectName(QString::fromLatin1(spinName));
        spin->setAccessibleName(tr("%1 value").arg(accessible));
        spin->setRange(low, high);
        // The spin box's own line edit is made read-only, so its value changes only by its arrows
        // or the bar.
        spin->findChild<QLineEdit*>()->setReadOnly(true);
        row = AddEditorRow(grid, row, caption, bar, 1, spin);
        // The new pointers are captured by value for the connection.
        QSlider* b = bar;
        QSpinBox* s = spin;
        connect(b, &QSlider::valueChanged, this, [this, s, set](int value) {
            s->setValue(value);
            if (!showingModel_)
                (model_.*set)(value);
        });
        connect(s, &QSpinBox::valueChanged, b, &QSlider::setValue);
    };
    // Brightness and saturation run 0..512, contrast -100..100 and exposure -255..512; bar and
    // spin box share each range, so both clamp alike.
    mirrored(tr("&Brightness:"), "trcBrightness", "spedtBrightness", tr("Brightness"), 0, 512,
             trcBrightness, spedtBrightness, &WatermarkModel::SetBrightness);
    mirrored(tr("Co&ntrast:"), "trcContrast", "spedtContrast", tr("Contrast"), -100, 100,
             trcContrast, spedtContrast, &WatermarkModel::SetContrast);
    mirrored(tr("&Saturation:"), "trcSaturation", "spedtSaturation", tr("Saturation"), 0, 512,
             trcSaturation, spedtSaturation, &WatermarkModel::SetSaturation);
    mirrored(tr("E&xposure:"), "trcExposure", "spedtExposure", tr("Exposure"), -255, 512,
             trcExposure, spedtExposure, &WatermarkModel::SetExposure);
    chkProcessText = new QCheckBox(tr("&Process  Added Text"), page);
    chkProcessText->setObjectName(QStringLiteral("chkProcessText"));
    chkProcessText->setAccessibleName(tr("Process added text"));
    chkProcessImage = new QCheckBox(tr("Process  Added &Image"), page);
    chkProcessImage->setObjectName(QStringLiteral("chkProcessImage"));
    chkProcessImage->setAccessibleName(tr("Process added image"));
    connect(chkProcessText, &QCheckBox::toggled, this, [this](bool on) {
        if (!showingModel_)
            model_.SetProcessText(on);
    });
    connect(chkProcessImage, &QCheckBox::toggled, this, [this](bool on) {
        if (!showingModel_)
            model_.SetProcessImage(on);
    });
    grid->addWidget(chkProcessText, row++, 0, 1, 3);
    grid->addWidget(chkProcessImage, row++, 0, 1, 3);
    btnReset = EditorPushButton(page, "btnReset", tr("&Reset"), tr("Reset effects"));
    // Reset goes straight to the model, which redraws the controls through Changed.
    connect(btnReset, &QPushButton::clicked, &model_, &WatermarkModel::ResetEffects);
    grid->addWidget(btnReset, row++, 2);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* WatermarkWindow::BuildTextTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    edtFont = new QLineEdit(page);
    edtFont->setObjectName(QStringLiteral("edtFont"));
    edtFont->setAccessibleName(tr("Watermark text"));
    // Each keystroke reaches the model as SetText.
    connect(edtFont, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!showingModel_)
            model_.SetText(text);
    });
    suiFontCmb = new QFontComboBox(page);
    suiFontCmb->setObjectName(QStringLiteral("suiFontCmb"));
    suiFontCmb->setAccessibleName(tr("Font"));
    suiFontSizeCmb = new QComboBox(page);
    suiFontSizeCmb->setObjectName(QStringLiteral("suiFontSizeCmb"));
    suiFontSizeCmb->setAccessibleName(tr("Font size"));
    // Each item holds its size as data; ShowModel finds the model's size by that data, and
    // FontChanged reads it back.
    for (int size = 7; size <= 70; ++size) suiFontSizeCmb->addItem(QString::number(size), size);
    suiColorBoxcmb = new QComboBox(page);
    suiColorBoxcmb->setObjectName(QStringLiteral("suiColorBoxcmb"));
    suiColorBoxcmb->setAccessibleName(tr("Font colour"));
    // Each colour item has a swatch icon, the translated name and the colour as data, which
    // FontChanged and ShowModel's findData use.
    for (const NamedColour& c : kColours) {
        QPixmap swatch(12, 12);
        swatch.fill(c.Colour);
        suiColorBoxcmb->addItem(QIcon(swatch), tr(c.Name), c.Colour);
    }
    suiChkBold = new QCheckBox(tr("&Bold"), page);
    suiChkItalic = new QCheckBox(tr("&Italic"), page);
    suiChkUnderline = new QCheckBox(tr("&Underline"), page);
    suiChkStrikeOut = new QCheckBox(tr("Stri&keOut"), page);
    const std::pair<QCheckBox*, const char*> styles[] = {{suiChkBold, "suiChkBold"},
                                                         {suiChkItalic, "suiChkItalic"},
                                                         {suiChkUnderline, "suiChkUnderline"},
                                                         {suiChkStrikeOut, "suiChkStrikeOut"}};
    for (const auto& [box, name] : styles) {
        box->setObjectName(QString::fromLatin1(name));
        // The accessible name is the caption without its mnemonic '&'.
        box->setAccessibleName(box->text().remove(QLatin1Char('&')));
        // Any style box, font, size or colour change builds the whole FontSpec again in
        // FontChanged.
        connect(box, &QCheckBox::toggled, this, &WatermarkWindow::FontChanged);
    }
    connect(suiFontCmb, &QFontComboBox::currentFontChanged, this, &WatermarkWindow::FontChanged);
    connect(suiFontSizeCmb, &QComboBox::currentIndexChanged, this, &WatermarkWindow::FontChanged);
    connect(suiColorBoxcmb, &QComboBox::currentIndexChanged, this, &WatermarkWindow::FontChanged);
    trcTextHoriz = Bar(page, "trcTextHoriz", tr("Text horizontal position"), 0, 100);
    edtTextHoriz = ReadOnlyEdit(page, "edtTextHoriz", tr("Text horizontal percent"));
    trcTextVert = Bar(page, "trcTextVert", tr("Text vertical position"), 0, 100);
    edtTextVert = ReadOnlyEdit(page, "edtTextVert", tr("Text vertical percent"));
    // Both bars' values go together, so moving one also sends the other's current value.
    const auto textMoved = [this] {
        if (!showingModel_)
            model_.SetTextPosition(trcTextHoriz->value(), trcTextVert->value());
    };
    connect(trcTextHoriz, &QSlider::valueChanged, this, textMoved);
    connect(trcTextVert, &QSlider::valueChanged, this, textMoved);
    btnClearText = EditorPushButton(page, "btnClearText", tr("C&lear Text"), tr("Clear text"));
    connect(btnClearText, &QPushButton::clicked, &model_, &WatermarkModel::ClearText);

    int row = 0;
    row = AddEditorRow(grid, row, tr("Te&xt:"), edtFont, 3);
    row = AddEditorRow(grid, row, tr("&Font:"), suiFontCmb, 3);
    row = AddEditorRow(grid, row, tr("Font Si&ze:"), suiFontSizeCmb);
    row = AddEditorRow(grid, row, tr("Font Colo&r:"), suiColorBoxcmb);
    grid->addWidget(new QLabel(tr("Font Style:"), page), row, 0);
    grid->addWidget(suiChkBold, row, 1);
    grid->addWidget(suiChkItalic, row++, 2);
    grid->addWidget(suiChkUnderline, row, 1);
    grid->addWidget(suiChkStrikeOut, row++, 2);
    row = AddEditorRow(grid, row, tr("&Horizontal Position:"), trcTextHoriz, 2, edtTextHoriz,
                       QStringLiteral("%"));
    row = AddEditorRow(grid, row, tr("&Vertical Position:"), trcTextVert, 2, edtTextVert,
                       QStringLiteral("%"));
    // Over the value columns and the bars' end, so it does not widen the narrow value columns
    // into the room "Horizontal Position:" needs.
    grid->addWidget(btnClearText, row++, 2, 1, 3, Qt::AlignRight);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* WatermarkWindow::BuildImageTab() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    edtAddImage = new QLineEdit(page);
    edtAddImage->setObjectName(QStringLiteral("edtAddImage"));
    edtAddImage->setAccessibleName(tr("Image file"));
    edtAddImage->setReadOnly(true);
    btnBrows = EditorPushButton(page, "btnBrows", tr("&Browse"), tr("Browse for an image"));
    // Without a chooser, or when nothing is chosen, the image stays as it was.
    connect(btnBrows, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseBitmap_ ? chooseBitmap_(this) : QString();
        if (!chosen.isEmpty())
            model_.SetImage(chosen);
    });
    trcImageHoriz = Bar(page, "trcImageHoriz", tr("Image horizontal position"), 0, 100);
    edtImageHoriz = ReadOnlyEdit(page, "edtImageHoriz", tr("Image horizontal percent"));
    trcImageVert = Bar(page, "trcImageVert", tr("Image vertical position"), 0, 100);
    edtImageVert = ReadOnlyEdit(page, "edtImageVert", tr("Image vertical percent"));
    trcImageAlpha = Bar(page, "trcImageAlpha", tr("Transparency"), 0, 255);
    edtImageAlpha = ReadOnlyEdit(page, "edtImageAlpha", tr("Transparency value"));
    const auto imageMoved = [this] {
        if (!showingModel_)
            model_.SetImagePosition(trcImageHoriz->value(), trcImageVert->value());
    };
    connect(trcImageHoriz, &QSlider::valueChanged, this, imageMoved);
    connect(trcImageVert, &QSlider::valueChanged, this, imageMoved);
    connect(trcImageAlpha, &QSlider::valueChanged, this, [this](int value) {
        if (!showingModel_)
            model_.SetImageAlpha(value);
    });
    rbTransparent1 = new QRadioButton(tr("Transparent style &1"), page);
    rbTransparent1->setObjectName(QStringLiteral("rbTransparent1"));
    rbTransparent1->setAccessibleName(tr("Transparent style 1"));
    rbTransparent2 = new QRadioButton(tr("Transparent style &2"), page);
    rbTransparent2->setObjectName(QStringLiteral("rbTransparent2"));
    rbTransparent2->setAccessibleName(tr("Transparent style 2"));
    // Only style 1 is watched. The two buttons share a parent, so turning style 2 on turns style 1
    // off, and that toggle reports 2.
    connect(rbTransparent1, &QRadioButton::toggled, this, [this](bool on) {
        if (!showingModel_)
            model_.SetTransparentStyle(on ? 1 : 2);
    });
    btnClearImage = EditorPushButton(page, "btnClearImage", tr("Cle&ar Image"), tr("Clear image"));
    connect(btnClearImage, &QPushButton::clicked, &model_, &WatermarkModel::ClearImage);

    int row = 0;
    // The row number is not taken from AddEditorRow here, so Browse goes on the image row, and
    // row++ then moves past it.
    AddEditorRow(grid, row, tr("Ima&ge:"), edtAddImage, 2);
    grid->addWidget(btnBrows, row++, 3, 1, 2);
    row = AddEditorRow(grid, row, tr("&Horizontal Position:"), trcImageHoriz, 2, edtImageHoriz,
                       QStringLiteral("%"));
    row = AddEditorRow(grid, row, tr("&Vertical Position:"), trcImageVert, 2, edtImageVert,
                       QStringLiteral("%"));
    row = AddEditorRow(grid, row, tr("T&ransparency:"), trcImageAlpha, 2, edtImageAlpha);
    grid->addWidget(rbTransparent1, row++, 1, 1, 2);
    grid->addWidget(rbTransparent2, row++, 1, 1, 2);
    grid->addWidget(btnClearImage, row++, 3, 1, 2);
    grid->setRowStretch(row, 1);
    return page;
}

// Ignored while ShowModel fills the controls, since each control it sets would send a FontSpec
// mixing old and new values.
void WatermarkWindow::FontChanged() {
    if (showingModel_)
        return;
    FontSpec font;
    font.Name = suiFontCmb->currentFont().family();
    // With no size item current, the size falls back to 7, the first size in the list.
    font.Size = suiFontSizeCmb->currentIndex() >= 0 ? suiFontSizeCmb->currentData().toInt() : 7;
    font.Color = suiColorBoxcmb->currentData().value<QColor>();
    font.Bold = suiChkBold->isChecked();
    font.Italic = suiChkItalic->isChecked();
    font.Underline = suiChkUnderline->isChecked();
    font.StrikeOut = suiChkStrikeOut->isChecked();
    model_.SetFont(font);
}

// showingModel_ stays set while every control is written, so their valueChanged, toggled and
// textChanged signals do not call the setters back.
void WatermarkWindow::ShowModel() {
    showingModel_ = true;
    const FilesRecord& v = model_.Values();
    trcBrightness->setValue(v.Brightness);
    spedtBrightness->setValue(v.Brightness);
    trcContrast->setValue(v.Contrast);
    spedtContrast->setValue(v.Contrast);
    trcSaturation->setValue(v.Saturation);
    spedtSaturation->setValue(v.Saturation);
    trcExposure->setValue(v.Exposure);
    spedtExposure->setValue(v.Exposure);
    chkProcessText->setChecked(v.ProcessText);
    chkProcessImage->setChecked(v.ProcessImage);

    // The text is set only when it differs. Each keystroke comes back here through SetText and
    // Changed, and setting equal text would still move the cursor to the end.
    if (edtFont->text() != v.WatermarkText)
        edtFont->setText(v.WatermarkText);
    const FontSpec& font = v.WatermarkFont;
    suiFontCmb->setCurrentFont(QFont(font.Name));
    const int size = suiFontSizeCmb->findData(font.Size);
    suiFontSizeCmb->setCurrentIndex(size >= 0 ? size : 0);
    // A colour that is not in the list is added as one more item named by its colour name. Later
    // showings find that item by its data instead of adding another.
    int colour = suiColorBoxcmb->findData(font.Color);
    if (colour < 0) {
        QPixmap swatch(12, 12);
        swatch.fill(font.Color);
        suiColorBoxcmb->addItem(QIcon(swatch), font.Color.name(), font.Color);
        colour = suiColorBoxcmb->count() - 1;
    }
    suiColorBoxcmb->setCurrentIndex(colour);
    suiChkBold->setChecked(font.Bold);
    suiChkItalic->setChecked(font.Italic);
    suiChkUnderline->setChecked(font.Underline);
    suiChkStrikeOut->setChecked(font.StrikeOut);
    // The text edit shows the text in its font, style and colour, at a size it can show.
    edtFont->setFont(WatermarkModel::TextBoxFont(font, this->font()));
    QPalette palette = edtFont->palette();
    palette.setColor(QPalette::Text, font.Color);
    palette.setColor(QPalette::Base, WatermarkModel::TextBoxBackground(font.Color));
    edtFont->setPalette(palette);
    trcTextHoriz->setValue(v.TextHorizPos);
    edtTextHoriz->setText(QString::number(v.TextHorizPos));
    trcTextVert->setValue(v.TextVertPos);
    edtTextVert->setText(QString::number(v.TextVertPos));
    trcTextHoriz->setEnabled(model_.TextBarsEnabled());
    trcTextVert->setEnabled(model_.TextBarsEnabled());

    edtAddImage->setText(v.WatermarkImage);
    trcImageHoriz->setValue(v.ImageHorizPos);
    edtImageHoriz->setText(QString::number(v.ImageHorizPos));
    trcImageVert->setValue(v.ImageVertPos);
    edtImageVert->setText(QString::number(v.ImageVertPos));
    trcImageAlpha->setValue(v.ImageAlpha);
    edtImageAlpha->setText(QString::number(v.ImageAlpha));
    for (QSlider* bar : {trcImageHoriz, trcImageVert, trcImageAlpha})
        bar->setEnabled(model_.ImageBarsEnabled());
    rbTransparent1->setChecked(v.TransparentStyle == 1);
    rbTransparent2->setChecked(v.TransparentStyle != 1);
    // The flag is cleared before the values go to Draw, so the user's next change reaches the
    // model again.
    showingModel_ = false;

    {
        std::lock_guard lock(hookMutex_);
        hookValues_ = v;
    }
    // A paused or ended preview gets its picture drawn again with the new values.
    RedrawPicture();
}

void WatermarkWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Unlike the trim editor, only the first showing opens a row.
    if (!firstShow_)
        return;
    firstShow_ = false;
    OpenSelected();
    suiPageControl1->setFocus();
}

void WatermarkWindow::resizeEvent(QResizeEvent* event) {
    EditorWindow::resizeEvent(event);
    // The preview grows by exactly what the window has gained over its smallest size. With 100
    // more width and 50 more height it becomes 464 by 286.
    imgPreview->setFixedSize(PreviewSize + Growth());
}

// row_ stays -1 until a valid row is found, so Play, Pause and Accept do nothing without one.
void WatermarkWindow::OpenSelected() {
    row_ = -1;
    spdBtnPlay->setEnabled(false);
    spdBtnPause->setEnabled(false);
    if (list_.Count() > 0 && list_.Selected() < 0)
        list_.Select(0);
    const int row = list_.Selected();
    if (row < 0 || row >= list_.Count()) {
        // With no row, the model is loaded with an empty record and Ok is disabled.
        model_.Load(FilesRecord());
        btnOk->setEnabled(false);
        return;
    }
    row_ = row;
    OfferApplyToSelected();
    const FilesRecord record = list_.Row(row).Record;
    // The model is loaded before the file opens, so the controls show the row's values even when
    // the file fails.
    model_.Load(record);
    const QString file = list_.Row(row).Caption;
    setWindowTitle(CaptionFor(file));
    if (!OpenInPlayer(file)) {
        // The controls still work; OK stores them with pixel positions 0.
        model_.SetVideoSize(0, 0);
        WarnNotOpened(file);
        return;
    }
    // The play buttons stay disabled when the file did not open.
    ShowPlaying(spdBtnPlay, spdBtnPause, true);
}

void WatermarkWindow::Play() {
    if (row_ < 0)
        return;
    player_->Resume();
    ShowPlaying(spdBtnPlay, spdBtnPause, true);
    trcPreview->setEnabled(true);
}

void WatermarkWindow::Pause() {
    if (row_ < 0)
        return;
    player_->Pause();
    ShowPlaying(spdBtnPlay, spdBtnPause, false);
}

void WatermarkWindow::StateChanged(PlayState state) {
    if (state != psEnd)
        return;
    // The first picture stays on show, drawn with every later change; the seek bar still seeks.
    RewindAtEnd(trcPreview);
    ShowPlaying(spdBtnPlay, spdBtnPause, false);
}

void WatermarkWindow::Accept() {
    if (row_ < 0 || row_ >= list_.Count())
        return;
    // The model writes straight into the row's record, which ApplyToSelected then takes both kinds
    // from.
    model_.Accept(list_.Row(row_).Record);
    list_.MarkRowChanged(row_);
    EditKinds kinds = EditKinds::None();
    kinds.Watermarks = true;
    kinds.Effects = true;
    ApplyToSelected(kinds);
    // The hook is turned off before the player stops, so no more pictures come to Draw.
    player_->SetHook(false);
    player_->Stop(true);
    accept();
}

// Cancel and Escape close through here as well, so the player stops however the window closes.
void WatermarkWindow::done(int result) {
    player_->SetHook(false);
    player_->Stop(false);
    QDialog::done(result);
}

}  // namespace kavel
