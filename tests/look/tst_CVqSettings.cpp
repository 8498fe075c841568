// The windows' memory: off until the program (or a test) turns it on, so that no test
// reads or writes the user's settings; in a file of the test's own when given one.
#include "gui/look/CVqSettings.h"
#include "gui/look/CVqWindowPlace.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class tst_CVqSettings : public QObject
{
    Q_OBJECT
private slots:
    void offUntilTurnedOn();
    void aFileOfItsOwn();
    void windowPlaceKept();
    void cleanup() { CVqSettings::UseFile(QString()); }
};

void tst_CVqSettings::offUntilTurnedOn()
{
    QVERIFY(!CVqSettings::IsOn());
    QVERIFY(!CVqSettings::Open());
    CVqSettings::SetValue(QStringLiteral("Trend/window"), 5);
    QCOMPARE(CVqSettings::Value(QStringLiteral("Trend/window"), 7).toInt(), 7);
    QCOMPARE(QString::fromLatin1(CVqSettings::ORGANISATION), QStringLiteral("Velquist"));
}

void tst_CVqSettings::aFileOfItsOwn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velquist.ini"));
    CVqSettings::UseFile(path);
    QVERIFY(CVqSettings::IsOn());
    QCOMPARE(CVqSettings::Value(QStringLiteral("BusScan/lastId"), 247).toInt(), 247);
    CVqSettings::SetValue(QStringLiteral("BusScan/lastId"), 12);
    QCOMPARE(CVqSettings::Value(QStringLiteral("BusScan/lastId")).toInt(), 12);
    // In the file, as another reader sees it.
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("BusScan/lastId")).toInt(), 12);
    // Off again: nothing more is read.
    CVqSettings::UseFile(QString());
    QCOMPARE(CVqSettings::Value(QStringLiteral("BusScan/lastId"), 247).toInt(), 247);
}

void tst_CVqSettings::windowPlaceKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CVqSettings::UseFile(dir.filePath(QStringLiteral("velquist.ini")));
    const QRect place(60, 50, 320, 240);
    {
        QWidget w;
        w.setGeometry(place);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        CVqWindowPlace::Save(&w, QStringLiteral("Test"));
    }
    QWidget again;
    CVqWindowPlace::Restore(&again, QStringLiteral("Test"), nullptr);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), place);
    // A window never saved keeps the place it has, without a main window to go beside.
    QWidget fresh;
    fresh.setGeometry(10, 10, 100, 80);
    CVqWindowPlace::Restore(&fresh, QStringLiteral("Other"), nullptr);
    QCOMPARE(fresh.geometry(), QRect(10, 10, 100, 80));
}

QTEST_MAIN(tst_CVqSettings)
#include "tst_CVqSettings.moc"
