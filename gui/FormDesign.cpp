/*
 * Helpers shared by the work windows' designs: a Segoe UI font, centring through FitToScreen,
 * caption panels, the hierarchy tree and its context menu, plus two event filters. One filter
 * makes Enter click a focused push button; the other swallows Esc so that it cannot close a
 * dialog. Each helper parents what it creates to the given widget, so Qt's ownership frees it
 * along with that widget.
 */
#include "FormDesign.h"

#include "gui/ScreenFit.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

QFont SegoeUi(int pixelHeight)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixelHeight);
    return font;
}

void CenterOnScreen(QWidget *window)
{
    // The window's present size is the designed size; FitToScreen may shrink it to fit the screen.
    FitToScreen(window, window->size());
}

namespace {

class EnterPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Return or Enter with no modifier, or the keypad one, counts. Shift+Enter and
        // Ctrl+Enter pass through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        // Returning true consumes the key, so the dialog's default-button handling does not act on
        // the same press.
        return true;
    }
};

} // namespace

void PressButtonsOnEnter(QWidget *window)
{
    // The filter is parented to the window and lives as long as it. Buttons created after this
    // call are not filtered.
    auto *filter = new EnterPressesButton(window);
    for (QPushButton *button : window->findChildren<QPushButton *>())
        button->installEventFilter(filter);
}

QLabel *CaptionPanel(const char *name, const QString &caption, int height, QWidget *parent)
{
    auto *panel = new QLabel(caption, parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(height);
    panel->setFont(SegoeUi(13));
    return panel;
}

TreeMenu CreateTreeMenu(QTreeView *tree, QWidget *owner)
{
    TreeMenu result;
    result.menu = new QMenu(owner);
    result.menu->setObjectName(QStringLiteral("PopupMenu1"));
    result.expandAll = result.menu->addAction(QStringLiteral("Expand All"));
    result.expandAll->setObjectName(QStringLiteral("cmExpandTree"));
    result.collapseAll = result.menu->addAction(QStringLiteral("Collapse All"));
    result.collapseAll->setObjectName(QStringLiteral("cmCollapseTree"));
    // Custom policy makes the tree emit customContextMenuRequested instead of building a menu of
    // its own.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu *menu = result.menu;
    // Using the menu as context object ends the connection once the menu is destroyed. The
    // position is mapped from viewport to global coordinates.
    QObject::connect(tree, &QWidget::customContextMenuRequested, menu, [tree, menu](const QPoint &position) {
        menu->popup(tree->viewport()->mapToGlobal(position));
    });
    return result;
}

QTreeWidget *CreateHierarchyTree(QWidget *parent, QObject *dropFilter)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("tv"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIndentation(19);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->viewport()->setAcceptDrops(true);
    // The drop filter watches the viewport, which receives the drag and drop events.
    tree->viewport()->installEventFilter(dropFilter);
    return tree;
}

namespace {

// Sees the key presses the dialog's children leave unhandled, before the dialog does.
class EscapeSwallower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the dialog itself, this catches Esc before QDialog's own key handling could
        // reject the dialog. Every other event passes on.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepOpenOnEscape(QDialog *dialog)
{
    dialog->installEventFilter(new EscapeSwallower(dialog));
}
