#pragma once
// Record types shared by the main window and the editor, the coded values of
// the catalogue, the null date and the naming of the scan picture files.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>

// The null date: "no date". In memory it is an invalid QDateTime; in the
// database it is NULL. A date counts as set only when it lies after
// 30 December 1899 (day zero of the catalogue's day count).
namespace NullDate {
QDateTime value();
bool isNull(const QDateTime &d);   // exactly the null date
bool isSet(const QDateTime &d);    // later than the null date
QDate dayZero();                   // 30 December 1899
}

// One catalogued can, fields in the column order of `zaznamy`.
struct TZaznam {
    int32_t id = 0;
    int16_t znacka = -1;
    int16_t velikost = -1;
    int16_t varianta = -1;
    int16_t jazyk = -1;
    int16_t energy = -1;
    int16_t potisk = -1;
    int16_t vyroba = -1;
    int16_t labelKod = -1;
    QString sarze;
    QString poznamka;
    QDateTime datvyr;
    QDateTime datspo;
    int16_t reklama = -1;
    QString osobniID;
    int16_t poskozeni = -1;
    QString barvatopu;
    int16_t topbotopen = -1;
    int16_t otevreny = -1;
    QDateTime datvzn;
    int16_t lokace = -1;
    QString regal;
    QString radek;
    QString sloupec;
    QString boxID;
    QString boxPozice;

    // A fresh record: every 16-bit field unset (-1), strings empty, the two
    // optional dates null and the date of entry now.
    static TZaznam fresh(const QDateTime &now);

    bool operator==(const TZaznam &o) const = default;
};

// One entry of a lookup list.
struct TIDString {
    int16_t id = 0;
    QString info;
    bool operator==(const TIDString &o) const = default;
};

// One entry of the special-code list.
struct TIDStringKod {
    int16_t id = 0;
    QString labelKod;
    bool operator==(const TIDStringKod &o) const = default;
};

using TIDStringList = QVector<TIDString>;
using TIDStringKodList = QVector<TIDStringKod>;

// First-match searches over lookup lists: exact, case-sensitive text, or id.
// -1 when nothing matches.
int IndexDleInfo(const QString &text, const TIDStringList &list);
int IndexDleInfo(const QString &text, const TIDStringKodList &list);
int IndexDleID(int16_t id, const TIDStringList &list);
int IndexDleID(int16_t id, const TIDStringKodList &list);

// The coded columns: value -> editor item and grid text.
namespace Codes {
struct Item {
    int value;
    const char *editorItem;
    const char *gridText;
};
struct Column {
    const char *column;
    QVector<Item> items;
    int defaultValue;
};
const QVector<Column> &columns();   // energy, reklama, poskozeni, topbotopen, otevreny, lokace
const Column *column(const QString &name);
bool isValid(const QString &column, int value);   // value is one of the listed codes
}

// Scan picture files: "scan/<name>.jpg" and "scan/mini_<name>.jpg", relative
// to the working directory (the catalogue folder).
namespace ScanFiles {
QString dir();   // "scan"
QString fullPath(const QString &scanName);
QString thumbPath(const QString &scanName);
}

// Day.month.year with leading zeros: "07.03.2018".
QString formatDateDMY(const QDateTime &d);

// Binds a date column: NULL for the null date.
QVariant dateValue(const QDateTime &d);
// Reads a date column: NULL gives the null date.
QDateTime readDate(const QVariant &v);
