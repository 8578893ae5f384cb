#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class QMimeData;

// The image shown beside the cursor during a drag, and the point, relative to the image,
// that stays under the cursor. Built anew on each request; the list itself is reused.
class TDragImageList
{
public:
    void Clear();
    // size is in the widget's units; an empty text has a height but no width.
    void SetDragImage(const QPixmap &image, const QSize &size, const QPoint &hotSpot);

    const QPixmap &image() const { return fImage; }
    QSize size() const { return fSize; }
    QPoint hotSpot() const { return fHotSpot; }

private:
    QPixmap fImage;
    QSize fSize;
    QPoint fHotSpot;
};

// A drag that started on a widget: remembers the widget and the hot spot, builds the
// drag image on request and runs the drag. While its drag runs it is the current one,
// which is how drop targets and the auto-scroll timer know that a drag is under way.
class TDragControlObject
{
    Q_DISABLE_COPY_MOVE(TDragControlObject)
public:
    virtual ~TDragControlObject();

    QWidget *Control() const { return fControl; }
    int HotSpotX() const { return fX; }
    int HotSpotY() const { return fY; }
    // How far below the cursor the drag image hangs: past the cursor's arrow and the row
    // under it, so that a person sees where the drop goes.
    static constexpr int CursorClearance = 24;

    // Builds the image list with one image and the hot spot set. The list stays owned
    // by the drag object.
    virtual const TDragImageList &GetDragImages() = 0;

    // Runs the drag (blocking until it is dropped or cancelled) with our own image and
    // the mime format below, so that drop targets can recognise it. data travels as the
    // format's bytes, for a drop target that needs to know what was dragged.
    Qt::DropAction Execute(Qt::DropActions supportedActions = Qt::MoveAction, const QByteArray &data = {});

    static QString MimeType();
    // The mime data Execute hands to the drag, for drop targets and their tests.
    static QMimeData *CreateMimeData(const QByteArray &data = {});
    // The drag object whose drag is running, or none.
    static TDragControlObject *Current();
    static bool DragInProgress() { return Current() != nullptr; }

protected:
    TDragControlObject(QWidget *control, int x, int y);
    TDragImageList &ClearedImageList();
    // The image's point under the cursor: as far in as the press was, and above the image.
    QPoint ImageHotSpot() const { return {fX, -CursorClearance}; }

private:
    QPointer<QWidget> fControl;
    std::unique_ptr<TDragImageList> fDragImages;
    int fX = 0;
    int fY = 0;
};

// Drags a picture of the control itself, with the button face colour see-through.
class TControlDragObject : public TDragControlObject
{
public:
    static std::unique_ptr<TControlDragObject> CreateWithHotSpot(QWidget *control, int x, int y);
    const TDragImageList &GetDragImages() override;

private:
    using TDragControlObject::TDragControlObject;
};

// Drags one line of text (Segoe UI, 10 points, window colours) and carries the keys
// of the dragged products for the drop handler.
class TTextDragObject : public TDragControlObject
{
public:
    static std::unique_ptr<TTextDragObject> CreateWithHotSpot(QWidget *control, int x, int y);
    const TDragImageList &GetDragImages() override;

    static QFont ImageFont();

    QString Data;
    QList<qint32> SIDList;

private:
    using TDragControlObject::TDragControlObject;
};
