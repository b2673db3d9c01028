// zorvane-bench: times what a user waits for on a file of RECORDS expenses and as many incomes (default
// 1,000,000 each), each step against the same SQL run through the engine alone on a connection of its own,
// alternating, several rounds. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/zorvane-bench [RECORDS] [--file PATH] [--rounds N] [--only a,b]
//                                                       [--server HOST:PORT/DB [--user NAME]]
// --file PATH keeps the generated file there and reuses it on later runs (building 2,000,000 records takes
// a while); without it the file goes to a temporary folder. After the human-readable timings it prints one
// line per step, "BENCH <step> program_ms=<median> engine_ms=<median>", and the memory line. --only runs
// the named steps alone (month-grid, day-bars, first-save-of-day, ..., rss, export-65k, reports, bill-import).
// --server runs the program on a PostgreSQL database instead: one without the program's tables gets them and
// a copy of the file's records first (the file is generated as above when missing); one that holds records is
// used as it is. The engine's figures are then the same statements through libpq on a session of their own
// (the month grid's and the day bars' also sent in one round trip, as "...-libpq-one-round-trip" lines).
// Steps that concern the file alone (its backups) are skipped there, and say so.
//
// Each step is a function of its own below; a step records its rounds with Bench::add().
#include "Backup.h"
#include "BillFixtures.h"
#include "BillImport.h"
#include "Connection.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "EntryPage.h"
#include "Format.h"
#include "JetDialect.h"
#include "MsgBox.h"
#include "Periods.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "Program.h"
#include "ProgramFolder.h"
#include "QueryFilter.h"
#include "QueryPage.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportsPage.h"
#include "Schema.h"
#include "StoreCopy.h"
#include "StoreSettings.h"
#include "SummaryTab.h"
#include "SystemPage.h"
#include "TDM.h"
#include "TForm1.h"
#include "TForm5.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <sqlcipher/sqlite3.h>
#include <vector>

// Every key derivation of the process passes here on its way to libcrypto: SQLCipher derives a page key
// from a passphrase with this function (thousands of iterations), and its HMAC key with the same function
// and a couple of iterations, which does not count.
namespace {
std::atomic<int> keyDerivations{0};
// Set on the bench's thread while it runs the engine alone: those derivations are not the program's.
thread_local bool engineSide = false;
struct EngineSide {
    EngineSide() { engineSide = true; }
    ~EngineSide() { engineSide = false; }
    EngineSide(const EngineSide&) = delete;
    EngineSide& operator=(const EngineSide&) = delete;
};
} // namespace
extern "C" int PKCS5_PBKDF2_HMAC_SHA1(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                                      int keylen, unsigned char* out) {
    using Fn = int (*)(const char*, int, const unsigned char*, int, int, int, unsigned char*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC_SHA1"));
    if (iter > 100 && !engineSide)
        ++keyDerivations;
    return next(pass, passlen, salt, saltlen, iter, keylen, out);
}

namespace {

long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}
long residentKb() {
    return statusKb("VmRSS:");
}
long peakKb() {
    return statusKb("VmHWM:");
}

template <typename F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Lets the event loop run until done() holds (a background result arriving).
void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// ---- the engine alone ----------------------------------------------------------------------------------

// year(), month() and day() of ISO date text, as the program registers them, for statements that use them.
void enginePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!t || std::strlen(t) < 10) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto part = reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx));
    const int at = part == 0 ? 0 : part == 1 ? 5 : 8;
    sqlite3_result_int(ctx, std::atoi(t + at));
}

// A store's engine on a connection of its own, running statements in its own dialect.
class Engine {
public:
    virtual ~Engine() = default;
    virtual bool server() const = 0;
    // Runs a statement and reads every column of every row; at most limit rows. Returns the rows read.
    virtual int rows(const QString& sql, const QVariantMap& params = {}, int limit = -1) = 0;
    int jet(const QString& jetSql, const QVariantMap& params = {}, int limit = -1) {
        return rows(JetDialect::translate(jetSql, server() ? JetDialect::Target::Postgres : JetDialect::Target::Sqlite),
                    params, limit);
    }
    virtual void exec(const QString& sql) = 0;
    // A column's sum over the rows, 0 for none, in the store's words.
    QString total(const QString& column) const {
        return server() ? QStringLiteral("coalesce(sum(%1), 0)").arg(column) : QStringLiteral("total(%1)").arg(column);
    }
};

class FileEngine : public Engine {
public:
    explicit FileEngine(const QString& path) {
        const EngineSide side;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray key = TDM::DatabasePassword.toUtf8();
        sqlite3_key(m_db, key.constData(), int(key.size()));
        sqlite3_busy_timeout(m_db, 5000);
        const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        sqlite3_create_function(m_db, "year", 1, flags, reinterpret_cast<void*>(0), enginePart, nullptr, nullptr);
        sqlite3_create_function(m_db, "month", 1, flags, reinterpret_cast<void*>(1), enginePart, nullptr, nullptr);
        sqlite3_create_function(m_db, "day", 1, flags, reinterpret_cast<void*>(2), enginePart, nullptr, nullptr);
        rows(QStringLiteral("select count(*) from sqlite_master"));
    }
    ~FileEngine() override { sqlite3_close_v2(m_db); }
    FileEngine(const FileEngine&) = delete;
    FileEngine& operator=(const FileEngine&) = delete;
    bool server() const override { return false; }
    sqlite3* handle() const { return m_db; }

    // Runs a statement in SQLite's dialect and reads every column of every row, as the command line tool
    // does when it prints them; at most limit rows. Each row goes to each when given. Returns the rows read.
    int rows(const QString& sql, const QVariantMap& params = {}, int limit = -1) override {
        return rows(sql, params, limit, {});
    }
    int rows(const QString& sql, const QVariantMap& params, int limit, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "engine: %s\n  %s\n", sqlite3_errmsg(m_db), text.constData());
            return -1;
        }
        for (auto it = params.begin(); it != params.end(); ++it) {
            const int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
            if (i == 0)
                continue;
            const QVariant& v = it.value();
            if (v.typeId() == QMetaType::QDate) {
                sqlite3_bind_text(st, i, v.toDate().toString(Qt::ISODate).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st, i, v.toDouble());
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(st, i, v.toLongLong());
            } else {
                sqlite3_bind_text(st, i, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            }
        }
        int n = 0;
        while ((limit < 0 || n < limit) && sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    sqlite3_column_text(st, c);
            if (each)
                each(st);
            ++n;
        }
        sqlite3_finalize(st);
        return n;
    }
    void exec(const QString& sql) override { sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db = nullptr;
};

// The server through libpq, on a session of its own, as the program's statements run (PgStatement) but with
// no dataset around them. A read of the first rows only asks the server for them (limit), which lets it plan
// for them; the program reads its first batch through a cursor.
class ServerEngine : public Engine {
public:
    explicit ServerEngine(const StoreSettings& settings) {
        m_con.connect(settings);
        rows(QStringLiteral("select count(*) from pg_class"));
    }
    bool server() const override { return true; }
    int rows(const QString& sql, const QVariantMap& params = {}, int limit = -1) override {
        return rows(sql, params, limit, {});
    }
    int rows(const QString& sql, const QVariantMap& params, int limit, const std::function<void(PgStatement&)>& each) {
        try {
            PgStatement st = m_con.prepareNative(
                limit < 0 ? sql : QStringLiteral("select * from (%1) as q limit %2").arg(sql).arg(limit));
            for (auto it = params.begin(); it != params.end(); ++it)
                if (st.hasParameter(it.key()))
                    st.bind(it.key(), it.value());
            int n = 0;
            while (st.step()) {
                for (int c = 0; c < st.columnCount(); ++c)
                    st.utf8View(c);
                if (each)
                    each(st);
                ++n;
            }
            return n;
        } catch (const DbError& e) {
            std::fprintf(stderr, "engine: %s\n  %s\n", qPrintable(e.message()), qPrintable(sql));
            return -1;
        }
    }
    // The same statement in one round trip (PQexecParams: no named statement prepared, described and dropped
    // around it), reading every cell: what libpq alone costs, below the statement class.
    int direct(const QString& sql, const QVariantMap& params = {}) {
        QStringList names;
        const QByteArray text = PgStatement::numbered(sql, &names).toUtf8();
        std::vector<QByteArray> values;
        std::vector<const char*> pointers;
        for (const QString& name : names) {
            const QVariant v = params.value(name);
            values.push_back(v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                                                            : v.toString().toUtf8());
        }
        for (const QByteArray& v : values)
            pointers.push_back(v.constData());
        PGresult* r = PQexecParams(m_con.handle(), text.constData(), int(pointers.size()), nullptr, pointers.data(),
                                   nullptr, nullptr, 0);
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < PQnfields(r); ++c)
                PQgetvalue(r, i, c);
        PQclear(r);
        return n;
    }
    // Commands that the server does not prepare (begin, rollback) go as they are.
    void exec(const QString& sql) override { PQclear(PQexec(m_con.handle(), sql.toUtf8().constData())); }

private:
    PgConnection m_con;
};

// ---- the bench's frame -----------------------------------------------------------------------------------

struct Figures {
    std::vector<double> program, engine;
};

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double minOf(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}
double maxOf(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

struct Bench {
    QString path;
    int records = 1000000;
    int rounds = 5;
    std::unique_ptr<Engine> engine;
    StoreSettings server; // server.server: the program runs on this database instead of the file
    std::vector<std::pair<QString, Figures>> steps; // in the order run
    long rssBeforeKb = 0, rssAfterCloseKb = 0;
    long startupPeakKb = 0;

    void add(const QString& step, double programMs, double engineMs) {
        auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == step; });
        if (it == steps.end()) {
            steps.push_back({step, {}});
            it = steps.end() - 1;
        }
        if (programMs >= 0)
            it->second.program.push_back(programMs);
        if (engineMs >= 0)
            it->second.engine.push_back(engineMs);
        std::printf("  %-38s program %9.1f ms   engine %9.1f ms\n", qPrintable(step), programMs, engineMs);
        std::fflush(stdout);
    }
};

void fill(const QString& path, int records) {
    Schema::createFile(path, TDM::DatabasePassword);
    Connection con;
    con.open(path, TDM::DatabasePassword);
    // Records spread over twenty years up to today, about 130 a day.
    const QDate last = Periods::today();
    const QDate first = last.addYears(-20);
    const qint64 days = first.daysTo(last) + 1;
    for (const char* table : {"expenses", "sincome"}) {
        con.beginTransaction();
        Statement st =
            con.prepareNative(QStringLiteral("insert into %1 (datee, teller, leibie, item, moneye, beizhu, zffs) "
                                             "values (:d, :t, '餐饮', '午饭', :m, '和朋友一起', '现金')")
                                  .arg(QLatin1String(table)));
        static const QStringList people = {"张三", "李四", "王芳", "赵六"};
        for (int i = 0; i < records; ++i) {
            st.reset();
            st.bind(QStringLiteral("d"), first.addDays(qint64(i) * days / records));
            st.bind(QStringLiteral("t"), people[i % people.size()]);
            st.bind(QStringLiteral("m"), double((i * 7919) % 50000) / 100.0);
            st.step();
        }
        con.commit();
    }
}

// The query page showing one result tab, with the filters of "所有日期" or of a period.
DataGrid* runQuery(QueryFilter::Tab tab, bool allDates, const QDate& from = {}, const QDate& to = {}) {
    Form1->cxPageControl1->setCurrentIndex(1);
    Form1->cxTabSheet4->cxPageControl3->setCurrentIndex(int(tab));
    QApplication::processEvents();
    // Clicked as the user does, so that their handlers set the pickers.
    const auto setBox = [](QCheckBox* box, bool checked) {
        if (box->isChecked() != checked)
            box->click();
    };
    setBox(Form1->cxTabSheet4->CheckBox2, false); // 当月
    setBox(Form1->cxTabSheet4->CheckBox1, allDates);
    if (!allDates) {
        Form1->cxTabSheet4->DateTimePicker1->setDate(from);
        Form1->cxTabSheet4->DateTimePicker2->setDate(to);
    }
    Form1->cxTabSheet4->BitBtn10Click();
    QApplication::processEvents();
    return tab == QueryFilter::Tab::Detail ? Form1->cxTabSheet4->DBGridEh2 : Form1->cxTabSheet4->DBGridEh5;
}

QList<int> footerSumColumns(const DataGrid* grid) {
    QList<int> sums;
    for (int c = 0; c < grid->columns().size(); ++c)
        if (grid->column(c).footerSum)
            sums << c;
    return sums;
}

void waitForFooters(DataGrid* grid) {
    const QList<int> sums = footerSumColumns(grid);
    waitUntil([&] {
        return std::none_of(sums.begin(), sums.end(),
                            [&](int c) { return grid->footerText(c) == QStringLiteral("…"); });
    });
}

// ---- the steps -------------------------------------------------------------------------------------------

bool startUp(Bench& b) {
    const int before = keyDerivations;
    bool opened = true;
    double ms = timeMs([&] {
        if (b.server.server)
            opened = Program::createObjectsOnServer(b.server);
        else
            Program::createObjects(b.path);
        if (opened)
            Form5->start();
        QApplication::processEvents();
    });
    if (!opened)
        return false;
    b.startupPeakKb = peakKb();
    std::printf("start-up to the first window:      %8.1f ms, %d key derivations, peak resident %ld MB\n", ms,
                keyDerivations - before, b.startupPeakKb / 1024);
    const double engineMs = timeMs([&] {
        if (b.server.server)
            ServerEngine e(b.server);
        else
            FileEngine e(b.path);
    });
    b.add(QStringLiteral("startup"), ms, engineMs);
    if (b.server.server) {
        // Where a server's start-up goes: one session, and one that also checks the program's tables.
        PgConnection con;
        const double connectMs = timeMs([&] { con.connect(b.server); });
        con.close();
        const double checkedMs = timeMs([&] { con.open(b.server); });
        std::printf("    (a session %.1f ms; a session and the tables' check %.1f ms)\n", connectMs, checkedMs);
    }
    return true;
}

void monthGrid(Bench& b) {
    const QDate today = Periods::today();
    for (int r = 0; r < b.rounds; ++r) {
        const double ms =
            timeMs([&] { Form1->cxTabSheet1->OpenExpenseRange(Periods::monthBegin(today), Periods::monthEnd(today)); });
        Dataset* ds = DM->ADOQ;
        QVariantMap params{{QStringLiteral("Pmonthbegin"), ds->param(QStringLiteral("Pmonthbegin"))},
                           {QStringLiteral("Pmonthend"), ds->param(QStringLiteral("Pmonthend"))}};
        const double engineMs = timeMs([&] { b.engine->jet(ds->sql(), params); });
        b.add(QStringLiteral("month-grid"), ms, engineMs);
        if (auto* server = dynamic_cast<ServerEngine*>(b.engine.get()))
            b.add(QStringLiteral("month-grid-libpq-one-round-trip"), -1, timeMs([&] {
                      server->direct(JetDialect::translate(ds->sql(), JetDialect::Target::Postgres), params);
                  }));
    }
    std::printf("    (%d records in the month)\n", DM->ADOQ->recordCount());
}

void dayBars(Bench& b) {
    const QDate today = Periods::today();
    const QVariantMap month{{QStringLiteral("b"), Periods::monthBegin(today)},
                            {QStringLiteral("e"), Periods::monthEnd(today)}};
    for (int r = 0; r < b.rounds; ++r) {
        const double ms = timeMs([&] {
            Form1->cxTabSheet1->RefreshExpenseDayBars();
            Form1->cxTabSheet1->RefreshIncomeDayBars();
        });
        // One grouped statement per kind gives the 31 sums.
        const double engineMs = timeMs([&] {
            for (const char* table : {"expenses", "sincome"})
                b.engine->rows(QStringLiteral("select datee, %1 from %2 where datee between :b and :e group by datee")
                                   .arg(b.engine->total(QStringLiteral("moneye")), QLatin1String(table)),
                               month);
        });
        b.add(QStringLiteral("day-bars"), ms, engineMs);
        if (auto* server = dynamic_cast<ServerEngine*>(b.engine.get()))
            b.add(QStringLiteral("day-bars-libpq-one-round-trip"), -1, timeMs([&] {
                      for (const char* table : {"expenses", "sincome"})
                          server->direct(QStringLiteral("select datee, coalesce(sum(moneye), 0) from %1 where datee "
                                                        "between :b and :e group by datee")
                                             .arg(QLatin1String(table)),
                                         month);
                  }));
    }
}

// The rows a grid shows first.
constexpr int FirstRows = 50;
// The size of a page read around a far row.
constexpr int FarPage = 100;

void allFirstRows(Bench& b) {
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQchaxun->close();
        QApplication::processEvents();
        DataGrid* grid = nullptr;
        const double ms = timeMs([&] {
            grid = runQuery(QueryFilter::Tab::Expenses, true);
            grid->grab();
        });
        const QString sql = DM->ADOQchaxun->sql();
        const double engineMs = timeMs([&] { b.engine->jet(sql, {}, FirstRows); });
        b.add(QStringLiteral("all-first-rows"), ms, engineMs);
    }
}

void allFooter(Bench& b) {
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQchaxun->close();
        DataGrid* grid = runQuery(QueryFilter::Tab::Expenses, true);
        const double ms = timeMs([&] { waitForFooters(grid); });
        const double engineMs = timeMs([&] {
            b.engine->rows(QStringLiteral("select %1 from expenses").arg(b.engine->total(QStringLiteral("moneye"))));
        });
        b.add(QStringLiteral("all-footer"), ms, engineMs);
    }
}

void farRowClick(Bench& b) {
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQchaxun->close();
        DataGrid* grid = runQuery(QueryFilter::Tab::Expenses, true);
        waitForFooters(grid); // the count makes the whole result scrollable
        grid->scrollToBottom();
        QApplication::processEvents();
        const long before = residentKb();
        const int last = grid->model()->rowCount() - 1;
        const QRect cell = grid->visualRect(grid->model()->index(last, 1));
        const double ms = timeMs([&] {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QApplication::processEvents();
        });
        const long grownKb = residentKb() - before;
        // The page around the row, read by key in reverse order.
        const double engineMs = timeMs([&] {
            b.engine->rows(QStringLiteral("select * from expenses order by datee desc, id desc"), {}, FarPage);
        });
        b.add(QStringLiteral("far-row-click"), ms, engineMs);
        std::printf("    (row %d of %d current, process grew %ld MB)\n", DM->ADOQchaxun->currentRow() + 1, last + 1,
                    grownKb / 1024);
    }
}

void detailFooter(Bench& b) {
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQscinome->close();
        DataGrid* grid = nullptr;
        const double ms = timeMs([&] {
            grid = runQuery(QueryFilter::Tab::Detail, true);
            waitForFooters(grid);
        });
        // The two tables' sums, each from its index.
        const double engineMs = timeMs([&] {
            for (const char* table : {"expenses", "sincome"})
                b.engine->rows(QStringLiteral("select %1 from %2")
                                   .arg(b.engine->total(QStringLiteral("moneye")), QLatin1String(table)));
        });
        b.add(QStringLiteral("detail-footer"), ms, engineMs);
    }
}

void detailLastRows(Bench& b) {
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQscinome->close();
        DataGrid* grid = runQuery(QueryFilter::Tab::Detail, true);
        waitForFooters(grid);
        const double ms = timeMs([&] {
            grid->scrollToBottom();
            grid->grab();
            const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 1);
            waitUntil([&] { return !last.data().toString().isEmpty(); });
        });
        // Each table's last rows in reverse order; merging two short lists costs nothing.
        const double engineMs = timeMs([&] {
            b.engine->rows(QStringLiteral("select *, '-1' as flag from expenses order by datee desc, id desc"), {},
                           FarPage);
            b.engine->rows(QStringLiteral("select *, '1' as flag from sincome order by datee desc, id desc"), {},
                           FarPage);
        });
        b.add(QStringLiteral("detail-last-rows"), ms, engineMs);
    }
    DM->ADOQscinome->close();
}

// One edit of the month grid's first record, stored; returns its id.
qint64 saveOneEdit(double delta) {
    Dataset* month = DM->ADOQ;
    month->first();
    month->setValue(QStringLiteral("moneye"), month->asFloat(QStringLiteral("moneye")) + delta);
    month->post(); // its after-post handler refreshes the day bars, as in the program
    return month->asInteger(QStringLiteral("id"));
}

// The same write through the engine; it leaves the value as it is, so the program's next edit of the record
// does not find it changed by another program.
double engineEdit(Bench& b, qint64 id) {
    return timeMs([&] {
        b.engine->rows(QStringLiteral("update expenses set moneye = moneye + 0 where id = :id"),
                       {{QStringLiteral("id"), id}});
    });
}

void saveWith1mOpen(Bench& b) {
    DM->ADOQchaxun->close();
    runQuery(QueryFilter::Tab::Expenses, true);
    const QDate today = Periods::today();
    Form1->cxTabSheet1->OpenExpenseRange(Periods::monthBegin(today), Periods::monthEnd(today));
    for (int r = 0; r < b.rounds; ++r) {
        const double delta = r % 2 ? -1 : 1;
        qint64 id = 0;
        const double ms = timeMs([&] { id = saveOneEdit(delta); });
        b.add(QStringLiteral("save-with-1m-open"), ms, engineEdit(b, id));
    }
    std::printf("    (%d of %d rows of the open result read)\n", DM->ADOQchaxun->fetchedCount(), b.records);
}

void firstSaveOfDay(Bench& b) {
    auto* file = dynamic_cast<FileEngine*>(b.engine.get());
    QTemporaryDir backups;
    const QString folder = backups.filePath(QStringLiteral("backup"));
    const QDate today = Periods::today();
    Form1->cxTabSheet1->OpenExpenseRange(Periods::monthBegin(today), Periods::monthEnd(today));
    DM->ADOCon.setBackupFolder(folder);
    for (int r = 0; r < b.rounds; ++r) {
        // A day of its own for each round, with no backup yet.
        const QDateTime day(today.addDays(r + 1), QTime(9, 0));
        DM->ADOCon.clock = [day] { return day; };
        const int derivations = keyDerivations;
        const double delta = r % 2 ? -1 : 1;
        qint64 id = 0;
        QElapsedTimer backupTime;
        backupTime.start();
        const double ms = timeMs([&] { id = saveOneEdit(delta); });
        DM->ADOCon.waitForBackup(); // the copy goes on in the background; here it is waited for
        const double backupMs = double(backupTime.nsecsElapsed()) / 1e6;
        b.add(QStringLiteral("first-save-of-day"), ms, engineEdit(b, id));
        // The whole copy through the engine's backup interface, on the engine's own connection.
        const QString copy = backups.filePath(QStringLiteral("engine.dat"));
        const double engineBackupMs = timeMs([&] {
            const EngineSide side;
            sqlite3* dest = nullptr;
            sqlite3_open_v2(QFile::encodeName(copy).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr);
            const QByteArray key = TDM::DatabasePassword.toUtf8();
            sqlite3_key(dest, key.constData(), int(key.size()));
            sqlite3_backup* bk = sqlite3_backup_init(dest, "main", file->handle(), "main");
            sqlite3_backup_step(bk, -1);
            sqlite3_backup_finish(bk);
            sqlite3_close(dest);
        });
        b.add(QStringLiteral("backup"), backupMs, engineBackupMs);
        std::printf("    (%d key derivations in the save and its backup)\n", keyDerivations - derivations);
        QFile::remove(copy);
        for (const QString& name : Backup::list(folder))
            QFile::remove(QDir(folder).filePath(name));
    }
    DM->ADOCon.setBackupFolder(QString());
    DM->ADOCon.clock = nullptr;
}

struct ReportChoice {
    int node;   // the report's place under the expense reports
    bool multi; // several months
    QString fromMonth, toMonth;
};

// From the press of "查看报表" to the preview painted.
std::pair<double, int> showReport(const ReportChoice& c) {
    const QDate today = Periods::today();
    const QString year = QString::number(today.year()) + QStringLiteral("年");
    Form1->cxPageControl1->setCurrentIndex(2);
    Form1->cxTabSheet39->TreeView1->setCurrentItem(Form1->cxTabSheet39->TreeView1->topLevelItem(0)->child(c.node));
    (c.multi ? Form1->cxTabSheet39->RadioButton2 : Form1->cxTabSheet39->RadioButton1)->setChecked(true);
    Form1->cxTabSheet39->ComboBox5->setCurrentText(year);
    Form1->cxTabSheet39->ComboBox6->setCurrentText(c.fromMonth);
    Form1->cxTabSheet39->ComboBox7->setCurrentText(year);
    Form1->cxTabSheet39->ComboBox8->setCurrentText(c.toMonth);
    const double ms = timeMs([&] {
        Form1->cxTabSheet39->BitBtn15Click();
        QApplication::processEvents();
    });
    return {ms, Form1->cxTabSheet39->frxReport1->pageCount()};
}

void reportStep(Bench& b, const QString& step, const ReportChoice& c) {
    for (int r = 0; r < b.rounds; ++r) {
        const auto [ms, pages] = showReport(c);
        const QString sql = DM->ADOQmonthreport->sql();
        int rows = 0;
        const double engineMs = timeMs([&] { rows = b.engine->jet(sql); });
        b.add(step, ms, engineMs);
        if (r == 0)
            std::printf("    (%d records, %d pages; resident %ld MB)\n", rows, pages, residentKb() / 1024);
    }
}

void reports(Bench& b) {
    ProgramFolder::setForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    const QString month = QString::number(Periods::today().month()) + QStringLiteral("月");
    const QString jan = QStringLiteral("1月");
    const QString dec = QStringLiteral("12月");
    reportStep(b, QStringLiteral("report-year"), {1, true, jan, dec});                     // 支出人统计报表
    reportStep(b, QStringLiteral("report-comprehensive-month"), {0, false, month, month}); // 支出综合统计报表
    reportStep(b, QStringLiteral("report-comprehensive-year-first-page"), {0, true, jan, dec});
}

void export65k(Bench& b) {
    auto* file = dynamic_cast<FileEngine*>(b.engine.get());
    auto* server = dynamic_cast<ServerEngine*>(b.engine.get());
    // The latest 65,426 expenses or a few fewer: a period that starts on a whole day.
    const QDate today = Periods::today();
    QString from;
    const int wanted = qMin(65426, b.records);
    const QString fromSql =
        QStringLiteral("select datee from expenses order by datee desc limit 1 offset %1").arg(wanted - 1);
    if (file)
        file->rows(fromSql, {}, 1, [&](sqlite3_stmt* st) {
            from = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        });
    else
        server->rows(fromSql, {}, -1, [&](PgStatement& st) { from = st.text(0); });
    const QDate begin = from.isEmpty() ? today.addYears(-30) : QDate::fromString(from, Qt::ISODate).addDays(1);
    QTemporaryDir out;
    const QString xls = out.filePath(QStringLiteral("export.xls"));
    const QString csv = out.filePath(QStringLiteral("export.csv"));
    for (int r = 0; r < b.rounds; ++r) {
        DM->ADOQchaxun->close();
        runQuery(QueryFilter::Tab::Expenses, false, begin, today);
        QFile::remove(xls);
        FileDialog::queueFileName(xls);
        MsgBox::queueAnswer(MsgBox::Answer::Ok); // "数据已导出！"
        const double ms = timeMs([&] { Form1->cxTabSheet4->SpeedButton6Click(); });
        const QString sql = DM->ADOQchaxun->sql();
        const double engineMs = timeMs([&] {
            QFile f(csv);
            f.open(QIODevice::WriteOnly);
            QByteArray line;
            if (server) {
                server->rows(JetDialect::translate(sql, JetDialect::Target::Postgres), {}, -1, [&](PgStatement& st) {
                    line.clear();
                    for (int c = 0; c < st.columnCount(); ++c) {
                        if (c)
                            line += ',';
                        const std::string_view cell = st.utf8View(c);
                        line.append(cell.data(), qsizetype(cell.size()));
                    }
                    line += '\n';
                    f.write(line);
                });
                return;
            }
            file->rows(JetDialect::translate(sql), {}, -1, [&](sqlite3_stmt* st) {
                line.clear();
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    if (c)
                        line += ',';
                    line += reinterpret_cast<const char*>(sqlite3_column_text(st, c)
                                                              ? sqlite3_column_text(st, c)
                                                              : reinterpret_cast<const unsigned char*>(""));
                }
                line += '\n';
                f.write(line);
            });
        });
        b.add(QStringLiteral("export-65k"), ms, engineMs);
        if (r == 0)
            std::printf("    (%d rows, %lld bytes)\n", DM->ADOQchaxun->recordCount(), QFileInfo(xls).size());
    }
    DM->ADOQchaxun->close();
}

// A generated 5,000-row payment-app bill read, planned (rules, duplicates) and imported in one transaction;
// then the same bill again, which must add nothing. Each round's bill has days and numbers of its own. The
// engine's figure is the same rows inserted by plain SQL in one transaction. A round's records and numbers are
// taken out again before and after it, so that a file or server used again imports the same rows (a bill
// imported before adds nothing).
void removeBill(int round) {
    const QString numbers = QStringLiteral("select recordid from billimported where kind = '%1' and txno like 'B%2-%'");
    DM->ADOCon.execNative(
        QStringLiteral("delete from expenses where id in (%1)").arg(numbers.arg(QStringLiteral("expense")).arg(round)));
    DM->ADOCon.execNative(
        QStringLiteral("delete from sincome where id in (%1)").arg(numbers.arg(QStringLiteral("income")).arg(round)));
    DM->ADOCon.execNative(QStringLiteral("delete from billimported where txno like 'B%1-%'").arg(round));
}

void billImport(Bench& b) {
    constexpr int Rows = 5000;
    QTemporaryDir dir;
    BillImport::Options options;
    options.person = QStringLiteral("张三");
    options.expenseMethod = QStringLiteral("现金");
    for (int r = 0; r < b.rounds; ++r) {
        QList<BillFixtures::BillRow> rows = BillFixtures::generated(Rows, QDate(1990, 1, 1).addDays(300 * r));
        for (BillFixtures::BillRow& row : rows)
            row.txNo = QStringLiteral("B%1-%2").arg(r).arg(row.txNo);
        const QString path = dir.filePath(QStringLiteral("bill%1.csv").arg(r));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(BillFixtures::utf8WithBom(BillFixtures::wechat(rows)));
        f.close();
        removeBill(r);
        int added = 0;
        const auto once = [&] {
            const BillImport::Table t = BillImport::readFile(path);
            const QList<BillImport::Row> planned =
                BillImport::plan(DM->ADOCon, t, BillImport::detect(t.header), options);
            added = BillImport::import(DM->ADOCon, planned, options).imported;
        };
        const double first = timeMs(once);
        const int firstAdded = added;
        const double again = timeMs(once);
        const double engineMs = timeMs([&] {
            b.engine->exec(QStringLiteral("begin"));
            for (int i = 0; i < firstAdded; ++i)
                b.engine->exec(QStringLiteral("insert into expenses (datee, teller, moneye, beizhu) values "
                                              "('1980-01-01', 'x', %1, 'bench')")
                                   .arg(i));
            b.engine->exec(QStringLiteral("rollback"));
        });
        b.add(QStringLiteral("bill-import-5000"), first, engineMs);
        b.add(QStringLiteral("bill-import-again"), again, -1);
        std::printf("    (%d rows imported, %d the second time)\n", firstAdded, added);
        removeBill(r);
    }
}

void memoryAfterClose(Bench& b) {
    DM->ADOQchaxun->close();
    QApplication::processEvents();
    b.rssBeforeKb = residentKb();
    runQuery(QueryFilter::Tab::Expenses, true);
    const double ms = timeMs([&] { DM->ADOQchaxun->fetchAll(); });
    std::printf("all expenses, read every row:      %8.1f ms, resident %ld MB\n", ms, residentKb() / 1024);
    DM->ADOQchaxun->close();
    QApplication::processEvents();
    b.rssAfterCloseKb = residentKb();
}

void printSummary(const Bench& b) {
    std::printf("\n%-38s %24s %24s %7s\n", "step (ms)", "program median (min-max)", "engine median (min-max)", "ratio");
    for (const auto& [step, f] : b.steps) {
        const double p = median(f.program);
        const double e = median(f.engine);
        std::printf("%-38s %8.1f (%6.1f-%7.1f) %8.1f (%6.1f-%7.1f) %7.1f\n", qPrintable(step), p, minOf(f.program),
                    maxOf(f.program), e, minOf(f.engine), maxOf(f.engine), e > 0 && p >= 0 ? p / e : 0.0);
    }
    std::printf("\n");
    for (const auto& [step, f] : b.steps)
        std::printf("BENCH %s program_ms=%.1f engine_ms=%.1f\n", qPrintable(step), median(f.program), median(f.engine));
    if (b.rssBeforeKb > 0)
        std::printf("BENCH rss-after-close-mb=%.1f rss-before-mb=%.1f\n", double(b.rssAfterCloseKb) / 1024,
                    double(b.rssBeforeKb) / 1024);
    std::printf("BENCH startup-peak-rss-mb=%.1f\n", double(b.startupPeakKb) / 1024);
    std::printf("BENCH peak-rss-mb=%.1f\n", double(peakKb()) / 1024);
    std::printf("BENCH key-derivations=%d\n", int(keyDerivations));
}

void generateIfMissing(const Bench& b) {
    if (!QFileInfo::exists(b.path)) {
        std::printf("generating %d expenses and %d incomes in %s ...\n", b.records, b.records, qPrintable(b.path));
        std::printf("generate:                          %8.0f ms\n", timeMs([&] { fill(b.path, b.records); }));
    } else {
        std::printf("using %s\n", qPrintable(b.path));
    }
}

// Gives the server database the program's tables and the file's records when it has none yet; a database
// that holds records is used as it is. False (said on stderr) when the database cannot be used.
bool prepareServer(const Bench& b) {
    try {
        PgConnection con;
        con.connect(b.server);
        const PgSchema::Status status = PgSchema::status(con);
        if (status == PgSchema::Status::Newer || status == PgSchema::Status::Foreign) {
            std::fprintf(stderr, "the database %s holds tables that are not this program's, or a newer program's\n",
                         qPrintable(b.server.database));
            return false;
        }
        if (status == PgSchema::Status::Current &&
            con.scalar(QStringLiteral("select count(*) from expenses")).toLongLong() > 0) {
            std::printf("using the records on %s\n", qPrintable(b.server.description()));
            return true;
        }
        generateIfMissing(b);
        if (status == PgSchema::Status::Missing)
            PgSchema::create(con);
        Connection file;
        file.open(b.path, TDM::DatabasePassword);
        std::printf("copying %s to %s ...\n", qPrintable(b.path), qPrintable(b.server.description()));
        std::fflush(stdout);
        QElapsedTimer said;
        said.start();
        const double copyMs = timeMs([&] {
            StoreCopy::toServer(file, con, [&](qint64 done, qint64 total) {
                if (said.elapsed() >= 10000) {
                    said.restart();
                    std::printf("  %lld of %lld rows\n", done, total);
                    std::fflush(stdout);
                }
                return true;
            });
        });
        std::printf("copy to the server:                %8.0f ms\n", copyMs);
        // The planner's statistics, which a server gathers by itself some time after a large load; gathered
        // here so that the first round does not depend on when that happens.
        const double analyzeMs = timeMs([&] { con.execNative(QStringLiteral("analyze")); });
        std::printf("analyze:                           %8.0f ms\n", analyzeMs);
        std::printf("BENCH copy-to-server ms=%.0f analyze_ms=%.0f\n", copyMs, analyzeMs);
        return true;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.message()), qPrintable(e.detail()));
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench b;
    QString file;
    QStringList only; // names of the steps to run (see the list below); all when empty
    const QStringList args = app.arguments().mid(1);
    try {
        b.server = StoreSettings::fromArguments(args);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    for (int i = 0; i < args.size(); ++i) {
        if ((args[i] == QLatin1String("--server") || args[i] == QLatin1String("--user")) && i + 1 < args.size())
            ++i; // read above
        else if (args[i].startsWith(QLatin1String("--server=")) || args[i].startsWith(QLatin1String("--user=")))
            continue;
        else if (args[i] == QLatin1String("--file") && i + 1 < args.size())
            file = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            b.rounds = qMax(1, args[++i].toInt());
        else
            b.records = args[i].toInt();
    }
    QTemporaryDir dir;
    b.path = file.isEmpty() ? dir.filePath(QStringLiteral("kv.dat")) : QFileInfo(file).absoluteFilePath();
    MsgBox::setTestMode(true);
    try {
        if (b.server.server) {
            if (!prepareServer(b))
                return 1;
            keyDerivations = 0; // the copy's opening of the file: the bench's, not the program's
            b.engine = std::make_unique<ServerEngine>(b.server);
        } else {
            generateIfMissing(b);
            b.engine = std::make_unique<FileEngine>(b.path);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }

    if (!startUp(b))
        return 1;
    Form1->show();
    QApplication::processEvents();
    struct Step {
        const char* name;
        void (*run)(Bench&);
        const char* fileOnly; // why the step is not run on a server, when it is not
    };
    const std::vector<Step> steps = {
        {"month-grid", monthGrid, nullptr},
        {"day-bars", dayBars, nullptr},
        {"first-save-of-day", firstSaveOfDay, "the daily backup is a copy of kv.dat"},
        {"all-first-rows", allFirstRows, nullptr},
        {"all-footer", allFooter, nullptr},
        {"far-row-click", farRowClick, nullptr},
        {"save-with-1m-open", saveWith1mOpen, nullptr},
        {"detail-footer", detailFooter, nullptr},
        {"detail-last-rows", detailLastRows, nullptr},
        {"rss", memoryAfterClose, nullptr},
        {"export-65k", export65k, nullptr},
        {"reports", reports, nullptr},
        {"bill-import", billImport, nullptr}, // last: it writes
    };
    for (const Step& step : steps) {
        if (!only.isEmpty() && !only.contains(QLatin1String(step.name)))
            continue;
        if (b.server.server && step.fileOnly)
            std::printf("%s: not run on a server (%s)\n", step.name, step.fileOnly);
        else
            step.run(b);
    }

    printSummary(b);
    b.engine.reset();
    Program::destroyObjects();
    return 0;
}
