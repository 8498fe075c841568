#pragma once
#include <QString>

// Init/Config.bin: the saved serial settings, 187 bytes. Bytes 42..45 are the indexes of
// baud rate, data bits, stop bits and parity; 46 and 47 the COM port number (low 8 bits,
// written twice, 47 is read); every other byte is random filler that readers ignore.
struct CConfigFile {
    static constexpr int FILE_SIZE = 187;
    static constexpr int READ_BUFFER = 320;
    static constexpr int BAUD_COUNT = 14;
    static constexpr int BaudRates[BAUD_COUNT] = {110, 300, 600, 1200, 2400, 4800, 9600,
                                                  14400, 19200, 38400, 57600, 115200, 128000, 256000};
    static constexpr int DataBits[4] = {5, 6, 7, 8};

    int nBaud = 11;      // 0..13
    int nDataBits = 3;   // 0..3
    int nStopBits = 0;   // 0..2: "1", "1.5", "2"
    int nParity = 0;     // 0..2: NONE, EVEN, ODD
    int nPort = 1;       // COM number, 0..255

    // Reads the file (at most 320 bytes of it); a missing file or out-of-range index gives
    // the default for that field. Returns false when the file could not be read.
    bool Read(const QString &path);
    // Decodes bytes as read from the file into a cleared buffer: a byte past the end of a
    // short file reads as 0.
    void Decode(const QByteArray &bytes);
    // Replaces the file only once the whole new record is written. On failure returns
    // false and says why in *error.
    bool Write(const QString &path, QString *error) const;
    QByteArray Encode(unsigned seed) const;

    static QString ParityLetter(int parity);  // "E", "O", else "N"
    static QString StopBitsText(int stopBits); // "1", "1.5", "2"
    // "115200,N,8,1"
    QString SettingsText() const;
    // The indexes of such a text; false (nothing changed) when a value is none the file
    // can hold.
    bool SetSettingsText(const QString &text);
};
