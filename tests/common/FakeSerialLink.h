#pragma once
#include "core/line/CommTypes.h"
#include <QByteArrayList>
#include <QList>
#include <QMap>
#include <QPair>
#include <functional>

// A serial link for tests: records every frame written and delivers replies when the
// test says so. Replies can be given as hex text ("01 03 02 00 2A ...").
class FakeSerialLink : public ISerialLink
{
public:
    void SetSettings(const QString &settings) override { m_strSettings = settings; }
    QString SettingsUnavailable(const QString &) const override { return m_strUnavailable; }
    bool Open(int comPort, QString *error) override;
    void Close() override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }
    void Write(const QByteArray &frame) override;
    QByteArray ReadAll() override;
    // Hands over the next chunk the responder gave, one per call; with none left it
    // waits msecs of real time and says nothing arrived.
    bool WaitForBytes(int msecs) override;
    // With m_bMovable the link may be lent to a master on another thread, as a serial
    // port can: it holds no object of a thread, and one thread uses it at a time.
    bool CanMoveToThread() const override { return m_bMovable; }
    void MoveToThread(QThread *thread) override { m_pThread = thread; }

    // Puts bytes in the receive buffer and raises the arrival notification.
    void Deliver(const QByteArray &bytes);
    void DeliverHex(const char *hex) { Deliver(QByteArray::fromHex(hex)); }
    // Puts bytes in the receive buffer without a notification (input left over).
    void Stash(const QByteArray &bytes) { m_Pending += bytes; }

    // A drive's good answer to request: a read (0x03) gives the registers' values from
    // regs (0 for one not there), a write its echo.
    static QByteArray RegisterReply(const QByteArray &request, const QMap<int, quint16> &regs);

    // For a master that waits on the link: called with each frame written, returns the
    // chunks the drive sends back (none for a silent drive).
    std::function<QByteArrayList(const QByteArray &frame)> m_Responder;

    QString m_strSettings;
    QByteArrayList m_Written;
    QByteArrayList m_Later;  // responder chunks not yet handed over
    QByteArray m_Pending;
    int m_nOpenedPort = 0;
    int m_nOpenCalls = 0;
    bool m_bOpen = false;
    bool m_bFailOpen = false;  // the next Open fails
    QString m_strUnavailable;  // the settings cannot be used on this system, as it says
    bool m_bMovable = false;
    QThread *m_pThread = nullptr;  // where MoveToThread last sent it
};

// The main window as the engine sees it: remembers control texts and states.
class FakeCommView : public ICommView
{
public:
    void SetControlText(int id, const QString &text) override { m_Texts[id] = text; ++m_nTextWrites; }
    void EnableControl(int id, bool enable) override { m_Enabled[id] = enable; }
    void RefreshValues(int start, int count) override { m_Refreshes.append({start, count}); }

    QMap<int, QString> m_Texts;
    QMap<int, bool> m_Enabled;
    QList<QPair<int, int>> m_Refreshes;
    int m_nTextWrites = 0;
};
