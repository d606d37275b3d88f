#pragma once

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

}  // namespace kavel
