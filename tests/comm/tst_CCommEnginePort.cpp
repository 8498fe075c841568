/*
 * Tests how CCommEngine opens, closes and loses its serial port, with each test driving OnOpenPort
 * on a fresh Rig and advancing time with Tick. OnOpenPort toggles: the first call records the wish
 * (m_bPortWanted), applies the settings and updates the view's texts at once, and a later tick
 * performs the actual open. The next call closes the port. Checks read the fake link (open calls,
 * settings, written and pending bytes), the fake view's texts and the engine's flags. Every
 * message box a test expects must be cleared before cleanup, or the test fails.
 */
#include "EngineRig.h"

using namespace Qt::Literals::StringLiterals;

// Opening, closing and losing the port under the engine.
class tst_CCommEnginePort : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_rig = std::make_unique<Rig>(); }
    void cleanup();

    void queuedRequestsWaitForThePort();
    void openPort();
    void openPortFails();
    void openPortWhileBusy();
    void openPortWithSettingsTheSystemLacks();
    void noPortNumber();
    void portFailsAfterOpening();
    void closeWithARequestOnTheLine();

private:
    std::unique_ptr<Rig> m_rig;
};

void tst_CCommEnginePort::cleanup()
{
    // The box texts are copied before the rig is destroyed, and the rig is reset before the check,
    // so a failing QVERIFY2 still tears the rig down.
    const QStringList unexpected = m_rig->boxes.Texts();
    m_rig.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(u"unexpected boxes: "_s + unexpected.join(u" | "_s)));
}

// ---- batches ------------------------------------------------------------------------

void tst_CCommEnginePort::queuedRequestsWaitForThePort()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.OnOpenPort();
    // Five ticks are enough because openPort shows the open happening on the fifth tick after the
    // call.
    rig.Tick(5);
    QCOMPARE(e.m_bPortOpen, 1);

    // Closing with a request outstanding: dropped by the time-out, without a warning.
    int first = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &first));
    QVERIFY(rig.TickUntilSent() > 0);
    // This call closes the port while the frame is still unanswered; the 101 ticks let the
    // engine's time-out end the request, and no box is expected.
    e.OnOpenPort();
    QCOMPARE(rig.link.m_bOpen, false);
    rig.Tick(101);
    QCOMPARE(e.m_bLineBusy, 0);
    QVERIFY(rig.boxes.m_Shown.isEmpty());

    // Requests made while closed stay queued and go out once the port is open again.
    int a = UNTOUCHED, b = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 6, &a));
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 7, &b));
    rig.Tick(10);
    // Only the frame sent before closing has been written; the two new requests stay queued while
    // the port is closed.
    QCOMPARE(rig.link.m_Written.size(), 1);
    QCOMPARE(e.m_nQueueIn, 3);
    e.OnOpenPort();
    // Each sent frame is answered with its own address as the value, so a becomes 6 and b becomes
    // 7. first keeps UNTOUCHED because its answer never came.
    for (int i = 0; i < 10; ++i) {
        if (rig.TickUntilSent(5) > 0)
            rig.AnswerLast(FrameAddr(rig.link.m_Written.last()));
    }
    QCOMPARE(a, 6);
    QCOMPARE(b, 7);
    QCOMPARE(first, UNTOUCHED);
}

// ---- link supervision ---------------------------------------------------------------

void tst_CCommEnginePort::openPort()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    FakeCommView &v = rig.view;
    // These bytes sit in the link before opening; the empty m_Pending check after the open shows
    // the open throws them away.
    rig.link.Stash(Hex("FFFF"));  // noise from before the opening
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5));

    e.OnOpenPort();
    QCOMPARE(e.m_bPortWanted, 1);
    // Settings and texts change on the call itself, before any tick opens the port.
    QCOMPARE(rig.link.m_strSettings, u"115200,N,8,1"_s);
    QCOMPARE(v.m_Texts.value(IDC_BTN_OPENPORT), u"Close port"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTINFO), u"Serial Port information:\r\nCOM3 115200,N,8,1"_s);
    rig.Tick(4);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    QVERIFY(rig.link.m_Written.isEmpty());
    rig.Tick();
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    QCOMPARE(rig.link.m_nOpenedPort, 3);
    QCOMPARE(e.m_bPortOpen, 1);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is connected!"_s);
    QVERIFY(rig.link.m_Pending.isEmpty());
    QCOMPARE(rig.link.m_Written.size(), 1);  // traffic starts at once
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 1);

    // Close port, new settings, Open port again.
    e.OnOpenPort();
    QCOMPARE(e.m_bPortWanted, 0);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.link.m_bOpen, false);
    QCOMPARE(v.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is close!"_s);
    // The settings are read again at each opening, so the new defs take effect on the next
    // OnOpenPort.
    rig.defs->m_strCommSettings = u"9600,E,8,2"_s;
    e.OnOpenPort();
    QCOMPARE(rig.link.m_strSettings, u"9600,E,8,2"_s);
    QCOMPARE(v.m_Texts.value(IDC_STATIC_PORTINFO), u"Serial Port information:\r\nCOM3 9600,E,8,2"_s);
    rig.Tick(5);
    QCOMPARE(rig.link.m_nOpenCalls, 2);
    QCOMPARE(e.m_bPortOpen, 1);
}

void tst_CCommEnginePort::openPortFails()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    rig.link.m_bFailOpen = true;
    int wantedInBox = -1;
    QString stateInBox, buttonInBox;
    // Each box shown runs 10 ticks, modelling a modal box's event loop. The wrapper keeps that
    // handler and records the engine and view state as they stand while the box is up.
    rig.TickInsideBoxes(10);
    auto nested = rig.boxes.onShown;
    rig.boxes.onShown = [&](const VqMessage &m) {
        wantedInBox = e.m_bPortWanted;
        nested(m);
        stateInBox = rig.view.m_Texts.value(IDC_STATIC_PORTSTATE);
        buttonInBox = rig.view.m_Texts.value(IDC_BTN_OPENPORT);
    };
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    const VqMessage box = rig.boxes.m_Shown.first();
    QCOMPARE(box.text, u"COM3 port is invalid! Please select the correct com port!"_s);
    QCOMPARE(box.caption, u"Warning"_s);
    QCOMPARE(box.icon, int(MB_ICONEXCLAMATION));
    // The wish is withdrawn before the box, so that the ticks inside it try no second
    // open; the texts change once the box is dismissed.
    QCOMPARE(wantedInBox, 0);
    // At box time the state text has not yet been written; it only changes once the box is
    // dismissed.
    QVERIFY(stateInBox != u"COM3 port is invaild!"_s);
    QCOMPARE(buttonInBox, u"Close port"_s);
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM3 port is invaild!"_s);
    QCOMPARE(rig.view.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 1);
    // Clears the expected box so cleanup does not report it.
    rig.boxes.Clear();
}

// The link says the settings cannot be used here: its text is the warning, and the port
// is not even tried.
void tst_CCommEnginePort::openPortWithSettingsTheSystemLacks()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    // A non-empty m_strUnavailable makes the link reject the settings, and its text becomes the
    // warning shown.
    rig.link.m_strUnavailable = u"The line setting of 1.5 stop bits is not available on this system."_s;
    rig.defs->m_strCommSettings = u"115200,N,8,1.5"_s;
    e.OnOpenPort();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, rig.link.m_strUnavailable);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONWARNING));
    QCOMPARE(e.m_bPortWanted, 0);
    QVERIFY(rig.view.m_Texts.value(IDC_BTN_OPENPORT) != u"Close port"_s);
    rig.Tick(20);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    rig.boxes.Clear();
}

void tst_CCommEnginePort::openPortWhileBusy()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    // With a bulk task running, the request is refused before any settings or view text is
    // touched.
    e.m_bBulkBusy = 1;
    e.OnOpenPort();
    QCOMPARE(rig.boxes.m_Shown.size(), 1);
    QCOMPARE(rig.boxes.m_Shown[0].text, u"Other task is runing\r\nPlease wait a moment\r\n"_s);
    QCOMPARE(rig.boxes.m_Shown[0].caption, u"Warning"_s);
    QCOMPARE(rig.boxes.m_Shown[0].icon, int(MB_ICONEXCLAMATION));
    QCOMPARE(e.m_bPortWanted, 0);
    QCOMPARE(rig.view.m_nTextWrites, 0);
    QVERIFY(rig.link.m_strSettings.isEmpty());
    rig.boxes.Clear();
}

void tst_CCommEnginePort::noPortNumber()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    // Port number 0: the state text is written once, the wish stays set, and no open is attempted
    // on any later tick.
    rig.defs->m_nComPort = 0;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM port is invalid!"_s);
    QCOMPARE(e.m_bPortOpen, 0);
    QCOMPARE(e.m_bPortWanted, 1);
    QCOMPARE(rig.link.m_nOpenCalls, 0);
    const int writes = rig.view.m_nTextWrites;
    rig.Tick(20);
    QCOMPARE(rig.view.m_nTextWrites, writes);  // once per spell

    // The second call only withdraws the wish; the invalid-port state text stays as it was.
    e.OnOpenPort();
    QCOMPARE(rig.view.m_Texts.value(IDC_STATIC_PORTSTATE), u"COM port is invalid!"_s);
    QCOMPARE(rig.view.m_Texts.value(IDC_BTN_OPENPORT), u"Open port"_s);
}

void tst_CCommEnginePort::portFailsAfterOpening()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(e.m_bPortOpen, 1);

    // The engine is not told of the closure, so m_bPortOpen stays 1. The queued request times out
    // within 120 ticks and raises one time-out box.
    rig.link.m_bOpen = false;  // the adapter was pulled: the link closed itself
    int sink = UNTOUCHED;
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &sink));
    rig.Tick(120);
    QCOMPARE(e.m_bLineBusy, 0);
    QCOMPARE(e.m_bPortOpen, 1);
    QCOMPARE(rig.boxes.Count(u"Communication time out!"_s), 1);
    rig.boxes.Clear();

    // Closing and opening again is how the port recovers; the second open call reopens the link.
    e.OnOpenPort();
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(rig.link.m_nOpenCalls, 2);
    QCOMPARE(rig.link.m_bOpen, true);
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5, &sink));
    QVERIFY(rig.TickUntilSent() > 0);
    rig.AnswerLast(5);
    rig.Tick();
    QCOMPARE(sink, 5);
}

// The user closes the port while a request waits for its answer and opens it again at
// once: the old request ended with the closing and warns of no time-out.
void tst_CCommEnginePort::closeWithARequestOnTheLine()
{
    Rig &rig = *m_rig;
    CCommEngine &e = *rig.eng;
    e.OnOpenPort();
    rig.Tick(5);
    QCOMPARE(e.m_bPortOpen, 1);
    e.EnqueueCommand(Req(REQ_READ16, PRIO_PARAM, 1, 5));
    QVERIFY(rig.TickUntilSent() > 0);
    QCOMPARE(e.m_bLineBusy, 1);
    // Closing ends the outstanding request at once, so the reply it waited for cannot later raise
    // a time-out after the reopen.
    e.OnOpenPort();  // Close port, the reply still to come
    QCOMPARE(e.m_bLineBusy, 0);
    e.OnOpenPort();
    rig.Tick(TIMEOUT_TICKS + 20);
    QCOMPARE(e.m_bPortOpen, 1);
    QCOMPARE(rig.boxes.m_Shown.size(), 0);
}

// Runs without a GUI application; the message boxes in these tests are all fakes.
QTEST_GUILESS_MAIN(tst_CCommEnginePort)
#include "tst_CCommEnginePort.moc"
