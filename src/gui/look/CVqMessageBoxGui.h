#pragma once
// Installs the handler that shows VqMessageBox boxes as real windows.
void VqInstallGuiMessageHandler();
