// The real message box of the window: its text and detail as given, and a box that says
// it may go closes by itself once its condition holds.
#include "core/base/VqMessageBox.h"
#include "gui/look/CVqMessageBoxGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class tst_CVqMessageBoxGui : public QObject
{
    Q_OBJECT
private slots:
    // Installs the GUI message handler once for the whole class, so VqMessageBox shows a
    // QMessageBox the tests can find as the active modal widget.
    void initTestCase() { VqInstallGuiMessageHandler(); }
    void boxGoesWhenItsConditionHolds();
    void boxWithoutConditionWaitsForTheUser();
};

void tst_CVqMessageBoxGui::boxGoesWhenItsConditionHolds()
{
    bool over = false;
    QString text, detail;
    QTimer look;
    // Polls every 10 ms for the modal box. Text and detail are taken only on the first sighting,
    // and 150 ms later the flag the box's condition reads is set.
    connect(&look, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !text.isEmpty())
            return;
        text = box->text();
        detail = box->informativeText();
        QTimer::singleShot(150, this, [&] { over = true; });
    });
    look.start(10);
    VqMessage m;
    m.text = QStringLiteral("Communication time out!");
    m.detail = QStringLiteral("No answer from servo ID 1 on COM3.");
    m.caption = QStringLiteral("Warning");
    m.icon = MB_ICONERROR;
    m.dismissWhen = [&] { return over; };
    QElapsedTimer t;
    t.start();
    // The box must close by its condition and return 1, well under five seconds and with no modal
    // widget left open.
    QCOMPARE(VqMessageBox(m), 1);
    QVERIFY(over);
    QVERIFY(t.elapsed() < 5000);
    QCOMPARE(text, QStringLiteral("Communication time out!"));
    QCOMPARE(detail, QStringLiteral("No answer from servo ID 1 on COM3."));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_CVqMessageBoxGui::boxWithoutConditionWaitsForTheUser()
{
    bool open = false;
    // With no condition, the box stays until clicked; after 300 ms the test presses No and expects
    // IDNO back.
    QTimer::singleShot(300, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        open = box != nullptr;
        if (box)
            box->button(QMessageBox::No)->click();
    });
    QCOMPARE(VqMessageBox(nullptr, QStringLiteral("Close?"), QStringLiteral("Velquist"), MB_ICONQUESTION, MB_YESNO),
             int(IDNO));
    QVERIFY(open);
}

QTEST_MAIN(tst_CVqMessageBoxGui)
#include "tst_CVqMessageBoxGui.moc"
