/*
 * Checks how CTrendChannels turns raw register values into the text and plotted value for each
 * channel, and the channels' column headings. scaling runs once for each row of scaling_data and
 * compares Text and Value with the expected pair. It then checks that the text reads back as the
 * same number. headings collects Heading for channel indices 0 to TREND_CHANNELS - 1 and compares
 * them in that order.
 */
#include "core/record/CTrendChannels.h"
#include <QtTest>

class tst_CTrendChannels : public QObject
{
    Q_OBJECT
private slots:
    void scaling_data();
    void scaling();
    void headings();
};

void tst_CTrendChannels::scaling_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // The Monitor panel's rules: a speed above 50000 is a reverse speed.
    QTest::newRow("speed 1500") << int(TC_SPEED) << 1500 << "1500" << 1500.0;
    // 50000 is still read as a forward speed. 65036 is 65536 - 500, so it reads as -500.
    QTest::newRow("speed 50000 stays") << int(TC_SPEED) << 50000 << "50000" << 50000.0;
    QTest::newRow("speed 65036 is -500") << int(TC_SPEED) << 65036 << "-500" << -500.0;
    // Set speed is read as signed 16-bit with no 50000 limit: 32768 - 65536 = -32768.
    QTest::newRow("set speed 32768 is negative") << int(TC_SET_SPEED) << 32768 << "-32768" << -32768.0;
    QTest::newRow("set speed 65036 is -500") << int(TC_SET_SPEED) << 65036 << "-500" << -500.0;
    // Voltage is in tenths of a volt: 3105 becomes 310.5, and 7 becomes 0.7 with its leading zero.
    QTest::newRow("voltage 3105") << int(TC_VOLTAGE) << 3105 << "310.5" << 310.5;
    QTest::newRow("voltage 7") << int(TC_VOLTAGE) << 7 << "0.7" << 0.7;
    // Current is in hundredths of an ampere. 32768 stays positive, while 65486 = 65536 - 50 reads
    // as -0.50, with two decimals kept.
    QTest::newRow("current 5") << int(TC_CURRENT) << 5 << "0.05" << 0.05;
    QTest::newRow("current 32768 stays") << int(TC_CURRENT) << 32768 << "327.68" << 327.68;
    QTest::newRow("current 65486 is -0.50") << int(TC_CURRENT) << 65486 << "-0.50" << -0.5;
    QTest::newRow("current 65535 is -0.01") << int(TC_CURRENT) << 65535 << "-0.01" << -0.01;
    // Given and feedback take the whole int unscaled. int(0x80000000) is the lowest int.
    QTest::newRow("given negative") << int(TC_GIVEN) << -87672 << "-87672" << -87672.0;
    QTest::newRow("feedback lowest") << int(TC_FEEDBACK) << int(0x80000000) << "-2147483648" << -2147483648.0;
}

void tst_CTrendChannels::scaling()
{
    QFETCH(int, channel);
    QFETCH(int, raw);
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(CTrendChannels::Text(channel, raw), text);
    QCOMPARE(CTrendChannels::Value(channel, raw), value);
    // What a spreadsheet reads from the text is the plotted value.
    QCOMPARE(text.toDouble(), value);
}

void tst_CTrendChannels::headings()
{
    const QStringList expected = {"Speed (rpm)", "Set speed (rpm)", "DC bus voltage (V)", "Current (A)",
                                  "Given value", "Feedback value"};
    QStringList headings;
    for (int ch = 0; ch < TREND_CHANNELS; ++ch)
        headings << CTrendChannels::Heading(ch);
    QCOMPARE(headings, expected);
}

// No GUI is needed here, so a core application is enough.
QTEST_GUILESS_MAIN(tst_CTrendChannels)
#include "tst_CTrendChannels.moc"
