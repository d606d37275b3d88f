#pragma once

#include "queue/RowEdits.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace kavel {

// "Copy edits": which of a row's edits to copy, one check box per kind, all ticked at first.
// Ok is enabled while at least one is ticked. Main thread only.
class CopyEditsDialog : public QDialog {
    Q_OBJECT

public:
    // fileName: the row's file, named in the dialog's text.
    CopyEditsDialog(const QString& fileName, QWidget* parent = nullptr);

    EditKinds Kinds() const;

    QCheckBox* chkTrim = nullptr;
    QCheckBox* chkCrop = nullptr;
    QCheckBox* chkZoom = nullptr;
    QCheckBox* chkWatermarks = nullptr;
    QCheckBox* chkEffects = nullptr;
    QCheckBox* chkTracks = nullptr;
    QPushButton* btnOk = nullptr;
};

}  // namespace kavel
