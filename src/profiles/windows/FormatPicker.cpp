/*
 * Draws and runs the output-format picker: a read-only name box with an arrow button that opens a
 * list of family and profile lines kept in a FormatPickerModel. The list widget holds only
 * placeholder items, while the delegate paints each row from the model's line of the same index,
 * so the model must be filled before ShowLines. Presses, double clicks and keys go to the model,
 * which either toggles a family, after which the list is rebuilt and placed again, or chooses a
 * profile, after which the list closes, the choice may be stored in the settings and the name box
 * is updated. An application-wide event filter closes the list on clicks elsewhere and handles the
 * keyboard, and the list is moved onto the top-level window so it can overlap other widgets.
 */
#include "profiles/windows/FormatPicker.h"

#include "profiles/windows/ParameterCombo.h"
#include "profiles/windows/ProfileIcons.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QtGlobal>

namespace kavel {

namespace {

// Height ceilings handed to PickerListHeight, larger for the list that opens upward than for the
// one that opens downward.
constexpr int kUpwardCeiling = 386;
constexpr int kDownwardCeiling = 247;
// Horizontal offsets from the row's left edge: the expand glyph, the family icon, then the text of
// a family line or of a profile line, which are also used by WidestLine to measure.
constexpr int kGlyphLeft = 1;
constexpr int kIconLeft = 20;
constexpr int kFamilyTextLeft = 45;
constexpr int kProfileTextLeft = 25;
constexpr int kTextTop = 2;
constexpr int kTextInset = 3;

}  // namespace

FormatLineDelegate::FormatLineDelegate(const FormatPickerModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize FormatLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    Q_UNUSED(index);
    // Every row has the model's fixed line height, whatever its content, which matches
    // setUniformItemSizes and the whole-line rounding in PlaceList.
    return {option.rect.width(), FormatPickerModel::LineHeight};
}

void FormatLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Rows outside the model are left unpainted, for example while the widget still holds items
    // from before the model changed.
    if (index.row() < 0 || index.row() >= model_.LineCount())
        return;
    const PickerLine& line = model_.Line(index.row());
    const QRect rect = option.rect;
    painter->save();
    painter->fillRect(rect, pickercolors::ListBackground);
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(rect.adjusted(2, 2, -2, -2), pickercolors::FocusFill);
        painter->setPen(pickercolors::FocusFrame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
    }
    QFont font = option.font;
    QRect text = rect.adjusted(kTextInset, kTextTop, -kTextInset, 0);
    // A family line gets the expand glyph (open when not collapsed), its icon vertically centred,
    // and bold black text at kFamilyTextLeft; a profile line gets dark blue text at
    // kProfileTextLeft.
    if (line.IsCategory) {
        const qreal ratio = painter->device()->devicePixelRatio();
        const QPixmap icon = FamilyIcon(line.Code, ratio);
        // With no icon the glyph is centred as if the icon filled the whole line.
        const int iconHeight = icon.isNull() ? FormatPickerModel::LineHeight
                                             : icon.deviceIndependentSize().toSize().height();
        painter->drawPixmap(rect.left() + kGlyphLeft,
                            rect.top() + 1 + (FormatPickerModel::LineHeight - iconHeight) / 2,
                            ExpandGlyph(!line.Collapsed, ratio));
        if (!icon.isNull())
            painter->drawPixmap(rect.left() + kIconLeft,
                                rect.top() + (rect.height() - iconHeight) / 2, icon);
        font.setBold(true);
        painter->setPen(Qt::black);
        text.setLeft(rect.left() + kFamilyTextLeft);
    } else {
        painter->setPen(QColor(Qt::darkBlue));
        text.setLeft(rect.left() + kProfileTextLeft);
    }
    painter->setFont(font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.Text);
    painter->restore();
}

FormatList::FormatList(const FormatPickerModel& model, QWidget* parent)
    : QListWidget(parent), model_(model) {
    setObjectName(QStringLiteral("lst1"));
    setItemDelegate(new FormatLineDelegate(model, this));
    // Mouse tracking delivers moves without a pressed button, which mouseMoveEvent needs for hot
    // tracking.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, pickercolors::ListBackground);
    setPalette(colours);
}

void FormatList::ShowLines(int selected) {
    clear();
    // The item texts only give the list its row count and accessible text; the delegate draws the
    // model's lines.
    for (const PickerLine& line : model_.Lines()) addItem(line.Text);
    // An out-of-range index, for example -1 for a profile hidden in a collapsed family, leaves no
    // row selected.
    if (selected >= 0 && selected < count()) {
        setCurrentRow(selected);
        scrollToItem(item(selected));
    } else {
        setCurrentRow(-1);
    }
}

void FormatList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Only rows under the pointer count; the x position lets the model tell a press on the glyph
    // from one on the text.
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        emit LinePressed(row, int(event->position().x()));
}

void FormatList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    if (row < 0)
        return;
    // On the glyph a double click is two presses, each toggling; beside it, one toggle.
    if (event->position().x() < FormatPickerModel::GlyphAreaWidth)
        emit LinePressed(row, int(event->position().x()));
    else
        emit LineDoubleClicked(row);
}

void FormatList::mouseMoveEvent(QMouseEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    // Moving over the already current row or empty space changes nothing, so repeated moves cost
    // nothing.
    if (row < 0 || row == currentRow())
        return;
    // Following the pointer must not scroll: a line half shown at the edge would move away
    // under the pointer and the next line would be tracked, and so on.
    setAutoScroll(false);
    setCurrentRow(row);
    setAutoScroll(true);
}

// Measures each line as the delegate lays it out: for example a family text 100 pixels wide in
// bold needs 45 + 100 + 3 = 148, and the list adds both frame sides, a vertical scroll bar's width
// and 4 spare pixels.
int FormatList::WidestLine() const {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(font());
    const QFontMetrics boldMetrics(bold);
    int widest = 0;
    for (const PickerLine& line : model_.Lines()) {
        const int width = line.IsCategory
                              ? kFamilyTextLeft + boldMetrics.horizontalAdvance(line.Text)
                              : kProfileTextLeft + plainMetrics.horizontalAdvance(line.Text);
        widest = qMax(widest, width + kTextInset);
    }
    return widest + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
}

void FormatList::ShowFamily(int family) {
    // The family's last profile first, then the family line itself: both end up in view.
    int last = family;
    while (last + 1 < count() && model_.Line(last + 1).IsFormat) ++last;
    scrollToItem(item(last));
    scrollToItem(item(family));
}

// This picker owns its model, so ownModel_ has to be constructed before model_ binds to it, which
// the language does only when ownModel_ is declared first.
FormatPicker::FormatPicker(const QString& settingsPath, QWidget* parent)
    : QWidget(parent),
      ownModel_(std::make_unique<FormatPickerModel>()),
      model_(*ownModel_),
      settings_(settingsPath),
      opening_(Opening::Upward),
      storeChoices_(true) {
    Build();
}

FormatPicker::FormatPicker(FormatPickerModel& model, const QString& settingsPath, Opening opening,
                           bool storeChoices, QWidget* parent)
    : QWidget(parent),
      model_(model),
      settings_(settingsPath),
      opening_(opening),
      storeChoices_(storeChoices) {
    Build();
}

FormatPicker::~FormatPicker() {
    // The filter is installed on the whole application in Build and would otherwise keep calling
    // into a destroyed object.
    qApp->removeEventFilter(this);
    // The list lives on the window while it is open; it belongs to this picker all the same.
    delete lst1_.data();
}

void FormatPicker::Build() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    edt1_ = new QLineEdit(this);
    edt1_->setObjectName(QStringLiteral("edt1"));
    edt1_->setReadOnly(true);
    edt1_->setFocusPolicy(Qt::StrongFocus);
    edt1_->setTextMargins(4, 2, 0, 0);
    edt1_->setCursor(Qt::ArrowCursor);
    edt1_->setAccessibleName(tr("Output Format"));
    QPalette colours = edt1_->palette();
    colours.setColor(QPalette::Base, pickercolors::ListBackground);
    edt1_->setPalette(colours);
    layout->addWidget(edt1_, 1);

    imgbtn1_ = new QToolButton(this);
    imgbtn1_->setObjectName(QStringLiteral("imgbtn1"));
    imgbtn1_->setArrowType(opening_ == Opening::Upward ? Qt::UpArrow : Qt::DownArrow);
    imgbtn1_->setFocusPolicy(Qt::NoFocus);
    imgbtn1_->setFixedSize(20, edt1_->sizeHint().height());
    // A framed button beside the name box, whatever the theme does to the toolbar's flat ones.
    imgbtn1_->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #8c9cb8; border-left: none; background: "
                       "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d8dfeb); }"
                       "QToolButton:hover { background: #dce6f6; }"
                       "QToolButton:pressed { background: #b9cbec; }"));
    imgbtn1_->setAccessibleName(tr("Output format list"));
    layout->addWidget(imgbtn1_);
    connect(imgbtn1_, &QToolButton::clicked, this, &FormatPicker::ToggleList);

    cbOutputFormat_ = new ParameterCombo(this);
    cbOutputFormat_->setObjectName(QStringLiteral("cbOutputFormat"));
    // A hidden combo holding the legacy format names, whose index is written to the settings
    // whenever it changes and storing is on.
    for (const QString& name : LegacyFormatNames()) cbOutputFormat_->addItem(name);
    cbOutputFormat_->setMaxVisibleItems(qMin(cbOutputFormat_->count(), 20));
    cbOutputFormat_->hide();
    connect(cbOutputFormat_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (storeChoices_)
            settings_.SetOutPutFormat(index);
    });

    lst1_ = new FormatList(model_, this);
    lst1_->hide();
    connect(lst1_, &FormatList::LinePressed, this, &FormatPicker::OnLinePressed);
    connect(lst1_, &FormatList::LineDoubleClicked, this, &FormatPicker::OnLineDoubleClicked);

    // Filtering every object lets a click anywhere in the application close the list, and the list
    // closes as well when the application loses activation.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            HideList();
    });
}

void FormatPicker::FillFormatList() {
    HideList();
    {
        // Blocked so that showing the stored index does not write it straight back through
        // currentIndexChanged.
        const QSignalBlocker blocker(cbOutputFormat_);
        cbOutputFormat_->setCurrentIndex(settings_.OutPutFormat());
    }
    // Fill must run before LoadCurrent and ShowModel, which read the lines it builds.
    model_.Fill(settings_.Ini());
    model_.LoadCurrent(settings_);
    ShowModel();
}

void FormatPicker::ShowModel() {
    HideList();
    lst1_->ShowLines(model_.CurrentLine());
    SetName(model_.CurrentFormatName());
}

void FormatPicker::SaveCollapsedStates() {
    model_.SaveCollapsedStates(settings_.Ini());
}

void FormatPicker::SetName(const QString& name) {
    // Only a real change is shown and announced, so reloading the same profile emits nothing; the
    // cursor at 0 shows the start of a long name.
    if (edt1_->text() == name)
        return;
    edt1_->setText(name);
    edt1_->setCursorPosition(0);
    emit FormatNameChanged(name);
}

bool FormatPicker::IsListVisible() const {
    return lst1_ && lst1_->isVisible();
}

void FormatPicker::OpenList() {
    const int line = model_.CurrentLine();
    lst1_->ShowLines(line);
    PlaceList();
    lst1_->show();
    // The list is a child of the window, so raise puts it above the window's other children.
    lst1_->raise();
    lst1_->setFocus(Qt::PopupFocusReason);
    // A collapsed family shows its line in view, without selecting it.
    const int family = model_.CurrentFamilyLine();
    // CurrentLine is -1 when the current profile sits in a collapsed family.
    if (line < 0 && family >= 0)
        lst1_->scrollToItem(lst1_->item(family));
    // The main window's list puts the pointer on the current line, so hot tracking keeps it.
    if (opening_ == Opening::Upward && line >= 0) {
        const QRect rect = lst1_->visualItemRect(lst1_->item(line));
        QCursor::setPos(lst1_->viewport()->mapToGlobal(rect.center()));
    }
}

void FormatPicker::HideList() {
    if (IsListVisible())
        lst1_->hide();
}

void FormatPicker::ToggleList() {
    if (IsListVisible())
        HideList();
    else
        OpenList();
}

void FormatPicker::PlaceList() {
    QWidget* host = window();
    // Reparenting makes the list hidden, so it is hidden explicitly and then shown by the caller.
    if (lst1_->parentWidget() != host) {
        lst1_->setParent(host);
        lst1_->hide();
    }
    // Position of the name box in window coordinates, the anchor for both opening directions.
    const QPoint memo = edt1_->mapTo(host, QPoint(0, 0));
    // As wide as the name box with its arrow, wider when a name needs it, never beyond the
    // window.
    const int width = qMin(qMax(edt1_->width() + imgbtn1_->width(), lst1_->WidestLine()),
                           host->width() - memo.x());
    int height = PickerListHeight(lst1_->count(),
                                  opening_ == Opening::Upward ? kUpwardCeiling : kDownwardCeiling);
    // Downward, the list starts one pixel up so its frame overlaps the name box's bottom edge.
    int top = memo.y() + edt1_->height() - 1;
    if (opening_ == Opening::Upward) {
        // The list ends on the name box's top edge; a window too low for it gets a shorter list.
        if (height > memo.y()) {
            const int frame = 2 * lst1_->frameWidth();
            height =
                (memo.y() - frame) / FormatPickerModel::LineHeight * FormatPickerModel::LineHeight +
                frame;
        }
        top = memo.y() - height;
    } else {
        // Downward, the list is only clipped at the window's bottom, without rounding to whole
        // rows.
        height = qMin(height, host->height() - top);
    }
    lst1_->setGeometry(memo.x(), top, width, height);
}

bool FormatPicker::IsOwnControl(QObject* object) const {
    // Walking up the parents counts the list's viewport and scroll bars as part of the picker.
    for (QObject* o = object; o; o = o->parent()) {
        if (o == edt1_ || o == imgbtn1_ || o == lst1_)
            return true;
    }
    return false;
}

bool FormatPicker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
        type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only left-button events on widgets are considered, and none of them is consumed here.
        if (mouse->button() != Qt::LeftButton || !watched->isWidgetType())
            return false;
        // A press on the name box is its own, so it does not close the list before the release
        // toggles it.
        if (type == QEvent::MouseButtonPress && IsListVisible() && !IsOwnControl(watched))
            HideList();
        // A click on the name box opens or closes the list, so a double click opens and
        // closes it again.
        if (watched == edt1_ && type == QEvent::MouseButtonRelease &&
            edt1_->rect().contains(mouse->position().toPoint())) {
            ToggleList();
            return false;  // the name box ends its own press as usual
        }
    } else if (type == QEvent::KeyPress && watched == edt1_) {
        // The keyboard's way to the list: F4, Alt+Down or Space on the name box.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space ||
            ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
             key->modifiers() & Qt::AltModifier)) {
            ToggleList();
            return true;
        }
    } else if (type == QEvent::KeyPress && lst1_ && watched == lst1_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            HideList();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            lst1_->currentRow() >= 0) {
            // Return or Enter acts like a press on the current row at x 0, passed to the model's
            // Press in the same way.
            OnLinePressed(lst1_->currentRow(), 0);
            return true;
        }
        // Right opens a family, Left closes it; on a profile line Left closes its family.
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left) {
            SetFamilyOpen(lst1_->currentRow(), key->key() == Qt::Key_Right);
            return true;
        }
    }
    return false;
}

void FormatPicker::OnLinePressed(int line, int x) {
    // After a toggle the line count changes, so the lines are rebuilt with the family selected,
    // the list is placed again for its new height, and the family is scrolled into view.
    switch (model_.Press(line, x)) {
        case PickerPress::Nothing:
            return;
        case PickerPress::Toggled:
            lst1_->ShowLines(line);
            PlaceList();
            lst1_->ShowFamily(line);
            return;
        case PickerPress::Chosen:
            break;
    }
    HideList();
    if (storeChoices_) {
        // A failed write is reported through StoreFailed instead of escaping the slot; the name is
        // updated either way.
        try {
            model_.StoreCurrent(settings_);
        } catch (const std::exception& error) {
            emit StoreFailed(QString::fromStdString(error.what()));
        }
    }
    SetName(model_.CurrentFormatName());
}

void FormatPicker::SetFamilyOpen(int line, bool open) {
    if (line < 0 || line >= model_.LineCount())
        return;
    if (!model_.Line(line).IsCategory) {
        if (open)
            return;
        while (line > 0 && !model_.Line(line).IsCategory) --line;
    }
    const PickerLine& family = model_.Line(line);
    // A family already in the requested state is left as it is, so the list is not rebuilt.
    if (!family.IsCategory || family.Collapsed == !open)
        return;
    if (open)
        model_.Expand(line);
    else
        model_.Collapse(line);
    lst1_->ShowLines(line);
    PlaceList();
    lst1_->ShowFamily(line);
}

void FormatPicker::OnLineDoubleClicked(int line) {
    // DoubleClick returns true when it changed the lines; only then is the list rebuilt and placed
    // again.
    if (model_.DoubleClick(line)) {
        lst1_->ShowLines(line);
        PlaceList();
        lst1_->ShowFamily(line);
    }
}

}  // namespace kavel
