// The export run: ExportRun's stages, Button1Click, and what its front ends need around it.
//
// One press of the OK button checks the boxes, connects (or reuses the connection), tests
// that the table exists, counts its rows (when a progress bar is seen), reads its columns, creates the .dbf file, copies
// every selected row into it, closes it, builds its indexes and puts the set in place. It works synchronously and shows its progress
// only through the form's panel, progress bar and message boxes.
//
// What the run keeps true:
//   (1) Database errors are not caught: they leave the run where they occur, with the
//       panel and progress bar as they were. The run's texts, lists, catalogue, lock and
//       files are members of its ExportRun, declared in the order of their cleanups
//       (export_run.h), so an error frees them, closes the table and removes its
//       temporary file in the output folder.
//   (2) A connection that opened is kept for the life of the session, whatever the boxes
//       say later; one whose Open failed is tried again by the next run with that run's
//       texts.
//   (3) A where text that is empty by EMPTY, or begins with '#', means no condition, in the
//       count query and in the row query alike.
//   (4) A number is never stored as another number: a value that is not a plain decimal
//       number (a blob, whatever its bytes), or whose layout is longer than its field,
//       fills the field with '*'.
//   (5) TABLE.dbf and what goes beside it are replaced only as a complete set: the run
//       builds every member under a temporary name (OutputFile, SetMember), the indexes
//       from the closed temporary table, checks the table against what it wrote and puts
//       the set in place the table last (output_set.h); a run that stops before that (a
//       report, a failed write, a database error) removes every temporary file and leaves
//       the old set as it was. The completion message comes only once the set is in place.
//   (6) Nothing is changed untold: whatever the copy changes is counted per field for the
//       report the front ends show after the completion message (export_report.h).
//   (7) The count and row queries name the table by the name the catalogue holds, as a
//       quoted identifier; the where text goes in as the user typed it.

#include "app/export_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "app/convert.h"
#include "app/output_file.h"
#include "app/output_place.h"
#include "app/output_set.h"
#include "app/table_check.h"
#include "app/table_indexes.h"
#include "app/owners.h"
#include "app/source_lookup.h"
#include "dbf/dbf.h"
#include "toolkit/codepage.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

const char* const kCaption = "TREVIK";

struct OwnedCatalog {
    ColumnCatalog* catalog = nullptr;
    OwnedCatalog() = default;
    OwnedCatalog(const OwnedCatalog&) = delete;
    OwnedCatalog& operator=(const OwnedCatalog&) = delete;
    ~OwnedCatalog() { FreeColumns(&catalog); }
};

// The run's table from Dbfuse on: a run that ends before closing it (a report, a database
// error) closes it on the way out, and the temporary file then goes with its OutputFile.
struct RunTable {
    ExportSession& session;
    explicit RunTable(ExportSession& s) : session(s) {}
    RunTable(const RunTable&) = delete;
    RunTable& operator=(const RunTable&) = delete;
    ~RunTable() { CloseLeftOpenTable(session); }
};

bool has_condition(const std::string& where) { return !EMPTY(where.c_str()) && where[0] != '#'; }

// The table file's name: the typed name without its trailing blanks, in the file system's
// own encoding.
std::string table_file_name(const std::string& table) {
    OwnedText name;
    STRCPY(&name.s, table.c_str());
    if (name.s) RTRIM(name.s);
    return utf8_from_cp1251(name.s ? name.s : "");
}

// The indexes the front end gave, or else those trevik.ini lists for the table, which is
// looked for from the current folder. False, after a report, when one of them is not a
// sound description.
bool indexes_wanted(const ExportOutput& output, const std::string& table, std::vector<IndexSpec>* wanted) {
    *wanted = output.indexes_given ? output.indexes : load_index_settings(table);
    for (const IndexSpec& index : *wanted) {
        if (!index_spec_sound(index)) {
            SysError(("Неверное описание индекса: " + index.file + "=" + index.expr).c_str(), 1);
            return false;
        }
    }
    return true;
}

// The temporary name of a member beside the table: its engine name, '~' and the six
// characters of the run's temporary table (output_set.h, (2)).
std::string temporary_member(const std::string& name, const std::string& suffix) { return name + "~" + suffix; }

// The engine's name of a file name (UTF-8): up to its first '.'.
std::string engine_name_of(const std::string& file) {
    OwnedText cut;
    cut.s = dbf_file_name(file.c_str(), "");
    return cut.s ? cut.s : "";
}

// Marks the new table as CP866 for the readers of today that look at the header's language
// byte (29): 0x65, the mark of the DOS Cyrillic code page. The engine leaves it 0, as the
// DOS programs the file is made for write it (they ignore it); closing the table keeps it.
// False after a report.
bool mark_code_page(int fd, const std::string& shown) {
    constexpr off_t kLanguageByte = 29;
    const unsigned char cp866 = 0x65;
    if (os_write(fd, &cp866, 1, kLanguageByte) == 1) return true;
    SysError_with_reason(("Ошибка записи файла " + cp1251_from_utf8(shown)).c_str(), 2, errno);
    return false;
}

}  // namespace

int ProgressPosition(long copied, long total) {
    if (total <= 0) return 0;
    long long position = static_cast<long long>(copied) * 100 / total;
    return position > 100 ? 100 : static_cast<int>(position);
}

void CloseLeftOpenTable(ExportSession& session) {
    if (session.open_table.empty()) return;
    std::string alias;
    alias.swap(session.open_table);
    Dbf_close(alias.c_str());
}

std::string TooManyColumnsMessage(int columns) {
    return "В таблице " + std::to_string(columns) + " столбцов, а в файле DBF может быть не больше " +
           std::to_string(kMostFields) + " полей";
}

std::string MissingDatabaseMessage(db::SourceLookup found, const std::string& base) {
    switch (found) {
    case db::SourceLookup::none_given: return "Не задано имя базы данных !";
    case db::SourceLookup::no_file: return "Нет файла базы данных: " + base;
    case db::SourceLookup::not_a_file: return "Не файл базы данных (папка): " + base;
    default: return "База данных " + base + " не найдена: нет ни файла, ни источника данных ODBC с таким именем";
    }
}

std::string NoSuchTableMessage(const std::string& table) { return "Нет таблицы с указанным именем: " + table; }

std::string NoSuchTableMessage(const std::string& table, bool garbled) {
    if (!garbled) return NoSuchTableMessage(table);
    return NoSuchTableMessage(table) +
           ". Драйвер ODBC этого источника не принимает текст в Юникоде: имя он получает в UTF-8, и если его "
           "кодировка другая, нелатинские буквы имени доходят до базы данных другими символами";
}

std::string RecordTooLongMessage(long bytes) {
    return "Запись таблицы заняла бы " + std::to_string(bytes) + " байт, а в файле DBF запись не длиннее " +
           std::to_string(kMostRecordBytes) + " байт";
}

std::vector<std::string> ReportLines(const RunReport& report) { return ReportLines(report.fields); }

// The members of a run (export_run.h, (1)), in the order the stages make them. Reordering
// them changes the order of their cleanups: the run table must close before any temporary
// file of the set goes, and every temporary file must go before the set's lock is let go
// (the next run would take a file still in use for a leftover). The process's folder is
// never changed: every file in the output folder is named by its path (output_place.h).
struct ExportRun::Owned {
    // ConnectAndCheck
    long total = 0;              // rows the count query counted (0 if not asked): scales the progress bar
    std::string catalogue_name;  // the table's name as the catalogue holds it (7)
    // Describe
    OwnedCatalog catalog;
    int columns = 0;
    OwnedText description;            // the field description Dbf_creat reads
    std::vector<ColumnPlan> plan;     // how each column's values are converted
    std::vector<IndexSpec> wanted;    // the indexes built beside the table
    OutputPlace place;                // where the table goes
    // Create: files in the output folder, each named by its path, from here down
    SetLock lock;                     // the set's, before the old files are looked at
    std::string final_name;           // FOLDER/NAME.dbf, the table's path
    std::optional<OutputFile> output;
    std::string created_header;       // the header Dbf_creat wrote, for the check before the move
    // Index: the indexes, then the code-page file, under their temporary names
    std::vector<std::unique_ptr<SetMember>> beside;
    std::optional<RunTable> run_table;  // the open table, closed before any file of the set goes
};

ExportRun::ExportRun(FormView& form, ExportSession& session)
    : form_(form), session_(session), owned_(std::make_unique<Owned>()) {}

ExportRun::~ExportRun() = default;

bool ExportRun::ConnectAndCheck() {
    db::TADOQuery& ADO1 = session_.ADO1;

    if (EMPTY(form_.Text(Control::table).c_str())) {
        form_.MessageBox("Не задано имя таблицы !", kCaption);
        report_.end = RunEnd::no_table_name;
        return false;
    }

    form_.SetVisible(Control::Panel1, true);
    form_.SetPanelTop(98);
    form_.SetPanelCaption("Соединение с ORACLE");
    form_.Repaint();

    // A database that is not there is told as such before the user/password text is
    // looked at: otherwise a mistyped name would read as a bad password. A connection made
    // is kept whatever the box says later (2), so it is looked for only until then.
    if (!session_.MainConnect.Connected()) {
        std::string base = form_.Text(Control::base);
        db::SourceLookup found = db::look_up_source(base);
        if (found != db::SourceLookup::found) {
            form_.MessageBox(MissingDatabaseMessage(found, base), kCaption);
            report_.end = RunEnd::no_database;
            return false;
        }
    }

    // SQLite takes no user name and password: with nothing typed, an SQLite source gets
    // empty ones rather than a refusal.
    OwnedList uid;
    std::string uid_text = form_.Text(Control::Uid);
    if (uid_text.empty() && db::names_sqlite_file(form_.Text(Control::base))) uid_text = "//";
    STRSPLIT(uid_text.c_str(), &uid.list, '/');
    if (uid.count() < 2) {
        form_.MessageBox("Неверное имя пользователя и пароль", kCaption);
        report_.end = RunEnd::bad_user_password;
        return false;
    }

    // Made once (2); a connection that has never opened is tried again with these texts.
    if (!session_.MainConnect.Connected()) {
        session_.MainConnect.ConnectionString =
            "Provider=MSDAORA.1;Password=" + db::quote_connection_value(uid.at(2)) +
            ";Persist Security Info=True;User ID=" + db::quote_connection_value(uid.at(1)) +
            ";Data Source=" + db::quote_connection_value(form_.Text(Control::base));
        session_.MainConnect.Open();
    }

    form_.SetPanelCaption("Открытие таблицы");
    form_.Repaint();

    // A name holding a path separator names no table and must not put a file anywhere but
    // in the current directory.
    std::string table = form_.Text(Control::table);
    if (table.find_first_of("/\\") != std::string::npos || !TableExists(table.c_str(), ADO1, &owned_->catalogue_name)) {
        form_.MessageBox(NoSuchTableMessage(table, ADO1.MayGarbleName(table)), kCaption);
        report_.end = RunEnd::no_such_table;
        return false;
    }

    M_FREE(&uid.list);

    // The count scales the progress bar. Where no bar is seen it is not asked for: on a large
    // table the database reads every row once more for it (a condition it would refuse then
    // fails the row query instead, with the same message, before any file is in place).
    if (!form_.ShowsProgress()) return true;
    ADO1.Close();
    ADO1.SQL.Clear();
    OwnedText work;
    STRSET(&work.s, "select count(*) from ", sql_identifier(owned_->catalogue_name.c_str(), ADO1).c_str(), nullptr);
    std::string where = form_.Text(Control::where);
    if (has_condition(where)) STRADD(&work.s, " where ", where.c_str(), nullptr);
    ADO1.SQL.Add(work.s ? work.s : "");
    ADO1.Open();
    owned_->total = std::atol(ADO1.Fields[0].AsString().c_str());
    return true;
}

bool ExportRun::Describe() {
    Owned& run = *owned_;
    // No catalogue means an allocation failed (reported): there is nothing to create.
    run.columns =
        ReadColumns(form_.Text(Control::table).c_str(), &run.catalog.catalog, session_.ADO1, &run.catalogue_name);
    if (!run.catalog.catalog) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    if (run.columns > kMostFields) {
        form_.MessageBox(TooManyColumnsMessage(run.columns), kCaption);
        report_.end = RunEnd::too_many_columns;
        return false;
    }
    long record = FieldDescription(&run.description.s, run.catalog.catalog, run.columns, &run.plan,
                                   session_.output.precision_widths ? NumberWidths::precision : NumberWidths::type);
    if (record > kMostRecordBytes) {
        form_.MessageBox(RecordTooLongMessage(record), kCaption);
        report_.end = RunEnd::too_many_columns;
        return false;
    }

    // The indexes are known and checked before any file is made: a bad description must not
    // cost the old table, and trevik.ini is looked for where the run started.
    std::string table = form_.Text(Control::table);
    if (!indexes_wanted(session_.output, table, &run.wanted)) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    // A key naming no field is found now, not after the set was begun.
    std::vector<std::string> fields;
    for (const ColumnPlan& column : run.plan) fields.push_back(column.field);
    for (const IndexSpec& index : run.wanted) {
        std::string missing = missing_key_field(index, fields);
        if (!missing.empty()) {
            SysError(("Неверное описание индекса: " + index.file + "=" + index.expr + " (нет поля " + missing + ")").c_str(), 1);
            report_.end = RunEnd::engine_failed;
            return false;
        }
    }
    std::string place_fault;
    if (!resolve_output(session_.output.path, table_file_name(table), &run.place, &place_fault)) {
        SysError(("Нет места для таблицы: " + cp1251_from_utf8(place_fault)).c_str(), 2);
        report_.end = RunEnd::engine_failed;
        return false;
    }
    if (!run.wanted.empty() && !index_folder_sound(run.place.folder)) {
        SysError(("Нет места для индексов: в имени папки " + cp1251_from_utf8(run.place.folder) + " есть '*'").c_str(), 2);
        report_.end = RunEnd::engine_failed;
        return false;
    }
    return true;
}

bool ExportRun::Create() {
    Owned& run = *owned_;
    // The new table file is made beside its final name and opened into a work area of its
    // own, which becomes current. A description the engine refused stops the run with its
    // report. Every file the run makes or reads in the output folder it names by its path
    // from the current folder, which it never changes (output_place.h).
    report_.file = run.place.path();
    if (!run.lock.Take(run.place.in(run.place.name), report_.file)) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    std::vector<std::string> names{run.place.name};
    for (const IndexSpec& index : run.wanted) names.push_back(engine_name_of(utf8_from_cp1251(index.file)));
    RemoveLeftovers(run.place.folder, names);
    OwnedText final_name;
    final_name.s = dbf_file_name(run.place.in(run.place.name).c_str(), ".dbf");
    if (!final_name.s) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    run.final_name = final_name.s;
    run.output.emplace(run.final_name, report_.file);
    if (!run.output->Create() ||
        Dbf_creat(run.output->engine_name().c_str(), run.description.s ? run.description.s : "") != 0 ||
        (session_.output.cpg && !mark_code_page(run.output->fd(), report_.file)) ||
        !ReadCreatedHeader(run.output->fd(), report_.file, &run.created_header)) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    char* alias = Dbfuse(run.output->engine_name().c_str(), nullptr, nullptr, 0);
    if (!alias) {
        // Reported by the engine; there is no table to copy into.
        report_.end = RunEnd::engine_failed;
        return false;
    }
    session_.open_table = alias;
    run.run_table.emplace(session_);
    return true;
}

bool ExportRun::Copy() {
    Owned& run = *owned_;
    db::TADOQuery& ADO1 = session_.ADO1;
    const std::vector<ColumnPlan>& plan = run.plan;

    // The row query takes the same table name and condition as the count (3, 7).
    std::string rows = "SELECT * FROM " + sql_identifier(run.catalogue_name.c_str(), ADO1);
    std::string where = form_.Text(Control::where);
    if (has_condition(where)) rows += " WHERE " + where;
    ADO1.Close();
    ADO1.SQL.Clear();
    ADO1.SQL.Add(rows);
    ADO1.Open();

    form_.SetVisible(Control::Panel1, false);
    form_.Repaint();
    int fields = ADO1.Fields.Count();
    long copied = 0;
    form_.SetProgress(0);
    form_.SetVisible(Control::ProgressBar1, true);

    // What each field's values had to go through, counted as they are copied.
    report_.fields = FieldReports(run.catalog.catalog, plan, fields);
    for (FieldReport& field : report_.fields) field.precision_widths = session_.output.precision_widths;

    // Each value is converted straight into its field's value buffer (Putfld_buffer), so
    // that a long export allocates nothing per value and copies no value twice: a text is
    // recoded by the cursor from the database's own encoding, a number laid out from the
    // cursor's view of it. A value holding a NUL is kept up to it, as a text of the engine
    // ends there. Every field the rows fill is written whole in every row; those they do not
    // fill keep the blanks of the one Dbfblank before the first row. A column with no field
    // is converted into a scratch byte and given to Putfld_len, which reports it, row after
    // row.
    std::vector<char*> into(static_cast<size_t>(fields));
    std::vector<size_t> room(static_cast<size_t>(fields));
    char no_field[1];
    for (int p = 1; p <= fields; ++p) {
        size_t column = static_cast<size_t>(p - 1);
        into[column] = Dbf_field(p) ? Putfld_buffer(p, &room[column]) : nullptr;
    }
    Dbfblank();

    bool written = true;
    while (!ADO1.Eof()) {
        form_.SetProgress(ProgressPosition(copied, run.total));
        db::Cursor& row = ADO1.Row();
        for (int p = 1; p <= fields; ++p) {
            size_t column = static_cast<size_t>(p - 1);
            FieldReport& field = report_.fields[column];
            char* value_buffer = into[column] ? into[column] : no_field;
            size_t made = 0;
            if (field.numeric) {
                bool binary = false;
                std::string_view value = row.number_view(static_cast<int>(column), &binary);
                // A number's text is short: a plain loop finds its NUL sooner than a call.
                size_t kept = 0;
                while (kept < value.size() && value[kept] != '\0') ++kept;
                count_value(field, value.size(), kept);
                count_number(field, binary ? not_a_number(static_cast<int>(room[column]), value_buffer, &made)
                                           : number_field(value.data(), kept, plan[column].width, plan[column].decimals,
                                                          static_cast<int>(room[column]), value_buffer, &made));
                value_buffer[made] = '\0';
            } else {
                // Only what the field keeps is recoded, so the stand-ins counted are the
                // ones stored.
                FieldText text = row.cp866_field(static_cast<int>(column), value_buffer, room[column]);
                count_text(field, text);
                made = text.written;
            }
            if (!into[column]) Putfld_len("", p, value_buffer, made);
        }
        if (Dbfappend() != 0) {
            written = false;  // reported; the file is left for the old one to stay
            break;
        }
        ++copied;
        ADO1.Next();
    }
    for (const FieldReport& field : report_.fields) report_.unfit_values += field.unfit + field.not_numbers;
    report_.rows = copied;
    ADO1.Close();
    if (written) form_.SetProgress(100);  // every selected row is in the table
    if (!written) report_.end = RunEnd::engine_failed;
    return written;
}

bool ExportRun::Index() {
    Owned& run = *owned_;
    // The table is closed with its header first: the indexes are built from it as it will
    // be put in place, and closing it with them gives them its stamp.
    std::string closing;
    closing.swap(session_.open_table);
    if (Dbf_close(closing.c_str()) != 0) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    const std::string suffix = run.output->suffix();
    std::vector<IndexSpec> temporary;
    for (const IndexSpec& index : run.wanted) {
        std::string name = engine_name_of(utf8_from_cp1251(index.file));
        std::string shown = OutputPlace{run.place.folder, name}.path(".ntx");
        report_.indexes.push_back(shown);
        run.beside.push_back(std::make_unique<SetMember>(
            run.place.in(name + ".ntx"), run.place.in(temporary_member(name, suffix) + ".ntx"), shown));
        temporary.push_back(IndexSpec{cp1251_from_utf8(temporary_member(name, suffix)), index.expr});
    }
    if (!BuildTableIndexes(run.output->engine_name(), run.place.folder, temporary) || SysError_end_requested()) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    for (const std::unique_ptr<SetMember>& member : run.beside) {
        if (!member->Hold()) {
            report_.end = RunEnd::engine_failed;
            return false;
        }
    }
    if (session_.output.cpg) {
        run.beside.push_back(std::make_unique<SetMember>(run.place.path(".cpg"),
                                                         run.place.in(temporary_member(run.place.name, suffix) + ".cpg"),
                                                         run.place.path(".cpg")));
        if (!run.beside.back()->Write("866")) {
            report_.end = RunEnd::engine_failed;
            return false;
        }
    }
    return true;
}

bool ExportRun::Commit() {
    Owned& run = *owned_;
    // Every member complete, checked and flushed before the first move (output_set.h, (2)).
    bool ready = TableIsAsWritten(run.output->fd(), run.created_header, report_.rows, report_.file) &&
                 run.output->Flush();
    for (const std::unique_ptr<SetMember>& member : run.beside) ready = ready && member->Flush() && member->Replaceable();
    off_t table_size = 0;
    if (ready && os_size(run.output->fd(), &table_size) == 0) report_.bytes = static_cast<long long>(table_size);
    // The members beside the table first, the table last (3).
    for (const std::unique_ptr<SetMember>& member : run.beside) ready = ready && member->Move();
    if (!ready || !run.output->Commit()) {
        report_.end = RunEnd::engine_failed;
        return false;
    }
    form_.MessageBox("Таблица выгружена в DBF", kCaption);
    form_.SetVisible(Control::ProgressBar1, false);
    return true;
}

RunReport ExportRun::Run() {
    if (ConnectAndCheck() && Describe() && Create() && Copy() && Index()) Commit();
    return report_;
}

RunReport Button1Click(FormView& form, ExportSession& session) {
    CloseLeftOpenTable(session);

    // The run keeps no copy of a box's text: it reads each box where the text is used, so
    // that every query and the file name take the text as the box holds it at that point.
    ExportRun run(form, session);
    return run.Run();
}
