#include "DetectUnit.h"

#include "DefaultExceptionHandler.h"
#include "FromShared.h"
#include "device/DeviceDetection.h"
#include "ui-shared/WindowTexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int DeviceIndices = DetectedIndices;

using namespace DetectLayout;

const QString UnsupportedSuffix = QString::fromLatin1(UnsupportedRowSuffix);

// The widest row detection can produce: an eight-digit product ID made of
// the font's widest hexadecimal digit, at the widest index.
QString WidestRowText(const QFontMetrics &metrics)
{
    auto widest = [&metrics](QStringView digits) {
        return *std::max_element(digits.begin(), digits.end(), [&metrics](QChar a, QChar b) {
            return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
        });
    };
    return QString(widest(u"01234567")) + QStringLiteral(": ") + QString(8, widest(u"0123456789ABCDEF"))
         + UnsupportedSuffix;
}

// Rows are at least as high as drawn, and higher where the font needs it.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), RowHeight));
        return size;
    }
};

void SystemBeep() { QApplication::beep(); }

}

TDetectForm::TDetectForm(QWidget *owner)
    : QDialog(owner)
{
    // An ordinary frame with minimise, maximise and close boxes, not a dialog's.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QtText(WindowTexts::DetectCaption));
    CreateControls();
    SetTabOrder();
    ConnectHandlers();
    SizeToContents();
    ArrangeControls();
    FormCreate();
}

void TDetectForm::CreateControls()
{
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::NoFrame);

    GoButton = new QPushButton(QtText(WindowTexts::GoButtonCaption), Panel1);
    DetectButton = new QPushButton(QtText(WindowTexts::RedetectCaption), Panel1);
    GoButton->setGeometry(QtRect(DetectLayout::GoButton));
    DetectButton->setGeometry(QtRect(DetectLayout::DetectButton));
    // A dialog would otherwise make Go its default button when shown, and
    // Return in the list would then press it.
    for (QPushButton *button : {GoButton, DetectButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    DeviceList = new QListWidget(this);
    DeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    DeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DeviceList->setItemDelegate(new RowHeightDelegate(DeviceList));

    StatusMemo = new QPlainTextEdit(this);
    StatusMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    StatusMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo for the next control rather than typing a tab.
    StatusMemo->setTabChangesFocus(true);
}

void TDetectForm::SetTabOrder()
{
    setTabOrder(GoButton, DetectButton);
    setTabOrder(DetectButton, DeviceList);
    setTabOrder(DeviceList, StatusMemo);
}

void TDetectForm::ConnectHandlers()
{
    connect(GoButton, &QPushButton::clicked, this, &TDetectForm::GoButtonClick);
    connect(DetectButton, &QPushButton::clicked, this, &TDetectForm::DetectButtonClick);
}

void TDetectForm::SizeToContents()
{
    // Qt's fonts are larger than the ones the dialog was drawn for: grow the
    // list, and the dialog with it, just enough that all eight rows show whole.
    DeviceList->addItem(WidestRowText(DeviceList->fontMetrics()));
    const int rowWidth = DeviceList->sizeHintForColumn(0);
    const int rowHeight = DeviceList->sizeHintForRow(0);
    DeviceList->clear();

    const int frame = 2 * DeviceList->frameWidth();
    const int listWidth = std::max(ClientWidth - PanelWidth, rowWidth + frame);
    const int listHeight = std::max(ClientHeight - MemoHeight, DeviceIndices * rowHeight + frame);
    resize(listWidth + PanelWidth, listHeight + MemoHeight);
}

// The frame around the client area is known only once the window exists,
// so the dialog is centred as it is first shown.
void TDetectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

// Neither button is the dialog's cancel button, so Escape ends nothing: one
// stray key press would otherwise end the program. The close box still does.
void TDetectForm::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDetectForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ArrangeControls();
}

// The memo takes the bottom edge at full width, the panel the right edge
// above it, and the list everything that is left.
void TDetectForm::ArrangeControls()
{
    const Arrangement areas = Arrange(width(), height());
    StatusMemo->setGeometry(QtRect(areas.memo));
    Panel1->setGeometry(QtRect(areas.panel));
    DeviceList->setGeometry(QtRect(areas.list));
}

void TDetectForm::FormCreate()
{
    RunHandler(this, [this] {
        DetectButton->click();
        DeviceList->setCurrentRow(0);
    });
}

void TDetectForm::DetectButtonClick()
{
    RunHandler(this, [this] {
        DeviceList->clear();
        const std::string_view message =
            DetectInto([this](const std::string &row) { DeviceList->addItem(QString::fromStdString(row)); });
        StatusMemo->setPlainText(QtText(message));
    });
}

void TDetectForm::GoButtonClick()
{
    RunHandler(this, [this] {
        const QList<QListWidgetItem *> selected = DeviceList->selectedItems();
        const int index = selected.isEmpty() ? -1 : DeviceList->row(selected.first());
        if (const int chosen = ChoosableIndex(index); chosen >= 0) {
            SelectedIndex = chosen;
            accept();
            return;
        }
        Beep(SystemBeep);
    });
}
