// Native file dialogs for an editor that links no toolkit: the dialog is an external program
// ("zenity", else "kdialog") run through the shell, and the chosen path is what it prints.
#pragma once

#include <string>

namespace mirzobaltek {

// True when a dialog program was found on PATH (looked up once per process).
bool fileDialogAvailable();

// Each returns the chosen path, or "" when cancelled, failed or no dialog program exists.
// extension is given without its dot ("pat"). The calls block until the dialog closes.
std::string openFileDialog(const std::string& title, const std::string& filterLabel,
                           const std::string& extension);
std::string saveFileDialog(const std::string& title, const std::string& defaultPath,
                           const std::string& filterLabel, const std::string& extension);
std::string openFolderDialog(const std::string& title);

// Helpers behind the dialogs, public so they can be tested on their own.

// The dialog program's bare name ("zenity" or "kdialog"), or "" for none. Computed once per
// process from PATH (thread-safe); later changes to PATH are not seen.
std::string chooser();

// The uncached lookup behind chooser(): pathValue is the value of PATH, or null when unset.
std::string findChooser(const char* pathValue);

// text as one POSIX shell word: single-quoted, each ' written as '\''.
std::string quote(const std::string& text);

// Runs command through the shell and returns what it printed, without trailing line feeds
// and carriage returns; "" if it could not be started.
std::string runChooser(const std::string& command);

// The command lines for program ("zenity"; any other name gets the kdialog form).
std::string openFileCommand(const std::string& program, const std::string& title,
                            const std::string& filterLabel, const std::string& extension);
std::string saveFileCommand(const std::string& program, const std::string& title,
                            const std::string& defaultPath, const std::string& filterLabel,
                            const std::string& extension);
std::string openFolderCommand(const std::string& program, const std::string& title);

} // namespace mirzobaltek
