/*
 * Checks that what a window shows can also be read through its accessibility tree, and swaps
 * scripted dialogs in for a test's lifetime. The tree is walked once from the window, gathering
 * the texts read for each QObject. The visible labels, buttons, group boxes and empty line edits
 * are then looked up there by pointer. Both sides go through the same normalising, so mnemonics
 * and spacing do not matter.
 */
#include "tests/uifixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

ScriptedDialogsScope::ScriptedDialogsScope()
    : m_d(new ScriptedDialogs)
{
    // Dialogs owns the object from here on; m_d only borrows it and dangles if another install
    // happens within the scope.
    Dialogs::install(m_d);
}
ScriptedDialogsScope::~ScriptedDialogsScope()
{
    // This also deletes the scripted dialogs, so m_d must not be deleted here.
    Dialogs::install(nullptr);
}

namespace {
QString normalised(QString s)
{
    s.remove(QLatin1Char('&'));
    return s.simplified();
}

// Every interface reachable from `iface` by its children, with what it reads.
void collect(QAccessibleInterface *iface, QMultiHash<QObject *, QString> &read, QSet<QAccessibleInterface *> &seen, int depth = 0)
{
    // The seen set ends cycles, and the depth limit bounds the recursion.
    if (!iface || seen.contains(iface) || depth > 64)
        return;
    seen.insert(iface);
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        read.insert(iface->object(), normalised(iface->text(t)));
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), read, seen, depth + 1);
}
}

QStringList textsMissingFromAccessibility(QWidget *window)
{
    QMultiHash<QObject *, QString> read;
    QSet<QAccessibleInterface *> seen;
    collect(QAccessible::queryAccessibleInterface(window), read, seen);

    QStringList missing;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text().isEmpty() ? e->placeholderText() : QString();
        text = normalised(text);
        if (text.isEmpty())
            continue;
        bool found = false;
        // A partial match is enough: "Rok" counts as read when the interface says "Rok vydání".
        for (const QString &r : read.values(w))
            found = found || r.contains(text);
        if (!found)
            missing << QStringLiteral("%1 \"%2\"").arg(w->objectName(), text.left(60));
    }
    return missing;
}
