#pragma once
// The scan name: one line of 27 fields that spells out a record's data and
// names its two picture files. Encoding from a record (with the texts of its
// lookup ids), encoding from what the editor's controls show, and decoding a
// file name back into a record. No window and no database needed.

#include "records/lookuplists.h"
#include "records/types.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Brands whose cans carry a special code: exactly these texts.
bool isSpecialCodeBrand(const QString &brandText);

// The texts of a record's lookup ids; empty when the id has no entry.
struct LookupTexts {
    QString brand;
    QString variant;
    QString size;
    QString language;
    QString production;
    QString print;
    QString code;
};

// The texts the shared (or any) lookup lists give for the record's ids.
LookupTexts lookupTextsFor(const TZaznam &z, const LookupLists &lists);

// The 27 fields of a record's scan name. Unset codes (-1) first receive
// their defaults, which are written into `z`; an unset lookup id gives an
// empty field; the code is a field only under a special-code brand.
QStringList scanFieldsOf(TZaznam &z, const LookupTexts &texts);

// The scan name of a record. Unset codes (-1) first receive their defaults,
// which are written into `z`. Unset lookup ids add neither their text nor
// their separator; dates appear when they are set (later than the null
// date); the code appears only under a special-code brand.
QString encodeScanName(TZaznam &z, const LookupTexts &texts);
// The same without touching the caller's record.
QString scanNameOf(TZaznam z, const LookupTexts &texts);

// What the editor's controls show when a record is collected for saving.
struct ScanControls {
    QString brand, variant, size, language, production, print;
    QString code;   // empty unless the code list is shown with a selection
    QString osobniID, sarze, poznamka, barvatopu;
    QString regal, radek, sloupec, boxID, boxPozice;
    bool datvyrSet = false;   // the production date was chosen
    QDateTime datvyr;
    bool datspoSet = false;
    QDateTime datspo;
    int energy = 0, reklama = 0, poskozeni = 0, topbotopen = 0, otevreny = 0, lokace = 0;
};
// The 27 fields of the scan name the controls make: list texts as shown,
// typed texts trimmed, dates only when set.
QStringList scanFields(const ScanControls &c);
// The scan name built from the controls: scanFields joined by the one
// joining rule of the picture files (ScanStore::joinFields).
QString encodeScanName(const ScanControls &c);

// The longest texts the editor's boxes take (UTF-16 units, as the boxes
// count them), the columns' lengths or less.
namespace ScanTextLimits {
constexpr int osobniID = 5;
constexpr int sarze = 20;
constexpr int poznamka = 100;
constexpr int barvatopu = 15;
constexpr int location = 10;   // shelf, row, column, box id, position in the box
}
// The longest text the box of field k (1..27) takes: the record's text boxes
// and the add boxes of the lookup lists; 0 for dates and codes.
int scanFieldMaxLength(int field);
// `text` cut to `maxLength` (0: any length), without half of a character
// made of two UTF-16 units.
QString fitToLength(const QString &text, int maxLength);

// The record's texts longer than the editor's boxes take (written by
// another program, or read from a server whose columns are wider than the
// catalogue's). The editor would cut them without a word, so it does not
// open such a record; the message names each text with its length.
struct OverLongText {
    QString label;   // the box's label in the editor
    int length = 0;
    int limit = 0;
};
QList<OverLongText> textsOverEditorLimits(const TZaznam &z);
QString overLongTextsMessage(const QList<OverLongText> &texts);

// Readers of the decoder: total on any input, linear in its length.
std::optional<QDate> readScanDate(const QString &token);   // DD.MM.RRRR
std::optional<int> readScanNumber(const QString &token);   // decimal digits, optional sign

// The result of decoding a file name.
struct DecodedScanName {
    TZaznam record;                // the starting record with the decoded fields applied
    QMap<int, QString> addTexts;   // lookup row -> text missing from its list (add box to open)
    bool failed = false;           // a date, number or code could not be read
    int failedField = 0;           // the field where decoding stopped (1-based)
    // Field -> its text in the name, where that was longer than the field's
    // box takes; the record and the add boxes hold it cut to that length.
    QMap<int, QString> shortened;
};
// Decodes a file name (with its extension, without directory) over `start`.
// Fields the name does not reach keep their values; the characters after the
// last separator are never read; decoding stops at an unreadable field. A
// text longer than its field's box takes is cut to that length and noted in
// `shortened`, never cut unnoticed when the box is filled.
DecodedScanName decodeScanName(const QString &fileName, const TZaznam &start, const LookupLists &lists);

// The message naming the fields whose texts decoding shortened, with both
// texts; empty when none was.
QString shortenedFieldsMessage(const DecodedScanName &decoded);

// Number of fields of a scan name and the separator before field k (2..27).
constexpr int ScanNameFields = 27;
QChar scanSeparatorBefore(int field);
