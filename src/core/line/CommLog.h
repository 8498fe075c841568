#pragma once
#include <QLoggingCategory>

// Serial traffic: every frame sent and received, in hex with a direction mark. Off by
// default; QT_LOGGING_RULES="velquist.comm.debug=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcComm)
