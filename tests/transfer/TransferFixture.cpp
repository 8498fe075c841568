/*
 * Builds the bench for transfer tests: a fake drive that answers Modbus frames from a register
 * map, a small series defined in code with the engine on a fake link and view, and a driver that
 * acts on modal dialogs as they appear. CFakeServo::Answer takes the frames the engine wrote to
 * the link, updates its registers and delivers replies with a CRC. CTransferBench::Tick pairs one
 * engine tick with that answer. CModalDriver polls for the active modal widget on a zero-interval
 * timer and hands it to the first queued expectation.
 */
#include "TransferFixture.h"
#include "core/line/CModbusCodec.h"

namespace {

// The CRC is appended low byte first, then high byte, as Modbus RTU frames carry it.
QByteArray WithCrc(QByteArray frame)
{
    const quint16 crc = CModbusCodec::CalcCrc16(reinterpret_cast<const quint8 *>(frame.constData()),
                                                int(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// Reads a big-endian word at offset at; for example, bytes 0x01 0x02 give 258.
int Word(const QByteArray &f, int at)
{
    return quint8(f.at(at)) * 256 + quint8(f.at(at + 1));
}

// Range text comes from min and max, so -100 and 10000 give "-100~10000". The address is stored in
// both m_ParamNum and m_ParamAddr.
void SetRow(CDefinitionTables &d, int r, const char *code, const char *name, const QString &attr,
            const char *width, int decimals, int min, int max, int addr)
{
    QString *t = d.m_ParamText[r];
    t[PT_CODE] = QString::fromLatin1(code);
    t[PT_NAME] = QString::fromLatin1(name);
    t[PT_RANGE] = QStringLiteral("%1~%2").arg(min).arg(max);
    t[PT_DEFAULT] = QStringLiteral("0");
    t[PT_ATTR] = attr;
    t[PT_UNIT] = TextNull();
    t[PT_WIDTH] = QString::fromLatin1(width);
    d.m_ParamNum[r][PN_DECIMALS] = decimals;
    d.m_ParamNum[r][PN_MIN] = min;
    d.m_ParamNum[r][PN_MAX] = max;
    d.m_ParamNum[r][PN_ADDR] = addr;
    d.m_ParamAddr[r] = addr;
}

}  // namespace

void CFakeServo::Answer()
{
    // m_nSeen indexes the next unanswered frame, so each call answers only the frames written
    // since the last call, each one once.
    while (m_nSeen < m_link.m_Written.size()) {
        const QByteArray f = m_link.m_Written.at(m_nSeen++);
        QByteArray reply;
        const int addr = Word(f, 2);
        const quint8 fn = quint8(f.at(1));
        // A refused write gets a reply of the slave byte, the function with its high bit set and
        // exception code 3. It counts as a write and leaves the registers unchanged.
        if ((fn == FN_WRITE_SINGLE || fn == FN_WRITE_MULTIPLE) && m_RefuseWrites.contains(addr)) {
            reply = f.left(1);
            reply.append(char(fn | 0x80));
            reply.append(char(3));
            ++m_nWrites;
            m_link.Deliver(WithCrc(reply));
            continue;
        }
        // Whether a write is ignored is decided by its start address alone.
        const bool keep = m_IgnoreWrites.contains(addr);
        switch (fn) {
        case FN_READ_HOLDING: {
            // Registers never set read as 0, because QMap::value returns a default-constructed
            // value.
            const int count = Word(f, 4);
            reply = f.left(2);
            reply.append(char(2 * count));
            for (int i = 0; i < count; ++i) {
                const quint16 v = m_Regs.value(addr + i);
                reply.append(char(v >> 8));
                reply.append(char(v & 0xFF));
            }
            ++m_nReads;
            break;
        }
        case FN_WRITE_SINGLE:
            if (!keep)
                m_Regs[addr] = quint16(Word(f, 4));
            reply = f.left(6);
            ++m_nWrites;
            break;
        case FN_WRITE_MULTIPLE:
            // The quantity is at offset 4 and the data starts at offset 7, after the byte count at
            // offset 6; the reply echoes slave, function, address and quantity.
            for (int i = 0; i < Word(f, 4) && !keep; ++i)
                m_Regs[addr + i] = quint16(Word(f, 7 + 2 * i));
            reply = f.left(6);
            ++m_nWrites;
            break;
        // Frames with any other function get no reply at all.
        default:
            continue;
        }
        m_link.Deliver(WithCrc(reply));
    }
}

CTransferBench::CTransferBench() : defs(std::make_unique<CDefinitionTables>())
{
    CDefinitionTables &d = *defs;
    const QString plain = QString::fromUtf8("\xE2\x97\x8B");  // may be changed at any time
    SetRow(d, 0, "Code", "Name", TextNull(), "Width", 0, 0, 0, CELL_NONE);
    SetRow(d, 1, "P0.01", "Speed limit", plain, "16", 0, 0, 3000, 0x0001);
    SetRow(d, 2, "P0.02", "Gain", MarkNoRun(), "16", 2, -100, 10000, 0x0002);
    SetRow(d, 3, "P0.03", "Position", plain, "32", 0, -100000, 100000, 0x0003);
    SetRow(d, 4, "P0.05", "Model", MarkNever(), "16", 0, 0, 65535, 0x0005);
    SetRow(d, 5, "P1", "Extra", TextNull(), "NULL", 0, 0, 0, CELL_NONE);
    SetRow(d, 6, "P1.00", "Accel", plain, "16", 1, 0, 5000, 0x0100);
    SetRow(d, 7, "P1.01", "Decel", plain, "16", 1, 0, 5000, 0x0101);
    // The count includes title row 0, so rows 0 to 7 are in use.
    d.m_nParamCount = 8;
    d.m_Group[0] = SECTION_RANGE{QStringLiteral("P0 Basic"), 1, 4};
    d.m_Group[1] = SECTION_RANGE{QStringLiteral("P1 Extra"), 6, 7};
    d.m_nGroupCount = 2;
    d.m_nSeriesCode = 9;
    d.m_strSeriesCaption = QString::fromUtf8("Servo Type\xEF\xBC\x9AKL850 Series Servo");
    d.m_strSeriesTag = QStringLiteral("KL850_Parameter");
    d.m_nComPort = 1;
    d.m_strCommSettings = QStringLiteral("115200,N,8,1");
    d.m_nExcFrameLen = 5;

    engine = std::make_unique<CCommEngine>(d, link, view);
    engine->InitComm();
}

void CTransferBench::OpenPort()
{
    engine->OnOpenPort();
    // Gives the link supervision at most five ticks to set m_bPortOpen.
    for (int i = 0; i < 5 && !engine->m_bPortOpen; ++i)
        engine->OnTimer();
}

void CTransferBench::Tick()
{
    engine->OnTimer();
    servo.Answer();
}

CModalDriver::CModalDriver()
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Poll);
    m_timer.start();
}

void CModalDriver::Poll()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || m_bBusy)
        return;
    // The action may open further modal dialogs; this poll must not re-enter meanwhile.
    m_bBusy = true;
    // Taken out before it runs: the action may add expectations of its own.
    std::function<bool(QWidget *)> act;
    if (!m_Expected.isEmpty())
        act = m_Expected.takeFirst();
    // A wrong-typed expectation goes back to the front of the queue and keeps waiting for its own
    // dialog.
    if (!act || !act(w)) {
        if (act)
            m_Expected.prepend(act);
        ++m_nUnexpected;
        qWarning("unexpected modal dialog %s", qPrintable(w->windowTitle()));
        if (auto *dlg = qobject_cast<QDialog *>(w))
            dlg->reject();
    }
    m_bBusy = false;
}
