#include "gui/WrappedItemText.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

// A tree view asks its delegate for each row's height without telling it the column's
// width, so the delegate takes the width from the header.
class WrappingDelegate : public QStyledItemDelegate
{
public:
    explicit WrappingDelegate(QTreeView *tree) : QStyledItemDelegate(tree), fTree(tree) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QSize single = QStyledItemDelegate::sizeHint(option, index);
        const int width = textWidth(item, index);
        const QRect lines =
            item.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, item.text);
        return {single.width(), qMax(single.height(), lines.height() + 4)};
    }

private:
    int textWidth(const QStyleOptionViewItem &item, const QModelIndex &index) const
    {
        int width = fTree->header()->sectionSize(index.column());
        if (index.column() == 0) {
            int depth = fTree->rootIsDecorated() ? 1 : 0;
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++depth;
            width -= depth * fTree->indentation();
        }
        if (!item.icon.isNull())
            width -= item.decorationSize.width() + 4;
        // The style's margins on both sides of the text.
        return qMax(40, width - 12);
    }

    QTreeView *fTree;
};

} // namespace

void WrapItemText(QTreeView *tree)
{
    tree->setWordWrap(true);
    tree->setUniformRowHeights(false);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setItemDelegate(new WrappingDelegate(tree));
    QObject::connect(tree->header(), &QHeaderView::sectionResized, tree, [tree] { tree->doItemsLayout(); });
}
