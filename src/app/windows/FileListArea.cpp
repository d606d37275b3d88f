#include "app/windows/FileListArea.h"

#include "app/Program.h"
#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/windows/DesktopServices.h"
#include "queue/AddFilters.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "queue/KeptList.h"
#include "queue/windows/CopyEditsDialog.h"
#include "queue/windows/FileListDelegate.h"

#include <QCursor>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace kavel {

namespace {

// The width a header caption needs: its text and the section's padding and border.
int CaptionWidth(const QHeaderView* header, const QString& caption) {
    return header->fontMetrics().horizontalAdvance(caption) + 12;
}

// The list as drawn for the window's smallest size; the room it gains goes to the names.
constexpr int DesignWidth = 516;
constexpr int SourceColumn = 0;
constexpr int DestinationColumn = 3;

// The keyboard's ways to a popup menu: the Menu key and Shift+F10.
bool IsPopupKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

}  // namespace

FileListArea::FileListArea(QWidget* area, Program& program, Prompter& prompter,
                           const DesktopServices& desktop)
    : program_(program), prompter_(prompter), desktop_(desktop) {
    ConversionList& list = program_.List();
    model_ = std::make_unique<ConversionListModel>(list);

    lvFiles_ = new QTreeView(area);
    lvFiles_->setObjectName(QStringLiteral("lvFiles"));
    lvFiles_->setGeometry(6, 58, DesignWidth, 184);
    lvFiles_->setModel(model_.get());
    lvFiles_->setItemDelegate(new FileListDelegate([this] { return theme_; }, lvFiles_));
    lvFiles_->setRootIsDecorated(false);
    lvFiles_->setIndentation(0);
    lvFiles_->setUniformRowHeights(true);
    lvFiles_->setAllColumnsShowFocus(true);
    lvFiles_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles_->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFiles_->setTextElideMode(Qt::ElideRight);
    lvFiles_->header()->setSectionsClickable(false);
    lvFiles_->header()->setSectionsMovable(false);
    lvFiles_->header()->setStretchLastSection(false);
    lvFiles_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvFiles_->installEventFilter(this);
    lvFiles_->setAccessibleName(tr("Files to convert"));

    // A tooltip shown while its row's tracks were still being read takes the whole text once
    // they are, if the pointer still rests on that cell.
    connect(model_.get(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex&, const QList<int>& roles) {
                if (!roles.contains(Qt::ToolTipRole) || !QToolTip::isVisible())
                    return;
                const QPoint at = lvFiles_->viewport()->mapFromGlobal(QCursor::pos());
                if (lvFiles_->indexAt(at) != first)
                    return;
                QToolTip::showText(QCursor::pos(), first.data(Qt::ToolTipRole).toString(),
                                   lvFiles_->viewport(), lvFiles_->visualRect(first));
            });

    connect(lvFiles_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        emit PopupRequested(lvFiles_->viewport()->mapToGlobal(at));
    });
    connect(lvFiles_, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        if (program_.List().Selected() >= 0)
            emit PreviewRequested(program_.List().Selected());
    });
    connect(lvFiles_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FileListArea::FollowView);
    connect(lvFiles_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileListArea::FollowView);
    connect(&list, &ConversionList::SelectionChanged, this, &FileListArea::SelectRow);
    connect(&list, &ConversionList::RowsInserted, this, [this](int first) {
        if (first == 0)
            SizeColumns();
    });
}

FileListArea::~FileListArea() {
    keeper_.reset();
    // The view goes with the window's widgets, after the model that this object owns.
    lvFiles_->setModel(nullptr);
}

void FileListArea::FollowView() {
    std::vector<int> rows;
    for (const QModelIndex& index : lvFiles_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    const QModelIndex current = lvFiles_->currentIndex();
    followingView_ = true;
    program_.List().SetSelection(current.isValid() ? current.row() : -1, std::move(rows));
    followingView_ = false;
}

// The view shows the list's selection after an operation moved it.
void FileListArea::SelectRow(int row) {
    if (followingView_)
        return;
    if (row < 0) {
        lvFiles_->selectionModel()->clearSelection();
        return;
    }
    lvFiles_->selectionModel()->setCurrentIndex(
        model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileListArea::SetColumnWidths(const QList<int>& widths) {
    keptWidths_ = widths.size() == ListColumnCount ? widths : QList<int>();
}

QList<int> FileListArea::ColumnWidths() const {
    QList<int> widths;
    for (int i = 0; i < ListColumnCount; ++i) widths << lvFiles_->header()->sectionSize(i);
    // Kept as they would be in the list of the smallest window, so that the next start adds
    // the room its own window gives.
    widths[SourceColumn] -= grown_ / 2;
    widths[DestinationColumn] -= grown_ - grown_ / 2;
    for (int& width : widths) width = std::max(width, 1);
    return widths;
}

// The source and destination names take the room the list gained (or give back what it lost),
// half each, so that long paths show whole in a larger window.
void FileListArea::GiveRoomToNames(int change) {
    QHeaderView* header = lvFiles_->header();
    const auto widen = [header](int column, int by) {
        header->resizeSection(column, std::max(header->sectionSize(column) + by, 1));
    };
    widen(SourceColumn, change / 2);
    widen(DestinationColumn, change - change / 2);
}

void FileListArea::SizeColumns() {
    if (!keptWidths_.isEmpty()) {
        // The user's own widths, narrower than a caption or not.
        for (int i = 0; i < ListColumnCount; ++i)
            lvFiles_->header()->resizeSection(i, keptWidths_[i]);
        GiveRoomToNames(grown_);
        return;
    }
    // A caption wider than its column (the font is the desktop's) widens the column instead
    // of being cut.
    QHeaderView* header = lvFiles_->header();
    for (int i = 0; i < ListColumnCount; ++i)
        header->resizeSection(i, std::max(ListColumns()[size_t(i)].Width,
                                          CaptionWidth(header, ListColumns()[size_t(i)].Caption)));
    // Every word a run writes in "Progress" shows whole.
    int progressWidth = header->sectionSize(ListColumnCount - 1);
    for (const char* word : {"Cancelled", "Incomplete", "Failed", "100%"})
        progressWidth = std::max(
            progressWidth, lvFiles_->fontMetrics().horizontalAdvance(QLatin1String(word)) + 8);
    header->resizeSection(ListColumnCount - 1, progressWidth);
    GiveRoomToNames(grown_);
}

void FileListArea::SetTheme(int theme) {
    theme_ = theme;
    lvFiles_->viewport()->update();
}

QList<QWidget*> FileListArea::TabChain() const {
    return {lvFiles_};
}

bool FileListArea::LoadLibraries() {
    return program_.Engine().LoadLibraries(
        (ProgramFolder() + QStringLiteral("LibAV")).toStdString());
}

int FileListArea::AddFiles(const QStringList& paths) {
    if (!LoadLibraries())
        return 0;
    ConversionList& list = program_.List();
    program_.Engine().ClearTasks();
    const int added = list.Add(paths);
    if (added > 0)
        emit FilesAdded();
    lvFiles_->viewport()->update();
    // What was left out is named once, each file with its reason, as the command line does.
    const std::vector<SkippedFile>& skipped = list.LastSkipped();
    if (!skipped.empty()) {
        QString text = skipped.size() == 1 ? tr("1 file was not added:\n")
                                           : tr("%1 files were not added:\n").arg(skipped.size());
        for (const SkippedFile& file : skipped)
            text += QStringLiteral("\n") + file.Path + QStringLiteral("\n    ") + file.Reason;
        prompter_.ShowMessage(tr("Warning"), text);
    }
    return added;
}

bool FileListArea::AddFromDialog() {
    if (!LoadLibraries())
        return false;
    QStringList paths;
    if (desktop_.ChooseFiles) {
        paths = desktop_.ChooseFiles();
    } else {
        QFileDialog dialog(lvFiles_->window());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog: a path can be typed, and it looks the same on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters(AddDialogNameFilters());
        dialog.setSizeGripEnabled(true);
        // Wide enough for the file list's columns to show whole dates.
        dialog.setMinimumSize(700, 440);
        if (dialog.exec() == QDialog::Accepted) {
            // The dialog gives only the files its filter shows when some of the typed names
            // are among them; the others typed beside them are the user's choice too.
            const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            paths = WithTypedNames(dialog.selectedFiles(),
                                   TypedFileNames(nameBox ? nameBox->text() : QString(),
                                                  dialog.directory().absolutePath()));
        }
    }
    if (paths.isEmpty())
        return false;
    AddFiles(paths);
    return true;
}

void FileListArea::RemoveSelected() {
    program_.List().Remove();
}

void FileListArea::Clear() {
    if (program_.List().Count() == 0)
        return;
    program_.Engine().ClearTasks();
    program_.List().Clear();
}

void FileListArea::KeepList(const QString& path) {
    keeper_ = std::make_unique<ListKeeper>(program_.List(), path);
    connect(keeper_.get(), &ListKeeper::WriteFailed, this, [this](const QString& reason) {
        prompter_.ShowMessage(tr("Warning"),
                              tr("The list cannot be kept for the next start: %1").arg(reason));
    });
    const RestoreReport report = keeper_->Restore();
    const QString message = report.Message(path);
    if (!message.isEmpty())
        prompter_.ShowMessage(tr("Warning"), message);
    if (report.Restored > 0)
        emit FilesAdded();
}

void FileListArea::KeepNow() {
    if (keeper_)
        keeper_->Flush();
}

bool FileListArea::CopyEditsFromDialog() {
    const ConversionList& list = program_.List();
    if (list.Selected() < 0)
        return false;
    CopyEditsDialog dialog(list.Row(list.Selected()).Caption, lvFiles_->window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CopyEdits(dialog.Kinds());
    return true;
}

void FileListArea::CopyEdits(const EditKinds& kinds) {
    const ConversionList& list = program_.List();
    if (list.Selected() < 0 || !kinds.Any())
        return;
    copied_ = CopiedEdits{list.Row(list.Selected()).Record, kinds};
}

void FileListArea::PasteEdits() {
    if (!copied_)
        return;
    ConversionList& list = program_.List();
    const QString refused = RefusalsText(
        kavel::PasteEdits(list, list.SelectedRows(), copied_->From, copied_->Kinds, FactsOf));
    if (!refused.isEmpty())
        prompter_.ShowMessage(tr("Warning"), refused);
}

bool FileListArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvFiles_ && event->type() == QEvent::Resize) {
        const int grown = std::max(0, lvFiles_->width() - DesignWidth);
        GiveRoomToNames(grown - grown_);
        grown_ = grown;
    }
    if (watched == lvFiles_ && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier) {
            RemoveSelected();
            return true;
        }
        if (IsPopupKey(key)) {
            // Below the current row, or at the list's top without one.
            const QRect row = lvFiles_->visualRect(lvFiles_->currentIndex());
            const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
            emit PopupRequested(lvFiles_->viewport()->mapToGlobal(at));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kavel
