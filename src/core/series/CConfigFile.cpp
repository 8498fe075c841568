/*
 * Reads and writes the fixed-layout serial settings record. Read loads up to READ_BUFFER bytes,
 * and Decode range-checks each index into the fields. Encode builds a FILE_SIZE record of seeded
 * random filler with the settings at their offsets, and Write saves it through VqSaveFile.
 * SettingsText and SetSettingsText convert the indexes to and from a text such as 115200,N,8,1.
 */
#include "core/series/CConfigFile.h"
#include "core/base/VqSaveFile.h"
#include <QFile>
#include <QStringList>
#include <QDateTime>
#include <cstdlib>

// Out-of-class definitions of the static constexpr arrays, which the language requires before
// C++17 when the arrays are odr-used, as the indexing and range-for loops here do.
constexpr int CConfigFile::BaudRates[];
constexpr int CConfigFile::DataBits[];

void CConfigFile::Decode(const QByteArray &bytes)
{
    // The file is read into a cleared buffer: bytes past a short file read as 0.
    auto at = [&](int i) { return i < bytes.size() ? int(quint8(bytes[i])) : 0; };
    const int b = at(42), d = at(43), s = at(44), p = at(45), port = at(47);
    // An index outside its table falls back to the field's default: a baud byte of 20 gives 11,
    // that is 115200.
    nBaud = (b >= 0 && b <= 13) ? b : 11;
    nDataBits = (d >= 0 && d <= 3) ? d : 3;
    nStopBits = (s >= 0 && s <= 2) ? s : 0;
    nParity = (p >= 0 && p <= 2) ? p : 0;
    nPort = port;
}

bool CConfigFile::Read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *this = CConfigFile();
        return false;
    }
    Decode(f.read(READ_BUFFER));
    return true;
}

QByteArray CConfigFile::Encode(unsigned seed) const
{
    QByteArray rec(FILE_SIZE, '\0');
    // The seed decides only the filler bytes. Write passes the current time, so each save differs
    // outside bytes 42..47.
    std::srand(seed);
    for (int i = 0; i < FILE_SIZE; ++i)
        rec[i] = char(std::rand() & 0xFF);
    rec[42] = char(nBaud);
    rec[43] = char(nDataBits);
    rec[44] = char(nStopBits);
    rec[45] = char(nParity);
    rec[46] = char(nPort & 0xFF);
    rec[47] = char(nPort & 0xFF);
    return rec;
}

bool CConfigFile::Write(const QString &path, QString *error) const
{
    return VqSaveFile(path, Encode(unsigned(QDateTime::currentSecsSinceEpoch())), error);
}

QString CConfigFile::ParityLetter(int parity)
{
    return parity == 1 ? QStringLiteral("E") : parity == 2 ? QStringLiteral("O") : QStringLiteral("N");
}

QString CConfigFile::StopBitsText(int stopBits)
{
    return stopBits == 1 ? QStringLiteral("1.5") : stopBits == 2 ? QStringLiteral("2") : QStringLiteral("1");
}

QString CConfigFile::SettingsText() const
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(BaudRates[nBaud])
        .arg(ParityLetter(nParity))
        .arg(DataBits[nDataBits])
        .arg(StopBitsText(nStopBits));
}

bool CConfigFile::SetSettingsText(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    auto indexOf = [](const QString &value, const QStringList &choices) {
        // Values are matched without regard to case, after trimming: " e " picks index 1, EVEN.
        return int(choices.indexOf(value.trimmed().toUpper()));
    };
    QStringList bauds, dataBits;
    for (int b : BaudRates)
        bauds << QString::number(b);
    for (int d : DataBits)
        dataBits << QString::number(d);
    const int baud = indexOf(parts[0], bauds);
    const int parity = indexOf(parts[1], {ParityLetter(0), ParityLetter(1), ParityLetter(2)});
    const int data = indexOf(parts[2], dataBits);
    const int stop = indexOf(parts[3], {StopBitsText(0), StopBitsText(1), StopBitsText(2)});
    if (baud < 0 || parity < 0 || data < 0 || stop < 0)
        return false;
    nBaud = baud;
    nParity = parity;
    nDataBits = data;
    nStopBits = stop;
    return true;
}
