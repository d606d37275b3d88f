#pragma once

#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QStyle>
#include <QToolButton>

namespace kavel {

// A play or pause button of an editor's preview: the style's icon, the tooltip the editors
// share, an accessible name, and a place in the Tab order.
inline QToolButton* EditorPlayerButton(QWidget* parent, const char* name,
                                       QStyle::StandardPixmap icon, const QString& tip,
                                       const QString& accessibleName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A push button of an editor beside Ok: Return still means Ok while it has the focus.
inline QPushButton* EditorPushButton(QWidget* parent, const char* name, const QString& caption,
                                     const QString& accessibleName) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(accessibleName);
    button->setAutoDefault(false);
    return button;
}

// Wires an editor's seek bar: a drag seeks where it is let go, a click or a key at once; a move
// the window makes itself to follow the playing position (settingSlider) seeks nothing.
template <typename Seek>
void ConnectEditorSeekBar(QSlider* bar, QObject* context, const bool& settingSlider, Seek seek) {
    QObject::connect(bar, &QSlider::sliderReleased, context, [bar, seek] { seek(bar->value()); });
    QObject::connect(bar, &QSlider::valueChanged, context, [bar, &settingSlider, seek](int value) {
        if (!settingSlider && !bar->isSliderDown())
            seek(value);
    });
}

}  // namespace kavel
