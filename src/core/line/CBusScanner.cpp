/*
 * Scans a bus by trying each line setting in turn. Each settings text is parsed and the port
 * reopened through the open callback, then the master gets the new settings. Every ID is then
 * probed with a one-register read. Cancel is checked before each setting and each ID, and the
 * master's own cancel outcome also ends the scan. Hits are passed to the list and the callback,
 * and progress is reported after every ID.
 */
#include "core/line/CBusScanner.h"
#include "core/line/CSerialLink.h"

// bauds {9600, 19200} and parities {N, E} give four texts, all parities of 9600 first.
QStringList CBusScanner::LineSettings(const QList<int> &bauds, const QStringList &parities, const QString &dataBits,
                                      const QString &stopBits)
{
    QStringList settings;
    for (int baud : bauds) {
        for (const QString &parity : parities)
            settings.append(QStringList{QString::number(baud), parity, dataBits, stopBits}.join(QLatin1Char(',')));
    }
    return settings;
}

bool CBusScanner::Scan(const QStringList &settings, const QList<int> &ids, QList<SCAN_FOUND> *found,
                       QString *error)
{
    const int total = int(settings.size() * ids.size());
    int done = 0;
    for (const QString &s : settings) {
        if (m_bCancel)
            return true;
        SerialLineSettings line;
        QString why = CSerialLink::ParseSettings(s, &line);
        // A parse error wins. A failed open that gives no reason gets a generic one, so the false
        // return always carries a message.
        if (why.isEmpty() && !m_open(s, &why) && why.isEmpty())
            why = QStringLiteral("the port did not open at %1").arg(s);
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        m_master.SetLineSettings(line);
        m_master.LineOpened();
        for (int id : ids) {
            if (m_bCancel)
                return true;
            quint16 value = 0;
            const FAST_RESULT r = m_master.ReadRegisters(id, m_nProbeAddr, 1, &value);
            if (r.nOutcome == FAST_CANCELLED)
                return true;  // the master's own cancel flag
            // A gateway's own exceptions (MODBUS Application Protocol V1.1b3, 7: 0A path
            // unavailable, 0B target failed to respond) say that no drive answered.
            const bool gateway = r.nOutcome == FAST_EXCEPTION && (r.nException == 0x0A || r.nException == 0x0B);
            // Time-outs and other outcomes are not hits, and neither are gateway exceptions 0A and
            // 0B.
            if ((r.nOutcome == FAST_OK || r.nOutcome == FAST_EXCEPTION) && !gateway) {
                const SCAN_FOUND hit{s, id, r};
                if (found)
                    found->append(hit);
                if (onFound)
                    onFound(hit);
            }
            // Every ID tried counts, found or not, so done reaches total when nothing is
            // cancelled.
            ++done;
            if (onProgress)
                onProgress(done, total, s, id);
        }
    }
    return true;
}
