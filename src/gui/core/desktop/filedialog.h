// Native file dialogs for an editor that links no toolkit: the dialog is an external program
// ("zenity", else "kdialog") run through the shell, and the chosen path is what it prints.
//
// A dialog stays open for as long as the user likes, and the editor's tick runs on the host's
// main thread, so nothing here waits for the dialog: a dialog is a ChooserRun that the tick polls
// until the program has exited, and destroying the run ends the program.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace plugincore {

// One dialog program running in the background: /bin/sh -c command in a process group of its
// own, with standard input and error on /dev/null, standard output on a pipe that poll() reads
// without waiting, and none of the host's other descriptors.
class ChooserRun {
public:
    // A dialog prints one path; anything longer is not a path to act on.
    static constexpr std::size_t kMaxOutput = 64 * 1024;

    ChooserRun() = default;
    // Ends a program that is still running, as cancel() does.
    ~ChooserRun();
    ChooserRun(const ChooserRun&) = delete;
    ChooserRun& operator=(const ChooserRun&) = delete;

    // Starts command through the shell. False, with nothing started, while a program of this run
    // is still running, when the command holds a NUL byte (the shell would cut it short), or when
    // the shell cannot be spawned.
    bool start(const std::string& command);

    // Never waits. Reads what the program has printed so far and checks whether it has exited:
    // nullopt while it runs; once it has exited, its answer, also on every later call: what it
    // printed without the line feeds and carriage returns at the end, or "" when it printed a
    // NUL byte or more than kMaxOutput bytes. The exit status is not examined: a cancelled dialog
    // prints nothing. A run never started, failed or cancelled answers "".
    std::optional<std::string> poll();

    // Ends the program and everything else in its process group at once (SIGKILL, which cannot be
    // caught, so reaping it right after does not wait on the program) and reaps it; poll() then
    // answers "". Harmless when nothing runs.
    void cancel();

    // The shell's process id, which is also its process group's id, while it is unreaped; else -1.
    int pid() const { return pid_; }

private:
    void read();
    void finish();
    void closePipe();

    int pid_ = -1;
    int pipe_ = -1; // read end, non-blocking
    std::string output_;
    bool overflow_ = false;
    std::optional<std::string> answer_ = std::string(); // nullopt while a program runs
};

// True when a dialog program was found on PATH (looked up once per process).
bool fileDialogAvailable();

// Each opens a dialog and returns its run, which the caller polls for the chosen path ("" when
// cancelled or failed); null when no dialog program exists or it could not be started.
// extension is given without its dot ("pat"). The save dialog answers the path as typed: see
// savePathWithExtension.
std::unique_ptr<ChooserRun> openFileDialog(const std::string& title, const std::string& filterLabel,
                                           const std::string& extension);
std::unique_ptr<ChooserRun> saveFileDialog(const std::string& title, const std::string& defaultPath,
                                           const std::string& filterLabel,
                                           const std::string& extension);
std::unique_ptr<ChooserRun> openFolderDialog(const std::string& title);

// A save dialog's answer with "." + extension added when the file name does not already end in
// it (compared exactly; a name ending in "." gets the extension alone); "" for "". The dialog
// programs write back what the user typed, and a file without the extension would not be found
// again where files are found by it.
std::string savePathWithExtension(const std::string& path, const std::string& extension);

// Helpers behind the dialogs, public so they can be tested on their own.

// The dialog program's bare name ("zenity" or "kdialog"), or "" for none. Computed once per
// process from PATH (thread-safe); later changes to PATH are not seen.
std::string chooser();

// The uncached lookup behind chooser(): pathValue is the value of PATH, or null when unset.
std::string findChooser(const char* pathValue);

// text as one POSIX shell word: single-quoted, each ' written as '\''.
std::string quote(const std::string& text);

// The command lines for program ("zenity"; any other name gets the kdialog form).
std::string openFileCommand(const std::string& program, const std::string& title,
                            const std::string& filterLabel, const std::string& extension);
std::string saveFileCommand(const std::string& program, const std::string& title,
                            const std::string& defaultPath, const std::string& filterLabel,
                            const std::string& extension);
std::string openFolderCommand(const std::string& program, const std::string& title);

} // namespace plugincore
