// Maintenance of the seven lookup lists from the editor: the add box ("➕"),
// renaming ("✎"), deleting ("🗑"), and "✔" that writes what a box holds.

#include "editor/formnovyzaznam.h"

#include "catalogue/database.h"
#include "catalogue/errors.h"
#include "catalogue/lookupmaintenance.h"
#include "widgets/dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kDbMessage = QStringLiteral("Nepodařilo se spojit s databází");
}

// ---------------------------------------------------------------- lookup maintenance

void TFormNovyZaznam::AddBtnClick(int row)
{
    m_edit[row]->show();
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS = QStringLiteral("insert");
}

void TFormNovyZaznam::EditBtnClick(int row)
{
    m_edit[row]->show();
    m_edit[row]->setText(m_combo[row]->currentText());
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS = QStringLiteral("update");
}

void TFormNovyZaznam::OkBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    try {
        const QString typed = m_edit[row]->text();
        if (lists().indexOfText(row, typed) < 0 && !typed.trimmed().isEmpty()) {
            Database &db = Database::main();
            bool written = false;
            if (STATUS == QLatin1String("insert")) {
                insertLookupValue(db, row, lists().count(row), typed);
                m_edit[row]->clear();
                written = true;
            } else if (STATUS == QLatin1String("update")) {
                const int i = lists().indexOfText(row, m_combo[row]->currentText());
                if (i >= 0) {
                    renameLookupValue(db, row, lists().idAt(row, i), typed);
                    m_edit[row]->clear();
                    written = true;
                }
            }
            if (written || info.refreshWithoutWrite)
                Refresh();
        } else {
            dialogs().message(this, QString::fromUtf8(info.refusedMessage));
        }
    } catch (const DatabaseError &e) {
        dialogs().message(this, e.userMessage(kDbMessage));
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se uložit soubor!"));
    }
    m_edit[row]->hide();
    m_ok[row]->hide();
    m_storno[row]->hide();
}

void TFormNovyZaznam::DeleteBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    if (!dialogs().confirm(this, QStringLiteral("ODSTRANIT!"), QString::fromUtf8(info.deleteQuestion)))
        return;
    try {
        const QString current = m_combo[row]->currentText();
        const int i = lists().indexOfText(row, current);
        if (i < 0)
            return;
        STATUS = QStringLiteral("delete");
        if (!current.isEmpty()) {
            deleteLookupValue(Database::main(), row, lists().idAt(row, i));
            for (QWidget *w : {static_cast<QWidget *>(m_editBtn[row]), static_cast<QWidget *>(m_delete[row]),
                               static_cast<QWidget *>(m_edit[row]), static_cast<QWidget *>(m_ok[row]),
                               static_cast<QWidget *>(m_storno[row])})
                w->hide();
            Refresh();
            dialogs().message(this, QString::fromUtf8(info.deletedMessage));
        }
    } catch (const DatabaseError &e) {
        dialogs().message(this, e.userMessage(kDbMessage));
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se odstranit soubor!"));
    }
}

void TFormNovyZaznam::ACstornoExecute()
{
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        m_edit[row]->hide();
        m_ok[row]->hide();
        m_storno[row]->hide();
    }
}
