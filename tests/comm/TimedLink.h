#pragma once
// A serial link for the fast master's tests that keeps real time: a drive answers each
// frame written with chunks of bytes, each due a given time after the frame, and a chunk
// can be read only once it is due; bytes can also come unasked at a time of their own. So
// a late answer arrives late, whatever the master does meanwhile.
#include "core/base/VqClock.h"
#include "core/line/CommTypes.h"
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <functional>
#include <thread>

class TimedLink : public ISerialLink
{
public:
    struct CHUNK {
        int nAtMs;  // after the frame written, or after now for Arrive
        QByteArray bytes;
    };

    void SetSettings(const QString &) override {}
    bool Open(int, QString *) override { m_bOpen = true; return true; }
    void Close() override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }

    void Write(const QByteArray &frame) override
    {
        const qint64 now = VqNowNs();
        m_Written.append(frame);
        m_WrittenNs.append(now);
        if (m_Responder) {
            for (const CHUNK &c : m_Responder(frame))
                Due(now + qint64(c.nAtMs) * 1000000, c.bytes);
        }
    }

    QByteArray ReadAll() override
    {
        QByteArray out;
        const qint64 now = VqNowNs();
        while (!m_Due.isEmpty() && m_Due.first().first <= now) {
            m_nLastDueNs = m_Due.first().first;
            out += m_Due.takeFirst().second;
        }
        return out;
    }

    bool WaitForBytes(int msecs) override
    {
        const qint64 until = VqNowNs() + qint64(qMax(msecs, 0)) * 1000000;
        for (;;) {
            const qint64 now = VqNowNs();
            if (!m_Due.isEmpty() && m_Due.first().first <= now)
                return true;
            if (now >= until)
                return false;
            const qint64 next = m_Due.isEmpty() ? until : qMin(until, m_Due.first().first);
            std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
        }
    }

    // Bytes that come unasked, at bytes.nAtMs from now.
    void Arrive(const CHUNK &chunk) { Due(VqNowNs() + qint64(chunk.nAtMs) * 1000000, chunk.bytes); }

    std::function<QList<CHUNK>(const QByteArray &frame)> m_Responder;
    QByteArrayList m_Written;
    QList<qint64> m_WrittenNs;  // when each frame was written, on VqClock
    qint64 m_nLastDueNs = 0;    // when the last chunk read came
    bool m_bOpen = true;

private:
    void Due(qint64 atNs, const QByteArray &bytes)
    {
        int i = int(m_Due.size());
        while (i > 0 && m_Due[i - 1].first > atNs)
            --i;
        m_Due.insert(i, {atNs, bytes});
    }

    QList<QPair<qint64, QByteArray>> m_Due;  // in the order they come
};
