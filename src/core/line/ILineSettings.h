#pragma once
#include <QString>

// The line settings in force, as a tool window may change them: the main window's settings
// commands answer, with the Communication and ID dialogs' rules, so that a tool window
// needs neither dialog.
class ILineSettings
{
public:
    virtual ~ILineSettings() = default;

    // The line settings change only while the port is closed: false after "Please close
    // port!" while it is open.
    virtual bool PortClosed() = 0;
    // A drive found on the bus, taken as Config and ID take their values: the port and
    // line settings ("19200,E,8,1") in force and saved in Init/Config.bin, then the servo
    // ID. False, with the ID left as it was, after a box: the port is open, or the
    // settings are none the Config dialog offers, or the file could not be written.
    virtual bool UseFoundDrive(int com, const QString &settings, int id) = 0;
};
