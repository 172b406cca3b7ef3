#pragma once
// Scripted answers in place of the program's message boxes and file dialogs,
// for the tests and the benchmark (the program itself shows the Qt boxes of
// widgets/dialogs.h).

#include "widgets/dialogs.h"

// Scripted answers for tests: records every text shown; confirmations take
// the next queued answer (No when the queue is empty), picture dialogs the
// next queued path (cancel when empty); a print dialog "prints" to the next
// queued PDF file (cancel when empty).
class ScriptedDialogs : public Dialogs {
public:
    QStringList messages;
    QStringList confirmations;   // "title|text"
    QList<bool> answers;
    QStringList pictures;
    QStringList files;        // answers of chooseFile, in order (cancel when empty)
    QStringList folders;      // answers of chooseFolder, in order (cancel when empty)
    QStringList texts;        // answers of askText, in order (cancel when empty)
    QStringList asked;        // "title|label" of every askText
    QStringList printFiles;   // PDF files the print dialog sends the printer to (cancel when empty)
    bool defaultAnswer = false;

    void message(QWidget *, const QString &text) override { messages << text; }
    bool confirm(QWidget *, const QString &title, const QString &text) override
    {
        confirmations << title + QLatin1Char('|') + text;
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    QString openPicture(QWidget *) override { return pictures.isEmpty() ? QString() : pictures.takeFirst(); }
    QString chooseFile(QWidget *, const QString &, const QString &, bool, const QString & = {}) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString chooseFolder(QWidget *, const QString &) override { return folders.isEmpty() ? QString() : folders.takeFirst(); }
    QString askText(QWidget *, const QString &title, const QString &label, const QString &) override
    {
        asked << title + QLatin1Char('|') + label;
        return texts.isEmpty() ? QString() : texts.takeFirst();
    }
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    void clear()
    {
        messages.clear();
        confirmations.clear();
        answers.clear();
        pictures.clear();
        files.clear();
        folders.clear();
        texts.clear();
        asked.clear();
        printFiles.clear();
    }
};
