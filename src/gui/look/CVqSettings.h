#pragma once
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// Where the windows remember their places, sizes and choices between runs: the user's
// settings of the tool (organisation and application "Velquist": on Linux
// ~/.config/Velquist/Velquist.conf, on Windows the registry under Software\Velquist).
// The program turns them on at its start; until then, and so in every test that does
// not give a file of its own, nothing is read or written and every window starts with
// its defaults.
class CVqSettings
{
public:
    static constexpr const char *ORGANISATION = "Velquist";
    static constexpr const char *APPLICATION = "Velquist";

    // The user's settings, from now on.
    static void UseUserSettings();
    // An INI file of the caller's (tests: one in a temporary folder); an empty path turns
    // the remembering off again.
    static void UseFile(const QString &path);
    static bool IsOn();

    // The settings to read or write, or null while the remembering is off. Written when
    // the object goes.
    static std::unique_ptr<QSettings> Open();

    // One value under a key ("Trend/window"); defaultValue while off or never written.
    static QVariant Value(const QString &key, const QVariant &defaultValue = QVariant());
    static void SetValue(const QString &key, const QVariant &value);
};
