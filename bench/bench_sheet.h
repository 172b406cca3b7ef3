#pragma once
// The exchange sheet's benchmark: the program's side (vz_bench sheet) and
// its floor (vz_floor_qt sheet).
//
//   vz_bench sheet <connection options> --work W
//       takes the first 1,000 kinds of the catalogue's exchange list, gives
//       each a full scan of a collector's size (1200 x 900 JPEG, written once
//       into W/sheet/scan), and times ExchangeSheet::writePdf of those kinds
//       from the statement on; writes W/sheet.list for the floor
//   vz_floor_qt sheet --list W/sheet.list
//       decodes the same pictures scaled into the same box and writes a PDF of
//       the same number of pages with QPdfWriter: each picture and its row's
//       texts drawn where the sheet draws them
// Both print "RESULT sheet program|floor <ms>".

#include <QStringList>

struct ConnectionSettings;

namespace BenchSheet {
int program(const ConnectionSettings &settings, const QString &work);
int floor(const QStringList &args);
}
