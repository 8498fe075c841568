/*
 * Checks the About box's version text in two ways. CVersionInfo::AboutText joins four file numbers
 * and four product numbers with dots, on two lines separated by CRLF. CAboutDlg takes its title
 * from the definition tables and shows the version numbers compiled into the build. The dialog
 * keeps the CRLF text in m_strVersion, while its control shows a plain line feed, and the notice
 * stays on one line.
 */
#include "core/series/CDefinitionTables.h"
#include "gui/settings/CAboutDlg.h"
#include "core/base/CVersionInfo.h"
#include "core/base/ResourceIds.h"

#include <QtTest>

class tst_CAboutDlg : public QObject
{
    Q_OBJECT
private slots:
    void versionText_data()
    {
        QTest::addColumn<QList<int>>("file");
        QTest::addColumn<QList<int>>("product");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.2.3.4 / 0.0.3.4") << QList<int>{1, 2, 3, 4} << QList<int>{0, 0, 3, 4}
                                            << "File version:1.2.3.4\r\nProduct version:0.0.3.4";
        // Numbers of several digits, up to 65535, are printed in full with no padding.
        QTest::newRow("numbers above 9") << QList<int>{0, 0, 12, 300} << QList<int>{10, 65535, 7, 99}
                                         << "File version:0.0.12.300\r\nProduct version:10.65535.7.99";
    }
    void versionText()
    {
        QFETCH(QList<int>, file);
        QFETCH(QList<int>, product);
        QFETCH(QString, text);
        CVersionInfo v;
        for (int i = 0; i < 4; ++i) {
            v.nFile[i] = file[i];
            v.nProduct[i] = product[i];
        }
        QCOMPARE(v.AboutText(), text);
    }

    void captionAndTexts()
    {
        CDefinitionTables defs;
        defs.m_strAboutTitle = QStringLiteral("About Velquist");
        CAboutDlg dlg(defs);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("About Velquist"));
        // The version compiled into this build, shown on two lines.
        const QString version = QStringLiteral("%1.%2.%3.%4")
                                    .arg(VQ_VERSION_MAJOR)
                                    .arg(VQ_VERSION_MINOR)
                                    .arg(VQ_VERSION_PATCH)
                                    .arg(VQ_VERSION_TWEAK);
        // Pins the build's version numbers, so this check must change whenever they do.
        QCOMPARE(version, QStringLiteral("0.0.3.4"));
        QCOMPARE(dlg.m_strVersion,
                 QStringLiteral("File version:") + version + QStringLiteral("\r\nProduct version:") + version);
        QCOMPARE(dlg.CtlText(IDC_ABOUT_VERSION),
                 QStringLiteral("File version:") + version + QStringLiteral("\nProduct version:") + version);
        const QString notice = dlg.CtlText(IDC_ABOUT_NOTICE);
        QVERIFY(notice.contains(QStringLiteral("2016")));
        QVERIFY(!notice.contains(u'\n'));
    }
};

QTEST_MAIN(tst_CAboutDlg)
#include "tst_CAboutDlg.moc"
