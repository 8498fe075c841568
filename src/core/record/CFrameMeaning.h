#pragma once
#include "core/line/CTrafficLog.h"
#include "core/series/CSeriesLookup.h"
#include <QHash>
#include <QString>

struct CDefinitionTables;

// What a frame of the traffic log says, in the series' own terms: the servo ID, what was
// read or written (a parameter by its code and name, a monitor value by the Operation
// sheet's name, else the register number) and the values, scaled and with their unit as
// the parameter list and the Monitor panel show them. Decoded when shown, never on the
// line's time.
class CFrameMeaning
{
public:
    explicit CFrameMeaning(const CDefinitionTables &defs);

    // The columns of the traffic monitor.
    // The time of day: "14:03:05.250".
    static QString ClockText(const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin);
    // ms since the recording began, the same for every link: "1234.5".
    static QString TimeText(const TRAFFIC_FRAME &f, const TRAFFIC_ORIGIN &origin);
    static QString PortText(const TRAFFIC_FRAME &f);  // "COM3"
    static QString DirectionText(const TRAFFIC_FRAME &f);  // "sent", "received" or empty
    static QString BytesText(const TRAFFIC_FRAME &f);  // "01 03 01 0A 00 01 A4 34"
    QString Meaning(const TRAFFIC_FRAME &f) const;
    // How the frame went: the reply's time, or why it was not used.
    static QString ResultText(const TRAFFIC_FRAME &f);

    // A request frame as words: "ID 1: read P1.10 Gain switching delay".
    QString RequestMeaning(const QByteArray &request) const;
    // A received frame as words, read against the request it answers (which may be
    // empty): "ID 1: P1.10 Gain switching delay = 12.5ms".
    QString ReplyMeaning(const QByteArray &reply, const QByteArray &request) const;

    static QString MillisecondsText(double ms);  // "3.2 ms"

    // What register addr holds: the parameter's code and name, or the monitor value's name;
    // "register 5000" for neither. *count gets the registers the item takes.
    QString RegisterName(int addr, int *count = nullptr) const;
    // The item starting at addr among words (the registers from addr on), as "name = value";
    // *used gets the registers it took. An unknown register shows its number and raw value.
    QString ItemValue(int addr, const quint16 *words, int available, int *used) const;

private:
    // What register addr is: a monitor value's Operation row, else a parameter row (-1 for
    // neither), and the registers the item takes.
    struct REGISTER_USE
    {
        int nOp = -1;
        int nRow = -1;
        int nCount = 1;
    };
    REGISTER_USE At(int addr) const;
    // The short name of what a register is: the monitor value's name or the parameter's
    // code; empty for neither.
    QString ShortName(const REGISTER_USE &use) const;
    QString MonitorValue(int opRow, qint32 raw) const;
    int ParamRow(int addr) const;
    int OperationRow(int addr) const;

    const CDefinitionTables &m_defs;
    CSeriesLookup m_lookup;
    mutable QHash<int, int> m_ParamRows;  // register -> row, as looked up so far
    mutable QHash<int, int> m_OperationRows;
};
