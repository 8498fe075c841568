#pragma once
#include <QString>

// The program's version information: the file and product version, each four numbers
// (major, minor, patch, build), compiled in from the project version.
struct CVersionInfo {
    int nFile[4] = {};
    int nProduct[4] = {};

    // The version of this build.
    static CVersionInfo Program();
    // "File version:a.b.c.d\r\nProduct version:a.b.c.d"
    QString AboutText() const;
};
