// A column as the driver's own catalogue function (SQLColumns) describes it, turned into the
// catalogue texts the field rules read (COLTYPE, WIDTH, SCALE, PRECISION as the TAB and COL
// views give them), for a database that has no such views.
//
// What it keeps true: a column gets the field a view would give the same declaration, so a
// table exports alike through either path. The declared type text wins over the reported
// sizes wherever it carries them ("NUMBER(12,2)"), since some drivers report sizes that are
// not the declaration's; a driver's type code decides what the type name leaves open.
#pragma once

#include <string>

namespace db::odbc {

struct CatalogueColumn {
    std::string type;       // COLTYPE: NUMBER, DATE, TIMESTAMP(f)[ WITH TIME ZONE], CHAR, VARCHAR2
    std::string width;      // WIDTH: characters of a text column ("22" for numbers)
    std::string scale;      // SCALE: decimals of an exact number, else empty (null)
    std::string precision;  // PRECISION: digits of an exact number, else empty (null)
};

// The catalogue texts for one column: data_type is SQLColumns' DATA_TYPE (an SQL_* type
// code), type_name its TYPE_NAME, column_size and decimal_digits its COLUMN_SIZE and
// DECIMAL_DIGITS as text (empty for null).
CatalogueColumn catalogue_column(int data_type, const std::string& type_name, const std::string& column_size,
                                 const std::string& decimal_digits);

// A name as a search pattern of the catalogue functions that matches only itself: '_', '%'
// and the escape character are preceded by escape (none when the driver has no escape).
std::string literal_pattern(const std::string& name, const std::string& escape);

}  // namespace db::odbc
