#include "widgets/czech.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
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

namespace {

// Sits on a date picker until its first mouse press, the only way its
// calendar drops down, and gives the calendar (made then) the Czech locale
// before the picker shows it.
class CzechCalendarOnFirstPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            if (QCalendarWidget *calendar = static_cast<QDateEdit *>(watched)->calendarWidget())
                calendar->setLocale(czechLocale());
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}   // namespace

void speakCzech(QDateEdit *picker)
{
    picker->installEventFilter(new CzechCalendarOnFirstPress(picker));
}

QLocale czechLocale()
{
    return QLocale(QLocale::Czech, QLocale::Czechia);
}
