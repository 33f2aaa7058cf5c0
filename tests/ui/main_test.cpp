// The program trevik as started from a shell: the documented screenshot command renders
// the window at start with the presets of its settings file.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class MainTest : public QObject {
    Q_OBJECT

    QString program_ = qEnvironmentVariable("TREVIK_BINARY_DIR") + QStringLiteral("/ui/trevik");

    int run(const QStringList& args, const QString& dir) {
        QProcess p;
        p.setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TREVIK_CONFIG"), dir + QStringLiteral("/trevik.ini"));
        p.setProcessEnvironment(env);
        p.start(program_, args);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

private slots:
    void screenshot_of_the_window_at_start() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile ini(dir.filePath(QStringLiteral("trevik.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[trevik]\nbase = demo.db\nuid = demo/secret\n");
        ini.close();
        const QString shot = dir.filePath(QStringLiteral("shot.png"));
        QCOMPARE(run({QStringLiteral("--screenshot"), shot}, dir.path()), 0);
        QImage image(shot);
        QVERIFY(!image.isNull());
        // The client area of the 370 x 227 window, whatever frame the platform draws.
        QVERIFY(image.width() <= 370 && image.width() >= 350);
        QVERIFY(image.height() <= 227 && image.height() >= 190);
        QCOMPARE(image.pixelColor(4, 4), QColor(192, 220, 192));
        // The data-source box (white, at 128,72) shows text: some pixel in it is dark.
        bool dark = false;
        for (int x = 131; x < 195 && !dark; ++x)
            for (int y = 76; y < 92 && !dark; ++y) dark = image.pixelColor(x, y).lightness() < 100;
        QVERIFY(dark);
    }

    void screenshot_needs_a_file() {
        QTemporaryDir dir;
        QCOMPARE(run({QStringLiteral("--screenshot")}, dir.path()), 64);
    }
};

QTEST_GUILESS_MAIN(MainTest)
#include "main_test.moc"
