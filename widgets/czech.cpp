#include "widgets/czech.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installCzechTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(czechLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void speakCzech(QDateEdit *picker)
{
    if (QCalendarWidget *calendar = picker->calendarWidget())
        calendar->setLocale(czechLocale());
}

QLocale czechLocale() { return QLocale(QLocale::Czech, QLocale::Czechia); }
