#pragma once
// The program is Czech whatever the system's locale says: Qt's own texts
// (the buttons of message boxes, the file dialog, the context menu of text
// boxes) come from Qt's Czech translations, and the calendars of the date
// pickers name months and days in Czech. Number and date formats shown in
// the grid and the statistics still follow the system's locale.

class QCoreApplication;
class QDateEdit;
class QLocale;

// Loads Qt's Czech translations (qtbase_cs from Qt's translations folder,
// Debian's qt6-translations-l10n) into the application. False when they
// are not installed: Qt then speaks English and the program goes on.
bool installCzechTranslations(QCoreApplication &app);

// The calendar that drops down from `picker` speaks Czech. The picker makes
// its calendar only when the collector first presses it: making two at the
// main window's start, with their icons, took a sixth of the start-up.
void speakCzech(QDateEdit *picker);

QLocale czechLocale();
