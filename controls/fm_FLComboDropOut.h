#pragma once

#include <QWidget>

class BaseGrid;
class QFrame;
class QLabel;
class TFLCustomCombobox;

// The borderless list that a lookup combobox opens below itself: one grid row per item
// (column 0 the ID, column 1 the text, columns 2 to 5 extra fields, row 0 a hidden
// header). Its cell-selection handler is where the combobox's selection changes and
// OnChanged is raised. It hides when the user picks an item or clicks elsewhere, and
// lives hidden between uses.
class TfmFLComboDropOut : public QWidget
{
    Q_OBJECT
public:
    // Room left around the grid when sizing the window.
    static constexpr int FrameAllowance = 2;
    static constexpr int MaxWidth = 271;
    static constexpr int MinColumn1Width = 80;
    static constexpr int ExtraColumnWidth = 54;

    TfmFLComboDropOut(QWidget *AOwner, TFLCustomCombobox *aCustomCombo);
    ~TfmFLComboDropOut() override;
    Q_DISABLE_COPY_MOVE(TfmFLComboDropOut)

    // Width from the widest item text and the combobox; column 1 takes the free width.
    void SetSize();
    // Height from the item count: at least about two, at most ten rows without scrolling.
    void AdjustHeight();
    void sgDataSelectCell(int aCol, int aRow, bool &canSelect);
    // The item ID of a grid row: column 0 as a number, 0 when it is none; -1 for a row
    // that holds no item at all.
    int rowID(int row) const;

    void setVisible(bool visible) override;

protected:
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TFLCustomCombobox;
    class ListGrid;

    QFrame *pnBackground = nullptr;
    QFrame *pnHeader = nullptr;
    QFrame *pnFooter = nullptr;
    QLabel *lbCaption = nullptr;
    QLabel *LMDSimpleLabel2 = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *LMDSimplePanel1 = nullptr;
    BaseGrid *sgData = nullptr;
    QLabel *LMDSimpleLabel1 = nullptr;

    void buildDesign();
    void FormCreate();
    void FormActivate();
    void FormDeactivate();
    void pnBackgroundExit();
    void LMDSimplePanel1Click();
    void sgDataMouseUp(int x, int y);
    void sgDataKeyPress(QKeyEvent *event);
    void sgDataDrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect) const;

    // Puts the row's text into the combobox, gives its text box the focus and hides.
    void pickRow(int row);
    int gridFreeWidth() const;
    bool gridNeedsScrollBar() const;

    TFLCustomCombobox *fMyCombo = nullptr;
};
