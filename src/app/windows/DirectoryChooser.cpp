#include "app/windows/DirectoryChooser.h"

#include "app/OutputFolder.h"
#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace kavel {

namespace {
constexpr int ChooserWidth = 322;
constexpr int ChooserHeight = 351;
// As drawn for the chooser's smallest size.
constexpr QSize TreeSize(302, 266);
constexpr QPoint OkAt(146, 310);
constexpr QPoint CancelAt(232, 310);
}  // namespace

DirectoryChooser::DirectoryChooser(kavel::Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("fmDirectory"));
    setWindowTitle(tr("Browse"));
    setFixedSize(ChooserWidth, ChooserHeight);
    OnOpticalDisc = IsOnOpticalDisc;

    auto* label = new QLabel(tr("Please select an output directory:"), this);
    label->setGeometry(10, 8, 302, 22);

    folders_ = new QFileSystemModel(this);
    folders_->setIconProvider(&icons_);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders_->setRootPath(QStringLiteral("/"));

    stview_selectdir = new QTreeView(this);
    stview_selectdir->setObjectName(QStringLiteral("stview_selectdir"));
    stview_selectdir->setGeometry(QRect(QPoint(10, 32), TreeSize));
    stview_selectdir->setModel(folders_);
    for (int column = 1; column < folders_->columnCount(); ++column)
        stview_selectdir->hideColumn(column);
    stview_selectdir->setHeaderHidden(true);
    stview_selectdir->setRootIsDecorated(true);
    stview_selectdir->setSelectionMode(QAbstractItemView::SingleSelection);
    stview_selectdir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stview_selectdir->header()->setStretchLastSection(true);

    btnOk = new QPushButton(tr("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(QRect(OkAt, QSize(80, 28)));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(QRect(CancelAt, QSize(80, 28)));

    // Folders are read in the background: keep the selected one in sight as they arrive.
    // The view lays the new rows out only after this signal, so the scroll waits for that.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this] {
        QTimer::singleShot(0, this, [this] {
            stview_selectdir->scrollTo(stview_selectdir->currentIndex(),
                                       QAbstractItemView::PositionAtCenter);
        });
    });
    connect(stview_selectdir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateOk(); });
    connect(btnOk, &QPushButton::clicked, this, &DirectoryChooser::AcceptSelection);
    connect(btnCancel, &QPushButton::clicked, this, &DirectoryChooser::reject);
}

QString DirectoryChooser::SelectedFolder() const {
    const QModelIndex current = stview_selectdir->currentIndex();
    return current.isValid() ? folders_->filePath(current) : QString();
}

void DirectoryChooser::SelectFolder(const QString& folder) {
    const QModelIndex index = folders_->index(folder);
    if (!index.isValid())
        return;
    stview_selectdir->setCurrentIndex(index);
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        stview_selectdir->expand(parent);
    stview_selectdir->scrollTo(index, QAbstractItemView::PositionAtCenter);
    UpdateOk();
}

void DirectoryChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Made at the size it was drawn for, its smallest; the user may make it larger for a deep
    // tree, and it keeps that size for the next choice.
    setMinimumSize(ChooserWidth, ChooserHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    chosen_.clear();
    // The folder shown in the output row, or the home folder when it does not exist.
    QString start = AppSettings().OutPutDir();
    if (!QDir(start).exists())
        start = QDir::homePath();
    SelectFolder(start);
    UpdateOk();
}

void DirectoryChooser::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize grown = (size() - QSize(ChooserWidth, ChooserHeight)).expandedTo(QSize(0, 0));
    stview_selectdir->resize(TreeSize + grown);
    const QPoint corner(grown.width(), grown.height());
    btnOk->move(OkAt + corner);
    btnCancel->move(CancelAt + corner);
}

void DirectoryChooser::UpdateOk() {
    btnOk->setEnabled(ChooserOkEnabled(SelectedFolder()));
}

void DirectoryChooser::AcceptSelection() {
    const ChooserResult result = AcceptChosenFolder(SelectedFolder(), OnOpticalDisc);
    chosen_ = result.Folder;
    if (!result.Message.isEmpty()) {
        prompter_.ShowMessage(Global().ProductName(), result.Message);
        return;  // the chooser stays open for another choice
    }
    if (!chosen_.isEmpty())
        accept();
}

void DirectoryChooser::reject() {
    chosen_.clear();
    QDialog::reject();
}

}  // namespace kavel
