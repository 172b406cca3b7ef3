/*
 * Turns a folder of scan files into catalogue records by reading each record out of its file name.
 * scanFolder gives every listed file it reaches a state; importFiles takes that Folder, with one
 * optional chosen flag per file, and stores the files that can be stored. Both rely on readName
 * for the rules of a name and on recordsNamedMany and nameClashAmong for what the catalogue
 * already holds. Time may pass between the two calls, so importFiles loads the lists again and
 * repeats the name and catalogue checks before it inserts. Files, chosen flags and results are
 * matched by index, so their order must not change in between.
 */
#include "import/scanimport.h"

#include "records/clock.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "connection/reservation.h"
#include "lookups/lookupmaintenance.h"
#include "pictures/recordsave.h"
#include "pictures/scancodec.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace ScanImport {

namespace {

// Both characters separate fields, so neither can occur inside a field's text; which one belongs
// after which field is checked by structureBreak.
bool isSeparator(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-');
}

// The texts between the separators, 27 of them (missing ones empty).
QStringList splitFields(const QString &baseName)
{
    // "a_b-c" gives "a", "b", "c" and 24 empty texts, and two separators in a row give an empty
    // field between them. Texts past the last field are cut off, so callers may index all the
    // fields without a check; structureBreak is what reports a wrong count.
    QStringList fields;
    QString token;
    for (const QChar c : baseName) {
        if (!isSeparator(c)) {
            token += c;
            continue;
        }
        fields << token;
        token.clear();
    }
    fields << token;
    while (fields.size() < ScanStore::kFieldCount)
        fields << QString();
    return fields.mid(0, ScanStore::kFieldCount);
}

// Fields are numbered from 1 in messages and in the field members, while the lists of texts are
// indexed from 0.
QString fieldName(int field)
{
    return QStringLiteral("pole %1 (%2)").arg(field).arg(ScanStore::fieldLabel(field));
}

// Only the last dot counts, so "a.b.jpg" gives "a.b". A name whose only dot comes first, such as
// ".jpg", is kept whole instead of becoming empty.
QString withoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

void loadLists(Database &db, LookupLists &lists)
{
    // Emptied first, so a list filled before does not keep old values beside the new ones.
    lists.clear();
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, db);
}

// The decoding of one file name against the lists, and everything in the
// name that keeps it from being stored (whatever the lists hold).
struct Reading {
    DecodedScanName decoded;
    bool datvyrSet = false, datspoSet = false;
    int field = 0;
    QString problem;          // empty when the name is sound
    bool structure = false;   // the problem is the name's structure (else: cannot be stored)
    // Filled only when problem is empty, as readName returns at the first problem it meets.
    QList<MissingValue> missing;
};

// Checks run from the structure of the name to its values, and the first failure is the one
// reported. The fields must be splitFields of the same baseName. A name with missing list values
// is sound: it comes back with an empty problem and the values in missing, and the caller decides
// whether they may be added.
Reading readName(const QString &baseName, const QStringList &fields, const LookupLists &lists)
{
    Reading r;
    // The whole name is decoded: the separator added after it ends field 27.
    r.decoded = decodeScanName(baseName + QLatin1Char('_'), TZaznam::fresh(Clock::now()), lists);
    // The record as it will be stored (typed texts without blanks at their
    // edges): its pictures are named after it, so that it finds them.
    r.decoded.record = RecordSave::withStoredTexts(r.decoded.record);
    const TZaznam &z = r.decoded.record;
    // The two flags travel beside the record to insertRecordWithPictures, which is told through
    // them whether the dates were given.
    r.datvyrSet = NullDate::isSet(z.datvyr);
    r.datspoSet = NullDate::isSet(z.datspo);
    auto fail = [&](int field, const QString &text, bool structure) {
        r.field = field;
        r.problem = text;
        r.structure = structure;
        return r;
    };
    // Looked at before the decoder's own failure, because one separator too many or too few shifts
    // the fields after it and the decoder would then blame a later field. structureBreak writes
    // its message straight into r.problem.
    if (const int at = structureBreak(baseName, &r.problem); at != 0)
        return fail(at, r.problem, true);
    if (r.decoded.failed)
        return fail(r.decoded.failedField,
                    QStringLiteral("%1 nelze přečíst: „%2“.")
                        .arg(fieldName(r.decoded.failedField), fields.value(r.decoded.failedField - 1)),
                    true);
    // The size, language and production stand twice in a name; they must agree.
    for (const auto &[first, again] : {std::pair{3, 7}, std::pair{4, 8}, std::pair{6, 9}})
        if (fields[again - 1] != fields[first - 1])
            return fail(again,
                        QStringLiteral("%1 „%2“ se liší od pole %3 „%4“.")
                            .arg(fieldName(again), fields[again - 1])
                            .arg(first)
                            .arg(fields[first - 1]),
                        true);
    // The data a record cannot be saved without, as in the editor.
    const bool specialBrand = isSpecialCodeBrand(fields[0]);
    // Fields 7, 8 and 9 need no test of their own, since by now they equal 3, 4 and 6.
    for (int field : {1, 2, 3, 4, 5, 6, 10})
        if (fields[field - 1].trimmed().isEmpty())
            return fail(field, QStringLiteral("%1 je prázdné.").arg(fieldName(field)), true);
    if (specialBrand && fields[10].isEmpty())
        return fail(11, QStringLiteral("Značka %1 vyžaduje kód, %2 je prázdné.").arg(fields[0], fieldName(11)), true);
    // The keys are sorted, so firstKey is the lowest field that was shortened. The name itself is
    // well formed, so this counts as a name that cannot be stored rather than as bad structure.
    if (!r.decoded.shortened.isEmpty())
        return fail(r.decoded.shortened.firstKey(), shortenedFieldsMessage(r.decoded), false);
    // Checked on a copy with the code removed under an ordinary brand, so that a code which does
    // not count there cannot make the name fail.
    QStringList nameFields = fields;
    if (!specialBrand)
        nameFields[10].clear();   // a code counts only under a special-code brand
    if (const ScanStore::NameCheck check = ScanStore::checkFields(nameFields); !check.ok())
        return fail(check.field, check.message, false);
    // A code unknown to the lists is left out under an ordinary brand; otherwise the user would be
    // asked to add a value the record does not use.
    for (auto it = r.decoded.addTexts.cbegin(); it != r.decoded.addTexts.cend(); ++it)
        if (it.key() != RowKody || specialBrand)
            r.missing << MissingValue{it.key(), it.value()};
    return r;
}

// The scan name of a decoded record whose values are all in the lists.
QStringList storedFields(const TZaznam &record, const LookupLists &lists)
{
    // Built from the record and the texts of the lists, not cut from the file name, so files whose
    // names differ but decode to the same record come to the same scan name. Call it only when
    // readName found nothing missing.
    TZaznam z = record;
    return scanFieldsOf(z, lookupTextsFor(z, lists));
}

// Errors from the picture code may carry the whole path; the report names files without it.
// replace changes the string in place, hence the copy.
QString readerMessage(const QString &message, const QString &path, const QString &fileName)
{
    QString m = message;
    return m.replace(path, fileName);
}

// Writes to message in every case but Ok, so the pointer must not be null.
FolderState folderState(const QString &dir, QString *message)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes and a link that leads back to
    // itself fails with ELOOP.
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        // Kept at once, because the calls that build the message may change errno.
        const int err = errno;
        if (err == ELOOP) {
            *message = QStringLiteral("Složka %1 je symbolický odkaz, který vede sám na sebe.").arg(dir);
            return FolderState::LinkLoop;
        }
        if (err == EACCES) {
            *message = QStringLiteral("Ke složce %1 nemáte přístup.").arg(dir);
            return FolderState::Unreadable;
        }
        *message = QStringLiteral("Složka %1 neexistuje.").arg(dir);
        return FolderState::Missing;
    }
    if (!S_ISDIR(st.st_mode)) {
        *message = QStringLiteral("%1 není složka.").arg(dir);
        return FolderState::NotAFolder;
    }
    const QFileInfo fi(dir);
    // Listing a folder needs the read permission, and reaching the files in it needs the execute
    // permission, so both are asked for.
    if (!fi.isReadable() || !fi.isExecutable()) {
        *message = QStringLiteral("Složku %1 nelze číst: chybí oprávnění.").arg(dir);
        return FolderState::Unreadable;
    }
    return FolderState::Ok;
}

QString listText(const QList<MissingValue> &values)
{
    QStringList parts;
    for (const MissingValue &v : values)
        parts << missingValueText(v);
    return parts.join(QStringLiteral(", "));
}

}   // namespace

QString stateText(State state)
{
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // State without a text. The empty text after the switch is for a value outside the enum.
    switch (state) {
    case State::Ready: return QStringLiteral("připraven");
    case State::NeedsValues: return QStringLiteral("chybí hodnoty v seznamech");
    case State::BadStructure: return QStringLiteral("název neodpovídá vzoru");
    case State::AlreadyStored: return QStringLiteral("už je v katalogu");
    case State::PictureUnreadable: return QStringLiteral("obrázek nelze přečíst");
    case State::NotAFile: return QStringLiteral("není obyčejný soubor");
    case State::CannotStore: return QStringLiteral("název nelze uložit");
    }
    return QString();
}

QString missingValueText(const MissingValue &v)
{
    return QStringLiteral("%1 „%2“").arg(QString::fromUtf8(lookupRow(v.row).label), v.text);
}

QStringList pictureNamePatterns()
{
    QStringList patterns;
    // The formats are those the installed Qt image plugins can read, so the patterns, and with
    // them the files that scanFolder lists, depend on the machine.
    for (const QByteArray &fmt : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(fmt);
    return patterns;
}

// Returns 0 for a sound name, otherwise the number of the field to blame. The n-th separator ends
// field n, so 27 fields have 26 separators. With just 10 separators there are 11 fields, and the
// result is 12, the first one missing. message may be null when only the number is wanted.
int structureBreak(const QString &baseName, QString *message)
{
    int separators = 0;
    for (const QChar c : baseName) {
        if (!isSeparator(c))
            continue;
        ++separators;
        // Tested before separatorAfter is asked, so that it is called only for a field that has
        // another one after it.
        if (separators >= ScanStore::kFieldCount) {
            if (message)
                *message = QStringLiteral("Název má víc než %1 polí: za %2 pokračuje text.")
                               .arg(ScanStore::kFieldCount)
                               .arg(fieldName(ScanStore::kFieldCount));
            return ScanStore::kFieldCount;
        }
        if (c != ScanStore::separatorAfter(separators)) {
            if (message)
                *message = QStringLiteral("Za polem %1 (%2) má být „%3“, v názvu je „%4“ (text pole obsahuje oddělovač "
                                          "nebo pole chybí či přebývá).")
                               .arg(separators)
                               .arg(ScanStore::fieldLabel(separators))
                               .arg(ScanStore::separatorAfter(separators))
                               .arg(c);
            // The field before the wrong separator is named, since a separator inside its text is
            // one way to get here.
            return separators;
        }
    }
    if (separators < ScanStore::kFieldCount - 1) {
        if (message)
            *message = QStringLiteral("Název má jen %1 polí z %2: chybí %3 a další.")
                           .arg(separators + 1)
                           .arg(ScanStore::kFieldCount)
                           .arg(fieldName(separators + 2));
        return separators + 2;
    }
    return 0;
}

// Works in two passes: the first settles what the file and its name can tell, the second asks the
// catalogue once about all the names still open. Entries keep the order of the listing, by name
// without regard to case, and importFiles relies on their positions.
Folder scanFolder(Database &db, const QString &dir, const Progress &progress)
{
    Folder folder;
    folder.path = dir;
    folder.state = folderState(dir, &folder.message);
    if (folder.state != FolderState::Ok)
        return folder;

    // Files only, broken links included (they are reported, not passed over);
    // the extension in any case.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(pictureNamePatterns(), QDir::Files | QDir::System | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    LookupLists lists;
    loadLists(db, lists);
    QHash<QString, QString> namesInFolder;   // scan name -> first file that has it
    // Files that are ready unless the catalogue holds their name, with the
    // 27 fields they would be stored with; the catalogue is asked about all
    // of them at once after the reading.
    QList<std::pair<qsizetype, QStringList>> unchecked;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QFileInfo &fi = entries[i];
        // A cancel keeps the files read so far, and these still go through the catalogue check
        // below, so their states are complete.
        if (progress && !progress(i, entries.size(), fi.fileName())) {
            folder.cancelled = true;
            break;
        }
        FileEntry e;
        e.path = fi.filePath();
        e.fileName = fi.fileName();
        // File systems may hold an accented letter as a letter followed by a combining mark.
        // Composing the two lets the texts match those of the lists; importFiles has to do the
        // same before it reads the name again. fileName itself stays as the disk has it.
        const QString baseName = withoutExtension(e.fileName.normalized(QString::NormalizationForm_C));
        e.fields = splitFields(baseName);

        // exists() looks at the target and isSymLink() at the entry itself, so together they mean
        // a link that leads nowhere.
        if (fi.isSymLink() && !fi.exists()) {
            e.state = State::PictureUnreadable;
            e.detail = QStringLiteral("Symbolický odkaz nevede na žádný soubor (vede sám na sebe nebo jeho cíl chybí).");
            folder.files << e;
            continue;
        }
        // Only a regular file is read: opening a named pipe would wait for
        // a writer for ever.
        if (struct stat st{}; ::stat(QFile::encodeName(e.path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            e.state = State::NotAFile;
            e.detail = QStringLiteral("Není obyčejný soubor s obrázkem, ale %1; import ho neotevírá.")
                           .arg(ScanStore::notAFileKind(st.st_mode));
            folder.files << e;
            continue;
        }
        try {
            // The picture is checked before the name, so a file with both faults is reported for
            // its picture.
            ScanStore::checkPicture(e.path);
        } catch (const AppError &err) {
            e.state = State::PictureUnreadable;
            e.detail = readerMessage(err.message(), e.path, e.fileName);
            folder.files << e;
            continue;
        }
        // A problem with the name takes precedence over missing values: adding values to the lists
        // would not help such a file.
        const Reading r = readName(baseName, e.fields, lists);
        e.record = r.decoded.record;
        if (!r.problem.isEmpty()) {
            e.state = r.structure ? State::BadStructure : State::CannotStore;
            e.field = r.field;
            e.detail = r.problem;
        } else if (!r.missing.isEmpty()) {
            e.state = State::NeedsValues;
            e.missing = r.missing;
            e.detail = QStringLiteral("Chybí: %1.").arg(listText(r.missing));
        } else {
            QStringList fields = storedFields(e.record, lists);
            e.scanName = ScanStore::joinFields(fields);
            // Two files in the folder may lead to one record, for example the same name once as
            // .jpg and once as .png. The first in the listing is kept as a candidate and the later
            // one points to it.
            if (const QString first = namesInFolder.value(e.scanName); !first.isEmpty()) {
                e.state = State::AlreadyStored;
                e.detail = QStringLiteral("Stejný scan jako soubor %1 v této složce.").arg(first);
            } else {
                namesInFolder.insert(e.scanName, e.fileName);
                // The size of files is the index this entry will have, because it is appended at
                // the end of the same pass.
                unchecked.append({folder.files.size(), std::move(fields)});
            }
        }
        folder.files << e;
    }

    QStringList names;
    for (const auto &[index, fields] : std::as_const(unchecked))
        names << folder.files[index].scanName;
    // One request for all the names instead of one for each file; the answer maps a scan name to
    // the records that have it.
    const QHash<QString, QList<TZaznam>> owners = recordsNamedMany(db, names, lists);
    for (const auto &[index, fields] : std::as_const(unchecked)) {
        FileEntry &e = folder.files[index];
        const QList<TZaznam> stored = owners.value(e.scanName);
        // A clash is asked about first: a stored record can share the scan name and still differ
        // in its fields, and calling that file already stored would be wrong. The first differing
        // field is shown, or 0 when the list of them is empty.
        if (const auto clash = nameClashAmong(stored, fields, lists)) {
            e.state = State::CannotStore;
            e.field = clash->differing.value(0);
            e.detail = clash->message();
        } else if (!stored.isEmpty()) {
            e.state = State::AlreadyStored;
            e.detail = QStringLiteral("Záznam se stejným názvem scanu už v katalogu je.");
        }
    }
    if (progress && !folder.cancelled)
        progress(entries.size(), entries.size(), QString());
    return folder;
}

// An empty chosen means all files, and an index past its end counts as not chosen.
QList<MissingValue> missingValues(const QList<FileEntry> &files, const QList<bool> &chosen)
{
    QList<MissingValue> values;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!chosen.isEmpty() && !chosen.value(i))
            continue;
        if (files[i].state != State::NeedsValues)
            continue;
        for (const MissingValue &v : files[i].missing)
            if (!values.contains(v))
                values << v;
    }
    // Sorted by list, while values of one list stay in the order they were met. Rows 2 "b", 1 "x",
    // 2 "a" and again 1 "x" give 1 "x", 2 "b", 2 "a". importFiles adds them in this order.
    std::stable_sort(values.begin(), values.end(), [](const MissingValue &a, const MissingValue &b) { return a.row < b.row; });
    return values;
}

int Summary::count(Outcome o) const
{
    return int(std::count_if(results.cbegin(), results.cend(), [o](const FileResult &r) { return r.outcome == o; }));
}

// Failures come first, then the skipped files; the imported ones are listed only when all is set.
// A dry run uses the conditional wording throughout.
QString Summary::text(bool all) const
{
    QStringList lines;
    lines << (dryRun ? QStringLiteral("Zkušební běh, nic nebylo zapsáno. Importovalo by se %1, přeskočilo %2, selhalo %3.")
                     : QStringLiteral("Importováno: %1, přeskočeno: %2, selhalo: %3."))
                 .arg(count(Outcome::Imported))
                 .arg(count(Outcome::Skipped))
                 .arg(count(Outcome::Failed));
    if (cancelled)
        lines << QStringLiteral("Import byl zrušen.");
    if (!error.isEmpty())
        lines << QStringLiteral("Import přerušila chyba databáze: %1").arg(error);
    if (!addedValues.isEmpty())
        lines << (dryRun ? QStringLiteral("Do seznamů by se přidalo: %1.") : QStringLiteral("Do seznamů přidáno: %1."))
                     .arg(listText(addedValues));
    auto section = [&](Outcome o, const QString &title) {
        // The blank line and the title are written with the first matching file, so a section
        // without files leaves no trace.
        bool first = true;
        for (const FileResult &r : results) {
            if (r.outcome != o)
                continue;
            if (first)
                lines << QString() << title;
            first = false;
            lines << (r.reason.isEmpty() ? r.fileName : QStringLiteral("%1: %2").arg(r.fileName, r.reason));
        }
    };
    section(Outcome::Failed, QStringLiteral("Selhalo:"));
    section(Outcome::Skipped, QStringLiteral("Přeskočeno:"));
    if (all)
        section(Outcome::Imported, dryRun ? QStringLiteral("Importovalo by se:") : QStringLiteral("Importováno:"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Goes from the states of the scan to a plan, then either reports the plan (dry run) or carries it
// out. Failures of single files are noted in their results and the loop goes on; a DatabaseError
// that reaches the outer handler ends the import, and the summary is still returned with what was
// done until then.
Summary importFiles(Database &db, const Folder &folder, const QList<bool> &chosen, const Options &options,
                    const Progress &progress)
{
    Summary s;
    s.dryRun = options.dryRun;
    const qsizetype n = folder.files.size();
    s.results.resize(n);
    // The same rule as in missingValues: no flags at all means every file.
    auto isChosen = [&](qsizetype i) { return chosen.isEmpty() || chosen.value(i); };

    // What each file comes to before anything is written.
    QList<qsizetype> toImport;
    for (qsizetype i = 0; i < n; ++i) {
        const FileEntry &e = folder.files[i];
        FileResult &r = s.results[i];
        r.fileName = e.fileName;
        if (!isChosen(i)) {
            r.reason = QStringLiteral("vynechán");
            continue;
        }
        // Files that go to toImport leave here without a reason; the error handler at the end
        // relies on that to tell which ones are still open.
        switch (e.state) {
        case State::Ready: toImport << i; break;
        case State::NeedsValues:
            if (options.addMissingValues)
                toImport << i;
            else
                r.reason = QStringLiteral("chybí hodnoty v seznamech (%1)").arg(listText(e.missing));
            break;
        case State::AlreadyStored: r.reason = e.detail; break;
        case State::BadStructure:
        case State::PictureUnreadable:
        case State::NotAFile:
        case State::CannotStore:
            r.outcome = Outcome::Failed;
            r.reason = e.detail;
            break;
        }
    }
    // Missing values are gathered only from files that will be imported, so a file left out by the
    // user adds nothing to the lists.
    QList<bool> importChosen(n, false);
    for (qsizetype i : toImport)
        importChosen[i] = true;
    const QList<MissingValue> needed =
        options.addMissingValues ? missingValues(folder.files, importChosen) : QList<MissingValue>();

    // Returns before the first write. The result rests on the states found by scanFolder; the
    // lists and the catalogue are not asked again.
    if (options.dryRun) {
        s.addedValues = needed;
        for (qsizetype i : toImport)
            s.results[i].outcome = Outcome::Imported;
        return s;
    }

    // Index of the file being worked on, or -1 while the work belongs to no single file, so that
    // an error while values are added or a batch is looked up is not blamed on one.
    qsizetype current = -1;
    try {
        LookupLists lists;
        loadLists(db, lists);
        // Each missing value once, before the first record.
        for (const MissingValue &v : needed) {
            if (lists.indexOfText(v.row, v.text) >= 0)
                continue;   // added meanwhile
            // The new value goes to the end of its list: a list of 40 values passes 40 for the
            // first addition and, as lists is extended right after, 41 for the next.
            const int16_t id = insertLookupValue(db, v.row, lists.count(v.row), v.text);
            lists.append(v.row, id, v.text);
            s.addedValues << v;
        }
        // Every file is checked again with the lists as they are now: values
        // added, records stored since the review (by this import too). The
        // catalogue is asked for the stored records of the next few dozen
        // names at once, right before they are stored; what this import
        // stores is added to the answer as it goes.
        constexpr qsizetype kBatch = 64;
        // What the batch step worked out for one file, kept until its turn in the loop. fields and
        // scanName stay empty when the name has a problem or values are missing.
        struct Checked {
            Reading reading;
            QStringList fields;
            QString scanName;
        };
        QList<Checked> batch;
        QHash<QString, QList<TZaznam>> owners;
        const Database::KeepPrepared keepInsert(db);   // one INSERT, prepared once for the whole import
        for (qsizetype k = 0; k < toImport.size(); ++k) {
            const qsizetype i = toImport[k];
            const FileEntry &e = folder.files[i];
            FileResult &r = s.results[i];
            if (progress && !progress(k, toImport.size(), e.fileName)) {
                s.cancelled = true;
                // Starts at k, because the file just announced has not been touched either. Files
                // before it keep their results.
                for (qsizetype rest = k; rest < toImport.size(); ++rest)
                    s.results[toImport[rest]].reason = QStringLiteral("import zrušen");
                break;
            }
            // Runs for k = 0, 64, 128 and so on, so 150 files take three requests, of 64, 64 and
            // 22 files at most. owners is replaced each time, and records stored by earlier
            // batches come back with the new answer.
            if (k % kBatch == 0) {
                current = -1;
                batch.clear();
                QStringList names;
                for (qsizetype j = k; j < std::min(k + kBatch, toImport.size()); ++j) {
                    const FileEntry &next = folder.files[toImport[j]];
                    Checked c;
                    c.reading =
                        readName(withoutExtension(next.fileName.normalized(QString::NormalizationForm_C)), next.fields, lists);
                    if (c.reading.problem.isEmpty() && c.reading.missing.isEmpty()) {
                        c.fields = storedFields(c.reading.decoded.record, lists);
                        c.scanName = ScanStore::joinFields(c.fields);
                        names << c.scanName;
                    }
                    // Appended for unusable names too, because the loop finds its entry by
                    // position: k = 70 reads batch[6].
                    batch << c;
                }
                owners = recordsNamedMany(db, names, lists);
            }
            current = i;
            const Checked &c = batch[k % kBatch];
            if (!c.reading.problem.isEmpty()) {
                r.outcome = Outcome::Failed;
                r.reason = c.reading.problem;
                continue;
            }
            if (!c.reading.missing.isEmpty()) {
                // Reached when values were missing and not added, or when a value known at the
                // time of the scan has left the lists since.
                r.reason = QStringLiteral("chybí hodnoty v seznamech (%1)").arg(listText(c.reading.missing));
                continue;
            }
            // operator[] creates an empty list for a name with no records. stored refers into
            // owners, so what is added to it below is seen by a later file of the same batch with
            // the same name.
            QList<TZaznam> &stored = owners[c.scanName];
            if (const auto clash = nameClashAmong(stored, c.fields, lists)) {
                r.outcome = Outcome::Failed;
                r.reason = clash->message();
                continue;
            }
            if (!stored.isEmpty()) {
                r.reason = QStringLiteral("záznam se stejným názvem scanu už v katalogu je");
                continue;
            }
            const TZaznam &z = c.reading.decoded.record;
            try {
                // "Add it unless it is in the catalogue" in one step with the
                // insert: another import of the same file at this moment (on
                // this server or another node) adds it once.
                QList<TZaznam> storedMeanwhile;
                std::optional<NameClash> clashMeanwhile;
                TZaznam added = z;
                // The lambda is the last check before the insert and returns true only when no
                // record has the name. It also keeps what it found, so that the reason can be
                // given afterwards without another request.
                added.id = static_cast<int32_t>(RecordSave::insertRecordWithPictures(
                    db, z, c.reading.datvyrSet, c.reading.datspoSet, e.path, c.scanName, lists, [&] {
                        storedMeanwhile = recordsNamed(db, c.scanName, -1, lists);
                        clashMeanwhile = nameClashAmong(storedMeanwhile, c.fields, lists);
                        return storedMeanwhile.isEmpty();
                    }));
                // An id of 0 stands for a refusal by the lambda: the record appeared after the
                // batch was looked up. The fresh answer replaces the old one in owners, and a
                // clash is told apart from a plain duplicate as above.
                if (added.id == 0) {
                    stored = storedMeanwhile;
                    if (clashMeanwhile) {
                        r.outcome = Outcome::Failed;
                        r.reason = clashMeanwhile->message();
                    } else {
                        r.reason = QStringLiteral("záznam se stejným názvem scanu už v katalogu je");
                    }
                    continue;
                }
                // Added with its new id, so that a second file with this scan name in the same
                // batch is skipped as already stored.
                stored << added;
                r.outcome = Outcome::Imported;
                r.reason.clear();
            } catch (const AppError &err) {
                // Also a lookup value renamed meanwhile: this file waits for
                // the next import, the others go on.
                r.outcome = Outcome::Failed;
                r.reason = readerMessage(err.message(), e.path, e.fileName);
            }
        }
        if (progress && !s.cancelled)
            progress(toImport.size(), toImport.size(), QString());
    } catch (const DatabaseError &err) {
        s.error = err.serverMessage();
        // For this error it is not known whether the record was stored, so the message says so
        // instead of claiming a failure. Running the import again settles it, as a stored record
        // is then found by its name.
        const bool unknown = dynamic_cast<const Reservation::OutcomeUnknown *>(&err) != nullptr;
        for (qsizetype i : toImport) {
            FileResult &r = s.results[i];
            // A file is settled once it is imported or has a reason; any new branch in the loop
            // has to leave one of the two. If the error comes at the third of five files, the
            // first two keep their results, the third becomes Failed and the last two Skipped.
            if (r.outcome == Outcome::Imported || !r.reason.isEmpty())
                continue;
            r.outcome = i == current ? Outcome::Failed : Outcome::Skipped;
            r.reason = i != current ? QStringLiteral("import přerušen")
                       : unknown    ? QStringLiteral("spojení s databází se přerušilo a nelze zjistit, zda se záznam "
                                                        "uložil; další import to pozná")
                                    : QStringLiteral("chyba databáze");
        }
    }
    return s;
}

}   // namespace ScanImport
