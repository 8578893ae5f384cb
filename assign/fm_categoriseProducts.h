#pragma once

#include "assign/ProductAssignment.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFL32StringGrid;
class TFLCustomCombobox;
class TTextDragObject;

// "6. Assign Local Products": free products of one department, best sellers of the
// last six months first, dragged onto level-3 departments of the hierarchy tree.
//
// Modal results: "Close" gives OK (1) once no free product is left in the database
// and Cancel (2) before that; the title bar's close and Esc give Cancel.
class TfmCategoriseProducts : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ResultOK = 1;
    static constexpr int ResultCancel = 2;

    // Loads everything from the data module's database; a load error is shown and the
    // window opens with what was loaded.
    explicit TfmCategoriseProducts(QWidget *parent = nullptr, ProductAssignment::Clock clock = {});
    ~TfmCategoriseProducts() override;
    Q_DISABLE_COPY_MOVE(TfmCategoriseProducts)

    void reject() override;

    // Test hook: when set, a product drag is handed to the hook instead of the
    // platform's drag loop; the hook plays the drag (sends the drag events to the
    // tree's viewport) while the drag object lives. Returns the previous hook.
    using ProductDragHook = std::function<void(TTextDragObject &dragObject)>;
    static ProductDragHook SetProductDragHook(ProductDragHook hook);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *Panel5 = nullptr;
    QFrame *Panel6 = nullptr;
    QFrame *pnH = nullptr;
    QLabel *Panel2 = nullptr;
    QTreeWidget *tv = nullptr;
    QFrame *pnO = nullptr;
    QLabel *Panel4 = nullptr;
    QFrame *LMDSimplePanel1 = nullptr;
    QLabel *LMDSimpleLabel1 = nullptr;
    TFLCustomCombobox *cbDepartments = nullptr;
    TFL32StringGrid *sg = nullptr;
    QFrame *Panel7 = nullptr;
    QLabel *lbDrag = nullptr;
    QPushButton *cmClose = nullptr;
    // Assigns the selected products to the level-3 department selected in the tree, as a
    // drop would; Enter in the product list does the same.
    QPushButton *cmAssignSelected = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *cmExpandTree = nullptr;
    QAction *cmCollapseTree = nullptr;

    void buildDesign();
    void buildTreePane();
    void buildProductPane();
    void buildBottomPanel();

    void FormCreate();
    // As wide as the screen allows for the widest node of the tree and the longest product
    // listed, each half of the window as wide as the wider of them needs.
    void widenToContent();
    void loadDepartments();
    void loadLevel(int level);
    void cbDepartmentsChanged(QObject *Sender);
    void cmCloseClick();
    void cmAssignSelectedClick();
    QList<qint32> selectedProducts() const;
    void cmExpandTreeClick();
    void cmCollapseTreeClick();
    void sgMouseDown();
    bool sgStartDrag();
    void sgEndDrag();
    void tvDragOver(QDragMoveEvent *event);
    void tvDragDrop(QDropEvent *event);

    // The grid's list for the picked department and the free-product total.
    void reloadProducts();
    // False when the assignment failed (and was reported).
    bool assignProducts(const QList<qint32> &keys, qint32 level3Id);
    // Assigns the products to the node's department, reloads the list, and returns the
    // status line's account of it: what went where, empty when it failed.
    QString assignAndRefresh(const QList<qint32> &keys, const QTreeWidgetItem *node);
    // The picker's items and the product list after a drop; the tree stays.
    void refresh();
    bool isProductDrag(const QDropEvent *event) const;
    // The level-3 department node under a point of the tree's viewport, or none.
    QTreeWidgetItem *dropTargetAt(const QPoint &pos) const;
    // What the status line says of a product drag over a node that refuses it; empty over
    // a level-3 department or empty space.
    QString refusalAt(const QDropEvent *event) const;
    // The same for a drag that ended without a drop, by where the cursor let go.
    QString refusalUnderCursor() const;

    ProductAssignment fAssignment;
    std::unique_ptr<TTextDragObject> fDragObject;
    QString fDropAnswer; // what the status line says once the running drag ends
};
