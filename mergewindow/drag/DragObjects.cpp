/*
 * Builds the pictures shown beside the cursor during a drag and runs the drag with Qt's QDrag.
 * Each drag object keeps one image list, which ClearedImageList creates lazily and empties again
 * each time GetDragImages is called. Execute asks the subclass for its images, wraps the caller's
 * bytes in the tool's own mime format, and marks itself as the current drag for as long as
 * QDrag::exec blocks. Current and DragInProgress read that mark, and the destructor clears it.
 */
#include "DragObjects.h"

#include <QBitmap>
#include <QDrag>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <utility>

namespace {

// The drag object whose Execute is running, or null; only Execute and the destructor change it.
TDragControlObject *s_current = nullptr;

} // namespace

void TDragImageList::Clear()
{
    fImage = QPixmap();
    fSize = QSize();
    fHotSpot = QPoint();
}

void TDragImageList::SetDragImage(const QPixmap &image, const QSize &size, const QPoint &hotSpot)
{
    fImage = image;
    fSize = size;
    fHotSpot = hotSpot;
}

TDragControlObject::TDragControlObject(QWidget *control, int x, int y) : fControl(control), fX(x), fY(y) {}

TDragControlObject::~TDragControlObject()
{
    // A window may free the object from a handler that runs inside its own drag.
    if (s_current == this)
        s_current = nullptr;
}

// Created on first use and reused afterwards, so the reference returned by GetDragImages stays
// valid for the object's lifetime.
TDragImageList &TDragControlObject::ClearedImageList()
{
    if (!fDragImages)
        fDragImages = std::make_unique<TDragImageList>();
    fDragImages->Clear();
    return *fDragImages;
}

QString TDragControlObject::MimeType()
{
    return QStringLiteral("application/x-tarvik-drag-object");
}

TDragControlObject *TDragControlObject::Current()
{
    return s_current;
}

QMimeData *TDragControlObject::CreateMimeData(const QByteArray &data)
{
    auto *mimeData = new QMimeData;
    mimeData->setData(MimeType(), data);
    return mimeData;
}

Qt::DropAction TDragControlObject::Execute(Qt::DropActions supportedActions, const QByteArray &data)
{
    // fControl is a QPointer, so a widget destroyed since construction reads as null here and no
    // drag starts.
    if (!fControl)
        return Qt::IgnoreAction;
    // Qt deletes the QDrag itself once the drag is over.
    auto *drag = new QDrag(fControl);
    drag->setMimeData(CreateMimeData(data));
    const TDragImageList &images = GetDragImages();
    // An empty text leaves a null pixmap, and the drag then runs with Qt's default image.
    if (!images.image().isNull()) {
        drag->setPixmap(images.image());
        drag->setHotSpot(images.hotSpot());
    }

    struct CurrentScope
    {
        TDragControlObject *previous;
        // Keeps the previous value so that a drag started inside another drag hands the mark back
        // to the outer one when it ends, even if exec throws.
        explicit CurrentScope(TDragControlObject *object) : previous(std::exchange(s_current, object)) {}
        ~CurrentScope() { s_current = previous; }
    } scope(this);
    return drag->exec(supportedActions);
}

std::unique_ptr<TControlDragObject> TControlDragObject::CreateWithHotSpot(QWidget *control, int x, int y)
{
    return std::unique_ptr<TControlDragObject>(new TControlDragObject(control, x, y));
}

namespace {
constexpr qreal DragImageOpacity = 0.6;
} // namespace

const TDragImageList &TControlDragObject::GetDragImages()
{
    TDragImageList &list = ClearedImageList();
    QWidget *control = Control();
    if (!control)
        return list;
    QPixmap picture = control->grab();
    const QColor buttonFace = control->palette().color(QPalette::Button);
    // Every pixel in the palette's button colour becomes transparent, leaving only the control's
    // own drawing.
    picture.setMask(picture.createMaskFromColor(buttonFace, Qt::MaskInColor));
    // Half see-through: the tree rows under the cursor stay readable during the drag.
    QPixmap translucent(picture.size());
    // Copying the ratio keeps the translucent copy the same logical size as the grab on high-DPI
    // screens.
    translucent.setDevicePixelRatio(picture.devicePixelRatio());
    translucent.fill(Qt::transparent);
    {
        QPainter painter(&translucent);
        painter.setOpacity(DragImageOpacity);
        painter.drawPixmap(0, 0, picture);
    }
    list.SetDragImage(translucent, control->size(), ImageHotSpot());
    return list;
}

std::unique_ptr<TTextDragObject> TTextDragObject::CreateWithHotSpot(QWidget *control, int x, int y)
{
    return std::unique_ptr<TTextDragObject>(new TTextDragObject(control, x, y));
}

QFont TTextDragObject::ImageFont()
{
    return QFont(QStringLiteral("Segoe UI"), 10);
}

const TDragImageList &TTextDragObject::GetDragImages()
{
    TDragImageList &list = ClearedImageList();
    const QFont font = ImageFont();
    const QFontMetrics metrics(font);
    // An empty Data gives width 0, so size.isEmpty() is true and no picture is painted.
    const QSize size(metrics.horizontalAdvance(Data), metrics.height());
    const qreal ratio = Control() ? Control()->devicePixelRatioF() : 1.0;

    QPixmap picture;
    if (!size.isEmpty()) {
        // Device pixels for a sharp image: 100×16 logical at ratio 1.5 gives a 150×24 pixmap,
        // which the ratio maps back to 100×16.
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        const QPalette palette = QGuiApplication::palette();
        picture.fill(palette.color(QPalette::Base));
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Data);
    }
    list.SetDragImage(picture, size, ImageHotSpot());
    return list;
}
