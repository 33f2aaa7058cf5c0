// The import run (see import_run.h).

#include "app/import_run.h"

#include <algorithm>
#include <cstring>

#include "app/catalogue.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"

namespace {

std::string cp1251(const std::string& utf8) { return cp1251_from_utf8(utf8); }

// Names compared as the export compares them: case ignored, Cyrillic letters included.
std::string name_key(const std::string& utf8) {
    // The name becomes one-byte Windows-1251 text before the folding, which works in place on
    // those bytes. "Name" with trailing blanks and "NAME" end up with the same key.
    std::string key = cp1251_from_utf8(utf8);
    cp1251_upper(key.data());
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// A case-sensitive search anywhere in the type name, so VARCHAR answers to CHAR and BIGSERIAL to
// SERIAL. The tests below therefore count on type names in upper case, and one name may pass
// several of them.
bool has(const std::string& type, const char* part) { return type.find(part) != std::string::npos; }

bool text_type(const std::string& t) {
    return has(t, "CHAR") || has(t, "TEXT") || has(t, "CLOB") || has(t, "STRING");
}
bool integer_type(const std::string& t) { return has(t, "INT") || has(t, "SERIAL"); }
bool numeric_type(const std::string& t) {
    return integer_type(t) || has(t, "NUM") || has(t, "DEC") || has(t, "REAL") || has(t, "FLOA") ||
           has(t, "DOUB") || has(t, "MONEY");
}
bool date_type(const std::string& t) { return has(t, "DATE") || has(t, "TIME"); }
bool boolean_type(const std::string& t) { return has(t, "BOOL") || has(t, "BIT"); }

// Size 10 with scale 2 gives NUMERIC(10,2), with scale 0 NUMERIC(10); a size of 0 leaves the
// brackets out.
std::string described(const db::ExistingColumn& c) {
    std::string t = c.type.empty() ? "без типа" : c.type;
    if (c.size > 0) t += "(" + std::to_string(c.size) + (c.scale > 0 ? "," + std::to_string(c.scale) : "") + ")";
    return t;
}

// Why the column cannot take the field's values; "" when it can.
std::string misfit(const ForeignField& f, int precision, const db::ExistingColumn& c) {
    const std::string& t = c.type;
    if (t.empty()) return "";  // SQLite: a column without a type takes every value
    // A size of 0 counts as no limit, and so does any TEXT or CLOB. Otherwise the column must be
    // at least as long as the field: a C field of 30 fits VARCHAR(30) but not VARCHAR(20).
    bool text_fits = text_type(t) && (c.size == 0 || c.size >= f.length || has(t, "TEXT") || has(t, "CLOB"));
    switch (f.type) {
    case 'C':
        if (text_fits) return "";
        return text_type(t) ? "короче поля" : "не текстовый";
    case 'N':
    case 'F':
        // Integer, NUM, DEC and MONEY types are checked for room here; REAL, FLOAT and DOUBLE go
        // on to the test below, which asks nothing of their size.
        if (numeric_type(t) && !(t == "REAL" || has(t, "FLOA") || has(t, "DOUB"))) {
            bool exact = has(t, "NUM") || has(t, "DEC");
            if (integer_type(t) && f.decimals > 0) return "целый, а у поля есть дробная часть";
            // Both sides of the decimal point must fit, not just the total. A field of precision
            // 10 with 2 decimals needs 8 digits before the point: NUMERIC(12,4) leaves 8 and
            // passes, NUMERIC(10,4) leaves 6 and is refused.
            if (exact && c.size > 0 && (c.scale < f.decimals || c.size - c.scale < precision - f.decimals))
                return "меньше поля";
            if (integer_type(t) && c.size > 0 && c.size < precision) return "меньше поля";
            return "";
        }
        if (numeric_type(t)) return "";  // REAL, FLOAT, DOUBLE keep the digits a field can hold
        if (text_fits) return "";
        return "не числовой";
    case 'D':
        return date_type(t) || text_fits ? "" : "не дата";
    case 'L':
        return boolean_type(t) || numeric_type(t) || text_type(t) ? "" : "не логический";
    case 'M':
        // The length of an M field is that of its pointer into the memo file and says nothing of
        // how long the text is, so it is not compared with the column's size.
        return text_type(t) ? "" : "не текстовый";
    }
    // Reached only for a type letter outside the cases, since each case returns.
    return "не подходит";
}

}  // namespace

std::string table_name_of_file(const std::string& path) {
    std::string name = os_last_name(path.c_str());
    size_t dot = name.rfind('.');
    // Only the last extension goes: "sales.2020.dbf" gives "sales.2020". A name whose only dot
    // comes first, such as ".dbf", is kept whole rather than cut to nothing.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

ImportRun::ImportRun(ImportOptions options) : options_(std::move(options)) {}

// Members die in reverse order of declaration, so transaction_ goes while the writer behind its
// raw pointer still exists. Declaring it above writer_ would leave its destructor a dangling
// pointer.
ImportRun::~ImportRun() = default;

ImportRun::Transaction::~Transaction() {
    if (!writer || committed) return;
    writer->rollback();
    // The drop is for a table this run made itself, and only where the writer says the rollback
    // leaves it standing. It comes after the rollback and has a commit of its own.
    if (!created || !writer->creation_survives_rollback()) return;
    try {
        writer->drop_created(table);
        writer->commit();
    } catch (...) {
        // A connection that is gone took the creation with it or keeps the table; either
        // way there is nothing more this run can do.
    }
}

void ImportRun::connect_and_check() {
    ForeignTableOptions read;
    read.encoding = options_.encoding;
    read.salvage = options_.salvage;
    try {
        file_ = std::make_unique<ForeignTable>(options_.file, read);
    } catch (const ForeignTableError& e) {
        throw ImportRefused(ImportRefusal::bad_file, e.what());
    }
    report_.salvaged = file_->salvaged();
    report_.header_records = file_->header_records();
    report_.code_page = file_->code_page().name;
    report_.code_page_source = file_->code_page_source();

    writer_ = db::open_table_writer(options_.connection, options_.mode == ImportMode::create);
    // Only a name taken from the file is folded by the writer; a name given in the options is
    // looked up as it was typed.
    std::string wanted = options_.table.empty() ? writer_->fold_name(table_name_of_file(options_.file)) : options_.table;
    if (wanted.empty()) throw ImportRefused(ImportRefusal::no_table_name, "Не задано имя таблицы !");
    std::string found;
    exists_ = writer_->describe(wanted, &found, &existing_);
    if (options_.mode == ImportMode::create && exists_)
        throw ImportRefused(ImportRefusal::table_exists, "Таблица " + cp1251(found) +
                            " уже есть (--append добавит строки в неё, --replace заменит её строки)");
    if (options_.mode != ImportMode::create && !exists_)
        throw ImportRefused(ImportRefusal::no_such_table, "Нет таблицы с указанным именем! (" + cp1251(wanted) + ")");
    // The spelling the database reported replaces the one asked for, so that later statements and
    // the report name the table as it is held.
    table_ = exists_ ? found : wanted;
    report_.table = table_;
}

void ImportRun::describe() {
    const std::vector<ForeignField>& fields = file_->fields();
    targets_.clear();
    std::vector<std::string> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        const ForeignField& f = fields[i];
        std::string name;
        if (!decode_text(file_->code_page(), f.name, &name))
            throw ImportRefused(ImportRefusal::bad_file, "Имя поля " + std::to_string(i + 1) + " не читается в кодовой странице " +
                                file_->code_page().name);
        // The folded field name serves as the column name for a new table; for an existing one it
        // is replaced below by the column's own spelling. The kind follows the field's type in
        // both cases, not the column's.
        Target t{i, writer_->fold_name(name), db::ValueKind::text};
        switch (f.type) {
        case 'C': t.kind = db::ValueKind::text; t.precision = f.length; break;
        case 'N': case 'F':
            t.scale = f.decimals;
            // This precision is used three times: misfit() compares it with an existing column,
            // create() gives it to a new one, and copy() passes it to number_value().
            t.precision = numeric_precision_of_field(f.length, f.decimals, options_.widths);
            t.kind = f.decimals > 0 ? db::ValueKind::decimal : db::ValueKind::integer;
            break;
        case 'D': t.kind = db::ValueKind::date; break;
        case 'L': t.kind = db::ValueKind::boolean; break;
        case 'M': t.kind = db::ValueKind::long_text; break;
        }
        std::string key = name_key(name);
        // Keys are compared rather than spellings, so "Name" and "NAME" count as a repeat; both
        // would otherwise be headed for the same column.
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            throw ImportRefused(ImportRefusal::bad_file, "Поле " + cp1251(name) + " повторяется в файле");
        keys.push_back(key);
        if (exists_) {
            auto c = std::find_if(existing_.begin(), existing_.end(),
                                  [&](const db::ExistingColumn& e) { return name_key(e.name) == key; });
            if (c == existing_.end())
                throw ImportRefused(ImportRefusal::no_fitting_column, "В таблице " + cp1251(table_) + " нет столбца для поля " + cp1251(name));
            std::string why = misfit(f, t.precision, *c);
            // The reason from misfit() sits between column and field, so its wording must read on
            // into the field's name: a NUMERIC(8,2) column too small for an N field of 12 with 2
            // decimals is reported as "(NUMERIC(8,2)) меньше поля", then the name and "(N,12,2)".
            if (!why.empty())
                throw ImportRefused(ImportRefusal::no_fitting_column, "Столбец " + cp1251(c->name) + " (" + described(*c) + ") " + why + " " +
                                    cp1251(name) + " (" + std::string(1, f.type) + "," + std::to_string(f.length) +
                                    (f.decimals ? "," + std::to_string(f.decimals) : "") + ")");
            t.column = c->name;
        }
        targets_.push_back(t);
        ImportFieldReport r;
        r.field = name;
        r.column = t.column;
        report_.fields.push_back(r);
    }
}

void ImportRun::create() {
    writer_->begin();
    // Set only once begin() has returned: from here on, leaving without commit() makes the
    // destructor roll back.
    transaction_.writer = writer_.get();
    transaction_.table = table_;
    if (!exists_) {
        std::vector<db::NewColumn> columns;
        for (const Target& t : targets_) {
            db::NewColumn c{t.column, t.kind};
            c.length = t.kind == db::ValueKind::text ? t.precision : 0;
            if (t.kind == db::ValueKind::integer || t.kind == db::ValueKind::decimal) {
                c.precision = t.precision;
                c.scale = t.scale;
            }
            columns.push_back(c);
        }
        writer_->create_table(table_, columns);
        // Set after create_table() returns, so a creation that failed never leads to a drop of
        // that name.
        transaction_.created = true;
    } else if (options_.mode == ImportMode::replace) {
        // The rows are deleted inside the transaction, so a failure later in the copy brings them
        // back with the rollback.
        writer_->delete_rows(table_);
    }
    std::vector<std::string> names;
    std::vector<db::ValueKind> kinds;
    for (const Target& t : targets_) {
        names.push_back(t.column);
        kinds.push_back(t.kind);
    }
    // The order of targets_ fixes the parameter numbers of the insert; copy() uses the same index
    // for the value, the parameter and the field's report.
    writer_->prepare_insert(table_, names, kinds);
}

void ImportRun::copy(const std::function<void(long, long)>& progress) {
    const std::vector<ForeignField>& fields = file_->fields();
    const CodePage& page = file_->code_page();
    // One value per column: a text is bound where it lies until the row is inserted.
    std::vector<ImportValue> values(targets_.size());
    std::string memo;
    long total = file_->records();
    progress(0, total);
    while (file_->next()) {
        ++report_.records;
        // Marked records are counted whether or not they are loaded: 10 records with 3 marked give
        // 7 rows, or 10 with with_deleted.
        if (file_->deleted()) {
            ++report_.deleted;
            if (!options_.with_deleted) continue;
        }
        for (size_t k = 0; k < targets_.size(); ++k) {
            const Target& t = targets_[k];
            ImportValue& value = values[k];
            std::string_view bytes = file_->raw(t.field);
            switch (fields[t.field].type) {
            case 'C': text_value(bytes, page, options_.keep_blanks, &value); break;
            case 'N': case 'F': number_value(bytes, t.precision, t.scale, &value); break;
            case 'D': date_value(bytes, &value); break;
            case 'L': logical_value(bytes, &value); break;
            case 'M':
                // Memo texts keep their trailing blanks whatever keep_blanks says. Where the field
                // points to no memo, a fresh value replaces what the previous record left.
                if (file_->memo(t.field, &memo)) text_value(memo, page, true, &value);
                else value = ImportValue{};
                break;
            }
            report_.fields[k].faults[static_cast<int>(value.fault)] += value.fault != ValueFault::none;
            // The order of the tests matters: null comes first, then the column's kind picks out
            // booleans, and for the rest the value itself decides between integer and text.
            if (value.null) writer_->set_null(k);
            else if (t.kind == db::ValueKind::boolean) writer_->set_boolean(k, value.logical);
            else if (value.is_integer) writer_->set_integer(k, value.integer);
            else writer_->set_text(k, value.text);
        }
        writer_->insert_row();
        ++report_.rows;
        // True at multiples of 4096, counted in records rather than rows because total counts
        // records too.
        if ((report_.records & 4095) == 0) progress(report_.records, total);
    }
    // A salvaged file may end before total is reached, so the last call reports the full count
    // regardless.
    progress(total, total);
}

void ImportRun::commit() {
    writer_->commit();
    // Marked only after the commit has returned; if it throws, the destructor still rolls back.
    transaction_.committed = true;
}

std::vector<std::string> ImportRun::report_lines() const {
    // Indexed by the fault's number, as faults is in ImportFieldReport; 0 means no fault and has
    // no text. A new fault needs a line here, a larger faults array and a higher loop bound below.
    static const char* const kFaults[] = {
        nullptr,
        "чисел, записанных '*' (не поместились в поле), сохранено пустыми",
        "значений, которые не число, сохранено пустыми",
        "чисел, у которых больше цифр, чем в столбце, сохранено пустыми",
        "невозможных дат сохранено пустыми",
        "логических значений не из T, F, Y, N сохранено пустыми",
        "текстов с байтами, которых нет в кодовой странице, сохранено пустыми",
    };
    std::vector<std::string> lines;
    for (const ImportFieldReport& f : report_.fields)
        for (int k = 1; k < 7; ++k)
            if (f.faults[k])
                lines.push_back(cp1251(f.field) + ": " + kFaults[k] +
                                (k == 6 ? " (" + report_.code_page + ")" : "") + ": " + std::to_string(f.faults[k]));
    if (report_.deleted)
        lines.push_back(std::string(options_.with_deleted ? "записей, помеченных удалёнными, загружено"
                                                          : "записей, помеченных удалёнными, пропущено") +
                        ": " + std::to_string(report_.deleted));
    if (report_.salvaged)
        lines.push_back("размер файла не соответствует заголовку: прочитано целых записей " +
                        std::to_string(report_.records) + ", по заголовку " + std::to_string(report_.header_records));
    return lines;
}
