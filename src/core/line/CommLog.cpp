/*
 * Defines the "velquist.comm" logging category, which shows nothing below warnings unless logging
 * rules turn it on.
 */
#include "core/line/CommLog.h"

Q_LOGGING_CATEGORY(lcComm, "velquist.comm", QtWarningMsg)
