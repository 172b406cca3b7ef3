/*
 * Decides which dialog implementation the program talks to, implements the Qt one, and words the
 * errors nobody caught. Callers reach the current implementation through Dialogs::instance, which
 * prefers an installed object and otherwise falls back to one shared QtDialogs. The error reports
 * take the same route, so scripted dialogs receive them as well.
 */
#include "widgets/dialogs.h"

#include "connection/errors.h"
#include "connection/log.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QImageReader>
#include <QMessageBox>

namespace {
// The owner of the installed dialogs, null while the Qt ones are in use.
std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> d;
    return d;
}
}

Dialogs &Dialogs::instance()
{
    static QtDialogs qtDialogs;
    return installed() ? *installed() : static_cast<Dialogs &>(qtDialogs);
}

void Dialogs::install(Dialogs *dialogs)
{
    // Deletes the previously installed object, so references obtained from instance() before this
    // call must not be used after it. The new object must come from `new` and have no other owner.
    installed().reset(dialogs);
}

void reportUnhandled(const QString &what)
{
    dialogs().message(nullptr, QStringLiteral("Neočekávaná chyba: %1").arg(what));
}

void reportCurrentException()
{
    try {
        // Rethrows the exception being handled so that its type can be sorted out below; with none
        // in flight this would end the program.
        throw;
    } catch (const DatabaseError &e) {
        Log::reason("neošetřená chyba", e);
        reportUnhandled(e.serverMessage());
    } catch (const AppError &e) {
        Log::reason("neošetřená chyba", e);
        reportUnhandled(e.message());
    } catch (const std::exception &e) {
        Log::reason("neošetřená chyba", e);
        // what() gives plain bytes, read here in the system's local encoding.
        reportUnhandled(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        qCWarning(vzLog, "neošetřená chyba neznámého druhu");
        reportUnhandled(QStringLiteral("neznámá chyba"));
    }
}

namespace {
// A box without a title of its own carries the program's name (the window
// system would show the binary's).
QString boxTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Sbírka plechovek") : title;
}
}

void QtDialogs::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, boxTitle(QString()), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::confirm(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, boxTitle(title), text, QMessageBox::Yes | QMessageBox::No, parent);
    // Closing the box with Escape counts as No.
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::openPicture(QWidget *parent)
{
    // Builds one filter entry from the reader's formats, e.g. "Obrázky (*.bmp *.png)", followed by
    // the entry for all files.
    QStringList patterns;
    for (const QByteArray &fmt : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(fmt);
    const QString filter = QStringLiteral("Obrázky (%1);;Všechny soubory (*)").arg(patterns.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(parent, boxTitle(QString()), QString(), filter);
}

QString QtDialogs::chooseFolder(QWidget *parent, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

QString QtDialogs::chooseFile(QWidget *parent, const QString &title, const QString &filter, bool save, const QString &suggested)
{
    return save ? QFileDialog::getSaveFileName(parent, title, suggested, filter)
                : QFileDialog::getOpenFileName(parent, title, suggested, filter);
}

QString QtDialogs::askText(QWidget *parent, const QString &title, const QString &label, const QString &text)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, boxTitle(title), label, QLineEdit::Normal, text, &ok);
    // Null is kept for a cancel, so an accepted text that comes back null is replaced by an empty
    // one that is not null.
    return ok ? (typed.isNull() ? QStringLiteral("") : typed) : QString();
}

bool QtDialogs::choosePrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // On acceptance the dialog has put the user's choices into `printer`, ready for the caller to
    // print with.
    return dialog.exec() == QDialog::Accepted;
}
