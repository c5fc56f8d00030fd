// A web page in headless Chromium loads exported files as web code would: the
// ES module with `import`, the .js data file with a <script> element. The page
// writes a digest of every value it reads, which must be the digest of what
// Node.js reads from the same files, and what Node.js reads from the module
// is what the database holds.
#include "testsupport.h"
#include "typedsupport.h"

#include "export/celltext.h"
#include "export/exportjob.h"
#include "testdataset.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A default ExportStyle in which only the output format is chosen.
ExportStyle styleFor(ExportFormat format)
{
    ExportStyle style;
    style.format = format;
    return style;
}

// The page: the digests are computed as typedsupport::digestWithNode()
// computes them, over the same canonical text.
const char *const kPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Zarno export</title>
<script src="typed.js"></script>
</head><body><pre id="out">pending</pre>
<script type="module">
const tag = v => v === null ? ['null', '']
  : typeof v === 'number' ? ['number', Object.is(v, -0) ? '-0' : String(v)]
  : typeof v === 'string' ? ['string', v]
  : typeof v === 'boolean' ? ['boolean', String(v)]
  : ['other', JSON.stringify(v) + ' of type ' + typeof v];
async function sha256(text) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), b => b.toString(16).padStart(2, '0')).join('');
}
const out = {};
try {
  const m = await import('./typed.mjs');
  out.moduleRecords = m.default.length;
  out.module = await sha256(JSON.stringify([m.fields, m.default.map(r => m.fields.map(k => tag(r[k])))]));
  const p = await import('./products.mjs');
  out.products = await sha256(JSON.stringify([p.fields, p.default.map(r => p.fields.map(k => tag(r[k])))]));
  const records = [];
  for (let r = 0; r < window.recs; ++r) {
    const values = [];
    for (let i = 0; i < window.fields; ++i) values.push(tag(window['record' + i][r]));
    records.push(values);
  }
  out.js = await sha256(JSON.stringify([window.fields, records]));
} catch (e) {
  out.error = String(e);
}
document.getElementById('out').textContent = JSON.stringify(out);
</script></body></html>
)html";

// Serves a folder on loopback, as a web server would: modules as JavaScript.
const char *const kServer = R"js(
const http = require('http'), fs = require('fs'), path = require('path');
const root = process.argv[1];
const types = {'.html': 'text/html; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
               '.js': 'text/javascript; charset=utf-8'};
const server = http.createServer((request, response) => {
  const file = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
  fs.readFile(file, (error, data) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(data);
  });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(server.address().port + '\n'));
)js";

// Opens a TestDataset that runs `statement` on `database` and exports the whole result to `path`
// with en_US cell text. One call passes an empty database name; what that opens is up to
// TestDataset.
void exportTo(const std::string &database, const std::string &statement, const QString &path,
              ExportFormat format)
{
    TestDataset dataset;
    dataset.setDatabase(database);
    dataset.setStatement(statement);
    dataset.open();
    ExportJob job(dataset.result(), path.toStdString());
    job.run(CellFormat(QLocale(QLocale::English, QLocale::UnitedStates)), styleFor(format));
}

} // namespace

class TestChromiumLoad : public QObject
{
    Q_OBJECT

private slots:
    void pageReadsEveryValue();
};

// The order matters: the files are exported, then checked against SQLite and digested in Node.js,
// then served to Chromium, and finally the page's digests are compared with Node's.
void TestChromiumLoad::pageReadsEveryValue()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("typed.db"));
    QVERIFY(testsupport::makeSqliteFile(database, typedsupport::sqliteTypedScript()));
    const QString module = dir.filePath(QStringLiteral("typed.mjs"));
    const QString script = dir.filePath(QStringLiteral("typed.js"));
    const QString products = dir.filePath(QStringLiteral("products.mjs"));
    // These file names have to match the ones kPage refers to: typed.js through a script tag,
    // typed.mjs and products.mjs through import.
    exportTo(database.toStdString(), "SELECT * FROM typed", module, ExportFormat::Module);
    exportTo(database.toStdString(), "SELECT * FROM typed", script, ExportFormat::JavaScript);
    exportTo(std::string(), "SELECT * FROM products", products, ExportFormat::Module);
    // The page goes into the same folder the server shares, beside the exported files.
    testsupport::writeAll(dir.filePath(QStringLiteral("index.html")), kPage);

    // What Node.js reads from the module is what the database holds.
    const QString wrong = typedsupport::compareRecords(
        typedsupport::loadModule(module),
        typedsupport::expectedFromSqlite(database, "SELECT * FROM typed"), false);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The flag is true for both module files and false for the .js data file, which the page reads
    // through window globals.
    const QByteArray moduleDigest = typedsupport::digestWithNode(module, true);
    const QByteArray productsDigest = typedsupport::digestWithNode(products, true);
    const QByteArray scriptDigest = typedsupport::digestWithNode(script, false);
    // An empty digest means Node.js could not load that file.
    QVERIFY(!moduleDigest.isEmpty() && !productsDigest.isEmpty() && !scriptDigest.isEmpty());

    QProcess server;
    // With -e, process.argv[1] is the first argument after the script, so the server's root is the
    // temporary folder. Listening on port 0 lets the system pick a free port, which the server
    // prints on one line.
    server.start(QStringLiteral(ZARNO_NODE), {QStringLiteral("-e"), kServer, dir.path()});
    QVERIFY(server.waitForStarted());
    // Waits up to 30 seconds for the port line before reading it.
    QVERIFY(server.waitForReadyRead(30000));
    const QByteArray port = server.readLine().trimmed();
    QVERIFY2(!port.isEmpty(), server.readAllStandardError().constData());

    // As root (CI) Chromium runs only without its sandbox; a container's small
    // /dev/shm would make it crash.
    QTemporaryDir profile;
    QProcess chromium;
    // --virtual-time-budget gives the page's awaited imports and digests time to finish before
    // --dump-dom prints the DOM on standard output; the fresh profile folder keeps each run apart.
    chromium.start(
        QStringLiteral(ZARNO_CHROMIUM),
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
         QStringLiteral("--disable-gpu"), QStringLiteral("--disable-dev-shm-usage"),
         QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
         QStringLiteral("--virtual-time-budget=30000"), QStringLiteral("--dump-dom"),
         QStringLiteral("http://127.0.0.1:%1/index.html").arg(QString::fromLatin1(port))});
    const bool finished = chromium.waitForFinished(180000);
    // The server is needed only while Chromium loads the page, so it is stopped before the result
    // is checked.
    server.kill();
    server.waitForFinished();
    QVERIFY2(finished, "Chromium did not finish");
    const QByteArray page = chromium.readAllStandardOutput();
    QVERIFY2(chromium.exitCode() == 0, chromium.readAllStandardError().right(2000).constData());

    // Static, so it is compiled once. The capture takes whatever the page put in the pre element.
    static const QRegularExpression out(QStringLiteral("<pre id=\"out\">(.*)</pre>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = out.match(QString::fromUtf8(page));
    QVERIFY2(match.hasMatch(), page.right(2000).constData());
    QString text = match.captured(1);
    // The dumped DOM escapes the JSON text as HTML. &amp; is undone last, so an escaped "&amp;lt;"
    // becomes "&lt;" and not "<".
    text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&amp;"_qs, u"&"_qs);
    const QJsonObject result = QJsonDocument::fromJson(text.toUtf8()).object();
    // An "error" key means the page's try block caught an exception.
    QVERIFY2(!result.isEmpty() && !result.contains("error"), qPrintable(text));
    // The typed table's six records have to reach the page through the module.
    QCOMPARE(result.value("moduleRecords").toInt(), 6);
    // Digests are lower-case hex, so Latin-1 bytes compare directly with Node's output.
    QCOMPARE(result.value("module").toString().toLatin1(), moduleDigest);
    QCOMPARE(result.value("products").toString().toLatin1(), productsDigest);
    QCOMPARE(result.value("js").toString().toLatin1(), scriptDigest);
}

QTEST_GUILESS_MAIN(TestChromiumLoad)
#include "tst_chromiumload.moc"
