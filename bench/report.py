"""The benchmark page: runs the export and the index build beside the peers installed here
and writes docs/benchmarks.md with the figures and two plots, time and peak memory against
rows. Run through bench/report.sh, which builds the Release tree first:

    bash bench/report.sh [--rows 100000,1000000[,4000000]] [--runs N] [--work DIR]

Export: trevik-export copies an SQLite `client` table (bench/client_table.sh) into a .dbf;
the peers are ogr2ogr writing the same rows as a CP866 shapefile table (when GDAL is
installed) and a floor that only reads the rows with the sqlite3 shell and writes a file
as large as trevik's. Index: build/release/bench/reindex_bench, whose own floor is a
std::sort of the key bytes and a sequential write, and whose other peer is SQLite's
CREATE INDEX over the same rows.

Each figure is the best elapsed time of --runs runs, which keeps other work on the
machine out of it, and the largest peak resident set of those runs, taken from the
program's own resource usage (/usr/bin/time).
"""

import argparse
import datetime
import os
import platform
import shutil
import subprocess
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
EXPORT = os.path.join(BUILD, "tools", "trevik-export", "trevik-export")
REINDEX_BENCH = os.path.join(BUILD, "bench", "reindex_bench")
DOCS = os.path.join(ROOT, "docs")


class Figure:
    def __init__(self, seconds, peak_mb):
        self.seconds = seconds
        self.peak_mb = peak_mb


def measure(argv, cwd, runs, before=None):
    """Runs argv `runs` times in cwd: the best elapsed seconds and the largest peak memory."""
    best, peak_kb = None, 0
    usage = os.path.join(cwd, "time.log")
    for _ in range(runs):
        if before:
            before()
        # /usr/bin/time forks the program from a small process of its own: a child forked
        # from this interpreter would carry the interpreter's resident set as its peak.
        with open(os.path.join(cwd, "run.log"), "wb") as log:
            start = time.monotonic()
            done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", usage] + argv, cwd=cwd,
                                  stdout=subprocess.DEVNULL, stderr=log)
            elapsed = time.monotonic() - start
        if done.returncode != 0:
            with open(os.path.join(cwd, "run.log"), errors="replace") as log:
                sys.exit("failed: %s\n%s" % (" ".join(argv), log.read()[-2000:]))
        with open(usage) as f:
            peak_kb = max(peak_kb, int(f.read().split()[-1]))
        best = elapsed if best is None else min(best, elapsed)
    return Figure(best, peak_kb / 1024.0)


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def export_figures(rows, runs, work):
    """{tool: Figure} for one table size."""
    db = os.path.join(work, "client%d.db" % rows)
    if not os.path.exists(db):
        print("making %s" % db, flush=True)
        subprocess.run(["bash", os.path.join(ROOT, "bench", "client_table.sh"), db, str(rows)], check=True)
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    dbf = os.path.join(out, "client.dbf")

    def clear_out():
        for name in os.listdir(out):
            if name not in ("run.log", "time.log"):
                os.unlink(os.path.join(out, name))

    env_free = ["env", "TREVIK_CONFIG=/dev/null"]
    figures = {"trevik-export": measure(env_free + [EXPORT, "--base", db, "--uid", "bench//", "client"], out, runs,
                                        clear_out)}
    size = os.path.getsize(dbf)
    if shutil.which("ogr2ogr"):
        figures["ogr2ogr"] = measure(["ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=CP866", dbf, db, "client"],
                                     out, runs, clear_out)
    read = measure(["sqlite3", db, "SELECT * FROM client"], out, runs)
    megabytes = (size + 1048575) // 1048576
    write = measure(["dd", "if=/dev/zero", "of=" + os.path.join(out, "floor.bin"), "bs=1M",
                     "count=%d" % megabytes, "status=none"], out, runs, clear_out)
    clear_out()
    figures["floor (read + write)"] = Figure(read.seconds + write.seconds, max(read.peak_mb, write.peak_mb))
    return figures, size


def index_figures(rows_list, runs, work):
    """{(rows, key): {tool: Figure}} from reindex_bench's table."""
    place = os.path.join(work, "index")
    fresh_dir(place)
    args = [REINDEX_BENCH, "--records", ",".join(str(r) for r in rows_list), "--repeat", str(runs), "--dir", place]
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    # Rows: records key reindex-s peak floor-s peak sqlite-s peak ratio ratio [...]
    figures = {}
    for line in text.splitlines():
        cells = line.split()
        if len(cells) < 8 or not cells[0].isdigit():
            continue
        numbers = [float(c) for c in cells[2:8]]
        figures[(int(cells[0]), cells[1])] = {
            "trevik reindex": Figure(numbers[0], numbers[1]),
            "floor (sort + write)": Figure(numbers[2], numbers[3]),
            "SQLite CREATE INDEX": Figure(numbers[4], numbers[5]),
        }
    if not figures:
        sys.exit("reindex_bench printed no figures:\n" + text)
    return figures


def plot(path, title_unit, value, export, index, rows_list, key, log_y):
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2))
    panels = [(axes[0], "Export of the client table", {r: export[r][0] for r in rows_list}),
              (axes[1], "Index build, key %s" % key, {r: index[(r, key)] for r in rows_list if (r, key) in index})]
    for ax, title, by_rows in panels:
        tools = list(next(iter(by_rows.values())).keys())
        for tool in tools:
            xs = [r for r in rows_list if r in by_rows and tool in by_rows[r]]
            ax.plot(xs, [value(by_rows[r][tool]) for r in xs], marker="o", label=tool,
                    linestyle="--" if tool.startswith("floor") else "-")
        ax.set_xscale("log")
        if log_y:
            ax.set_yscale("log")
        ax.set_xlabel("rows")
        ax.set_ylabel(title_unit)
        ax.set_title(title)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def first_line(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.splitlines()[0].strip()
    except (OSError, IndexError):
        return "not installed"


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_gb = int(f.readline().split()[1]) / 1048576
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout
    return ("%s, %d cores, %.0f GiB memory, Linux %s; trevik at commit %s; %s; %s"
            % (cpu, os.cpu_count(), mem_gb, platform.release(), commit.strip() or "?",
               first_line(["ogr2ogr", "--version"]), "SQLite " + first_line(["sqlite3", "--version"]).split(" ")[0]))


def odbc_section():
    """The ODBC rows, as bench/odbc_bench.sh last wrote them to docs/odbc-bench.md (that
    benchmark needs two database servers, so this page takes its figures rather than making
    them); nothing when it has not run."""
    path = os.path.join(DOCS, "odbc-bench.md")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        body = f.read().splitlines()[1:]  # without its title
    return ["## Through ODBC", ""] + [line for line in body] + \
           ["", "Made by `bash bench/odbc_bench.sh`, also on [odbc-bench.md](odbc-bench.md).", ""]


def import_section():
    """The import's figures, as bench/import_bench.sh last wrote them to docs/import-bench.md
    (it starts a PostgreSQL server of its own, so this page takes its figures rather than
    making them); nothing when it has not run."""
    path = os.path.join(DOCS, "import-bench.md")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        body = f.read().splitlines()[1:]  # without its title
    return ["## Import", ""] + [line for line in body] + \
           ["", "Made by `bash bench/import_bench.sh`, also on [import-bench.md](import-bench.md).", ""]


def write_page(rows_list, runs, export, index, keys):
    lines = [
        "# Benchmarks",
        "",
        "Made by `bash bench/report.sh --rows %s --runs %d` on %s (%s)."
        % (",".join(str(r) for r in rows_list), runs, datetime.date.today().isoformat(), machine()),
        "Each time is the best of %d runs; memory is the largest peak resident set of those runs." % runs,
        "To make it on another machine: `bash bench/report.sh` alone takes 100,000 and 1,000,000 rows "
        "(a minute or two); `--rows 100000,1000000,4000000` adds four million (about four minutes).",
        "",
        "![Time against rows](bench-time.png)",
        "",
        "![Peak memory against rows](bench-memory.png)",
        "",
        "## Export",
        "",
        "The SQLite table `client` of `bench/client_table.sh` (five columns: a number, 40 characters "
        "of Cyrillic text, an amount, a date, a small number) copied into a `.dbf` file. ogr2ogr "
        "writes the same rows as the table of a shapefile with CP866 text; the floor reads the rows "
        "with the sqlite3 shell and writes a file as large as trevik's, and nothing else.",
        "",
    ]
    tools = list(export[rows_list[0]][0].keys())
    lines.append("| rows | .dbf size | " + " | ".join("%s s | MB" % t for t in tools) + " | trevik / floor |")
    lines.append("|---:|---:|" + "---:|---:|" * len(tools) + "---:|")
    for r in rows_list:
        figs, size = export[r]
        cells = ["%.2f | %.1f" % (figs[t].seconds, figs[t].peak_mb) for t in tools]
        floor = figs["floor (read + write)"].seconds
        lines.append("| %d | %.1f MB | %s | %.2f |" % (r, size / 1048576, " | ".join(cells),
                                                       figs["trevik-export"].seconds / floor))
    lines += [
        "",
        "## Index build",
        "",
        "`build/release/bench/reindex_bench`: an index over every record of a generated table, on a "
        "10-character key (K10), a 40-character key (K40) and a 12-character numeric field (N12). "
        "The floor reads the key bytes from the file, sorts them with their record numbers and "
        "writes them out sequentially; SQLite builds `CREATE INDEX` on the same rows. The plots show K10.",
        "",
    ]
    itools = ["trevik reindex", "floor (sort + write)", "SQLite CREATE INDEX"]
    lines.append("| rows | key | " + " | ".join("%s s | MB" % t for t in itools) + " | trevik / SQLite |")
    lines.append("|---:|---|" + "---:|---:|" * len(itools) + "---:|")
    for r in rows_list:
        for k in keys:
            if (r, k) not in index:
                continue
            figs = index[(r, k)]
            cells = ["%.3f | %.1f" % (figs[t].seconds, figs[t].peak_mb) for t in itools]
            lines.append("| %d | %s | %s | %.2f |" % (r, k, " | ".join(cells),
                                                      figs["trevik reindex"].seconds / figs["SQLite CREATE INDEX"].seconds))
    lines += ["", "The export benchmark with a wide table and the commit floor is `bash bench/export_bench.sh`;",
              "the export against the floor of reading and recoding alone is on [export-floor.md](export-floor.md).", ""]
    lines += odbc_section()
    lines += import_section()
    with open(os.path.join(DOCS, "benchmarks.md"), "w") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", default="100000,1000000", help="table sizes, comma-separated")
    parser.add_argument("--runs", type=int, default=3, help="runs per figure; the best time counts")
    parser.add_argument("--work", default="/tmp/trevik-report", help="folder for the tables and files")
    args = parser.parse_args()
    rows_list = [int(r) for r in args.rows.split(",")]
    os.makedirs(args.work, exist_ok=True)

    export = {}
    for r in rows_list:
        print("export, %d rows" % r, flush=True)
        export[r] = export_figures(r, args.runs, args.work)
    print("index build, %s rows" % args.rows, flush=True)
    index = index_figures(rows_list, args.runs, args.work)
    keys = sorted({k for (_, k) in index})
    key = "K10" if "K10" in keys else keys[0]

    plot(os.path.join(DOCS, "bench-time.png"), "seconds (best of %d)" % args.runs, lambda f: f.seconds,
         export, index, rows_list, key, True)
    plot(os.path.join(DOCS, "bench-memory.png"), "peak resident memory, MB", lambda f: f.peak_mb,
         export, index, rows_list, key, False)
    write_page(rows_list, args.runs, export, index, keys)
    print("wrote docs/benchmarks.md, docs/bench-time.png, docs/bench-memory.png")


if __name__ == "__main__":
    main()
