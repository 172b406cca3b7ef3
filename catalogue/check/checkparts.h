#pragma once
// What the units of the check (catalogue/check/) share and nothing else: the
// lookup columns of `zaznamy` with the words the report uses for them, and
// the parts of a picture file's name ("mini_", ".jpg") as text and as the
// bytes the folder lists. An internal header: the program and the tests use
// cataloguecheck.h. The table and the texts are defined in cataloguecheck.cpp;
// who reads them (the run, the repairs) is no concern of this header.

#include <QString>

#include <array>

namespace CatalogueCheck {

// A lookup column of `zaznamy` and the words the report uses for it.
struct LookupColumn {
    int row;
    const char *recordColumn;
    const char *what;   // "značka č. 7"
    const char *list;   // "není v seznamu značek"
};
extern const std::array<LookupColumn, 7> lookupColumns;

// A picture file's name: "N.jpg" and "mini_N.jpg".
inline constexpr char kSuffixBytes[] = ".jpg";
inline constexpr char kThumbBytes[] = "mini_";
extern const QString kPictureSuffix;
extern const QString kThumbPrefix;

}   // namespace CatalogueCheck
