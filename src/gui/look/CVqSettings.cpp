/*
 * Picks where settings are kept (nowhere, the user's native store, or an ini file) in process-wide
 * state, and Value and SetValue open a fresh QSettings on that store for each call. While no store
 * is chosen, Value returns the default and SetValue drops the value, so callers need not check
 * IsOn first.
 */
#include "gui/look/CVqSettings.h"
#include <QSettings>

namespace {

enum Store { STORE_NONE, STORE_USER, STORE_FILE };
Store g_store = STORE_NONE;
QString g_strFile;

}  // namespace

void CVqSettings::UseUserSettings()
{
    g_store = STORE_USER;
    g_strFile.clear();
}

void CVqSettings::UseFile(const QString &path)
{
    // An empty path turns settings off rather than naming a file.
    g_store = path.isEmpty() ? STORE_NONE : STORE_FILE;
    g_strFile = path;
}

bool CVqSettings::IsOn()
{
    return g_store != STORE_NONE;
}

std::unique_ptr<QSettings> CVqSettings::Open()
{
    switch (g_store) {
    case STORE_USER:
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromLatin1(ORGANISATION), QString::fromLatin1(APPLICATION));
    case STORE_FILE:
        return std::make_unique<QSettings>(g_strFile, QSettings::IniFormat);
    default:
        return nullptr;
    }
}

QVariant CVqSettings::Value(const QString &key, const QVariant &defaultValue)
{
    // Opened per call, so a later UseFile or UseUserSettings takes effect on the next read, and
    // the QSettings is closed on return.
    const std::unique_ptr<QSettings> settings = Open();
    return settings ? settings->value(key, defaultValue) : defaultValue;
}

void CVqSettings::SetValue(const QString &key, const QVariant &value)
{
    if (const std::unique_ptr<QSettings> settings = Open())
        settings->setValue(key, value);
}
