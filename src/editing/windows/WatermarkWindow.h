#pragma once

#include "editing/Overlay.h"
#include "editing/WatermarkModel.h"
#include "editing/windows/EditorWindow.h"
#include "player/PlayState.h"

#include <cstdint>
#include <functional>
#include <mutex>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace kavel {

// The watermark and effects editor: the selected row's file plays in the window's own player
// with the controls' effects, text and picture drawn into every picture; OK stores them in the
// row. The values are WatermarkModel's; the player's video thread reads a copy of them that
// the window hands over under a lock at every change. A new window per use. Main thread only,
// except the player's hook.
class WatermarkWindow : public EditorWindow {
    Q_OBJECT

public:
    // Asks for a bitmap file; an empty answer leaves the path as it is.
    using BitmapChooser = std::function<QString(QWidget* parent)>;

    WatermarkWindow(ConversionList& list, Prompter& prompter, BitmapChooser chooseBitmap,
                    QWidget* parent = nullptr);
    ~WatermarkWindow() override;

    const WatermarkModel& Model() const { return model_; }
    // Opens the selected row's file (done when the window is first shown).
    void OpenSelected();

    // The window's caption for a source path.
    static QString CaptionFor(const QString& path);

    QWidget* imgPreview = nullptr;
    QSlider* trcPreview = nullptr;
    QToolButton* spdBtnPlay = nullptr;
    QToolButton* spdBtnPause = nullptr;
    QLabel* lblPTS = nullptr;
    QLabel* lblLength = nullptr;
    QTabWidget* suiPageControl1 = nullptr;
    QSlider* trcBrightness = nullptr;
    QSpinBox* spedtBrightness = nullptr;
    QSlider* trcContrast = nullptr;
    QSpinBox* spedtContrast = nullptr;
    QSlider* trcSaturation = nullptr;
    QSpinBox* spedtSaturation = nullptr;
    QSlider* trcExposure = nullptr;
    QSpinBox* spedtExposure = nullptr;
    QCheckBox* chkProcessText = nullptr;
    QCheckBox* chkProcessImage = nullptr;
    QPushButton* btnReset = nullptr;
    QLineEdit* edtFont = nullptr;
    QFontComboBox* suiFontCmb = nullptr;
    QComboBox* suiFontSizeCmb = nullptr;
    QComboBox* suiColorBoxcmb = nullptr;
    QCheckBox* suiChkBold = nullptr;
    QCheckBox* suiChkItalic = nullptr;
    QCheckBox* suiChkUnderline = nullptr;
    QCheckBox* suiChkStrikeOut = nullptr;
    QSlider* trcTextHoriz = nullptr;
    QLineEdit* edtTextHoriz = nullptr;
    QSlider* trcTextVert = nullptr;
    QLineEdit* edtTextVert = nullptr;
    QPushButton* btnClearText = nullptr;
    QLineEdit* edtAddImage = nullptr;
    QPushButton* btnBrows = nullptr;
    QSlider* trcImageHoriz = nullptr;
    QLineEdit* edtImageHoriz = nullptr;
    QSlider* trcImageVert = nullptr;
    QLineEdit* edtImageVert = nullptr;
    QSlider* trcImageAlpha = nullptr;
    QLineEdit* edtImageAlpha = nullptr;
    QRadioButton* rbTransparent1 = nullptr;
    QRadioButton* rbTransparent2 = nullptr;
    QPushButton* btnClearImage = nullptr;

public slots:
    void done(int result) override;
    void Play() override;
    void Pause() override;
    void Accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    QWidget* BuildEffectTab();
    QWidget* BuildTextTab();
    QWidget* BuildImageTab();
    void ShowModel();
    void FontChanged();
    void StateChanged(PlayState state);
    void Draw(Bitmap& frame);

    BitmapChooser chooseBitmap_;
    WatermarkModel model_;
    int64_t durationUs_ = 0;
    bool showingModel_ = false;
    bool firstShow_ = true;

    // What the video thread draws: a copy of the model's values, under the lock.
    std::mutex hookMutex_;
    FilesRecord hookValues_;
    PictureCache pictures_;
};

}  // namespace kavel
