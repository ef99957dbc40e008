#include "DetectUnit.h"

#include "DefaultExceptionHandler.h"
#include "device/DeviceDetection.h"
#include "device/Kestrix.h"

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
#include <cstdint>
#include <utility>

std::array<bool, 8> DeviceSupported{};

namespace {

constexpr int DeviceIndices = DetectedIndices;

// The sizes the dialog was drawn at. The list takes whatever the panel and the
// memo leave, 168 by 105 at this size.
constexpr int ClientWidth = 257;
constexpr int ClientHeight = 162;
constexpr int PanelWidth = 89;
constexpr int MemoHeight = 57;
constexpr int DrawnRowHeight = 13;
constexpr QRect GoButtonPlace{8, 8, 73, 25};
constexpr QRect DetectButtonPlace{8, 40, 73, 25};

const QString UnsupportedSuffix = QString::fromLatin1(UnsupportedRowSuffix);
const QString ChooseText = QStringLiteral("Select the device you want to work with and click Go.");
const QString NoneFoundText = QStringLiteral(
    "No compatible devices found; your device may not be installed, or may not be installed properly. "
    "Click Redetect to check again.");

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
        size.setHeight(std::max(size.height(), DrawnRowHeight));
        return size;
    }
};

std::function<void()> &BeepFunction()
{
    static std::function<void()> beep;
    return beep;
}

void Beep()
{
    if (const auto &beep = BeepFunction())
        beep();
    else
        QApplication::beep();
}

}

ScopedBeep::ScopedBeep(std::function<void()> beep) : ScopedReplacement(BeepFunction(), std::move(beep)) {}

TDetectForm::TDetectForm(QWidget *owner)
    : QDialog(owner)
{
    // An ordinary frame with minimise, maximise and close boxes, not a dialog's.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Device Selection - Tarvex Sample"));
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

    GoButton = new QPushButton(QStringLiteral("Go"), Panel1);
    DetectButton = new QPushButton(QStringLiteral("Redetect"), Panel1);
    GoButton->setGeometry(GoButtonPlace);
    DetectButton->setGeometry(DetectButtonPlace);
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
    const int memoTop = std::max(0, height() - MemoHeight);
    const int panelLeft = std::max(0, width() - PanelWidth);
    StatusMemo->setGeometry(0, memoTop, width(), height() - memoTop);
    Panel1->setGeometry(panelLeft, 0, width() - panelLeft, memoTop);
    DeviceList->setGeometry(0, 0, panelLeft, memoTop);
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
        bool foundSupported = false;
        uint32_t productId = 0;
        const auto mask = static_cast<uint32_t>(GetDevices());
        for (int i = 0; i < DeviceIndices; ++i) {
            // Cleared first: a query that fails leaves this index unchosen.
            DeviceSupported[i] = false;
            const DetectedRow row = DetectRow(i, mask, productId);
            DeviceSupported[i] = row.supported;
            foundSupported = foundSupported || row.supported;
            DeviceList->addItem(QString::fromStdString(row.text));
        }

        StatusMemo->setPlainText(foundSupported ? ChooseText : NoneFoundText);
    });
}

void TDetectForm::GoButtonClick()
{
    RunHandler(this, [this] {
        const QList<QListWidgetItem *> selected = DeviceList->selectedItems();
        const int index = selected.isEmpty() ? -1 : DeviceList->row(selected.first());
        if (index >= 0 && index < DeviceIndices && DeviceSupported[index]) {
            SelectedIndex = index;
            accept();
            return;
        }
        Beep();
    });
}
