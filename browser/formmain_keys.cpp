// The main window's everyday keys beyond the grid's own (F5 reloads what is
// shown, Ctrl+F goes to the quick search, Delete and the Menu key act on
// the grid's row) and the grid's context menu.

#include "browser/formmain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

void TFormMain::buildShortcuts()
{
    // Window-wide keys without a menu item of their own.
    RefreshAction = new QAction(QStringLiteral("Obnovit výpis"), this);
    RefreshAction->setObjectName(QStringLiteral("RefreshAction"));
    RefreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(RefreshAction);
    connect(RefreshAction, &QAction::triggered, this, [this] { refreshShown(); });

    SearchAction = new QAction(QStringLiteral("Hledat"), this);
    SearchAction->setObjectName(QStringLiteral("SearchAction"));
    SearchAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(SearchAction);
    connect(SearchAction, &QAction::triggered, this, [this] { focusSearch(); });

    DBGridMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = DBGridMain->indexAt(pos);
        if (!index.isValid())
            return;
        if (index.row() + 1 != recordNumber() || !selectionIsCurrent())
            selectRecordNumber(index.row() + 1);
        showGridMenu(DBGridMain->viewport()->mapToGlobal(pos));
    });
}

void TFormMain::refreshShown()
{
    if (DBGridMain->isHidden())
        return;   // no listing shown: the welcome text or "Komplet"
    const int number = recordNumber();
    const qint64 selected = selectionIsCurrent() ? m_selectedId : -1;
    Refresh();
    showListingCounts();
    // The grid stays on its row; the selection (and its preview) stands
    // again if that row still holds the selected can.
    if (number >= 1 && number <= m_model->rowCount()) {
        setRecordNumber(number);
        const std::optional<TZaznam> now = selectedRecord();
        if (selected >= 0 && now && now->id == selected)
            selectRecordNumber(number);
    }
    endSelectionUnlessCurrent();
}

void TFormMain::focusSearch()
{
    // The box is part of the filter panel ("Třídit sbírku"), opened first
    // when another view is shown.
    if (EditHledat->isHidden())
        MenuItem2_2Click();
    if (EditHledat->isHidden())
        return;   // the panel could not be opened (the failure was told)
    EditHledat->setFocus(Qt::ShortcutFocusReason);
    EditHledat->selectAll();
}

QMenu *TFormMain::gridContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("GridMenu"));
    auto add = [&](const QString &name, const QString &caption, bool enabled, auto handler) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, handler);
    };
    const bool selected = selectionIsCurrent();
    // As the record buttons beside the grid: only where the view shows them.
    add(QStringLiteral("GridMenuUpravit"), QStringLiteral("Upravit"), selected && !m_readOnly && !EditBtnMain->isHidden(),
        [this] { EditBtnMainClick(); });
    add(QStringLiteral("GridMenuSmazat"), QStringLiteral("Smazat"), selected && !m_readOnly && !DeleteBtnMain->isHidden(),
        [this] { DeleteBtnMainClick(); });
    add(QStringLiteral("GridMenuScan"), QStringLiteral("Plná velikost scanu"), selected && !FILENAME.isEmpty(),
        [this] { Image1Click(); });
    menu->addSeparator();
    add(QStringLiteral("GridMenuKopirovat"), QStringLiteral("Kopírovat"), recordNumber() >= 1, [this] { copyRow(); });
    return menu;
}

void TFormMain::showGridMenu(const QPoint &globalPos)
{
    QMenu *menu = gridContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void TFormMain::copyRow()
{
    const int number = recordNumber();
    if (number < 1)
        return;
    // The texts of the shown columns, in their order, as a spreadsheet takes them.
    const QStringList texts = gridRowTexts(number);
    QStringList shown;
    for (int c = 0; c < texts.size(); ++c)
        if (!DBGridMain->isColumnHidden(c))
            shown << texts[c];
    QGuiApplication::clipboard()->setText(shown.join(QLatin1Char('\t')));
}
