#pragma once
#include <QString>

// Help texts shared by the commands of velquist-cli.
namespace CliHelp {

// The options of every command that works on a bus. scanDefaults: the line settings
// paragraph of scan, which takes lists.
QString BusOptions(int defaultTimeoutMs, bool scan = false);
QString WorkbookOption();
QString ExitCodes();

}  // namespace CliHelp
