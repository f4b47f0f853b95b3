#pragma once

// A file written beside its destination under a temporary name and renamed over it only once
// it is complete, so that a render that fails half-way never replaces a good file with a cut
// one. Until commit, the destination is not touched.

#include <string>

namespace mirzobaltek::render {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile(); // removes the temporary file unless committed

    // Creates the temporary file in the destination's folder. False with
    // "cannot write '<destination>': <reason>", also when the destination exists and is not a
    // regular file.
    bool create(const std::string& destination, std::string& error);

    // The open descriptor of the temporary file. Whoever takes it over closes it: call
    // releaseDescriptor() then.
    int descriptor() const { return fd_; }
    void releaseDescriptor() { fd_ = -1; }

    // Closes the descriptor if still held and renames the temporary file over the destination.
    bool commit(std::string& error);

    // Closes and removes the temporary file.
    void discard();

    const std::string& destination() const { return destination_; }

private:
    std::string failure(int err) const;

    std::string destination_; // as given, for messages
    std::string target_;      // the file renamed over: the destination, or where its link points
    std::string tempPath_;
    int fd_ = -1;
};

} // namespace mirzobaltek::render
